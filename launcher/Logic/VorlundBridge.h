// The bridge to the game-core library Vorlund.dll, owned by the main window.
//
// The library is loaded at run time by a loading thread, which binds its five
// exports, starts it with the reply handler as context and gives it its base
// information. Business messages from the page are queued (Forward) and
// handed to VL_SendMsg by the three workers of MessageWorkerPool, so neither
// the UI thread nor the browser engine's threads ever wait in the game core.
// Events are posted directly on the caller's thread. Calls made before the
// exports are bound are dropped (events) or logged "UnHandle Msg: "
// (messages).
//
// Shutdown ends all of it in a safe order and is run by the exit sequence
// and, on every other close path, by the destructor.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/Logic/MessageWorkerPool.h"
#include "launcher/Logic/VorlundApi.h"

// Receives the game core's messages. The main window implements it.
class IVorlundReplyHandler {
 public:
  // Runs on the game core's threads, possibly several at once. data holds
  // length bytes, not terminated, with 0 < length <= kMaxVorlundMessageBytes.
  virtual void OnHandleTavimoMsgReply(int type, const char* data, int length) = 0;

 protected:
  virtual ~IVorlundReplyHandler() = default;
};

// Longer game-core messages are cut to this many bytes.
const int kMaxVorlundMessageBytes = 4 * 1024 * 1024;

// The VorlundMessageCallback handed to VL_Start. context carries the
// IVorlundReplyHandler* at full pointer width; a null context, a null text or
// a length of 0 or less is dropped, a longer text is capped. A context that
// names no handler of VorlundReplyHandlers is dropped too (logged).
void __stdcall OnVorlundMessage(int type, const char* data, int length, int64_t context);

// The handlers that the game core's callbacks may reach. The bridge adds its
// handler before VL_Start and removes it at the end of Shutdown, so that a
// game core that outlives a bounded Shutdown (still inside VL_Stop, say, and
// calling back later) never reaches a handler that has been deleted.
class VorlundReplyHandlers {
 public:
  // Counted: a handler added twice stays until it is removed twice.
  static void Add(IVorlundReplyHandler* handler);
  // Takes one addition back; once none is left, new callbacks are dropped
  // and this waits at most timeout_ms for those still inside the handler.
  // True when none is inside it any more.
  static bool Remove(IVorlundReplyHandler* handler, DWORD timeout_ms);
};

// What the loading thread gives the game core after starting it.
struct VorlundBaseInfo {
  std::string channel;  // ANSI code page.
  std::string version;  // ANSI code page.
  // Borrowed: signalled by the exit sequence, closed by its owner only after
  // Shutdown has returned.
  HANDLE quit_event = nullptr;
  // Asked on the loading thread (it may fetch from the web); null reads as
  // checking mode.
  std::function<bool()> is_channel_checking;
};

// The launcher's own base information: its channel and current version in
// the ANSI code page, its quit event and the channel configuration's
// checking flag (asked later, on the loading thread).
VorlundBaseInfo MakeVorlundBaseInfo();

class VorlundBridge : public MessageWorkerPool {
 public:
  // library_path: the game core to load, by default DefaultLibraryPath().
  explicit VorlundBridge(std::wstring library_path = DefaultLibraryPath());
  ~VorlundBridge() override;

  // The executable's folder + "bin\Vorlund.dll", wide so that any folder
  // name is found.
  static std::wstring DefaultLibraryPath();

  // Loads the library (within kLoadBoundMs) and binds the five exports.
  // True when all five are bound; a library that lacks some stays loaded and the bound ones are
  // used. Normally run by the loading thread.
  bool Load();

  // Starts the loading thread (once): Load, VL_Start(OnVorlundMessage,
  // handler) when bound, then VL_SetBaseInfo when bound. The thread is
  // detached (a game core that never returns from VL_Start must not hold up
  // the exit); Shutdown waits for it, bounded. handler must outlive
  // Shutdown.
  void StartLoading(IVorlundReplyHandler* handler, VorlundBaseInfo info);
  // Waits at most timeout_ms for the loading thread; true when it has ended
  // (or never started).
  bool WaitForLoading(DWORD timeout_ms);

  // The page's business message: BuildIpcJson, then queued for a worker.
  // False when it was dropped (empty JSON, bridge shut down).
  bool Forward(const std::string& bus, const std::vector<VARIANT>& args);

  // VL_PostEvent(event, value) when bound; nothing otherwise. Any thread.
  void PostEvent(int event, int64_t value);

  // Hands one message to VL_SendMsg (type 1001), or logs it "UnHandle Msg: "
  // when the export is not bound. Called by the workers.
  void DeliverMessage(const char* json, int length);

  // True between VL_Start and Shutdown.
  bool IsStarted() const;

  // Stops taking work, stops the workers, waits for the loading thread, calls
  // VL_Stop, frees the library and removes the handler of StartLoading from
  // VorlundReplyHandlers (waiting at most kHandlerWaitMs more for a callback
  // still inside it). The rest takes at most kShutdownMs: when
  // a worker, the loading thread, a call into the game core or VL_Stop
  // itself does not end in time, the library is left loaded rather than
  // freed under it (logged), and whatever is still inside the game core is
  // left to the process's end. Idempotent; a second caller waits for the
  // first, bounded. Events and signals for the game core (event 6, the quit
  // event) come before it; the quit event is closed after it.
  void Shutdown();

  // The library's load (its entry point included) must return within
  // kLoadBoundMs, generous for a busy machine; otherwise the process logs it
  // and ends with kLoadTimeoutExitCode, since a hung entry point holds the
  // loader lock and nothing could go on without it.
  static const DWORD kLoadBoundMs = 30000;
  static const UINT kLoadTimeoutExitCode = ERROR_TIMEOUT;

  // Bounds of Shutdown: in all, and of its wait for the workers.
  static const DWORD kShutdownMs = 3000;
  static const DWORD kWorkerWaitMs = 2000;
  static const DWORD kHandlerWaitMs = 500;

 protected:
  void OnMessage(const std::string& text) override;

 private:
  struct Core;

  static bool LoadInto(Core* core);
  // VL_Stop on a thread of its own; false when it has not returned within
  // timeout_ms (the thread keeps the core).
  static bool CallStop(const std::shared_ptr<Core>& core, VL_StopFn stop, DWORD timeout_ms);
  // The loading thread; it holds only the shared core, never the bridge.
  static void RunLoading(std::shared_ptr<Core> core, IVorlundReplyHandler* handler, VorlundBaseInfo info);

  // Library handle, exports, flags; shared with the loading thread, which
  // may outlive a bounded Shutdown.
  std::shared_ptr<Core> core_;
};
