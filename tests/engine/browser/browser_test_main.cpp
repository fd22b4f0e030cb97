// The engine tests' host program. Started by the tests it is the browser
// process; started by the engine with "--type=renderer" it is the renderer.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "include/cef_app.h"
#include "tests/engine/browser/test_client.h"

namespace {

std::wstring TempFolder() {
  static std::wstring folder = [] {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    std::wstring made = std::wstring(base) + L"engine_browser_test_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(made.c_str(), nullptr);
    return made;
  }();
  return folder;
}

// The engine runs once for the whole program: it cannot be started twice.
class EngineEnvironment : public testing::Environment {
 public:
  EngineEnvironment(HINSTANCE instance, CefRefPtr<CefApp> app) : instance_(instance), app_(app) {}
  void SetUp() override {
    std::wstring folder = TempFolder();
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.windowless_rendering_enabled = 1;
    settings.persist_session_cookies = 0;
    settings.log_severity = LOGSEVERITY_INFO;
    CefString(&settings.log_file) = folder + L"\\debug.log";
    CefString(&settings.cache_path) = engine_test::TestCacheFolder();
    CefString(&settings.accept_language_list) = "zh-CN,en-US,en";
    ASSERT_TRUE(CefInitialize(CefMainArgs(instance_), settings, app_, nullptr));
  }
  void TearDown() override { CefShutdown(); }

 private:
  HINSTANCE instance_;
  CefRefPtr<CefApp> app_;
};

}  // namespace

namespace engine_test {
std::wstring TestCacheFolder() { return TempFolder() + L"\\cache"; }

std::string EngineLog() {
  std::ifstream file((TempFolder() + L"\\debug.log").c_str(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
}  // namespace engine_test

int main(int argc, char** argv) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  CefRefPtr<CefApp> app = engine_test::CreateTestApp();
  int code = CefExecuteProcess(CefMainArgs(instance), app, nullptr);
  if (code >= 0) return code;  // a renderer that has finished
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new EngineEnvironment(instance, app));
  return RUN_ALL_TESTS();
}
