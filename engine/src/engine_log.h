// Where the engine log goes in this process. Set by CefInitialize in the
// browser process and from the start-up switches in a renderer; before that
// (and after CefShutdown) lines go to "debug.log" beside the executable at
// INFO and above.
#ifndef ENGINE_SRC_ENGINE_LOG_H_
#define ENGINE_SRC_ENGINE_LOG_H_

#include <string>

namespace engine {

// |severity| LOGSEVERITY_DEFAULT means INFO. An empty |path| keeps the
// default file.
void ConfigureLog(const std::wstring& path, int severity);
std::wstring LogFilePath();
int LogSeverity();

// Process-wide settings back to their defaults.
void ResetLog();

}  // namespace engine

#endif  // ENGINE_SRC_ENGINE_LOG_H_
