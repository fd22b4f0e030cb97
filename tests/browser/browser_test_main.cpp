// The browser library tests' host program. It starts as the launcher does:
// the same executable is the browser process and, started by the engine with
// "--type=renderer", its own renderer, which MainContext::Initialize runs to
// its end.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "tests/browser/browser_test_support.h"

namespace {

// Its name holds characters that a Western code page lacks, and a space, as
// a user's install folder may: the cache and the font file are found all the
// same.
std::wstring TempFolder() {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  std::wstring folder =
      std::wstring(base) + L"easy_cef \u6d4b\u8bd5_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

}  // namespace

namespace browser_test {
bool g_shut_down = false;
}

int main(int argc, char** argv) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  ppx::easy_cef::MainContext* context = ppx::easy_cef::MainContext::Get();
  const std::wstring folder = TempFolder();
  if (!context->Initialize(instance, folder + L"htmlcache\\", folder + L"fonts\\pingfang.ttf", "", "", "")) {
    return 0;  // a renderer that has finished
  }
  testing::InitGoogleTest(&argc, argv);
  ppx::easy_cef::HttpDnsRewriteEnabled = false;
  ppx::easy_cef::DragBySystemMove = false;
  context->SetPersistentSession(true);
  context->SetDpiScaling(true);
  browser_test::InstallLogHook();
  if (!context->InitializeCef("", "debug.log")) {
    fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  // "--fresh-registry": the tests find the registry as the launcher does at
  // start; otherwise a sink that lives as long as the process is made the
  // first one.
  bool fresh = false;
  for (int i = 1; i < argc; ++i) fresh = fresh || std::string(argv[i]) == "--fresh-registry";
  if (!fresh) browser_test::MakeFirstSink();
  int result = RUN_ALL_TESTS();
  if (!browser_test::g_shut_down) ppx::easy_cef::Shutdown();
  return result;
}
