// The runtime tests' host program. Started by CTest it is the browser
// process; started by the engine with "--type=renderer" it is the renderer.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "include/cef_app.h"
#include "tests/engine/runtime_host/runtime_host.h"

namespace {

// As the launcher does before its entry function: the engine's DLL is in
// webhelper\ below the program and is loaded at its first use.
struct WebHelperFolder {
  WebHelperFolder() {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1) + L"webhelper";
    SetDllDirectoryW(folder.c_str());
  }
} web_helper_folder;

}  // namespace

int main(int argc, char** argv) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  CefRefPtr<runtime_host::HostApp> app = new runtime_host::HostApp;
  int code = CefExecuteProcess(CefMainArgs(instance), app.get(), nullptr);
  if (code >= 0) return code;  // a renderer that has finished
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (command_line->HasSwitch(runtime_host::kSingleThreadedLoopSwitch)) {
    return runtime_host::RunSingleThreadedLoop(instance, app);
  }
  if (command_line->HasSwitch(runtime_host::kLingerSwitch)) {
    Sleep(60000);  // the test ends it
    return 0;
  }
  if (command_line->HasSwitch(runtime_host::kWaitToBeKilledSwitch)) {
    return runtime_host::RunWaitToBeKilled(
        instance, app, command_line->GetSwitchValue(runtime_host::kWaitToBeKilledSwitch).ToWString());
  }
  if (command_line->HasSwitch(runtime_host::kExitWithoutShutdownSwitch)) {
    return runtime_host::RunExitWithoutShutdown(
        instance, app, command_line->GetSwitchValue(runtime_host::kExitWithoutShutdownSwitch).ToWString());
  }
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new runtime_host::EngineEnvironment(instance, app));
  return RUN_ALL_TESTS();
}
