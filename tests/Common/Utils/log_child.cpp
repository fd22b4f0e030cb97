// Helper program of the log file tests: logs like the launcher does and
// exits normally, so that the parent can read the header, the lines and the
// trailer.
//
//   utils_log_child.exe <log file>
#include <windows.h>

#include <shellapi.h>

#include "Common/Utils/FileLogSink.h"
#include "Common/Utils/Logger.h"

namespace {

// Constructed before the logger is first used, so destroyed after the file
// sink: its line must neither crash nor follow the trailer.
struct LogsAtExit {
  ~LogsAtExit() { PPX_LOG(ERROR) << "global destructor line"; }
} g_logs_at_exit;

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  ppx::SetLogFilePath(argv[1]);
  LocalFree(argv);
  ppx::AddLogSink(ppx::FileLogSink::Instance(), ppx::LOG_INFO);
  ppx::SetConsoleLogLevel(ppx::LOG_INFO);
  PPX_LOG(VERBOSE) << "verbose line";
  PPX_LOG(INFO) << "child line";
  return 0;
}
