// The engine's own messages between the browser process and the renderer,
// carried beside the application's process messages. Their names begin with
// kEngineMessagePrefix; arguments by index as listed.
#pragma once

#include <string>

namespace engine {

const char kEngineMessagePrefix[] = "__engine.";

inline bool IsEngineMessage(const std::string& name) {
  return name.compare(0, sizeof(kEngineMessagePrefix) - 1, kEngineMessagePrefix) == 0;
}

// Browser process to renderer.
// A browser exists: 0 main frame id (int), 1 popup (bool), 2 background ARGB (int).
const char kMsgCreate[] = "__engine.create";
// A browser has closed.
const char kMsgDestroy[] = "__engine.destroy";
// Show a document: 0 navigation id (int), 1 URL, 2 HTML text (binary),
// 3 sub-resources (dictionary: URL -> binary), 4 view width, 5 view height.
const char kMsgCommit[] = "__engine.commit";
// The view has a new size: 0 width, 1 height.
const char kMsgResize[] = "__engine.resize";
// A left click in the view: 0 x, 1 y, 2 click count.
const char kMsgClick[] = "__engine.click";
// The view gained (true) or lost (false) the input focus: 0 focused (bool).
const char kMsgFocus[] = "__engine.focus";
// Run script in the main frame: 0 code, 1 script URL, 2 start line.
const char kMsgExecute[] = "__engine.execute";
// End the renderer as a crash would (chrome://crash); argument 0 true: fault
// for real, an access violation left to the renderer's unhandled-exception
// filter (an address that begins with kCrashFaultUrl).
const char kMsgCrash[] = "__engine.crash";
const char kCrashFaultUrl[] = "chrome://crash/fault";
// The renderer's main thread stops answering until the channel to the
// browser process closes (chrome://hang).
const char kMsgHang[] = "__engine.hang";

// Renderer to browser process.
// The document's scripts ran: 0 navigation id.
const char kMsgCommitted[] = "__engine.committed";
// A new picture: 0 serialised display list (binary).
const char kMsgPaint[] = "__engine.paint";
// The page navigates itself: 0 URL.
const char kMsgNavigate[] = "__engine.navigate";
// window.open: 0 URL.
const char kMsgOpen[] = "__engine.open";
// The document title: 0 title.
const char kMsgTitle[] = "__engine.title";
// console output: 0 level (0 log, 1 warning, 2 error), 1 text, 2 source URL.
const char kMsgConsole[] = "__engine.console";

}  // namespace engine
