// The launcher program's own rules that need no window: the process role,
// the engine's search path, the updater's leftovers, the page address and
// its HTTP-DNS form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "base/scoped_handle.h"
#include "launcher/Application.h"
#include "launcher/UI/PageUrl.h"
#include "launcher/UI/dlg_custom_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Addresses from the third-party chat page reach the shell and the chat
// window only when they are web addresses.
TEST(CustomerServiceAddress, OnlyHttpAndHttpsAreTaken) {
  struct Case {
    const char* address;
    bool web;
  };
  const Case cases[] = {
      {"http://chat.example/x", true},
      {"HTTPS://chat.example/?a=1&b=\xe4\xb8\xad", true},
      {"http://", false},
      {"https://", false},
      {"", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"javascript:alert(1)", false},
      {"ms-settings:", false},
      {" http://chat.example/", false},
      {"httpx://chat.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsWebAddress(c.address), c.web);
  }
  // A refused address opens no window (and needs none of the framework).
  DlgCustomService::Open(nullptr, "file:///C:/x.exe", false);
  DlgCustomService::Open(nullptr, "cmd.exe", true);
  EXPECT_EQ(CustomerServiceWindow, nullptr);
}

// The http association's command (Wine reads it from HKLM only); the one
// found is given back at the end.
class HttpAssociation {
 public:
  HttpAssociation() {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\command", 0, nullptr, 0,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
    wchar_t old[1024] = {};
    DWORD size = sizeof(old) - sizeof(wchar_t);
    had_ = RegQueryValueExW(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
           ERROR_SUCCESS;
    old_ = old;
  }
  ~HttpAssociation() {
    if (had_) Set(old_);
    RegCloseKey(key_);
  }
  void Set(const std::wstring& command) {
    RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }

 private:
  HKEY key_ = nullptr;
  bool had_ = false;
  std::wstring old_;
};

// What the shell did with an address is logged: opened, or not (the
// association names a program that is not there).
TEST(CustomerServiceAddress, TheSystemBrowsersAnswerIsLogged) {
  HttpAssociation association;
  testing_log::LogCapture& log = testing_log::LogCapture::Get();
  const struct {
    const wchar_t* command;
    const char* address;
    const char* logged;
  } cases[] = {
      {L"\"C:\\windows\\system32\\cmd.exe\" /c rem \"%1\"", "http://127.0.0.1:9/taken?q=1",
       "Customer service: opened in the system browser: http://127.0.0.1:9/taken?q=1"},
      {L"\"C:\\no such folder\\browser.exe\" \"%1\"", "http://127.0.0.1:9/refused",
       "Customer service: the system browser did not open http://127.0.0.1:9/refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    association.Set(c.command);
    log.Clear();
    OpenInSystemBrowser(c.address);
    EXPECT_THAT(log.Matching("Customer service:"), ElementsAre(HasSubstr(c.logged)));
  }
}

TEST(ProcessRole, SubProcessOnlyForRendererOrUtilityWithCase) {
  struct Case {
    const wchar_t* command_line;
    bool sub_process;
  };
  const Case cases[] = {
      {L"", false},
      {L"--type=renderer", true},
      {L"--lang=zh-CN --type=utility --channel=1", true},
      {L"\"C:\\x\\Vellomo.exe\" --no-sandbox --type=renderer --renderer-client-id=2", true},
      {L"--TYPE=RENDERER", false},
      {L"--type=gpu-process", false},
      {L"--engine-fail-initialize", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command_line, c.command_line + wcslen(c.command_line)));
    EXPECT_EQ(IsEngineSubProcess(c.command_line), c.sub_process);
  }
}

// A process of this test program that never runs (suspended); the caller
// owns both handles.
PROCESS_INFORMATION StartSuspendedChild() {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_list_tests";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &info)) {
    ADD_FAILURE() << "CreateProcessW: " << GetLastError();
  }
  return info;
}

// The stale twin's end is waited for, not slept on: until it has ended it
// still holds the single-instance event. A handle that may only wait stands
// for a twin whose end comes late (here: when another thread ends it).
TEST(StaleTwin, TerminationWaitsForTheEndWithinItsBound) {
  struct Case {
    const char* what;
    bool full_access;     // the helper's handle may terminate
    DWORD ended_late_ms;  // ended by the test after this long; 0: never
    DWORD bound_ms;
    bool ended;
  };
  const Case cases[] = {
      {"terminated at once", true, 0, 5000, true},
      {"ends only later", false, 1500, 8000, true},
      {"never ends", false, 0, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PROCESS_INFORMATION child = StartSuspendedChild();
    ASSERT_NE(child.hProcess, nullptr);
    const ppx::base::ScopedHandle process(child.hProcess);
    const ppx::base::ScopedHandle thread(child.hThread);
    HANDLE given = child.hProcess;
    ppx::base::ScopedHandle wait_only;
    if (!c.full_access) {
      HANDLE duplicate = nullptr;
      ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), child.hProcess, GetCurrentProcess(), &duplicate,
                                  SYNCHRONIZE, FALSE, 0));
      wait_only = ppx::base::ScopedHandle(duplicate);
      given = wait_only.Get();
    }
    std::thread late;
    if (c.ended_late_ms != 0) {
      late = std::thread([&] {
        Sleep(c.ended_late_ms);
        TerminateProcess(child.hProcess, 7);
      });
    }
    EXPECT_EQ(TerminateAndAwait(given, c.bound_ms), c.ended);
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0, c.ended)
        << "the answer must say whether the process has ended";
    if (late.joinable()) late.join();
    DWORD code = 0;
    if (c.ended && c.full_access) {
      EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code) && code == 0);
    }
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, 5000);
  }
}

TEST(WebHelperPath, PutFirstAndKeepsALongPathWhole) {
  EXPECT_EQ(BuildWebHelperSearchPath(L"C:\\Games\\Vellomo\\", L"C:\\Windows"),
            L"C:\\Games\\Vellomo\\bin\\webhelper;C:\\Windows");
  // A PATH far past 4096 bytes stays whole in the process's environment.
  wchar_t saved[32768] = {};
  GetEnvironmentVariableW(L"path", saved, 32768);
  const std::wstring long_path = std::wstring(6000, L'a') + L";C:\\end";
  ASSERT_TRUE(SetEnvironmentVariableW(L"path", long_path.c_str()));
  AddWebHelperToDllPath();
  std::wstring now(16384, L'\0');
  now.resize(GetEnvironmentVariableW(L"path", &now[0], 16384));
  SetEnvironmentVariableW(L"path", saved);
  ASSERT_GT(now.size(), long_path.size());
  EXPECT_EQ(now.substr(now.size() - long_path.size()), long_path);
  EXPECT_NE(now.find(L"bin\\webhelper;"), std::wstring::npos);
  wchar_t dll_folder[MAX_PATH] = {};
  GetDllDirectoryW(MAX_PATH, dll_folder);
  EXPECT_THAT(std::wstring(dll_folder), testing::EndsWith(L"bin\\webhelper"));
  SetDllDirectoryW(nullptr);
}

TEST(UpdateLeftovers, OnlyTopLevelFilesWithThePrefixGoReadOnlyIncluded) {
  ppx_test::TempDir dir;
  const std::wstring bin = dir.path();
  ASSERT_TRUE(ppx_test::WriteFileBytes(bin + L"GameUpdateSetup_1.exe", "x"));
  ASSERT_TRUE(ppx_test::WriteFileBytes(bin + L"GameUpdateSetup_2.tmp", "x"));
  ASSERT_TRUE(ppx_test::WriteFileBytes(bin + L"GameUpdateSetup_ro", "x"));
  SetFileAttributesW((bin + L"GameUpdateSetup_ro").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(ppx_test::WriteFileBytes(bin + L"Vorlund.dll", "x"));
  ASSERT_TRUE(ppx_test::WriteFileBytes(bin + L"MyGameUpdateSetup_1.exe", "x"));
  ASSERT_TRUE(CreateDirectoryW((bin + L"GameUpdateSetup_folder").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((bin + L"sub").c_str(), nullptr));
  ASSERT_TRUE(ppx_test::WriteFileBytes(bin + L"sub\\GameUpdateSetup_3.exe", "x"));

  DeleteUpdateLeftoversIn(bin);

  auto exists = [&](const wchar_t* name) {
    return GetFileAttributesW((bin + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  EXPECT_FALSE(exists(L"GameUpdateSetup_1.exe"));
  EXPECT_FALSE(exists(L"GameUpdateSetup_2.tmp"));
  EXPECT_FALSE(exists(L"GameUpdateSetup_ro"));
  EXPECT_TRUE(exists(L"Vorlund.dll"));
  EXPECT_TRUE(exists(L"MyGameUpdateSetup_1.exe"));
  EXPECT_TRUE(exists(L"GameUpdateSetup_folder"));
  EXPECT_TRUE(exists(L"sub\\GameUpdateSetup_3.exe"));
  DeleteUpdateLeftoversIn(bin + L"missing\\");  // Nothing to list: nothing happens.
}

PageQuery FullQuery() {
  PageQuery q;
  q.version = L"1.0.3.0";
  q.channel = L"official";
  q.origin_game_id = L"77";
  q.setup_name = L"VellomoSetup";
  q.mac = L"0A-1B-2C-3D-4E-5F";
  q.country_code = L"CN";
  q.timestamp = 1700000000;
  return q;
}

TEST(PageUrl, QueryInItsOrderAndOptionalValuesLeftOut) {
  EXPECT_EQ(AppendPageQuery(L"http://h.example", FullQuery(), true),
            L"http://h.example/?ver=1.0.3.0&channel=official&origingameid=77&SetupName=VellomoSetup"
            L"&mac=0A-1B-2C-3D-4E-5F&countrycode=CN&timestamp=1700000000");
  PageQuery bare = FullQuery();
  bare.origin_game_id.clear();
  bare.setup_name.clear();
  bare.country_code.clear();
  bare.mac.clear();
  EXPECT_EQ(AppendPageQuery(L"http://h.example", bare, true),
            L"http://h.example/?ver=1.0.3.0&channel=official&mac=&timestamp=1700000000");

  struct Case {
    const wchar_t* base;
    const wchar_t* starts;
  };
  const Case cases[] = {
      {L"http://h.example/launcher", L"http://h.example/launcher/?ver="},
      {L"http://h.example/index.html?a=1", L"http://h.example/index.html?a=1/?ver="},
      {L"http://h.example/?a=1", L"http://h.example/?a=1&ver="},
      // An address that ends with its slash keeps one ("//" is another path).
      {L"http://h.example/", L"http://h.example/?ver="},
      {L"http://127.0.0.1:8080/launcher/", L"http://127.0.0.1:8080/launcher/?ver="},
  };
  for (const Case& c : cases) {
    const std::wstring url = AppendPageQuery(c.base, bare, true);
    EXPECT_EQ(url.substr(0, wcslen(c.starts)), c.starts);
  }
}

TEST(PageUrl, ValuesThatCannotStandRawAreEncodedAndSafeOnesKeptAsTheyAre) {
  struct Case {
    const wchar_t* value;
    const wchar_t* in_query;
  };
  const Case cases[] = {
      // Safe today: byte for byte as they were.
      {L"1.0.3.0", L"1.0.3.0"},
      {L"0A-1B-2C-3D-4E-5F", L"0A-1B-2C-3D-4E-5F"},
      {L"official_v2~x", L"official_v2~x"},
      {L"a:b@c/d?e=f!$'()*,;", L"a:b@c/d?e=f!$'()*,;"},
      // A space kept the page from loading at all.
      {L"Vellomo Setup", L"Vellomo%20Setup"},
      // '#' ended the query, '&' split the value, '+' reads as a space, '%'
      // as an escape.
      {L"CN#1", L"CN%231"},
      {L"a&timestamp=1", L"a%26timestamp=1"},
      {L"a+b", L"a%2Bb"},
      {L"100%", L"100%25"},
      {L"\"<>\\^`{|}[]", L"%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
      {L"tab\there", L"tab%09here"},
      // Not ASCII: UTF-8 bytes, never "?".
      {L"\u5B98\u65B9", L"%E5%AE%98%E6%96%B9"},
      {L"\u00E9", L"%C3%A9"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
    EXPECT_EQ(EncodeQueryValue(c.value), c.in_query);
  }

  // Every value of the query goes through it; the rest stays.
  PageQuery q = FullQuery();
  q.version = L"1.0 beta";
  q.channel = L"\u5B98\u65B9";
  q.origin_game_id = L"7&7";
  q.setup_name = L"Vellomo Setup";
  q.mac = L"0A-1B";
  q.country_code = L"CN#1";
  EXPECT_EQ(AppendPageQuery(L"http://h.example/?a=b c", q, true),
            L"http://h.example/?a=b c&ver=1.0%20beta&channel=%E5%AE%98%E6%96%B9&origingameid=7%267"
            L"&SetupName=Vellomo%20Setup&mac=0A-1B&countrycode=CN%231&timestamp=1700000000");
  EXPECT_EQ(BuildAddressUrl(L"http://h.example/", L"https://", "192.0.2.7", q),
            L"https://192.0.2.7/?ver=1.0%20beta&channel=%E5%AE%98%E6%96%B9"
            L"&SetupName=Vellomo%20Setup&mac=0A-1B&countrycode=CN%231&timestamp=1700000000");
}

TEST(PageUrl, HostIsHostAndPortOnly) {
  struct Case {
    const wchar_t* url;
    const wchar_t* host;
    const wchar_t* path;
  };
  const Case cases[] = {
      {L"http://h.example", L"h.example", L""},
      {L"http://h.example:8080/launcher/index.html?a=1", L"h.example:8080", L"/launcher/index.html?a=1"},
      {L"https://127.0.0.1:5000?x", L"127.0.0.1:5000", L"?x"},
      {L"h.example/path", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageHostOf(c.url), c.host);
    EXPECT_EQ(PagePathOf(c.url), c.path);
  }
}

TEST(PageUrl, AddressUrlKeepsPathAndDropsOriginGameId) {
  EXPECT_EQ(
      BuildAddressUrl(L"http://h.example:8080/launcher?a=1", L"https://", "192.0.2.7:9443", FullQuery()),
      L"https://192.0.2.7:9443/launcher?a=1/?ver=1.0.3.0&channel=official&SetupName=VellomoSetup"
      L"&mac=0A-1B-2C-3D-4E-5F&countrycode=CN&timestamp=1700000000");
  EXPECT_EQ(BuildAddressUrl(L"http://h.example/", L"https://", "192.0.2.7", FullQuery()).substr(0, 33),
            L"https://192.0.2.7/?ver=1.0.3.0&ch");
  // No usable address: nothing to load (never "https:///?ver=").
  for (const char* address : {"", "h.example", "192.0.2.7/evil?x=", "999.1.1.1", "192.0.2.7:0"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(BuildAddressUrl(L"http://h.example/", L"https://", address, FullQuery()), L"");
  }
}

}  // namespace
