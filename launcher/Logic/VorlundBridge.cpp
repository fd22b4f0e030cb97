#include "launcher/Logic/VorlundBridge.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "Common/Utils/JsonUtils.h"
#include "Common/Utils/Logger.h"
#include "base/encoding.h"
#include "base/long_path.h"
#include "base/module_export.h"
#include "base/module_path.h"
#include "base/scoped_handle.h"
#include "launcher/Logic/LoadWatchdog.h"

struct VorlundBridge::Core {
  Core() : loading_done(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

  std::wstring library_path;
  std::mutex load_lock;  // Serialises Load.
  std::timed_mutex shutdown_lock;
  bool shut_down = false;  // Guarded by shutdown_lock.

  // Written by the loading thread and Shutdown, read by every caller.
  std::atomic<HMODULE> library{nullptr};
  std::atomic<VL_StartFn> start{nullptr};
  std::atomic<VL_StopFn> stop{nullptr};
  std::atomic<VL_SendMsgFn> send_msg{nullptr};
  std::atomic<VL_PostEventFn> post_event{nullptr};
  std::atomic<VL_SetBaseInfoFn> set_base_info{nullptr};
  std::atomic<int> started{0};

  // Once closed, no new call enters the game core; calls counts the calls
  // in flight so that Shutdown knows when none is left.
  std::atomic<bool> closed{false};
  std::atomic<int> calls{0};

  // The handler given to StartLoading, until Shutdown removes it from
  // VorlundReplyHandlers.
  std::atomic<IVorlundReplyHandler*> handler{nullptr};

  bool loading_started = false;  // Guarded by load_lock.
  // Manual reset; set while no loading thread runs.
  const ppx::base::ScopedHandle loading_done;
};

namespace {

// Admits one call into the game core unless it has been closed.
class CoreCall {
 public:
  CoreCall(std::atomic<bool>& closed, std::atomic<int>& calls) : calls_(calls) {
    if (closed.load()) return;
    calls_.fetch_add(1);
    // Seen together with Shutdown's store of closed (both sequentially
    // consistent): either Shutdown sees this call, or this call sees closed.
    if (closed.load()) {
      calls_.fetch_sub(1);
      return;
    }
    entered_ = true;
  }
  ~CoreCall() {
    if (entered_) calls_.fetch_sub(1);
  }
  CoreCall(const CoreCall&) = delete;
  CoreCall& operator=(const CoreCall&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  std::atomic<int>& calls_;
  bool entered_ = false;
};

std::atomic<long> g_sent_message_count{0};

// What VorlundReplyHandlers knows of one handler.
struct HandlerUse {
  int additions = 0;
  int inside = 0;  // Callbacks running in it.
};

// Never destroyed: a game core left running may call back during the
// process's static destruction.
struct HandlerTable {
  std::mutex lock;
  std::condition_variable changed;
  std::map<IVorlundReplyHandler*, HandlerUse> uses;
};

HandlerTable& Handlers() {
  static HandlerTable* table = new HandlerTable();
  return *table;
}

// Counts a callback into handler; false when it is not (or no longer) added.
bool EnterHandler(IVorlundReplyHandler* handler) {
  HandlerTable& table = Handlers();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = table.uses.find(handler);
  if (found == table.uses.end() || found->second.additions == 0) return false;
  ++found->second.inside;
  return true;
}

void LeaveHandler(IVorlundReplyHandler* handler) {
  HandlerTable& table = Handlers();
  {
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.uses.find(handler);
    if (found == table.uses.end()) return;
    --found->second.inside;
    if (found->second.additions == 0 && found->second.inside == 0) table.uses.erase(found);
  }
  table.changed.notify_all();
}

}  // namespace

void VorlundReplyHandlers::Add(IVorlundReplyHandler* handler) {
  if (handler == nullptr) return;
  HandlerTable& table = Handlers();
  std::lock_guard<std::mutex> hold(table.lock);
  ++table.uses[handler].additions;
}

bool VorlundReplyHandlers::Remove(IVorlundReplyHandler* handler, DWORD timeout_ms) {
  HandlerTable& table = Handlers();
  std::unique_lock<std::mutex> hold(table.lock);
  auto found = table.uses.find(handler);
  if (found == table.uses.end()) return true;
  if (found->second.additions > 0) --found->second.additions;
  if (found->second.additions > 0) return true;
  const bool left = table.changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
    auto use = table.uses.find(handler);
    return use == table.uses.end() || use->second.additions > 0 || use->second.inside == 0;
  });
  found = table.uses.find(handler);
  if (found != table.uses.end() && found->second.additions == 0 && found->second.inside == 0) {
    table.uses.erase(found);
  }
  return left;
}

void __stdcall OnVorlundMessage(int type, const char* data, int length, int64_t context) {
  auto* handler = reinterpret_cast<IVorlundReplyHandler*>(static_cast<intptr_t>(context));
  if (!handler) return;
  if (!data || length <= 0) {
    PPX_LOG(INFO) << "OnVorlundMessage dropped an empty message, type: " << type << " length: " << length;
    return;
  }
  if (length > kMaxVorlundMessageBytes) {
    PPX_LOG(INFO) << "OnVorlundMessage cut a message of " << length << " bytes, type: " << type;
    length = kMaxVorlundMessageBytes;
  }
  if (!EnterHandler(handler)) {
    PPX_LOG(INFO) << "OnVorlundMessage dropped a message for a handler that has been shut down, type: "
                  << type;
    return;
  }
  handler->OnHandleTavimoMsgReply(type, data, length);
  LeaveHandler(handler);
}

VorlundBridge::VorlundBridge(std::wstring library_path) : core_(std::make_shared<Core>()) {
  core_->library_path = std::move(library_path);
  // A worker still inside VL_SendMsg when a bounded Shutdown gives up leaves
  // the call through the core, which must outlive the bridge for it.
  SetDeliveryState(core_);
}

VorlundBridge::~VorlundBridge() { Shutdown(); }

std::wstring VorlundBridge::DefaultLibraryPath() {
  return ppx::base::GetModuleDirW().ToStdWString() + L"bin\\Vorlund.dll";
}

bool VorlundBridge::Load() { return LoadInto(core_.get()); }

bool VorlundBridge::LoadInto(Core* core) {
  std::lock_guard<std::mutex> lock(core->load_lock);
  if (core->closed.load()) return false;
  HMODULE library = core->library.load();
  if (!library) {
    // Altered search path: the library's own dependencies are looked for in
    // its folder first. The loader takes a path of MAX_PATH characters or
    // more only in its short form.
    const std::wstring path = ppx::base::PathForMaxPathApi(core->library_path);
    {
      // Bounded: an entry point that hangs would hold the loader lock and
      // with it the whole start-up. The watchdog's own start may wait as
      // long for a load on another thread (the warm-up's) to end.
      const LoadWatchdog watchdog("the game core", kLoadBoundMs, kLoadTimeoutExitCode, kLoadBoundMs);
      library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!library) {
      const DWORD error = GetLastError();
      PPX_LOG_SYSERR(INFO, error)
          << "InitVorlund GLE: "
          << ppx::base::WideToMultiByte(ppx::base::StringW(path), CP_ACP).ToStdString();
      return false;
    }
    core->library.store(library);
    core->start.store(ppx::base::GetExport<VL_StartFn>(library, "VL_Start"));
    core->stop.store(ppx::base::GetExport<VL_StopFn>(library, "VL_Stop"));
    core->send_msg.store(ppx::base::GetExport<VL_SendMsgFn>(library, "VL_SendMsg"));
    core->post_event.store(ppx::base::GetExport<VL_PostEventFn>(library, "VL_PostEvent"));
    core->set_base_info.store(ppx::base::GetExport<VL_SetBaseInfoFn>(library, "VL_SetBaseInfo"));
  }
  bool all = core->start.load() && core->stop.load() && core->send_msg.load() && core->post_event.load() &&
             core->set_base_info.load();
  if (!all) PPX_LOG(INFO) << "Init Vorlund GetProcAddress Error: " << GetLastError();
  return all;
}

void VorlundBridge::StartLoading(IVorlundReplyHandler* handler, VorlundBaseInfo info) {
  {
    std::lock_guard<std::mutex> lock(core_->load_lock);
    if (core_->loading_started || core_->closed.load()) return;
    core_->loading_started = true;
    ResetEvent(core_->loading_done.Get());
    // Before VL_Start: the game core may answer at once.
    VorlundReplyHandlers::Add(handler);
    core_->handler.store(handler);
  }
  try {
    std::thread(&VorlundBridge::RunLoading, core_, handler, std::move(info)).detach();
  } catch (const std::system_error& error) {
    PPX_LOG(ERROR) << "VorlundBridge: the loading thread could not start: " << error.what();
    SetEvent(core_->loading_done.Get());
  }
}

void VorlundBridge::RunLoading(std::shared_ptr<Core> core, IVorlundReplyHandler* handler,
                               VorlundBaseInfo info) {
  if (!core->closed.load()) {
    bool loaded = LoadInto(core.get());
    {
      CoreCall call(core->closed, core->calls);
      VL_StartFn start = core->start.load();
      if (call && loaded && start) {
        // The full pointer, widened with its sign on 32-bit builds.
        start(&OnVorlundMessage, static_cast<int64_t>(reinterpret_cast<intptr_t>(handler)));
        core->started.store(1);
      }
    }
    bool checking = info.is_channel_checking ? info.is_channel_checking() : true;
    CoreCall call(core->closed, core->calls);
    VL_SetBaseInfoFn set_base_info = core->set_base_info.load();
    if (call && set_base_info) {
      set_base_info(info.channel.c_str(), static_cast<int>(info.channel.size()), info.version.c_str(),
                    static_cast<int>(info.version.size()),
                    static_cast<int64_t>(reinterpret_cast<intptr_t>(info.quit_event)), checking);
    }
  }
  SetEvent(core->loading_done.Get());
}

bool VorlundBridge::WaitForLoading(DWORD timeout_ms) {
  return WaitForSingleObject(core_->loading_done.Get(), timeout_ms) == WAIT_OBJECT_0;
}

bool VorlundBridge::Forward(const std::string& bus, const std::vector<VARIANT>& args) {
  std::string json = ppx::BuildIpcJson(bus, args);
  if (json.empty()) return false;
  return Post(std::move(json));
}

void VorlundBridge::PostEvent(int event, int64_t value) {
  CoreCall call(core_->closed, core_->calls);
  VL_PostEventFn post_event = core_->post_event.load();
  if (call && post_event) post_event(event, value);
}

void VorlundBridge::OnMessage(const std::string& text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    PPX_LOG(INFO) << "UnHandle Msg of " << text.size() << " bytes";
    return;
  }
  DeliverMessage(text.c_str(), static_cast<int>(text.size()));
}

void VorlundBridge::DeliverMessage(const char* json, int length) {
  if (ppx::IsLogLevelOn(ppx::LOG_INFO)) {
    long count = ++g_sent_message_count;
    PPX_LOG(INFO) << "Send Msg Count " << count;
  }
  // Nothing of the bridge itself is touched once the call has begun: the
  // bridge may be gone when it returns (the core is kept for the worker).
  Core* core = core_.get();
  CoreCall call(core->closed, core->calls);
  VL_SendMsgFn send_msg = core->send_msg.load();
  if (call && send_msg) {
    send_msg(kVorlundMsgPageToCore, json, length);
  } else {
    PPX_LOG(INFO) << "UnHandle Msg: " << std::string(json, length > 0 ? length : 0);
  }
}

bool VorlundBridge::IsStarted() const { return core_->started.load() == 1; }

void VorlundBridge::Shutdown() {
  Core* core = core_.get();
  // The first caller is bounded, so the second one is too.
  std::unique_lock<std::timed_mutex> lock(core->shutdown_lock, std::defer_lock);
  if (!lock.try_lock_for(std::chrono::milliseconds(kShutdownMs + 2000))) {
    PPX_LOG(ERROR) << "VorlundBridge::Shutdown: another shutdown did not end in time";
    return;
  }
  if (core->shut_down) return;
  core->shut_down = true;
  core->closed.store(true);
  // Last, on every way out below: the game core can no longer reach the
  // handler, whatever it still runs.
  struct HandlerRemoval {
    Core* core;
    ~HandlerRemoval() {
      IVorlundReplyHandler* handler = core->handler.exchange(nullptr);
      if (handler != nullptr && !VorlundReplyHandlers::Remove(handler, kHandlerWaitMs)) {
        PPX_LOG(ERROR) << "VorlundBridge::Shutdown: a game-core callback is still inside its handler";
      }
    }
  } removal{core};
  const ULONGLONG deadline = GetTickCount64() + kShutdownMs;
  auto left = [deadline]() -> DWORD {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
  };

  bool safe = Stop(kWorkerWaitMs);
  if (safe && WaitForSingleObject(core->loading_done.Get(), left()) != WAIT_OBJECT_0) {
    PPX_LOG(ERROR) << "VorlundBridge::Shutdown: the loading thread is still running";
    safe = false;
  }
  while (safe && core->calls.load() != 0 && left() > 0) Sleep(10);
  if (safe && core->calls.load() != 0) {
    PPX_LOG(ERROR) << "VorlundBridge::Shutdown: a call into the game core did not return";
    safe = false;
  }
  core->started.store(0);
  if (!safe) {
    // Freeing the library under a running call would crash the process; it
    // ends soon anyway.
    PPX_LOG(ERROR) << "VorlundBridge::Shutdown: the game core stays loaded";
    return;
  }
  std::lock_guard<std::mutex> load_lock(core->load_lock);
  VL_StopFn stop = core->stop.exchange(nullptr);
  core->start.store(nullptr);
  core->send_msg.store(nullptr);
  core->post_event.store(nullptr);
  core->set_base_info.store(nullptr);
  HMODULE library = core->library.exchange(nullptr);
  if (!library) return;
  if (stop && !CallStop(core_, stop, left())) {
    PPX_LOG(ERROR) << "VorlundBridge::Shutdown: VL_Stop did not return in time; the game core stays loaded";
    return;
  }
  // By hand: the module lives in an atomic slot that Load and Shutdown
  // share, and stays loaded when the core did not stop.
  FreeLibrary(library);
}

bool VorlundBridge::CallStop(const std::shared_ptr<Core>& core, VL_StopFn stop, DWORD timeout_ms) {
  auto done = std::make_shared<ppx::base::ScopedHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done->IsValid()) {
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "VorlundBridge: no event to wait for VL_Stop";
    return false;
  }
  try {
    // The thread holds the core and the event: it may outlive the bridge.
    std::thread([core, stop, done] {
      stop();
      SetEvent(done->Get());
    }).detach();
  } catch (const std::system_error& error) {
    PPX_LOG(ERROR) << "VorlundBridge: no thread for VL_Stop: " << error.what();
    return false;
  }
  return WaitForSingleObject(done->Get(), timeout_ms) == WAIT_OBJECT_0;
}
