// libcurl brings winsock2.h, which must come before windows.h.
#include <winsock2.h>

#include "launcher/Application.h"

#include <curl/curl.h>
#include <objbase.h>

#include <memory>
#include <vector>

#include "Common/Utils/ExePath.h"
#include "Common/Utils/FileUtils.h"
#include "Common/Utils/Logger.h"
#include "base/create_directories.h"
#include "base/encoding.h"
#include "base/module_export.h"
#include "base/module_path.h"
#include "base/process.h"
#include "base/scoped_handle.h"
#include "base/scoped_resource.h"
#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "launcher/LogRouting.h"
#include "launcher/Logic/LibraryWarmUp.h"
#include "launcher/Logic/MainWindowMessages.h"
#include "launcher/Logic/Settings.h"
#include "launcher/Logic/Update/Update.h"
#include "launcher/StaleTwin.h"
#include "launcher/UI/LauncherWindowStyle.h"
#include "launcher/UI/dlg_main.h"
#include "ui/core/PaintManagerUI.h"

using ppx::base::StringW;

namespace {

const char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.2; WOW64) qarn-overseas/VellomoClient/AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/49.0.2623.110 Safari/537.36";
constexpr UINT kZipResourceId = 201;
constexpr UINT kIconResourceId = 202;
constexpr int kMainWidth = 1102;
constexpr int kMainHeight = 682;
// True when another instance runs; it is then asked to come forward.
bool AnotherInstanceRuns() {
  ppx::base::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, kSingleInstanceEvent));
  const DWORD error = GetLastError();
  const bool exists = (event.IsValid() && error == ERROR_ALREADY_EXISTS) ||
                      (!event.IsValid() && error == ERROR_ACCESS_DENIED);
  if (!exists) {
    event.Release();  // Held open for the process's life.
    return false;
  }
  HWND window = FindWindowW(kMainWindowClass, nullptr);
  if (window != nullptr) PostMessageW(window, WM_SECOND_INSTANCE, 1, 0);
  PPX_LOG(INFO) << "Another instance runs" << (window != nullptr ? ", its window is asked forward" : "");
  return true;
}

// The elevated window takes the second instance's message from a
// non-elevated process.
void AllowSecondInstanceMessage(HWND window) {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&version) || version.dwMajorVersion < 6) return;
#pragma GCC diagnostic pop
  const ppx::base::ScopedModule module(LoadLibraryW(L"user32.dll"));
  if (!module) return;
  HMODULE user32 = module.Get();
  typedef BOOL(WINAPI * FilterExFn)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
  typedef BOOL(WINAPI * FilterFn)(UINT, DWORD);
  auto filter_ex = ppx::base::GetExport<FilterExFn>(user32, "ChangeWindowMessageFilterEx");
  auto filter = ppx::base::GetExport<FilterFn>(user32, "ChangeWindowMessageFilter");
  bool done = false;
  if (filter_ex != nullptr && window != nullptr) {
    CHANGEFILTERSTRUCT change = {};
    change.cbSize = sizeof(change);
    done = filter_ex(window, WM_SECOND_INSTANCE, MSGFLT_ALLOW, &change) != FALSE;
  }
  if (!done && filter != nullptr) filter(WM_SECOND_INSTANCE, MSGFLT_ADD);
}

}  // namespace

bool TerminateAndAwait(HANDLE process, DWORD bound_ms) {
  // A refused termination still waits: the process may be ending anyway.
  TerminateProcess(process, 0);
  return WaitForSingleObject(process, bound_ms) == WAIT_OBJECT_0;
}

bool IsEngineSubProcess(const std::wstring& command_line) {
  return command_line.find(L"type=renderer") != std::wstring::npos ||
         command_line.find(L"type=utility") != std::wstring::npos;
}

std::wstring BuildWebHelperSearchPath(const std::wstring& exe_folder, const std::wstring& old_path) {
  return exe_folder + L"bin\\webhelper;" + old_path;
}

void AddWebHelperToDllPath() {
  // Sized from the call: a PATH of any length is kept whole.
  std::wstring old_path;
  DWORD size = GetEnvironmentVariableW(L"path", nullptr, 0);
  while (size > 0) {
    std::vector<wchar_t> buffer(size);
    const DWORD n = GetEnvironmentVariableW(L"path", buffer.data(), size);
    if (n < size) {
      old_path.assign(buffer.data(), n);
      break;
    }
    size = n;  // It grew meanwhile.
  }
  const std::wstring folder = ppx::base::GetModuleDirW().ToStdWString();
  SetEnvironmentVariableW(L"path", BuildWebHelperSearchPath(folder, old_path).c_str());
  SetDllDirectoryW((folder + L"bin\\webhelper").c_str());
}

void DeleteUpdateLeftoversIn(const std::wstring& folder) {
  for (const std::wstring& file : ppx::FindFilesWithPrefix(folder, L"GameUpdateSetup_")) {
    if (DeleteFileW(file.c_str())) continue;
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
  }
}

void DeleteUpdateLeftovers() {
  DeleteUpdateLeftoversIn(ppx::base::GetModuleDirW().ToStdWString() + L"bin\\");
}

void LogCrashDump(const std::wstring& dump_path) {
  if (!ppx::IsLogLevelOn(ppx::LOG_INFO)) return;
  PPX_LOG(INFO) << "DumperReport Start: "
                << ppx::base::WideToMultiByte(StringW(dump_path), CP_ACP).ToStdString()
                << " version: " << ppx::base::WideToMultiByte(GetCurrentVersion(), CP_ACP).ToStdString()
                << " channel: " << GetChannel().ToStdString();
}

int RunApplication(HINSTANCE instance, HINSTANCE /*previous*/, LPWSTR command_line, int /*show*/) {
  const bool sub_process = IsEngineSubProcess(command_line != nullptr ? command_line : L"");
  std::unique_ptr<LibraryWarmUp> warm_up;
  if (!sub_process) {
    InitLogFile();
    InitSettings();
    PPX_LOG(INFO) << ppx::base::WideToMultiByte(StringW(ppx::GetExeFileName()), CP_ACP).ToStdString()
                  << " Start.";
    EndStaleTwin();
    if (AnotherInstanceRuns()) return 0;
    // The first window calls (the looks for a twin's and the first
    // instance's windows, and here the set-up of user32's windowing side,
    // under Wine its display driver) come before the warm-up holds the loader
    // lock: a second start that looked for its twin's window while the
    // warm-up loaded stopped there for good on a loaded machine.
    GetDesktopWindow();
    // From here on the loads overlap the update check's network wait.
    // Started after the settings, which read the executable's version
    // resource under the loader lock that a load holds. In the order the
    // start-up needs them: the engine, then what the framework's first
    // paint manager loads.
    warm_up = std::make_unique<LibraryWarmUp>(
        std::vector<std::wstring>{L"libcef.dll", L"comctl32.dll", L"msimg32.dll"});
    if (CUpdate::IsUpdateAvailable()) {
      CUpdate::StartUpdater();
      return 0;
    }
  }
  InitLogFile();
  LogRouting log_routing;
  DeleteUpdateLeftovers();
  // Wide: the program folder may hold characters that the system code page
  // lacks.
  const std::wstring folder = ppx::base::GetModuleDirW().ToStdWString();
  const std::wstring cache_path = folder + L"bin\\webhelper\\htmlcache\\";
  ppx::base::CreateDirectories(cache_path.c_str());
  const std::wstring font_path = folder + L"bin\\webhelper\\fonts\\pingfang.ttf";

  ppx::easy_cef::MainContext* context = ppx::easy_cef::MainContext::Get();
  if (!context->Initialize(instance, cache_path, font_path, std::string(), std::string(), std::string())) {
    return 0;  // An engine sub-process has run to its end.
  }
  if (sub_process) {
    // The command line holds the role's text but not the engine's own
    // switch: without settings and the single-instance event, a window here
    // would be a second launcher.
    PPX_LOG(ERROR) << "The command line names an engine sub-process, but the engine runs it as the browser "
                      "process; it ends without a window";
    return 0;
  }
  log_routing.AddEngineLog();
  ppx::easy_cef::HttpDnsRewriteEnabled = false;
  ppx::easy_cef::DragBySystemMove = false;
  context->SetPersistentSession(true);
  context->SetDpiScaling(true);
  if (!context->InitializeCef(kUserAgent, "debug.log")) {
    PPX_LOG(ERROR) << "InitializeCef failed";
    MessageBoxW(nullptr, L"初始化CEF失败！", L"错误", MB_ICONERROR);
    return 0;
  }

  curl_global_init(CURL_GLOBAL_ALL);
  CoInitialize(nullptr);
  Dovra::CPaintManagerUI::SetModuleInstance(instance);
  Dovra::CPaintManagerUI::SetResourceKind(4);
  Dovra::CPaintManagerUI::LoadResourceZip(kZipResourceId, L"ZIPRES");

  g_main_window = new DlgMain();
  const StringW title = ppx::base::AnsiToWide(GetDescription());
  HWND window =
      g_main_window->Create(nullptr, title.GetData(), kLauncherWindowStyle, 0, 0, 0, kMainWidth, kMainHeight);
  if (window != nullptr) {
    g_main_window->SetIcon(kIconResourceId);
    g_main_window->CenterOnOwner();
    g_main_window->Show(true, true);
    SetWindowLongPtrW(window, GWL_STYLE,
                      GetWindowLongPtrW(window, GWL_STYLE) | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  } else {
    PPX_LOG(ERROR) << "The main window could not be created";
  }
  AllowSecondInstanceMessage(window);

  // Without a window nothing would end the loop.
  if (window != nullptr) Dovra::CPaintManagerUI::RunMessageLoop();

  ppx::easy_cef::Shutdown();
  delete g_main_window;
  g_main_window = nullptr;
  CoUninitialize();
  curl_global_cleanup();
  return 0;
}
