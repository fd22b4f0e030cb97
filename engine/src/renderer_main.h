// The renderer process: what CefExecuteProcess runs for "--type=renderer".
#ifndef ENGINE_SRC_RENDERER_MAIN_H_
#define ENGINE_SRC_RENDERER_MAIN_H_

#include <string>

#include "include/cef_app.h"

namespace engine {

// Runs until the browser process goes away; returns the exit code.
int RunRenderer(CefRefPtr<CefApp> app, CefRefPtr<CefCommandLine> command_line);
// Renderer: sends an encoded message to the browser process.
bool SendToBrowser(const std::string& payload);

}  // namespace engine

#endif  // ENGINE_SRC_RENDERER_MAIN_H_
