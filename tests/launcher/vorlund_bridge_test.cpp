#include "launcher/Logic/VorlundBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Common/Utils/ThreadManager.h"
#include "base/module_export.h"
#include "base/scoped_handle.h"
#include "base/scoped_variant.h"
#include "tests/support/log_capture.h"
#include "tests/support/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

struct Reply {
  int type;
  std::string data;
  bool operator==(const Reply& other) const { return type == other.type && data == other.data; }
};

void PrintTo(const Reply& reply, std::ostream* os) { *os << reply.type << " " << reply.data; }

class RecordingHandler : public IVorlundReplyHandler {
 public:
  void OnHandleTavimoMsgReply(int type, const char* data, int length) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      replies_.push_back({type, std::string(data, length)});
    }
    changed_.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return replies_.size() >= count; });
  }
  std::vector<Reply> replies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reply> replies_;
};

// A handler placed as high in the address space as the system allows, so
// that a context cut to 32 bits would lose it on 64-bit builds.
class HighHandler {
 public:
  HighHandler() {
    memory_ = VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
    handler_ = new (memory_) RecordingHandler();
  }
  ~HighHandler() {
    handler_->~RecordingHandler();
    VirtualFree(memory_, 0, MEM_RELEASE);
  }
  RecordingHandler* get() { return handler_; }
  bool above_4gb() const { return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memory_)) >> 32) != 0; }

 private:
  void* memory_;
  RecordingHandler* handler_;
};

// The fake game core's own export: 1 once no thread runs its code.
typedef int(__stdcall* FakeVorlundWaitUntilIdleFn)(DWORD timeout_ms);
typedef DWORD(__stdcall* FakeVorlundHungThreadFn)();

std::string Hex64(const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "0x%016llx",
           static_cast<unsigned long long>(static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer))));
  return text;
}

// Points the fake game core's journal at a fresh file for each test.
class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    journal_ = std::wstring(temp) + L"vorlund_journal_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::wstring(info->name(), info->name() + strlen(info->name())) + L".txt";
    DeleteFileW(journal_.c_str());
    SetEnvironmentVariableW(L"VORLUND_JOURNAL", journal_.c_str());
    quit_event_ = ppx::base::ScopedHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    testing_log::LogCapture::Get().Clear();
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VORLUND_JOURNAL", nullptr);
    quit_event_.Close();
    DeleteFileW(journal_.c_str());
  }

  std::vector<std::string> Journal() {
    std::vector<std::string> lines;
    FILE* file = _wfopen(journal_.c_str(), L"rb");
    if (!file) return lines;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
    fclose(file);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> JournalStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : Journal()) {
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
  }

  VorlundBaseInfo BaseInfo(bool checking) {
    VorlundBaseInfo info;
    info.channel = "abc";
    info.version = "1.2.3.4";
    info.quit_event = quit_event_.Get();
    info.is_channel_checking = [checking] { return checking; };
    return info;
  }

  // Copies the game core to <folder>bin\Vorlund.dll and starts it from there
  // through the bridge (stopped and freed again when the bridge goes).
  void StartsFromCopyIn(const std::wstring& folder) {
    ASSERT_TRUE(CreateDirectoryW((folder + L"bin").c_str(), nullptr));
    const std::wstring library = folder + L"bin\\Vorlund.dll";
    ASSERT_TRUE(CopyFileW(VorlundBridge::DefaultLibraryPath().c_str(), library.c_str(), FALSE));
    RecordingHandler handler;
    VorlundBridge bridge(library);
    bridge.StartLoading(&handler, BaseInfo(/*checking=*/false));
    ASSERT_TRUE(bridge.WaitForLoading(10000));
    EXPECT_TRUE(bridge.IsStarted());
  }

  std::wstring journal_;
  ppx::base::ScopedHandle quit_event_;
};

ppx::base::ScopedVariantVector IntAndText(int value, const wchar_t* text) {
  std::vector<VARIANT> args(2);
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = value;
  VariantInit(&args[1]);
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(text);
  return ppx::base::ScopedVariantVector(std::move(args));
}

TEST_F(BridgeTest, LoadsFromBinStartsCoreAndGivesBaseInfo) {
  HighHandler handler;
  {
    VorlundBridge bridge;
    bridge.StartLoading(handler.get(), BaseInfo(/*checking=*/false));
    ASSERT_TRUE(bridge.WaitForLoading(10000));
    EXPECT_TRUE(bridge.IsStarted());
    EXPECT_THAT(Journal(), ElementsAre("attach", "start context=" + Hex64(handler.get()),
                                       "baseinfo channel=abc version=1.2.3.4 quit=1 checking=0"));
    bridge.Shutdown();
    EXPECT_FALSE(bridge.IsStarted());
  }
  // VL_Stop runs before the library is freed.
  EXPECT_THAT(Journal(),
              ElementsAre("attach", "start context=" + Hex64(handler.get()),
                          "baseinfo channel=abc version=1.2.3.4 quit=1 checking=0", "stop", "detach"));
}

// A program folder whose name the ANSI code page cannot hold (Chinese
// characters and a space under code page 1252) still finds its game core.
TEST_F(BridgeTest, LoadsFromAFolderOfAnyName) {
  ppx_test::TempDir temp;
  const std::wstring folder = temp.File(L"\u6e38\u620f \u76ee\u5f55\\");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_NO_FATAL_FAILURE(StartsFromCopyIn(folder));
  EXPECT_THAT(Journal(),
              ElementsAre("attach", HasSubstr("start context="), HasSubstr("baseinfo "), "stop", "detach"));
}

// From a program folder of 245 characters, bin\Vorlund.dll's path no longer
// fits in MAX_PATH characters, which the loader refuses.
TEST_F(BridgeTest, LoadsFromFoldersOfEveryLength) {
  ppx_test::TempDir temp;
  const size_t lengths[] = {200, 244, 245, 250, 270};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::wstring folder = ppx_test::MakeFolderOfLength(temp.path(), length);
    ASSERT_FALSE(folder.empty());
    ASSERT_NO_FATAL_FAILURE(StartsFromCopyIn(folder));
  }
}

TEST_F(BridgeTest, ForwardedMessagesReachCoreAndRepliesReachHandlerAtFullPointerWidth) {
  HighHandler handler;
  if (sizeof(void*) == 8 && !handler.above_4gb()) GTEST_SKIP() << "the system gave no memory above 4 GiB";
  std::vector<std::string> sent;
  std::vector<Reply> expected;
  {
    VorlundBridge bridge;
    bridge.StartLoading(handler.get(), BaseInfo(true));
    ASSERT_TRUE(bridge.WaitForLoading(10000));
    for (int i = 0; i < 10; ++i) {
      ppx::base::ScopedVariantVector args = IntAndText(i, L"x");
      std::string bus = "m" + std::to_string(i);
      ASSERT_TRUE(bridge.Forward(bus, args.Get()));
      args.Clear();
      sent.push_back("type=1001 {\"bus\":\"" + bus + "\",\"data\":[" + std::to_string(i) + ",\"x\"]}");
      expected.push_back(
          {1002, "{\"bus\":\"" + bus + "_reply\",\"data\":[" + std::to_string(i) + ",\"x\"]}"});
    }
    ASSERT_TRUE(handler.get()->WaitFor(expected.size()));
    // Destroyed without Shutdown, as on the updater's quit path.
  }
  EXPECT_THAT(handler.get()->replies(), UnorderedElementsAreArray(expected));

  // Each message reached VL_SendMsg once, from at most three pool threads.
  std::vector<std::string> sends = JournalStartingWith("send ");
  std::vector<std::string> bodies;
  std::set<std::string> threads;
  for (const std::string& line : sends) {
    size_t space = line.find(' ', 5);
    threads.insert(line.substr(5, space - 5));
    bodies.push_back(line.substr(space + 1));
  }
  // The JSON ends with its line feed, which the journal keeps as a line end.
  EXPECT_THAT(bodies, UnorderedElementsAreArray(sent));
  EXPECT_LE(threads.size(), 3u);
  EXPECT_EQ(threads.count("tid=" + std::to_string(GetCurrentThreadId())), 0u);
  std::vector<std::string> journal = Journal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(journal.end() - 2, journal.end()), ElementsAre("stop", "detach"));
}

TEST_F(BridgeTest, ShutdownWaitsForTheLoadingThread) {
  RecordingHandler handler;
  // Closed by hand at the end, not by an owner: after a failed assertion the
  // loading thread may still wait on them once this test has returned.
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  VorlundBridge bridge;
  VorlundBaseInfo info = BaseInfo(true);
  // A slow channel-configuration fetch between VL_Start and VL_SetBaseInfo.
  info.is_channel_checking = [&] {
    SetEvent(entered);
    WaitForSingleObject(release, 20000);
    return true;
  };
  bridge.StartLoading(&handler, info);
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);

  std::atomic<bool> shut_down{false};
  std::thread closer([&] {
    bridge.Shutdown();
    shut_down = true;
  });
  // Forward is refused from the moment Shutdown has begun.
  ppx::base::ScopedVariantVector args = IntAndText(0, L"probe");
  const bool refused = ppx_test::WaitUntil([&] { return !bridge.Forward("probe", args.Get()); }, 10000);
  args.Clear();
  EXPECT_TRUE(refused);
  EXPECT_FALSE(shut_down.load()) << "Shutdown must wait for the loading thread";
  SetEvent(release);
  closer.join();

  // The loading thread found the bridge closed: no base information after
  // the shutdown began, and the library was freed only after it ended.
  EXPECT_THAT(JournalStartingWith("baseinfo"), IsEmpty());
  std::vector<std::string> journal = Journal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(journal.end() - 2, journal.end()), ElementsAre("stop", "detach"));
  CloseHandle(entered);
  CloseHandle(release);
}

// A worker still inside VL_SendMsg when the bounded shutdown gives up leaves
// the call after the bridge is gone. What it touches then must still be
// alive: memory freed with the bridge is taken by blocks filled with a
// pattern, which must be found unchanged once the worker has left.
TEST_F(BridgeTest, ACallOutlastingTheShutdownBoundTouchesNothingFreed) {
  auto& log = testing_log::LogCapture::Get();
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  // The fake core opens the two by name with handles of its own: these may
  // go whenever the test ends.
  const ppx::base::ScopedHandle blocked(
      CreateEventW(nullptr, TRUE, FALSE, (L"VorlundFakeBlocked_" + pid).c_str()));
  const ppx::base::ScopedHandle release(
      CreateEventW(nullptr, TRUE, FALSE, (L"VorlundFakeRelease_" + pid).c_str()));
  // The game core answers the blocked message after the bridge is gone.
  static RecordingHandler handler;
  auto* bridge = new VorlundBridge;
  bridge->StartLoading(&handler, BaseInfo(true));
  ASSERT_TRUE(bridge->WaitForLoading(10000));
  ppx::base::ScopedVariantVector args = IntAndText(0, L"x");
  ASSERT_TRUE(bridge->Forward("block", args.Get()));
  args.Clear();
  ASSERT_EQ(WaitForSingleObject(blocked.Get(), 10000), WAIT_OBJECT_0);
  std::vector<std::string> sends = JournalStartingWith("send tid=");
  ASSERT_EQ(sends.size(), 1u);
  const DWORD worker_id = std::stoul(sends[0].substr(9));
  const ppx::base::ScopedHandle worker(OpenThread(SYNCHRONIZE, FALSE, worker_id));
  ASSERT_NE(worker.Get(), nullptr);

  delete bridge;  // gives up on the worker after its bounds
  EXPECT_THAT(log.Matching("MessageWorkerPool: a worker did not end in time, wait result 258"),
              ElementsAre(testing::Not(HasSubstr("[0x"))))
      << "a time-out is logged as such, with no stale error code";
  EXPECT_THAT(log.Matching("the game core stays loaded"), testing::SizeIs(1));
  std::vector<std::vector<unsigned char>*> blocks;
  for (size_t size = 16; size <= 1024; size += 8) {
    for (int i = 0; i < 4; ++i) blocks.push_back(new std::vector<unsigned char>(size, 0xA5));
  }
  SetEvent(release.Get());
  ASSERT_EQ(WaitForSingleObject(worker.Get(), 10000), WAIT_OBJECT_0) << "the worker left the call and ended";
  // The game core answers the released message from its own thread.
  ASSERT_TRUE(ppx_test::WaitUntil([&] { return !JournalStartingWith("reply 1002 ").empty(); }, 10000));
  int changed = 0;
  for (auto* block : blocks) {
    changed += std::count_if(block->begin(), block->end(), [](unsigned char b) { return b != 0xA5; }) != 0;
    delete block;
  }
  EXPECT_EQ(changed, 0) << "the worker wrote into memory freed with the bridge";

  // The bridge left the library loaded under the call: end it here, as the
  // process's exit would, so that the next test starts afresh.
  HMODULE library = GetModuleHandleA("Vorlund.dll");
  ASSERT_NE(library, nullptr);
  auto stop = ppx::base::GetExport<VL_StopFn>(library, "VL_Stop");
  ASSERT_NE(stop, nullptr);
  stop();  // Joins the game core's reply thread.
  EXPECT_THAT(handler.replies(), IsEmpty()) << "the answer reached the handler of a bridge that had gone";
  FreeLibrary(library);  // By hand: the unload the bridge left undone, not a scope's.
}

// Whatever the game core does, Shutdown returns within its bound and leaves
// the library loaded under a call that has not returned; the loading thread
// is not left for the thread registry to wait on.
TEST_F(BridgeTest, ShutdownIsBoundedWhateverTheGameCoreHangsIn) {
  auto& log = testing_log::LogCapture::Get();
  struct Case {
    const char* misbehaviour;
    bool wait_loaded;  // VL_Start returns, so the loading ends
    const char* bus;   // a message to send first, or null
    const char* why;   // the ERROR line Shutdown gives
  };
  const Case cases[] = {
      {"hang_start", false, nullptr, "the loading thread is still running"},
      {"hang_send", true, "m", "a worker did not end in time"},
      {"hang_stop", true, nullptr, "VL_Stop did not return in time"},
  };
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.misbehaviour);
    log.Clear();
    DeleteFileW(journal_.c_str());
    // The fake core opens the two by name with handles of its own.
    const ppx::base::ScopedHandle blocked(
        CreateEventW(nullptr, TRUE, FALSE, (L"VorlundFakeBlocked_" + pid).c_str()));
    const ppx::base::ScopedHandle release(
        CreateEventW(nullptr, TRUE, FALSE, (L"VorlundFakeRelease_" + pid).c_str()));
    SetEnvironmentVariableA("VORLUND_MISBEHAVE", c.misbehaviour);
    RecordingHandler handler;
    auto* bridge = new VorlundBridge;
    bridge->StartLoading(&handler, BaseInfo(true));
    if (c.wait_loaded) {
      ASSERT_TRUE(bridge->WaitForLoading(10000));
    }
    if (c.bus != nullptr) {
      ppx::base::ScopedVariantVector args = IntAndText(0, L"x");
      ASSERT_TRUE(bridge->Forward(c.bus, args.Get()));
      args.Clear();
    }
    if (!c.wait_loaded || c.bus != nullptr) {
      ASSERT_EQ(WaitForSingleObject(blocked.Get(), 10000), WAIT_OBJECT_0);
    }

    // Bounded from outside too, so that a Shutdown that hangs fails the test
    // instead of hanging it.
    const ppx::base::ScopedHandle returned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread closer([bridge, returned = returned.Get()] {
      delete bridge;
      SetEvent(returned);
    });
    const bool ended = WaitForSingleObject(returned.Get(), 15000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "Shutdown did not return while the game core hangs";
    EXPECT_THAT(log.Matching(c.why), testing::SizeIs(1));
    EXPECT_THAT(JournalStartingWith("detach"), IsEmpty()) << "the library was freed under a running call";
    CThreadManager::JoinAllThread(100);
    EXPECT_THAT(log.Matching("CThreadManager::JoinAllThread thread id"), IsEmpty())
        << "the loading thread is registered";

    SetEnvironmentVariableA("VORLUND_MISBEHAVE", nullptr);
    // The hung call's thread (one of the bridge's, which ends after the
    // call) is waited for before the library goes: the library's count of
    // threads inside drops a few instructions before the thread is out of
    // its code.
    // No assertion may leave before the release and the join.
    auto hung_thread = ppx::base::GetExport<FakeVorlundHungThreadFn>(GetModuleHandleA("Vorlund.dll"),
                                                                     "FakeVorlund_HungThread");
    const bool hanging = WaitForSingleObject(blocked.Get(), 10000) == WAIT_OBJECT_0;
    const ppx::base::ScopedHandle hung(hung_thread && hanging ? OpenThread(SYNCHRONIZE, FALSE, hung_thread())
                                                              : nullptr);
    SetEvent(release.Get());
    closer.join();
    ASSERT_TRUE(hung.IsValid()) << "no hung call's thread to wait for";
    // The library stays loaded: end it as the process's exit would, so that
    // the next case starts afresh, once the released call has left its code.
    HMODULE library = GetModuleHandleA("Vorlund.dll");
    ASSERT_NE(library, nullptr);
    auto stop = ppx::base::GetExport<VL_StopFn>(library, "VL_Stop");
    ASSERT_NE(stop, nullptr);
    auto wait_until_idle =
        ppx::base::GetExport<FakeVorlundWaitUntilIdleFn>(library, "FakeVorlund_WaitUntilIdle");
    ASSERT_NE(wait_until_idle, nullptr);
    if (std::string(c.misbehaviour) != "hang_stop") stop();
    ASSERT_EQ(wait_until_idle(10000), 1) << "a thread is still running the game core's code";
    ASSERT_EQ(WaitForSingleObject(hung.Get(), 30000), WAIT_OBJECT_0) << "the hung call's thread did not end";
    FreeLibrary(library);  // By hand: the unload the bridge left undone, not a scope's.
  }
}

TEST_F(BridgeTest, EventsReachCoreOnlyWhileBound) {
  RecordingHandler handler;
  VorlundBridge bridge;
  bridge.PostEvent(kVorlundEventLoadStart, 0);  // Not bound yet: dropped.
  bridge.StartLoading(&handler, BaseInfo(true));
  ASSERT_TRUE(bridge.WaitForLoading(10000));
  bridge.PostEvent(kVorlundEventWindowReady, 0x12345678);
  bridge.PostEvent(kVorlundEventLoadEnd, 0);
  bridge.PostEvent(kVorlundEventExit, -1);
  bridge.Shutdown();
  bridge.PostEvent(kVorlundEventLoadEnd, 0);  // Shut down: dropped.
  EXPECT_THAT(JournalStartingWith("event "), ElementsAre("event 5 305419896", "event 1 0", "event 6 -1"));
}

TEST_F(BridgeTest, NothingReachesCoreAfterShutdown) {
  RecordingHandler handler;
  VorlundBridge bridge;
  bridge.StartLoading(&handler, BaseInfo(true));
  ASSERT_TRUE(bridge.WaitForLoading(10000));
  bridge.Shutdown();
  std::vector<std::string> before = Journal();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), "detach");

  ppx::base::ScopedVariantVector args = IntAndText(1, L"late");
  EXPECT_FALSE(bridge.Forward("late", args.Get()));
  args.Clear();
  bridge.PostEvent(kVorlundEventLoadEnd, 0);
  bridge.Shutdown();  // A second close path does nothing more.
  EXPECT_EQ(Journal(), before);
}

TEST_F(BridgeTest, MissingLibraryLogsEveryMessageAsUnhandled) {
  auto& log = testing_log::LogCapture::Get();
  RecordingHandler handler;
  bool asked = false;
  {
    VorlundBridge bridge(L"C:\\no such folder\\bin\\Vorlund.dll");
    VorlundBaseInfo info = BaseInfo(true);
    info.is_channel_checking = [&] { return asked = true; };
    bridge.StartLoading(&handler, info);
    ASSERT_TRUE(bridge.WaitForLoading(10000));
    EXPECT_FALSE(bridge.IsStarted());
    ppx::base::ScopedVariantVector args = IntAndText(1, L"x");
    ASSERT_TRUE(bridge.Forward("page_msg", args.Get()));
    args.Clear();
    ppx_test::WaitUntil([&] { return !log.Matching("UnHandle Msg: ").empty(); }, 30000);
    bridge.PostEvent(kVorlundEventLoadEnd, 0);
  }
  EXPECT_TRUE(asked);
  EXPECT_THAT(log.Matching("InitVorlund GLE: "), ElementsAre(HasSubstr(" : [0x")));
  EXPECT_THAT(log.Matching("Send Msg Count "), ElementsAre(HasSubstr("Send Msg Count ")));
  EXPECT_THAT(log.Matching("UnHandle Msg: "),
              ElementsAre(HasSubstr("UnHandle Msg: {\"bus\":\"page_msg\",\"data\":[1,\"x\"]}\n")));
  EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(BridgeTest, LibraryWithoutExportsStaysLoadedAndUnused) {
  auto& log = testing_log::LogCapture::Get();
  wchar_t system_dir[MAX_PATH];
  GetSystemDirectoryW(system_dir, MAX_PATH);
  VorlundBridge bridge(std::wstring(system_dir) + L"\\version.dll");
  EXPECT_FALSE(bridge.Load());
  EXPECT_THAT(log.Matching("Init Vorlund GetProcAddress Error: "), ElementsAre(HasSubstr("Error: ")));
  bridge.PostEvent(kVorlundEventLoadEnd, 0);
  bridge.DeliverMessage("{}", 2);
  EXPECT_THAT(log.Matching("UnHandle Msg: "), ElementsAre(HasSubstr("UnHandle Msg: {}\n")));
}

TEST(OnVorlundMessage, PassesOnlyUsableMessagesToTheHandler) {
  HighHandler high;
  RecordingHandler* handler = high.get();
  VorlundReplyHandlers::Add(handler);
  int64_t context = static_cast<int64_t>(reinterpret_cast<intptr_t>(handler));
  RecordingHandler never_added;
  const int64_t other = static_cast<int64_t>(reinterpret_cast<intptr_t>(&never_added));
  std::string big(kMaxVorlundMessageBytes + 100, 'a');
  struct Case {
    const char* name;
    int64_t context;
    const char* data;
    int length;
    size_t delivered_length;  // 0: dropped.
  };
  const Case cases[] = {
      {"no context", 0, "{}", 2, 0},
      {"a handler never added", other, "{}", 2, 0},
      {"null text", context, nullptr, 5, 0},
      {"zero length", context, "{}", 0, 0},
      {"negative length", context, "{}", -3, 0},
      {"length taken as given", context, "{\"bus\":1}tail", 9, 9},
      {"long text capped", context, big.data(), static_cast<int>(big.size()),
       static_cast<size_t>(kMaxVorlundMessageBytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = handler->replies().size();
    OnVorlundMessage(1002, c.data, c.length, c.context);
    std::vector<Reply> replies = handler->replies();
    if (c.delivered_length == 0) {
      EXPECT_EQ(replies.size(), before);
    } else {
      ASSERT_EQ(replies.size(), before + 1);
      EXPECT_EQ(replies.back().data, std::string(c.data, c.delivered_length));
    }
  }
  EXPECT_THAT(never_added.replies(), IsEmpty());
  EXPECT_TRUE(VorlundReplyHandlers::Remove(handler, 0));
  OnVorlundMessage(1002, "{}", 2, context);
  EXPECT_EQ(handler->replies().size(), 2u) << "a removed handler is reached no more";
}

// Added twice (two bridges with one handler), it stays until both removed.
TEST(VorlundReplyHandlers, AHandlerAddedTwiceStaysUntilRemovedTwice) {
  RecordingHandler handler;
  const int64_t context = static_cast<int64_t>(reinterpret_cast<intptr_t>(&handler));
  VorlundReplyHandlers::Add(&handler);
  VorlundReplyHandlers::Add(&handler);
  EXPECT_TRUE(VorlundReplyHandlers::Remove(&handler, 0));
  OnVorlundMessage(1003, "{}", 2, context);
  EXPECT_TRUE(VorlundReplyHandlers::Remove(&handler, 0));
  OnVorlundMessage(1003, "{}", 2, context);
  EXPECT_EQ(handler.replies().size(), 1u);
}

// Removal waits for a callback that is inside the handler, within its bound.
TEST(VorlundReplyHandlers, RemovalWaitsForACallbackInsideTheHandler) {
  class SlowHandler : public IVorlundReplyHandler {
   public:
    void OnHandleTavimoMsgReply(int, const char*, int) override {
      SetEvent(entered.Get());
      WaitForSingleObject(release.Get(), 10000);
    }
    ppx::base::ScopedHandle entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ppx::base::ScopedHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  };
  SlowHandler handler;
  VorlundReplyHandlers::Add(&handler);
  std::thread callback([&handler] {
    OnVorlundMessage(1002, "{}", 2, static_cast<int64_t>(reinterpret_cast<intptr_t>(&handler)));
  });
  ASSERT_EQ(WaitForSingleObject(handler.entered.Get(), 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(VorlundReplyHandlers::Remove(&handler, 50)) << "the callback is still inside";
  SetEvent(handler.release.Get());
  callback.join();
}

}  // namespace
