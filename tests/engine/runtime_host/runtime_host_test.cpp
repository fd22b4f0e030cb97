/*
 * Tests the engine with real processes: its start, its threads, the messages to and from a
 * renderer, and how renderers end. The start-up tests mostly read what EngineEnvironment recorded
 * before the first test ran. MessageClient collects a renderer's messages on the engine's thread
 * and hands them to the waiting test thread under a lock. Endings that would take the test program
 * down with them are tried in further runs of this same program, chosen by a switch and judged by
 * exit code, report file and process handles.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/wrapper/cef_closure_task.h"
#include "tests/engine/runtime_host/runtime_host.h"
#include "tests/support/process_test_support.h"

namespace {

using runtime_host::StartupRecord;
using runtime_host::TheApp;

// An upper bound for waits that normally end much sooner; reaching it counts as a failure.
const DWORD kWaitMs = 20000;

// A windowless browser's client that keeps the messages from the renderer.
class MessageClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  // Manual-reset events, all unset at first: a signal that comes before the test waits is not
  // lost.
  MessageClient()
      : created_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        closed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        enough_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~MessageClient() override {
    CloseHandle(created_);
    CloseHandle(closed_);
    CloseHandle(enough_);
  }

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    // The callbacks come from the engine while the test thread reads the same fields, hence the
    // lock. The browser is stored before the event is set, so a test that waited on created()
    // finds it.
    std::lock_guard<std::mutex> hold(lock_);
    browser_ = browser;
    SetEvent(created_);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Gives up the client's reference to the closing browser; browser() returns null from here on.
    browser_ = nullptr;
    SetEvent(closed_);
  }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, 64, 48);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int) override {}

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (source_process != PID_RENDERER) return false;
    // Pushed together with the message, so entry i of on_ui_ belongs to entry i of messages_.
    on_ui_.push_back(CefCurrentlyOn(TID_UI));
    messages_.push_back(message);
    // While nobody waits, wanted_ is SIZE_MAX and the event is left alone.
    if (messages_.size() >= wanted_) SetEvent(enough_);
    return true;
  }

  // Waits until |count| messages have arrived; the messages so far.
  std::vector<CefRefPtr<CefProcessMessage>> WaitForMessages(size_t count) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Setting the target and looking at what has arrived happen under one lock, so no message
      // can slip in between unnoticed.
      wanted_ = count;
      if (messages_.size() >= count) {
        SetEvent(enough_);
      } else {
        // Clears the signal of an earlier wait. After a wait for 1 message the event is still set,
        // and a wait for 300 would otherwise return at once.
        ResetEvent(enough_);
      }
    }
    // Waits without the lock, which the message callback needs. The result is not looked at: after
    // a timeout the list is simply shorter, and the caller's check of its size fails.
    WaitForSingleObject(enough_, kWaitMs);
    std::lock_guard<std::mutex> hold(lock_);
    wanted_ = SIZE_MAX;
    return messages_;
  }
  void ClearMessages() {
    std::lock_guard<std::mutex> hold(lock_);
    // Both lists go together, or their indexes would no longer match.
    messages_.clear();
    on_ui_.clear();
  }
  std::vector<bool> on_ui() {
    std::lock_guard<std::mutex> hold(lock_);
    return on_ui_;
  }
  CefRefPtr<CefBrowser> browser() {
    std::lock_guard<std::mutex> hold(lock_);
    return browser_;
  }
  HANDLE created() const { return created_; }
  HANDLE closed() const { return closed_; }

 private:
  std::mutex lock_;
  CefRefPtr<CefBrowser> browser_;
  std::vector<CefRefPtr<CefProcessMessage>> messages_;
  std::vector<bool> on_ui_;
  size_t wanted_ = SIZE_MAX;
  HANDLE created_;
  HANDLE closed_;
  HANDLE enough_;
  IMPLEMENT_REFCOUNTING(MessageClient);
};

TEST(RuntimeStartup, SwitchRefusesTheStartAndNothingRuns) {
  // These values were recorded in SetUp, before the successful start; asking again now would meet
  // a running engine.
  EXPECT_FALSE(StartupRecord().refused_by_switch_result);
  EXPECT_FALSE(StartupRecord().post_after_refusal) << "no engine thread exists after a refused start";
}

TEST(RuntimeStartup, StartsOnceAndRaisesContextInitializedOnItsUiThread) {
  ASSERT_TRUE(StartupRecord().started);
  EXPECT_FALSE(StartupRecord().second_start) << "the engine runs already";
  // The callback runs on the engine's UI thread, so it may come after CefInitialize has returned;
  // the values below are settled once the event is set.
  ASSERT_EQ(WaitForSingleObject(TheApp()->context_initialized_event, kWaitMs), WAIT_OBJECT_0);
  // One call although CefInitialize was called three times: neither the refused start nor the
  // second one raises it.
  EXPECT_EQ(TheApp()->context_initialized, 1);
  EXPECT_TRUE(TheApp()->context_initialized_on_ui);
  EXPECT_TRUE(TheApp()->browser_process_type_empty);
  EXPECT_FALSE(CefCurrentlyOn(TID_UI)) << "the application's thread is not the engine's";
}

TEST(RuntimeStartup, SwitchesAppendedByTheApplicationShowInTheGlobalCommandLine) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  EXPECT_EQ(global->GetSwitchValue("host-test-switch").ToString(), "appended");
  // The switch was appended during the refused start, so finding it here would mean that its
  // command line was carried over.
  EXPECT_FALSE(global->HasSwitch("engine-fail-initialize")) << "the refused start left nothing behind";
}

void NoteThread(std::vector<bool>* seen, CefThreadId id, HANDLE done) {
  // Written before the event is set; the test thread reads the vector after its wait.
  seen->push_back(CefCurrentlyOn(id));
  SetEvent(done);
}

TEST(RuntimeStartup, TasksFromTheApplicationRunOnEachEngineThread) {
  // The vector and the event are new for each thread, so a result cannot come from the round
  // before.
  for (CefThreadId id : {TID_UI, TID_IO, TID_FILE}) {
    SCOPED_TRACE(id);
    std::vector<bool> seen;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CefPostDelayedTask(id, base::Bind(&NoteThread, &seen, id, done), 10));
    EXPECT_EQ(WaitForSingleObject(done, kWaitMs), WAIT_OBJECT_0);
    // One entry that is true: the task ran once, and on the thread it was posted to.
    EXPECT_EQ(seen, std::vector<bool>{true});
    CloseHandle(done);
  }
}

// Every value type, and the message's index for the order.
CefRefPtr<CefProcessMessage> EchoRequest(int index) {
  // Builds the same content for the same index, which lets the test rebuild a request and compare
  // the echo with it. Index 3, for example, gives 3, false, 3.5, a text ending in 3, the bytes 00
  // FF 03 and, in slot 8, -3.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(runtime_host::kEchoMessage);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, index);
  args->SetBool(1, index % 2 == 0);
  args->SetDouble(2, index + 0.5);
  // Characters outside ASCII show that text crosses the process border unharmed.
  args->SetString(3, L"\x521D\x59CB\x5316 " + std::to_wstring(index));
  // A zero byte in front shows that the data is not cut like a C string. Indexes above 255 keep
  // their low byte, so 299 gives 43.
  const unsigned char bytes[] = {0, 0xFF, static_cast<unsigned char>(index)};
  args->SetBinary(4, CefBinaryValue::Create(bytes, sizeof(bytes)));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("index", index);
  dict->SetNull("nothing");
  args->SetDictionary(5, dict);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  // Setting slot 1 of an empty list leaves slot 0 null, so a gap is tested inside a nested list
  // too.
  nested->SetString(1, "after a null");
  args->SetList(6, nested);
  // Index 7 stays null between 6 and 8.
  args->SetInt(8, -index);
  return message;
}

TEST(RuntimeRenderer, MessagesCrossBothWaysInSendOrderWithEveryType) {
  CefRefPtr<MessageClient> client = new MessageClient;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, client.get(), "about:blank", CefBrowserSettings(), nullptr));
  // The browser is made on the engine's thread, so the test has to wait before it can ask the
  // client for it.
  ASSERT_EQ(WaitForSingleObject(client->created(), kWaitMs), WAIT_OBJECT_0);
  CefRefPtr<CefBrowser> browser = client->browser();
  ASSERT_TRUE(browser);

  // The renderer: another process, started with the role switch, that got
  // the browser process's extra info first.
  std::vector<CefRefPtr<CefProcessMessage>> ready = client->WaitForMessages(1);
  ASSERT_EQ(ready.size(), 1u);
  ASSERT_EQ(ready[0]->GetName().ToString(), runtime_host::kReadyMessage);
  CefRefPtr<CefListValue> report = ready[0]->GetArgumentList();
  EXPECT_EQ(report->GetList(0)->GetString(0).ToString(), "from the browser process");
  EXPECT_EQ(report->GetList(0)->GetInt(1), 2623);
  // A different process id proves that the handlers ran outside this process.
  EXPECT_NE(report->GetInt(1), static_cast<int>(GetCurrentProcessId()));
  EXPECT_TRUE(report->GetBool(2)) << "renderer handlers run on its main thread";
  EXPECT_EQ(report->GetString(3).ToString(), "renderer");
  // Kept for TearDown, which checks that this process is gone after CefShutdown.
  StartupRecord().renderer_pid = static_cast<DWORD>(report->GetInt(1));
  // Removes the ready message, so that echo i sits at index i below and on_ui() counts the echoes
  // alone.
  client->ClearMessages();

  const int kMessages = 300;
  for (int i = 0; i < kMessages; ++i) {
    CefRefPtr<CefProcessMessage> message = EchoRequest(i);
    // Sent without waiting for answers, so that many messages are under way at once and a change
    // of order would show.
    ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));
    EXPECT_TRUE(message->IsReadOnly()) << "a sent message cannot change any more";
  }
  std::vector<CefRefPtr<CefProcessMessage>> echoed = client->WaitForMessages(kMessages);
  ASSERT_EQ(echoed.size(), static_cast<size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(echoed[i]->GetName().ToString(), runtime_host::kEchoedMessage);
    // The request is built anew from its index, so this checks content and order together.
    EXPECT_TRUE(echoed[i]->GetArgumentList()->IsEqual(EchoRequest(i)->GetArgumentList()));
    EXPECT_EQ(echoed[i]->GetArgumentList()->GetType(7), VTYPE_NULL);
  }
  EXPECT_EQ(client->on_ui(), std::vector<bool>(kMessages, true));
  EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, EchoRequest(0))) << "not to its own process";

  browser->GetHost()->CloseBrowser(true);
  EXPECT_EQ(WaitForSingleObject(client->closed(), kWaitMs), WAIT_OBJECT_0);

  // The renderer wrote into the same log file, with its own process id.
  HANDLE file = CreateFileW(StartupRecord().log_file.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string text(1 << 20, '\0');
  DWORD got = 0;
  ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(file);
  // Cut to the bytes read; without it the search would run over the zeros that filled the buffer.
  text.resize(got);
  EXPECT_NE(text.find("renderer " + std::to_string(report->GetInt(1)) + " says hello"), std::string::npos);
}

// Runs this program again with |arguments|; its exit code, or 99 when it
// did not end in time.
DWORD RunSelf(const std::wstring& arguments) {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  // The program's own path goes first in quotes, as it may contain spaces, and the string is
  // writable because CreateProcessW may change it.
  std::wstring line = L"\"" + std::wstring(program) + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
    return 98;
  CloseHandle(child.hThread);
  // Stays 99 unless the child ends in time. A child that could not be started gives 98, so the two
  // cases can be told apart.
  DWORD exit_code = 99;
  if (WaitForSingleObject(child.hProcess, kWaitMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(child.hProcess, &exit_code);
  CloseHandle(child.hProcess);
  return exit_code;
}

TEST(RuntimeStartup, ApplicationCanRunTheUiLoopOnItsOwnThread) {
  // The child starts an engine of its own, since this process already runs one with the UI loop on
  // another thread.
  EXPECT_EQ(RunSelf(L"--" + CefString(runtime_host::kSingleThreadedLoopSwitch).ToWString()), 0u)
      << "10: no start, 11/12: the UI thread is not the caller's, 13: no OnContextInitialized, 14: "
         "CefDoMessageLoopWork ran nothing, 99: a hang";
}

TEST(RuntimeRenderer, StartedWithoutAUsableChannelEndsWithAnError) {
  // Without the name of a channel the renderer has nothing to connect to and must end with 1 and
  // not hang.
  EXPECT_EQ(RunSelf(L"--type=renderer"), 1u);
  // Nobody listens: it gives up after its connection bound.
  EXPECT_EQ(RunSelf(L"--type=renderer \\\\.\\pipe\\vellomo-engine.nobody"), 1u);
  // Other sub-process types are not served: they end at once.
  EXPECT_EQ(RunSelf(L"--type=gpu-process"), 0u);
}

TEST(RuntimeRenderer, EndsWhenTheBrowserProcessExitsWithoutShutdown) {
  std::wstring report = StartupRecord().log_file + L".renderer-pid";
  // A report left from an earlier run would otherwise be read as this one's.
  DeleteFileW(report.c_str());
  DWORD exit_code = RunSelf(L"--" + CefString(runtime_host::kExitWithoutShutdownSwitch).ToWString() + L"=\"" +
                            report + L"\"");
  ASSERT_EQ(exit_code, 0u) << "the child met its renderer, and its exit neither hung nor crashed";

  HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // One byte less than the buffer is read, so the text ends in a zero for std::stoul.
  char text[32] = {};
  DWORD got = 0;
  ReadFile(file, text, sizeof(text) - 1, &got, nullptr);
  CloseHandle(file);
  DeleteFileW(report.c_str());
  DWORD renderer_pid = static_cast<DWORD>(std::stoul(text));
  HANDLE renderer = OpenProcess(SYNCHRONIZE, FALSE, renderer_pid);
  // No handle means that the renderer has ended already, which is the wanted outcome, so there is
  // nothing left to wait for.
  if (renderer) {
    // The broken channel tells the renderer that nobody needs it any more.
    EXPECT_EQ(WaitForSingleObject(renderer, 10000), WAIT_OBJECT_0) << "an orphaned renderer stays behind";
    CloseHandle(renderer);
  }
}

// However the browser process ends, its renderers end with it at once, even
// one whose main thread is held by its page; what a renderer started (a
// crash reporter) lives on. Also when the browser process runs inside a job
// its own starter made, as a launcher may.
TEST(RuntimeRenderer, EndsAtOnceWithAKilledBrowserProcessAndLeavesItsChildAlive) {
  for (bool host_in_job : {false, true}) {
    SCOPED_TRACE(host_in_job ? "the host in a job of its starter" : "the host in no job");
    const std::wstring report = StartupRecord().log_file + L".blocking";
    DeleteFileW(report.c_str());
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\" --" +
                        CefString(runtime_host::kWaitToBeKilledSwitch).ToWString() + L"=\"" + report + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION host = {};
    // Started suspended, so that the host can be put into the job before it runs and starts a
    // renderer; processes started later then belong to the job as well.
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &host));
    HANDLE outer_job = nullptr;
    if (host_in_job) {
      // The job has no limits set, so closing its handle later ends nobody; the renderer's end
      // must come from the engine.
      outer_job = CreateJobObjectW(nullptr, nullptr);
      ASSERT_NE(outer_job, nullptr);
      ASSERT_TRUE(AssignProcessToJobObject(outer_job, host.hProcess));
    }
    ResumeThread(host.hThread);
    CloseHandle(host.hThread);

    std::string text;
    // Polls until the report can be opened. The host writes it under another name and renames it,
    // so once it is there both numbers are in it.
    const bool reported = ppx_test::WaitUntil(
        [&] {
          HANDLE file =
              CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
          if (file == INVALID_HANDLE_VALUE) return false;
          char buffer[64] = {};
          DWORD got = 0;
          ReadFile(file, buffer, sizeof(buffer) - 1, &got, nullptr);
          CloseHandle(file);
          text.assign(buffer, got);
          return true;
        },
        kWaitMs);
    DeleteFileW(report.c_str());
    HANDLE renderer = nullptr, child = nullptr;
    if (reported) {
      const size_t space = text.find(' ');
      // Opened before the host is killed: an id may be given to another process after its owner
      // ended, while an open handle keeps meaning the same one.
      renderer = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(text.substr(0, space)));
      // The right to terminate is needed for the clean-up at the end of the round.
      child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, std::stoul(text.substr(space + 1)));
    }
    // The host is killed and its handles closed before the results are asserted, because a failed
    // ASSERT leaves the test at once and would leave the host running.
    TerminateProcess(host.hProcess, 1);
    // The renderer is given 20 seconds from here, well below the 60 its thread is held, so it
    // cannot pass by finishing its sleep.
    WaitForSingleObject(host.hProcess, kWaitMs);
    CloseHandle(host.hProcess);
    if (outer_job != nullptr) CloseHandle(outer_job);
    ASSERT_TRUE(reported) << "the host met a blocking renderer";
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(child, nullptr);

    // Its page would hold it for a minute.
    EXPECT_EQ(WaitForSingleObject(renderer, kWaitMs), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the renderer outlived its browser process";
    // A timeout is the wanted answer: the child is still running after the renderer has ended.
    EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the renderer's child ended with it";
    // The child would otherwise idle for the rest of its minute after the test.
    TerminateProcess(child, 0);
    WaitForSingleObject(child, kWaitMs);
    CloseHandle(child);
    CloseHandle(renderer);
  }
}

}  // namespace
