#include "Common/Utils/MiniDump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "tests/support/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using ppx_test::Lines;
using ppx_test::ListFiles;
using ppx_test::Narrow;
using ppx_test::ReadFileBytes;
using ppx_test::TestFolder;
using ppx_test::WaitUntil;

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::SizeIs;

TEST(ShouldTerminateChild, SparesOnlyTheCloudSaveProgram) {
  struct Case {
    const wchar_t* name;
    bool terminate;
  };
  const Case cases[] = {
      {L"Brevisk.exe", false}, {L"OldBrevisk.exe.bak", false},  // A substring match, as the list is used.
      {L"brevisk.exe", true},                                   // Case-sensitive.
      {L"Brevisk", true},      {L"Helper.exe", true},          {L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(ShouldTerminateChild(c.name), c.terminate);
  }
}

TEST(EnableDebugPrivilege, ReportsFailureOnTokenWithoutAdjustRight) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES previous = {};
  EXPECT_FALSE(EnableDebugPrivilege(token, &previous));
  CloseHandle(token);
}

TEST(ChildProcessList, ListsDirectChildren) {
  std::wstring command = L"\"" + TestFolder() + L"utils_crash_sleeper.exe\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(
      CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  std::vector<DWORD> children = ChildProcessList();
  TerminateProcess(info.hProcess, 0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_THAT(children, testing::Contains(info.dwProcessId));
}

// A program folder with the crashing program as Vellomo.exe, its two
// sleeping children and, unless told otherwise, bin\crashreport\ with the
// fake reporter.
class CrashTree : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::wstring(temp) + L"crash_tree_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::wstring(info->name(), info->name() + strlen(info->name())) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    std::wstring built = TestFolder();
    ASSERT_TRUE(CopyFileW((built + L"utils_crasher.exe").c_str(), (root_ + L"Vellomo.exe").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW((built + L"utils_crash_sleeper.exe").c_str(), (root_ + L"Brevisk.exe").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW((built + L"utils_crash_sleeper.exe").c_str(), (root_ + L"Helper.exe").c_str(), FALSE));
    CreateDirectoryW((root_ + L"bin").c_str(), nullptr);
    CreateDirectoryW((root_ + L"bin\\config").c_str(), nullptr);
  }

  void AddReporter() {
    CreateDirectoryW((root_ + L"bin\\crashreport").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((TestFolder() + L"utils_fake_mervane.exe").c_str(),
                          (root_ + L"bin\\crashreport\\Mervane.exe").c_str(), FALSE));
  }

  void TearDown() override {
    for (HANDLE child : children_) {
      TerminateProcess(child, 0);
      CloseHandle(child);
    }
    std::wstring from = root_.substr(0, root_.size() - 1) + L'\0' + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }

  // Runs the program until it has crashed and ended; true when it ended
  // with exit code 0. Keeps handles to its children (Brevisk first).
  bool RunCrash(const wchar_t* mode) {
    std::wstring event_name = L"crash_tree_go_" + std::to_wstring(GetCurrentProcessId());
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    std::wstring command = L"\"" + root_ + L"Vellomo.exe\" " + mode + L" " + event_name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, root_.c_str(), &startup,
                        &info)) {
      CloseHandle(go);
      return false;
    }
    crasher_id_ = info.dwProcessId;
    CloseHandle(info.hThread);
    bool listed = WaitUntil([&] { return Lines(ReadFileBytes(root_ + L"children.txt")).size() == 2; }, 20000);
    if (listed) {
      for (const std::string& line : Lines(ReadFileBytes(root_ + L"children.txt"))) {
        DWORD id = strtoul(line.substr(line.find(' ') + 1).c_str(), nullptr, 10);
        HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, id);
        if (child) children_.push_back(child);
      }
    }
    SetEvent(go);
    DWORD exit_code = 1;
    bool ended = WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(info.hProcess, 9);
    GetExitCodeProcess(info.hProcess, &exit_code);
    CloseHandle(info.hProcess);
    CloseHandle(go);
    return listed && ended && exit_code == 0;
  }

  std::string ReporterRecord() {
    std::wstring path = root_ + L"bin\\crashreport\\mervane_record.txt";
    WaitUntil([&] { return ReadFileBytes(path).find("end\n") != std::string::npos; }, 20000);
    return ReadFileBytes(path);
  }

  std::wstring DumpFolder() { return root_ + L"bin\\crashreport\\dumps\\"; }

  std::wstring ConfigDumpFile() {
    wchar_t value[MAX_PATH] = {};
    GetPrivateProfileStringW(L"app", L"dumpfile", L"", value, MAX_PATH,
                             (root_ + L"bin\\config\\config.ini").c_str());
    return value;
  }

  std::wstring root_;
  DWORD crasher_id_ = 0;
  std::vector<HANDLE> children_;
};

TEST_F(CrashTree, WritesDumpStartsReporterAndEndsChildrenExceptBrevisk) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"crash"));

  std::vector<std::wstring> dumps = ListFiles(DumpFolder());
  ASSERT_THAT(dumps, SizeIs(1));
  std::string name = Narrow(dumps[0]);
  EXPECT_THAT(name, MatchesRegex("Vellomo\\.exe\\._1\\.2\\.3\\.4_abc_\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d"));
  EXPECT_EQ(ReadFileBytes(DumpFolder() + dumps[0]).substr(0, 4), "MDMP");
  EXPECT_EQ(ConfigDumpFile(), dumps[0]);
  EXPECT_EQ(ReadFileBytes(root_ + L"callback.txt"), Narrow(DumpFolder() + dumps[0]) + "\n");

  EXPECT_EQ(ReporterRecord(),
            "cmd=\"" + Narrow(root_) + "bin\\crashreport\\Mervane.exe\" ..\\..\\Vellomo.exe\n" + "cwd=" +
                Narrow(root_) + "bin\\crashreport\nparent=" + std::to_string(crasher_id_) + "\nend\n");
  EXPECT_THAT(ReadFileBytes(root_ + L"crash.log"), HasSubstr("[ERROR] (MiniDump.cpp"));
  EXPECT_THAT(ReadFileBytes(root_ + L"crash.log"), HasSubstr("Start Dumper Process Success "));

  ASSERT_EQ(children_.size(), 2u);
  EXPECT_EQ(WaitForSingleObject(children_[0], 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "Brevisk.exe must survive";
  ASSERT_EQ(WaitForSingleObject(children_[1], 10000), WAIT_OBJECT_0) << "Helper.exe must be ended";
  DWORD helper_exit = 1;
  GetExitCodeProcess(children_[1], &helper_exit);
  EXPECT_EQ(helper_exit, 0u);
}

TEST_F(CrashTree, WithoutCrashreportFolderLogsErrorAndStillEnds) {
  ASSERT_TRUE(RunCrash(L"crash"));
  EXPECT_THAT(ListFiles(DumpFolder()), IsEmpty());
  // The name is still recorded, and the callback still told the path.
  EXPECT_THAT(Narrow(ConfigDumpFile()),
              MatchesRegex("Vellomo\\.exe\\._1\\.2\\.3\\.4_abc_\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d"));
  EXPECT_EQ(ReadFileBytes(root_ + L"callback.txt"), Narrow(DumpFolder() + ConfigDumpFile()) + "\n");
  EXPECT_THAT(ReadFileBytes(root_ + L"crash.log"), HasSubstr("Start Dumper Process Error "));
}

TEST_F(CrashTree, TwoThreadsCrashingAtOnceAreHandledOnce) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"two"));
  EXPECT_THAT(ListFiles(DumpFolder()), SizeIs(1));
  EXPECT_THAT(Lines(ReadFileBytes(root_ + L"callback.txt")), SizeIs(1));
  std::string record = ReporterRecord();
  EXPECT_THAT(Lines(record), SizeIs(4)) << record;
}

TEST_F(CrashTree, CrashAfterUninstallSkipsOnlyTheCallback) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"uninstalled"));
  EXPECT_THAT(ListFiles(DumpFolder()), SizeIs(1));
  EXPECT_EQ(ReadFileBytes(root_ + L"callback.txt"), "");
  EXPECT_THAT(ReporterRecord(), HasSubstr("cmd=")) << ReadFileBytes(root_ + L"crash.log");
}

TEST_F(CrashTree, CrashInsideTheCallbackStillStartsTheReporter) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"callback_crashes"));
  EXPECT_THAT(ListFiles(DumpFolder()), SizeIs(1));
  EXPECT_THAT(Lines(ReadFileBytes(root_ + L"callback.txt")), SizeIs(1));
  EXPECT_THAT(Lines(ReporterRecord()), SizeIs(4)) << ReadFileBytes(root_ + L"crash.log");
}

}  // namespace
