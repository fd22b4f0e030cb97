/*
 * Plugs two callbacks into foreign log outputs and turns what they receive into records of the
 * launcher's logger, the framework's from construction on and the engine's once its hook is
 * installed.
 */
#include "launcher/LogRouting.h"

#include <cstring>
#include <string>

#include "Common/Utils/Logger.h"
#include "base/debug_print.h"
#include "include/base/cef_logging.h"

namespace {

void EngineHook(int severity, const char* file, int line, const char* message) {
  LogEngineLine(severity, file, line, message);
}

}  // namespace

LogRouting::LogRouting() { ppx::base::SetDebugPrintSink(&LogFrameworkLine); }

LogRouting::~LogRouting() {
  // The logger goes at process exit; lines printed later stay with their
  // own outputs.
  ppx::base::SetDebugPrintSink(nullptr);
  // Skipped when the hook was never set, since this call too would need the engine library.
  if (engine_hooked_) cef_set_log_hook(nullptr);
}

void LogRouting::AddEngineLog() {
  cef_set_log_hook(&EngineHook);
  engine_hooked_ = true;
}

void LogFrameworkLine(const char* line) {
  if (line == nullptr || !ppx::IsLogLevelOn(ppx::LOG_ERROR)) return;
  size_t length = strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  // "\r\n" alone shrinks from 2 to 0 and is dropped, while "ok\r\n" is logged as "ok".
  if (length == 0) return;
  ppx::LogRecord(nullptr, 0, ppx::LOG_ERROR).GetStream() << "[Dovra] " << std::string(line, length);
}

void LogEngineLine(int severity, const char* file, int line, const char* message) {
  if (severity < LOGSEVERITY_WARNING) return;
  const ppx::LogLevel level = severity == LOGSEVERITY_WARNING ? ppx::LOG_WARNING : ppx::LOG_ERROR;
  if (!ppx::IsLogLevelOn(level)) return;
  ppx::LogRecord(file, line, level).GetStream() << "[engine] " << (message != nullptr ? message : "");
}
