// What CefInitialize (browser process) or CefExecuteProcess (renderer) set
// up for this process. Written on the main thread before the engine threads
// start and cleared after they stopped, so the other threads only read it.
#ifndef ENGINE_SRC_PROCESS_STATE_H_
#define ENGINE_SRC_PROCESS_STATE_H_

#include <atomic>

#include "include/cef_app.h"

namespace engine {

enum class ProcessRole { kNone, kBrowser, kRenderer };

struct ProcessState {
  // Read by any thread (senders look at it); the rest only by engine code
  // that runs while the role is set.
  std::atomic<ProcessRole> role{ProcessRole::kNone};
  CefRefPtr<CefApp> app;
  CefSettings settings;
  // After OnBeforeCommandLineProcessing.
  CefRefPtr<CefCommandLine> command_line;
};

ProcessState& Process();

// Names of the internal messages of the runtime itself.
// Browser process to renderer, first on every channel: 0 the extra info list.
const char kRuntimeInitMessage[] = "__runtime.init";
// Browser process to renderer, every second: answer with kRuntimePongMessage
// from the renderer's main thread. A renderer that stays silent is ended.
const char kRuntimePingMessage[] = "__runtime.ping";
// Renderer to browser process: the answer to kRuntimePingMessage.
const char kRuntimePongMessage[] = "__runtime.pong";

// Switch of a renderer's command line: the id of the browser process that
// started it. The renderer ends when that process ends.
const char kBrowserProcessIdSwitch[] = "browser-process-id";

}  // namespace engine

#endif  // ENGINE_SRC_PROCESS_STATE_H_
