// MainContext: the browser library's process-wide context. It decides the
// process role from the command line, runs the engine's sub-processes, starts
// the engine in the browser process, and owns the registry of browsers.
//
// One executable serves every role. Every process calls, on its main thread:
//   ppx::easy_cef::MainContext* context = ppx::easy_cef::MainContext::Get();
//   if (!context->Initialize(instance, cache, font, "", "", "")) return 0;  // a sub-process ran and ended
// and the browser process then goes on:
//   context->SetPersistentSession(true); context->SetDpiScaling(true);
//   if (!context->InitializeCef(user_agent, "debug.log")) { ...fail... }
//   ... browsers (ppx_cef.h) ...
//   ppx::easy_cef::Shutdown();  // after the message loop has ended
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "include/cef_app.h"

namespace ppx {
namespace easy_cef {

class RootWindowManager;
struct RootWindowConfig;

class MainContext {
 public:
  // The context, created on first use. Call it on the main thread first,
  // before any other thread can reach the library.
  static MainContext* Get();

  // Stores the paths, starts GDI+ and the engine's high-DPI support, creates
  // the role object and hands the process to the engine. True in the browser
  // process; false in a sub-process, after the engine has run it to its end.
  // Paths in the system code page; proxy texts in UTF-8.
  // |script_template| (renderer): empty for the built-in page-bridge script.
  bool Initialize(HINSTANCE instance, const std::string& cache_path, const std::string& font_path,
                  const std::string& script_template, const std::string& proxy_server,
                  const std::string& proxy_bypass_list);
  // The same with wide paths, which hold any folder name: the code-page
  // form loses the characters that the system code page lacks.
  bool Initialize(HINSTANCE instance, const std::wstring& cache_path, const std::wstring& font_path,
                  const std::string& script_template, const std::string& proxy_server,
                  const std::string& proxy_bypass_list);

  // Starts the engine (browser process only) with |user_agent| (empty: the
  // engine's own) and the engine log file |log_file|. False in a sub-process
  // or when the engine fails to start.
  bool InitializeCef(const std::string& user_agent, const std::string& log_file);

  // Fills the engine settings from the context.
  void PopulateSettings(CefSettings* settings);

  // The configured cache path when it exists; otherwise that path (or
  // "Storage" when empty) under the folder of libcef.dll.
  std::wstring GetCachePath();
  // The cache folder for a configured path: the path itself when it exists
  // or is absolute, otherwise that name (or "Storage" when empty) under the
  // folder of the loaded libcef.dll.
  static std::wstring ResolveCachePath(const std::wstring& configured);
  // The font file served for the page's font requests, in the system code
  // page (characters that it lacks come out as '?': use GetFontPathW to
  // reach the file).
  std::string GetFontPath();
  std::wstring GetFontPathW();

  // Keeps the disk cache and session cookies (default off). Set between
  // Initialize and InitializeCef.
  void SetPersistentSession(bool on) { persistent_session_ = on; }
  bool persistent_session() const { return persistent_session_; }
  // Off-screen browsers take the window's DPI / 96 as their scale (default
  // off: 1.0). Set between Initialize and InitializeCef.
  void SetDpiScaling(bool on) { dpi_scaling_ = on; }
  bool dpi_scaling() const { return dpi_scaling_; }

  bool is_browser_process() const { return browser_process_; }
  bool is_cef_initialized() const { return cef_initialized_; }
  bool is_shut_down() const { return shut_down_; }
  HINSTANCE instance() const { return instance_; }
  // ARGB, opaque white: the library's own root windows' background and the
  // default page background of new browsers.
  cef_color_t root_window_background() const { return root_window_background_; }
  cef_color_t browser_background() const { return browser_background_; }
  bool windowless_rendering() const { return windowless_rendering_; }

  // The browser registry; null before InitializeCef and after Shutdown.
  RootWindowManager* GetRootWindowManager() { return root_window_manager_.get(); }
  // Asks the registry for a new root window for |config| (no reference kept).
  void CreateRootWindow(const RootWindowConfig& config);

  virtual ~MainContext();

 private:
  friend void Shutdown();
  MainContext();
  MainContext(const MainContext&) = delete;
  MainContext& operator=(const MainContext&) = delete;

  HINSTANCE instance_ = nullptr;
  bool browser_process_ = false;
  bool cef_initialized_ = false;
  bool shut_down_ = false;
  cef_color_t root_window_background_ = 0xFFFFFFFF;
  cef_color_t browser_background_ = 0xFFFFFFFF;
  bool windowless_rendering_ = true;
  bool persistent_session_ = false;
  bool dpi_scaling_ = false;
  CefRefPtr<CefApp> app_;
  std::unique_ptr<RootWindowManager> root_window_manager_;
  std::wstring cache_path_;
  std::wstring font_path_;
  CefMainArgs main_args_;
};

// "devtools_resources.pak" lies in the folder of the loaded libcef.dll.
bool HasDevToolsResources();

}  // namespace easy_cef
}  // namespace ppx
