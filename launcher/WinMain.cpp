// The executable's entry and the launcher's objects that must exist before
// it runs: the crash handler, and the engine library's folder on the search
// path (the library is delay-loaded on its first use).
#include <windows.h>

#include "Common/Utils/MiniDump.h"
#include "Common/Utils/MiniDumpWriter.h"
#include "base/encoding.h"
#include "launcher/Application.h"
#include "launcher/Logic/Settings.h"

namespace {

std::wstring CrashVersion() { return GetCurrentVersion().ToStdWString(); }
std::string CrashChannel() { return GetChannel().ToStdString(); }

struct CrashHandlerInstaller {
  CrashHandlerInstaller() {
    CMiniDump::SetNameSources(&CrashVersion, &CrashChannel);
    CMiniDump::Install(&LogCrashDump);
  }
};

struct WebHelperPath {
  WebHelperPath() { AddWebHelperToDllPath(); }
};

// In this order: the crash handler first, so that a crash in any later
// start-up step is caught.
const CrashHandlerInstaller g_crash_handler;
const WebHelperPath g_web_helper_path;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show) {
  // Started by the crash handler of a crashed process of this program.
  if (IsDumpWriterCommandLine(command_line)) return RunDumpWriter(command_line);
  if (command_line && IsEngineSubProcess(command_line)) CMiniDump::SetStartsReporter(false);
  return RunApplication(instance, previous, command_line, show);
}
