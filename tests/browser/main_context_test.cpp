// Start-up: process roles, engine settings, the cache folder, the browser
// process's switches and the page-bridge script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/src/cef_app_base.h"
#include "browser/src/cef_app_browser.h"
#include "browser/src/cef_app_render.h"
#include "browser/src/main_context.h"

namespace browser_test {
namespace {

using ppx::easy_cef::CefAppBase;
using ppx::easy_cef::MainContext;

std::wstring EngineFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(GetModuleHandleW(L"libcef.dll"), path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// No type switch means the browser process, even when other switches are present. The value is
// compared with its case, so "Renderer" does not count as the renderer and falls to the other
// role, as the GPU and utility types do.
TEST(ProcessRole, TheTypeSwitchDecides) {
  const struct {
    const wchar_t* command_line;
    ppx::easy_cef::ProcessType type;
  } cases[] = {
      {L"launcher.exe", ppx::easy_cef::PROCESS_TYPE_BROWSER},
      {L"launcher.exe --other=1", ppx::easy_cef::PROCESS_TYPE_BROWSER},
      {L"launcher.exe --type=renderer --lang=zh-CN", ppx::easy_cef::PROCESS_TYPE_RENDERER},
      {L"launcher.exe --type=Renderer", ppx::easy_cef::PROCESS_TYPE_OTHER},
      {L"launcher.exe --type=gpu-process", ppx::easy_cef::PROCESS_TYPE_OTHER},
      {L"launcher.exe --type=utility", ppx::easy_cef::PROCESS_TYPE_OTHER},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.command_line)));
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    // Parsed into an object of its own, so the rows do not depend on how the test program itself
    // was started.
    command_line->InitFromString(row.command_line);
    EXPECT_EQ(row.type, CefAppBase::GetProcessType(command_line));
  }
}

// Fills a local CefSettings from the shared context, once for each session mode. The engine
// already running is not reconfigured by this; only the context's session flag changes on the way.
TEST(EngineSettings, FilledFromTheContext) {
  MainContext* context = MainContext::Get();
  // The context is a process-wide singleton, and this test relies on the engine having been
  // started in this process before it runs.
  ASSERT_TRUE(context->is_browser_process());
  ASSERT_TRUE(context->is_cef_initialized());
  for (bool persistent : {true, false}) {
    SCOPED_TRACE(persistent);
    context->SetPersistentSession(persistent);
    CefSettings settings;
    context->PopulateSettings(&settings);
    EXPECT_EQ(1, settings.no_sandbox);
    EXPECT_EQ(1, settings.multi_threaded_message_loop);
    EXPECT_EQ(1, settings.command_line_args_disabled);
    EXPECT_EQ(1, settings.windowless_rendering_enabled);
    EXPECT_EQ(1, settings.ignore_certificate_errors);
    EXPECT_EQ(persistent ? 1 : 0, settings.persist_session_cookies);
    EXPECT_EQ("zh-CN", CefString(&settings.locale).ToString());
    EXPECT_EQ("zh-CN,en-US,en", CefString(&settings.accept_language_list).ToString());
    // The user data path names the cache folder in both modes; only the cache path below depends
    // on the session mode.
    EXPECT_EQ(context->GetCachePath(), CefString(&settings.user_data_path).ToWString());
    // Without a persistent session the cache lives in memory.
    EXPECT_EQ(persistent ? context->GetCachePath() : std::wstring(),
              CefString(&settings.cache_path).ToWString());
    EXPECT_EQ(0xFFFFFFFFu, settings.background_color);
  }
  // The loop ends with the flag at false. The context outlives this test, so the flag is put back
  // to true for whatever uses it next.
  context->SetPersistentSession(true);
}

// The temp folder serves as the existing path, and GetTempPathW returns it with a trailing
// backslash, so that row also shows the backslash is kept. The relative rows expect a plain append
// to the engine folder.
TEST(EngineSettings, TheCacheFolder) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring existing(temp);
  const struct {
    std::wstring configured;
    std::wstring expected;
  } cases[] = {
      {existing, existing},                                    // there: as it stands
      {L"htmlcache", EngineFolder() + L"htmlcache"},           // a bare name: under the engine
      {L"", EngineFolder() + L"Storage"},                      // nothing: "Storage" there
      {L"C:\\no\\such\\folder\\", L"C:\\no\\such\\folder\\"},  // absolute: never joined
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::PrintToString(row.configured));
    EXPECT_EQ(row.expected, MainContext::ResolveCachePath(row.configured));
  }
}

TEST(BrowserSwitches, ProxyOrNoProxyThenTheFixedSwitches) {
  const struct {
    const char* proxy;
    const char* bypass;
    const char* expected_proxy;
    const char* expected_bypass;
  } cases[] = {
      {"", "", nullptr, nullptr},
      {"127.0.0.1:8888", "", "127.0.0.1:8888", "127.0.0.1"},
      {"proxy.test:80", "*.local", "proxy.test:80", "*.local"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.proxy);
    CefRefPtr<ppx::easy_cef::CefAppBrowser> app = new ppx::easy_cef::CefAppBrowser(row.proxy, row.bypass);
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromString(L"launcher.exe");
    // CEF passes an empty process type for the browser process, so this stands for the browser's
    // own start-up.
    app->OnBeforeCommandLineProcessing("", command_line);
    // A null expected proxy marks the row where the two proxy switches must exclude each other the
    // other way round.
    if (row.expected_proxy == nullptr) {
      EXPECT_TRUE(command_line->HasSwitch("no-proxy-server"));
      EXPECT_FALSE(command_line->HasSwitch("proxy-server"));
    } else {
      EXPECT_FALSE(command_line->HasSwitch("no-proxy-server"));
      EXPECT_EQ(row.expected_proxy, command_line->GetSwitchValue("proxy-server").ToString());
      EXPECT_EQ(row.expected_bypass, command_line->GetSwitchValue("proxy-bypass-list").ToString());
    }
    // Checked for every row, because these switches must be there with or without a proxy.
    for (const char* name : {"disable-extensions", "persist-session-cookies", "disable-surfaces",
                             "disable-gpu-shader-disk-cache", "disable-gpu", "disable-gpu-compositing",
                             "disable-web-security"}) {
      EXPECT_TRUE(command_line->HasSwitch(name)) << name;
    }
  }
}

// A template is filled like a printf format with six strings, the first three being the register
// function's name and the last three the notify function's. "%%" becomes one percent sign, and a
// template may use fewer than six. Any other conversion, a lone percent sign or too long a text
// drops the whole template for the built-in script, never a shortened one.
TEST(BridgeScript, BuiltInOrASafeTemplate) {
  const std::string built_in = ppx::easy_cef::BuildExtensionScript("");
  // Position zero makes this a check of the script's beginning; the next one looks for its closing
  // part anywhere.
  EXPECT_EQ(0u, built_in.find(
                    "var WenroApp;if( !WenroApp )   WenroApp = {};(function() {   WenroApp."
                    "RegisterCppNotifyCppFunc = function(name,callback) {       native function "
                    "RegisterCppNotifyCppFunc();       return RegisterCppNotifyCppFunc(name, callback);"));
  EXPECT_NE(std::string::npos, built_in.find("return JSNotifyCppFunc.apply(this, Array.prototype.slice.call("
                                             "arguments));   };})();"));
  const struct {
    std::string script_template;
    std::string expected;  // empty: the built-in script
  } cases[] = {
      {"%s %s %s|%s %s %s",
       "RegisterCppNotifyCppFunc RegisterCppNotifyCppFunc RegisterCppNotifyCppFunc|"
       "JSNotifyCppFunc JSNotifyCppFunc JSNotifyCppFunc"},
      {"100%% %s", "100% RegisterCppNotifyCppFunc"},
      {"%n", ""},              // would write through an argument
      {"%s%s%s%s%s%s%s", ""},  // a seventh string that is not there
      {"%d", ""},
      {"tail %", ""},
      {std::string(1100, 'x'), ""},  // longer than the buffer
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.script_template.substr(0, 20));
    // An empty expectation stands for the built-in script, so a refused template must give exactly
    // what an empty one gives.
    EXPECT_EQ(row.expected.empty() ? built_in : row.expected,
              ppx::easy_cef::BuildExtensionScript(row.script_template));
  }
}

}  // namespace
}  // namespace browser_test
