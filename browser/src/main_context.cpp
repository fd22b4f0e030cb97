// The process-wide context: role, engine start-up and shutdown.
#include "browser/src/main_context.h"

#include <gdiplus.h>

#include "base/encoding.h"
#include "browser/src/cef_app_base.h"
#include "browser/src/cef_app_browser.h"
#include "browser/src/cef_app_other.h"
#include "browser/src/cef_app_render.h"
#include "browser/src/cef_cookies.h"
#include "browser/src/root_window_manager.h"
#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"

namespace ppx {
namespace easy_cef {

namespace {

// The one context of the process, made by Get() and deleted by Shutdown(). No lock guards it, so
// two threads racing through the first Get() could each create one.
MainContext* g_context = nullptr;
// Zero means GDI+ is not running; StartGdiplus and StopGdiplus both test it, which makes repeated
// calls harmless.
ULONG_PTR g_gdiplus_token = 0;

void StartGdiplus() {
  if (g_gdiplus_token != 0) return;
  Gdiplus::GdiplusStartupInput input;
  // A failed start puts the token back to zero, so that StopGdiplus does not shut down what never
  // started.
  if (Gdiplus::GdiplusStartup(&g_gdiplus_token, &input, nullptr) != Gdiplus::Ok) g_gdiplus_token = 0;
}

void StopGdiplus() {
  if (g_gdiplus_token == 0) return;
  Gdiplus::GdiplusShutdown(g_gdiplus_token);
  g_gdiplus_token = 0;
}

std::wstring AnsiToWide(const std::string& text) {
  return base::AnsiToWide(base::StringA(text)).ToStdWString();
}

std::string WideToAnsi(const std::wstring& text) {
  return base::WideToMultiByte(base::StringW(text), CP_ACP).ToStdString();
}

// The folder of a module's file, ending in its slash, so that a file name can be appended
// directly: "C:\App\x.dll" gives "C:\App\". A null module means the executable itself. Empty when
// the system call fails.
std::wstring ModuleFolder(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A path that does not fit is cut and its length reported as the full buffer size, so only a
    // smaller length proves the path whole. The buffer otherwise doubles, from 260 to 520 to 1040
    // characters, and the call is repeated.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The folder of the loaded libcef.dll, with a trailing backslash.
std::wstring EngineFolder() {
  // Looks up the module only if it is already loaded, without loading it or adding a reference;
  // the result is empty otherwise.
  HMODULE engine = GetModuleHandleW(L"libcef.dll");
  return engine != nullptr ? ModuleFolder(engine) : std::wstring();
}

}  // namespace

MainContext* MainContext::Get() {
  // After Shutdown this would build a fresh context with default settings, not bring back the old
  // one.
  if (g_context == nullptr) g_context = new MainContext();
  return g_context;
}

MainContext::MainContext() { LOG(INFO) << "ppx::easy_cef::MainContext::MainContext"; }

MainContext::~MainContext() { LOG(INFO) << "ppx::easy_cef::MainContext::~MainContext"; }

bool MainContext::Initialize(HINSTANCE instance, const std::string& cache_path, const std::string& font_path,
                             const std::string& script_template, const std::string& proxy_server,
                             const std::string& proxy_bypass_list) {
  return Initialize(instance, AnsiToWide(cache_path), AnsiToWide(font_path), script_template, proxy_server,
                    proxy_bypass_list);
}

// The order matters: the role object must exist before CefExecuteProcess, because in a sub-process
// the engine calls into it during that call.
bool MainContext::Initialize(HINSTANCE instance, const std::wstring& cache_path,
                             const std::wstring& font_path, const std::string& script_template,
                             const std::string& proxy_server, const std::string& proxy_bypass_list) {
  cache_path_ = cache_path;
  font_path_ = font_path;
  CreateProcessCookieObjects();
  StartGdiplus();
  CefEnableHighDPISupport();
  main_args_ = CefMainArgs(instance);
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(GetCommandLineW());
  // The role comes from the process type on the command line. Only the browser role receives the
  // proxy texts and only the renderer role the script; other process types share one plain object.
  switch (CefAppBase::GetProcessType(command_line)) {
    case PROCESS_TYPE_BROWSER:
      app_ = new CefAppBrowser(proxy_server, proxy_bypass_list);
      break;
    case PROCESS_TYPE_RENDERER:
      app_ = new CefAppRender(script_template);
      break;
    default:
      app_ = new CefAppOther();
      break;
  }
  // Returns a negative value at once in the browser process. In a sub-process it blocks until that
  // process's work is over, then returns its exit code, zero or above.
  int code = CefExecuteProcess(main_args_, app_, nullptr);
  if (code < 0) {
    instance_ = instance;
    browser_process_ = true;
    return true;
  }
  LOG(INFO) << "CefExecuteProcess return " << code;
  // The caller of a sub-process simply exits and does not go through Shutdown, so GDI+ is stopped
  // here.
  StopGdiplus();
  return false;
}

// Reuses the arguments and role object that Initialize stored, so it must follow a successful
// Initialize. The session and scaling switches must be set by then, as the settings are read once
// here.
bool MainContext::InitializeCef(const std::string& user_agent, const std::string& log_file) {
  if (!browser_process_) return false;
  CefSettings settings;
  settings.log_severity = LOGSEVERITY_ERROR;
  CefString(&settings.log_file) = log_file;
  if (!user_agent.empty()) CefString(&settings.user_agent) = user_agent;
  PopulateSettings(&settings);
  if (!CefInitialize(main_args_, settings, app_, nullptr)) return false;
  root_window_manager_.reset();
  // Created only once the engine runs; a null registry is what CreateRootWindow takes as "no
  // engine".
  root_window_manager_ = std::make_unique<RootWindowManager>();
  // Changes the variable for this whole process and for child processes started later that inherit
  // its environment. The path lies in the executable's folder, not the engine's.
  SetEnvironmentVariableW(L"ComSpec", (ModuleFolder(nullptr) + L"dummy_cmd.exe").c_str());
  cef_initialized_ = true;
  return true;
}

void MainContext::PopulateSettings(CefSettings* settings) {
  settings->no_sandbox = 1;
  // The engine runs its UI thread apart from the main thread, so browser callbacks arrive on a
  // thread other than the one that called InitializeCef.
  settings->multi_threaded_message_loop = 1;
  // Switches on the command line do not configure the engine; settings have to come from here or
  // from the role object.
  settings->command_line_args_disabled = 1;
  settings->windowless_rendering_enabled = windowless_rendering_ ? 1 : 0;
  settings->ignore_certificate_errors = 1;
  settings->persist_session_cookies = persistent_session_ ? 1 : 0;
  CefString(&settings->locale) = "zh-CN";
  CefString(&settings->accept_language_list) = "zh-CN,en-US,en";
  const std::wstring cache = GetCachePath();
  CefString(&settings->user_data_path) = cache;
  // Without a cache path the engine keeps its cache and cookies in memory only, so the folder is
  // given only for a persistent session. The user data path above is set either way.
  if (persistent_session_) CefString(&settings->cache_path) = cache;
  if (browser_background_ != 0) settings->background_color = browser_background_;
}

std::wstring MainContext::GetCachePath() { return ResolveCachePath(cache_path_); }

std::wstring MainContext::ResolveCachePath(const std::wstring& configured) {
  // A relative name is tested against the current directory first, and is returned unchanged if
  // found there.
  if (!configured.empty() && GetFileAttributesW(configured.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return configured;
  }
  // An absolute folder that does not exist yet is used as it stands: joined
  // to the engine's folder it would name nothing sensible.
  const bool absolute = configured.size() > 2 &&
                        ((configured[1] == L':' && (configured[2] == L'\\' || configured[2] == L'/')) ||
                         (configured[0] == L'\\' && configured[1] == L'\\'));
  // "D:\Data" and "\\server\share" count as absolute. "Cache" does not and lands beside
  // libcef.dll, and an empty path becomes "Storage" there. The length test above keeps the three
  // index reads within the text.
  if (absolute) return configured;
  return EngineFolder() + (configured.empty() ? std::wstring(L"Storage") : configured);
}

std::string MainContext::GetFontPath() { return WideToAnsi(font_path_); }

std::wstring MainContext::GetFontPathW() { return font_path_; }

void MainContext::CreateRootWindow(const RootWindowConfig& config) {
  if (root_window_manager_ == nullptr) {
    LOG(ERROR) << "ppx::easy_cef::MainContext::CreateRootWindow the engine is not running; no browser";
    return;
  }
  root_window_manager_->CreateRootWindow(config);
}

bool HasDevToolsResources() {
  const std::wstring folder = EngineFolder();
  // Without this, the bare file name would be looked up in the current directory.
  if (folder.empty()) return false;
  DWORD attributes = GetFileAttributesW((folder + L"devtools_resources.pak").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Shutdown() {
  MainContext* context = MainContext::Get();
  // Browsers still open are closed here, with this thread's messages served
  // and every wait bounded: the engine closes them at its shutdown too, but
  // without serving this thread, which owns their parent windows.
  if (context->root_window_manager_ != nullptr) context->root_window_manager_->CloseAllBrowsers();
  // The registry goes before CefShutdown, so that what it holds is released while the engine still
  // exists. The context goes last, since it holds the role object the engine was using.
  context->root_window_manager_.reset();
  CefShutdown();
  StopGdiplus();
  context->shut_down_ = true;
  delete context;
  g_context = nullptr;
}

}  // namespace easy_cef
}  // namespace ppx
