// A stand-in for the game-core library Vorlund.dll, for tests and the demo.
//
// It exports the five functions the launcher binds, with the launcher's
// argument types and the stdcall convention. Every call is appended to a
// journal file named by the environment variable VORLUND_JOURNAL (read when
// the library is loaded; no journal when it is unset), one line per call:
//
//   attach
//   start context=0x<16 hex digits>
//   baseinfo channel=<text> version=<text> quit=<0|1 valid handle> checking=<0|1>
//   event <event> <value>
//   send tid=<thread id> type=<type> <json bytes>
//   reply <type> <json without line feed>
//   quit                     (the quit event given to VL_SetBaseInfo was signalled)
//   stop
//   detach
//
// Echo: a message whose JSON has a string "bus" gets one reply, of type 1002,
// from the library's own thread: {"bus": bus + "_reply", "data": the same data}.
// The context given to VL_Start comes back unchanged with every reply.
// Block: a message whose "bus" is "block" sets the event named
// "VorlundFakeBlocked_<process id>" and then waits, at most 60 s, for the
// event "VorlundFakeRelease_<process id>" before VL_SendMsg returns (both
// made by the test), so that a call can outlast the launcher's bounds.
// Crash: a message whose "bus" is "crash_launcher" is journaled and then
// writes through a null pointer on the calling thread, so that the process
// that loaded the library crashes (for the crash handler's end-to-end test).
// Child: "start_child" with a command line as its first datum starts that
// program, from the host executable's folder, as a child of the host.
// Await: the echo of a message whose "bus" is "await", with a name of
// letters, digits and underscores as its first datum, waits (at most 60 s)
// until the file named like the journal plus "." and that name exists, so
// that a test can tell the page when to take its next step; other replies
// go on meanwhile (the launcher's senders need not keep the page's order).
// VL_Stop joins the reply thread; no callback runs after it returns.
// Misbehaviour on demand: the environment variable VORLUND_MISBEHAVE, read
// at each call, holds words separated by commas:
//   hang_start   VL_Start hangs after it has started the core
//   hang_stop    VL_Stop hangs before it stops anything
//   hang_send    every VL_SendMsg hangs after its journal line
//   hang_event   VL_PostEvent of event 6 (the user's exit) hangs after its
//                journal line
//   crash_event  as hang_event, and while event 6 hangs a thread of the
//                library writes through a null pointer: the host crashes
//                during the user's exit
//   early_reply  VL_Start has the core reply at once, type 1002,
//                {"bus":"early","data":[1]}, before the caller can be ready
//   hang_attach  the library's entry point hangs on its load, after its
//                journal line "attach", holding the loader lock
// A hang journals "hang <call>", sets "VorlundFakeBlocked_<process id>" when
// the test made it, and lasts until "VorlundFakeRelease_<process id>" is set
// when the test made it, or else 60 s (the entry point's: 10 minutes, as
// good as for ever for the loader).
// Unloading: FakeVorlund_WaitUntilIdle(timeout_ms), not a game-core call,
// returns 1 once no thread runs the library's code: none is inside one of the
// calls above or in the quit watcher (VL_Stop joins the reply thread), and 0
// when that does not come within timeout_ms. A test that frees the library
// after a released hang waits for it first.
#include <windows.h>

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "base/scoped_handle.h"

typedef void(__stdcall* VorlundMessageCallback)(int type, const char* data, int length, int64_t context);

namespace {

CRITICAL_SECTION g_journal_lock;
wchar_t g_journal_path[MAX_PATH] = {};

void Journal(const std::string& line) {
  if (!g_journal_path[0]) return;
  EnterCriticalSection(&g_journal_lock);
  {
    const ppx::base::ScopedHandle file(CreateFileW(g_journal_path, FILE_APPEND_DATA,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsValid()) {
      std::string text = line + "\n";
      DWORD written = 0;
      WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
  }  // Closed inside the lock: one writer at a time.
  LeaveCriticalSection(&g_journal_lock);
}

// The threads running the library's code, counted so that a test can free
// the library once the last has left. Made first in a call, so that it goes
// last: what the thread runs here after it is the return.
CRITICAL_SECTION g_inside_lock;
int g_inside = 0;
HANDLE g_idle = nullptr;  // Manual reset; set while g_inside is 0.

void EnterLibrary() {
  EnterCriticalSection(&g_inside_lock);
  if (g_inside++ == 0) ResetEvent(g_idle);
  LeaveCriticalSection(&g_inside_lock);
}

void LeaveLibrary() {
  EnterCriticalSection(&g_inside_lock);
  if (--g_inside == 0) SetEvent(g_idle);
  LeaveCriticalSection(&g_inside_lock);
}

class InsideLibrary {
 public:
  InsideLibrary() { EnterLibrary(); }
  ~InsideLibrary() { LeaveLibrary(); }
  InsideLibrary(const InsideLibrary&) = delete;
  InsideLibrary& operator=(const InsideLibrary&) = delete;
};

// Watches the launcher's quit event from its own thread, so that the journal
// shows when the signal came relative to the calls.
HANDLE g_quit_watcher = nullptr;
HANDLE g_watcher_stop = nullptr;

// Counted from before its start (StopQuitWatcher waits for its end within a
// bound only).
DWORD WINAPI WatchQuit(void* quit) {
  struct Leaving {
    ~Leaving() { LeaveLibrary(); }
  } leaving;
  HANDLE handles[2] = {static_cast<HANDLE>(quit), g_watcher_stop};
  if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) Journal("quit");
  CloseHandle(static_cast<HANDLE>(quit));
  return 0;
}

void StartQuitWatcher(HANDLE quit) {
  HANDLE own = nullptr;
  if (g_quit_watcher ||
      !DuplicateHandle(GetCurrentProcess(), quit, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0))
    return;
  g_watcher_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EnterLibrary();
  g_quit_watcher = CreateThread(nullptr, 0, WatchQuit, own, 0, nullptr);
  if (!g_quit_watcher) LeaveLibrary();
}

void StopQuitWatcher() {
  if (!g_quit_watcher) return;
  SetEvent(g_watcher_stop);
  WaitForSingleObject(g_quit_watcher, 5000);
  CloseHandle(g_quit_watcher);
  g_quit_watcher = nullptr;
}

struct Reply {
  int type;
  std::string json;
  std::wstring gate;                            // a file that must exist before the reply goes; empty: none
  std::chrono::steady_clock::time_point until;  // when the gate opens anyway

  bool Ready() const {
    return gate.empty() || GetFileAttributesW(gate.c_str()) != INVALID_FILE_ATTRIBUTES ||
           std::chrono::steady_clock::now() >= until;
  }
};

// The running core: one reply thread fed by VL_SendMsg.
class Core {
 public:
  void Start(VorlundMessageCallback callback, int64_t context) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return;
    callback_ = callback;
    context_ = context;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
  }

  void Queue(Reply reply) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!thread_.joinable() || stopping_) return;
      replies_.push_back(std::move(reply));
    }
    wake_.notify_one();
  }

  void Stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      thread.swap(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.clear();
  }

 private:
  void Run() {
    for (;;) {
      Reply reply;
      {
        // The first reply that may go; gated ones are looked at again
        // every 50 ms.
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
          if (stopping_) return;
          auto ready =
              std::find_if(replies_.begin(), replies_.end(), [](const Reply& r) { return r.Ready(); });
          if (ready != replies_.end()) {
            reply = std::move(*ready);
            replies_.erase(ready);
            break;
          }
          if (replies_.empty()) {
            wake_.wait(lock);
          } else {
            wake_.wait_for(lock, std::chrono::milliseconds(50));
          }
        }
      }
      Journal("reply " + std::to_string(reply.type) + " " + reply.json);
      if (callback_) {
        callback_(reply.type, reply.json.data(), static_cast<int>(reply.json.size()), context_);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Reply> replies_;
  std::thread thread_;
  bool stopping_ = false;
  VorlundMessageCallback callback_ = nullptr;
  int64_t context_ = 0;
};

Core* g_core = nullptr;

// The message's "bus" name, empty when it has none.
std::string BusOf(const std::string& json, Json::Value* root) {
  Json::Reader reader;
  if (!reader.parse(json, *root, false) || !root->isObject()) return std::string();
  const Json::Value& bus = (*root)["bus"];
  return bus.isString() ? bus.asString() : std::string();
}

void StartChild(const Json::Value& root) {
  const Json::Value& data = root["data"];
  if (!data.isArray() || data.empty() || !data[0].isString()) return;
  const std::string utf8 = data[0].asString();
  std::wstring command(utf8.size() + 1, L'\0');
  command.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &command[0],
                                     static_cast<int>(command.size())));
  wchar_t host[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, host, MAX_PATH);
  std::wstring folder(host);
  folder = folder.substr(0, folder.rfind(L'\\'));
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                     &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

// The gate file of an "await" message, empty for any other message or a
// name that is not plain.
std::wstring GateOf(const std::string& bus, const Json::Value& root) {
  if (bus != "await" || !g_journal_path[0]) return std::wstring();
  const Json::Value& data = root["data"];
  if (!data.isArray() || data.empty() || !data[0].isString()) return std::wstring();
  const std::string name = data[0].asString();
  if (name.empty() || name.size() > 64) return std::wstring();
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::wstring();
  }
  return std::wstring(g_journal_path) + L"." + std::wstring(name.begin(), name.end());
}

bool MakeEcho(const std::string& json, std::string* reply) {
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(json, root, false) || !root.isObject()) return false;
  const Json::Value& bus = root["bus"];
  if (!bus.isString()) return false;
  Json::Value out(Json::objectValue);
  out["bus"] = bus.asString() + "_reply";
  out["data"] = root.isMember("data") ? root["data"] : Json::Value(Json::arrayValue);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  *reply = Json::writeString(builder, out);
  return true;
}

void BlockUntilReleased() {
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  const ppx::base::ScopedHandle blocked(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"VorlundFakeBlocked_" + pid).c_str()));
  const ppx::base::ScopedHandle release(
      OpenEventW(SYNCHRONIZE, FALSE, (L"VorlundFakeRelease_" + pid).c_str()));
  if (blocked.IsValid()) SetEvent(blocked.Get());
  if (release.IsValid()) WaitForSingleObject(release.Get(), 60000);
}

bool Misbehaves(const char* word) {
  char value[256] = {};
  DWORD n = GetEnvironmentVariableA("VORLUND_MISBEHAVE", value, sizeof(value));
  if (n == 0 || n >= sizeof(value)) return false;
  const std::string list = "," + std::string(value) + ",";
  return list.find("," + std::string(word) + ",") != std::string::npos;
}

// The thread that hangs in a call: a test frees the library only once that
// thread has ended, since after it leaves the count above it still runs a
// few instructions of this library on its way out.
volatile DWORD g_hung_thread = 0;

void Hang(const char* call, DWORD bound_ms = 60000) {
  g_hung_thread = GetCurrentThreadId();
  Journal(std::string("hang ") + call);
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  const ppx::base::ScopedHandle blocked(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"VorlundFakeBlocked_" + pid).c_str()));
  const ppx::base::ScopedHandle release(
      OpenEventW(SYNCHRONIZE, FALSE, (L"VorlundFakeRelease_" + pid).c_str()));
  if (blocked.IsValid()) SetEvent(blocked.Get());
  if (release.IsValid()) {
    WaitForSingleObject(release.Get(), bound_ms);
  } else {
    Sleep(bound_ms);
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) void __stdcall VL_Start(VorlundMessageCallback callback, int64_t context) {
  const InsideLibrary inside;
  char line[64];
  snprintf(line, sizeof(line), "start context=0x%016llx", static_cast<unsigned long long>(context));
  Journal(line);
  g_core->Start(callback, context);
  if (Misbehaves("early_reply")) {
    g_core->Queue(
        {1002, "{\"bus\":\"early\",\"data\":[1]}", std::wstring(), std::chrono::steady_clock::now()});
  }
  if (Misbehaves("hang_start")) Hang("start");
}

__declspec(dllexport) void __stdcall VL_SetBaseInfo(const char* channel, int channel_length,
                                                    const char* version, int version_length,
                                                    int64_t quit_event, bool checking) {
  const InsideLibrary inside;
  std::string ch = channel && channel_length > 0 ? std::string(channel, channel_length) : std::string();
  std::string ver = version && version_length > 0 ? std::string(version, version_length) : std::string();
  // The quit event must be a live event handle of this process.
  HANDLE quit = reinterpret_cast<HANDLE>(static_cast<intptr_t>(quit_event));
  DWORD flags = 0;
  bool valid = quit && GetHandleInformation(quit, &flags);
  Journal("baseinfo channel=" + ch + " version=" + ver + " quit=" + (valid ? "1" : "0") +
          " checking=" + (checking ? "1" : "0"));
  if (valid) StartQuitWatcher(quit);
}

__declspec(dllexport) void __stdcall VL_SendMsg(int type, const char* json, int length) {
  const InsideLibrary inside;
  std::string text = json && length > 0 ? std::string(json, length) : std::string();
  Journal("send tid=" + std::to_string(GetCurrentThreadId()) + " type=" + std::to_string(type) + " " + text);
  if (text.find("\"bus\":\"block\"") != std::string::npos) BlockUntilReleased();
  if (Misbehaves("hang_send")) Hang("send");
  Json::Value root;
  const std::string bus = type == 1001 ? BusOf(text, &root) : std::string();
  if (bus == "crash_launcher") *static_cast<volatile int*>(nullptr) = 1;
  if (bus == "start_child") StartChild(root);
  std::string reply;
  if (type == 1001 && MakeEcho(text, &reply)) {
    g_core->Queue(
        {1002, reply, GateOf(bus, root), std::chrono::steady_clock::now() + std::chrono::seconds(60)});
  }
}

__declspec(dllexport) void __stdcall VL_PostEvent(int event, int64_t value) {
  const InsideLibrary inside;
  Journal("event " + std::to_string(event) + " " + std::to_string(value));
  if (event == 6 && Misbehaves("crash_event")) {
    std::thread([] { *static_cast<volatile int*>(nullptr) = 1; }).detach();
    Hang("event");
  }
  if (event == 6 && Misbehaves("hang_event")) Hang("event");
}

__declspec(dllexport) void __stdcall VL_Stop() {
  const InsideLibrary inside;
  if (Misbehaves("hang_stop")) Hang("stop");
  g_core->Stop();
  StopQuitWatcher();
  Journal("stop");
}

__declspec(dllexport) DWORD __stdcall FakeVorlund_HungThread() {
  return g_hung_thread;
}

__declspec(dllexport) int __stdcall FakeVorlund_WaitUntilIdle(DWORD timeout_ms) {
  return WaitForSingleObject(g_idle, timeout_ms) == WAIT_OBJECT_0 ? 1 : 0;
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&g_journal_lock);
    InitializeCriticalSection(&g_inside_lock);
    g_idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    DWORD n = GetEnvironmentVariableW(L"VORLUND_JOURNAL", g_journal_path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) g_journal_path[0] = 0;
    g_core = new Core();
    Journal("attach");
    if (Misbehaves("hang_attach")) Hang("attach", 600000);
  } else if (reason == DLL_PROCESS_DETACH) {
    Journal("detach");
    CloseHandle(g_idle);
    // A core still running here was never stopped: leave its thread alone
    // (joining inside the loader lock would hang) and leak it.
  }
  return TRUE;
}
