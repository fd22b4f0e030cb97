// The crash loop without the launcher: a program with the launcher's crash
// handler, installed as Vellomo.exe in a program folder of the shipped
// layout, crashes; the handler writes the dump and starts the real crash
// reporter from bin\crashreport\, whose dialog shows and then starts the
// program again, or is closed without a restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"
#include "reporter_window.h"
#include "tests/support/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using ppx_test::Lines;
using ppx_test::ListFiles;
using ppx_test::Narrow;
using ppx_test::TestFolder;
using ppx_test::WaitUntil;

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

// The running process of that name whose parent is parent; 0 when none.
DWORD ChildNamed(DWORD parent, const wchar_t* name) {
  DWORD found = 0;
  const ppx::base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, name) == 0)
      found = entry.th32ProcessID;
  }
  return found;
}

class CrashLoop : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring built = TestFolder();
    for (const wchar_t* folder : {L"bin", L"bin\\config", L"bin\\crashreport"}) {
      ASSERT_TRUE(CreateDirectoryW((root_.path() + folder).c_str(), nullptr));
    }
    ASSERT_TRUE(
        CopyFileW((built + L"utils_crasher.exe").c_str(), (root_.path() + L"Vellomo.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((built + L"utils_crash_sleeper.exe").c_str(),
                          (root_.path() + L"Brevisk.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((built + L"utils_crash_sleeper.exe").c_str(),
                          (root_.path() + L"Helper.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((built + L"Mervane.exe").c_str(),
                          (root_.path() + L"bin\\crashreport\\Mervane.exe").c_str(), FALSE));
    const std::wstring config = L"\xFEFF[APP]\r\nProduct=Kesto\r\n";
    ASSERT_TRUE(ppx_test::WriteFileBytes(
        root_.path() + L"bin\\config.ini",
        std::string(reinterpret_cast<const char*>(config.data()), config.size() * sizeof(wchar_t))));
  }

  void TearDown() override {
    for (const ppx::base::ScopedHandle& child : children_) {
      TerminateProcess(child.Get(), 0);
      WaitForSingleObject(child.Get(), 5000);
    }
    children_.clear();
    if (reporter_.IsValid()) {
      if (WaitForSingleObject(reporter_.Get(), 0) != WAIT_OBJECT_0) TerminateProcess(reporter_.Get(), 9);
      WaitForSingleObject(reporter_.Get(), 5000);
      reporter_.Close();
    }
  }

  // Runs the program until it has crashed and ended, and finds the reporter
  // it started. Keeps handles to the program's children (Brevisk first).
  void CrashAndFindReporter() {
    const std::wstring event_name = L"crash_loop_go_" + std::to_wstring(GetCurrentProcessId());
    ppx::base::ScopedHandle go(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
    std::wstring command = L"\"" + root_.path() + L"Vellomo.exe\" crash " + event_name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                               root_.path().c_str(), &startup, &info));
    CloseHandle(info.hThread);
    ppx::base::ScopedHandle process(info.hProcess);
    ASSERT_TRUE(WaitUntil([&] { return Lines(Read(L"children.txt")).size() == 2; }, 20000));
    for (const std::string& line : Lines(Read(L"children.txt"))) {
      const DWORD id = strtoul(line.substr(line.find(' ') + 1).c_str(), nullptr, 10);
      ppx::base::ScopedHandle child(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
      if (child.IsValid()) children_.push_back(std::move(child));
    }
    // The reporter is looked for while the program still exists: after the
    // crash it runs only as long as the dump takes.
    SetEvent(go.Get());
    DWORD reporter = 0;
    WaitUntil([&] { return (reporter = ChildNamed(info.dwProcessId, L"Mervane.exe")) != 0; }, 60000);
    EXPECT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
    DWORD exit_code = 1;
    GetExitCodeProcess(process.Get(), &exit_code);
    EXPECT_EQ(exit_code, 0u);
    process.Close();
    go.Close();
    ASSERT_NE(reporter, 0u) << "the reporter was not started";
    reporter_id_ = reporter;
    reporter_ = ppx::base::ScopedHandle(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, reporter));
    ASSERT_NE(reporter_.Get(), nullptr);
  }

  std::string Read(const std::wstring& name) const { return ppx_test::ReadFileBytes(root_.path() + name); }

  void ExpectDumpRecorded() {
    const std::vector<std::wstring> dumps = ListFiles(root_.path() + L"bin\\crashreport\\dumps\\");
    ASSERT_THAT(dumps, SizeIs(1));
    EXPECT_THAT(Narrow(dumps[0]),
                MatchesRegex("Vellomo\\.exe\\._1\\.2\\.3\\.4_abc_\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d"));
    wchar_t recorded[MAX_PATH] = {};
    GetPrivateProfileStringW(L"app", L"dumpfile", L"", recorded, MAX_PATH,
                             (root_.path() + L"bin\\config\\config.ini").c_str());
    EXPECT_EQ(recorded, dumps[0]);
    ASSERT_THAT(children_, SizeIs(2));
    EXPECT_EQ(WaitForSingleObject(children_[0].Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "Brevisk.exe survives";
    EXPECT_EQ(WaitForSingleObject(children_[1].Get(), 10000), WAIT_OBJECT_0) << "Helper.exe is ended";
  }

  ppx_test::TempDir root_;
  std::vector<ppx::base::ScopedHandle> children_;
  DWORD reporter_id_ = 0;
  ppx::base::ScopedHandle reporter_;
};

TEST_F(CrashLoop, TheReporterRestartsTheProgramAfterTheCountdown) {
  CrashAndFindReporter();
  if (HasFatalFailure()) return;
  ExpectDumpRecorded();
  EXPECT_TRUE(WaitUntil([&] { return mervane_test::FindReporterDialog(reporter_id_) != nullptr; }, 15000))
      << "no dialog";
  // Five steps, the immediate-restart text, one more step: about 7 s.
  ASSERT_EQ(WaitForSingleObject(reporter_.Get(), 30000), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  GetExitCodeProcess(reporter_.Get(), &exit_code);
  EXPECT_EQ(exit_code, 0u);
  ASSERT_TRUE(WaitUntil([&] { return Lines(Read(L"starts.txt")).size() >= 2; }, 10000));
  std::wstring folder = root_.path();
  folder.pop_back();
  EXPECT_THAT(Lines(Read(L"starts.txt")),
              ElementsAre(testing::StartsWith("start cwd=" + Narrow(folder) + " cmd="),
                          "start cwd=" + Narrow(folder) + " cmd=\"" + Narrow(root_.path()) +
                              "bin\\crashreport\\..\\..\\Vellomo.exe\""));
}

TEST_F(CrashLoop, TheCloseButtonEndsTheReporterWithoutARestart) {
  CrashAndFindReporter();
  if (HasFatalFailure()) return;
  HWND dialog = nullptr;
  ASSERT_TRUE(
      WaitUntil([&] { return (dialog = mervane_test::FindReporterDialog(reporter_id_)) != nullptr; }, 15000))
      << "no dialog";
  // The close cross: 13 by 13 at the top right, 8 pixels in from the frame.
  const LPARAM point = MAKELPARAM(474, 15);
  SendMessageW(dialog, WM_MOUSEMOVE, 0, point);
  SendMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(dialog, WM_LBUTTONUP, 0, point);
  ASSERT_EQ(WaitForSingleObject(reporter_.Get(), 30000), WAIT_OBJECT_0) << "the dialog did not close";
  // A restart would have been started before the reporter ended.
  Sleep(1000);
  EXPECT_THAT(Lines(Read(L"starts.txt")), SizeIs(1));
}

}  // namespace
