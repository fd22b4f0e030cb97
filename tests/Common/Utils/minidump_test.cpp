#include "Common/Utils/MiniDump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shellapi.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::SizeIs;

std::wstring TestFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::string ReadFile(const std::wstring& path) {
  std::string text;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
  fclose(file);
  return text;
}

std::string Narrow(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                 nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr,
                      nullptr);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::wstring> ListFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// Polls until predicate holds, for at most timeout_ms.
template <typename Predicate>
bool WaitUntil(Predicate predicate, DWORD timeout_ms) {
  for (DWORD waited = 0; !predicate(); waited += 50) {
    if (waited >= timeout_ms) return false;
    Sleep(50);
  }
  return true;
}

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
    bool listed = WaitUntil([&] { return Lines(ReadFile(root_ + L"children.txt")).size() == 2; }, 20000);
    if (listed) {
      for (const std::string& line : Lines(ReadFile(root_ + L"children.txt"))) {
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
    WaitUntil([&] { return ReadFile(path).find("end\n") != std::string::npos; }, 20000);
    return ReadFile(path);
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
  EXPECT_EQ(ReadFile(DumpFolder() + dumps[0]).substr(0, 4), "MDMP");
  EXPECT_EQ(ConfigDumpFile(), dumps[0]);
  EXPECT_EQ(ReadFile(root_ + L"callback.txt"), Narrow(DumpFolder() + dumps[0]) + "\n");

  EXPECT_EQ(ReporterRecord(),
            "cmd=\"" + Narrow(root_) + "bin\\crashreport\\Mervane.exe\" ..\\..\\Vellomo.exe\n" + "cwd=" +
                Narrow(root_) + "bin\\crashreport\nparent=" + std::to_string(crasher_id_) + "\nend\n");
  EXPECT_THAT(ReadFile(root_ + L"crash.log"), HasSubstr("[ERROR] (MiniDump.cpp"));
  EXPECT_THAT(ReadFile(root_ + L"crash.log"), HasSubstr("Start Dumper Process Success "));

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
  EXPECT_EQ(ReadFile(root_ + L"callback.txt"), Narrow(DumpFolder() + ConfigDumpFile()) + "\n");
  EXPECT_THAT(ReadFile(root_ + L"crash.log"), HasSubstr("Start Dumper Process Error "));
}

TEST_F(CrashTree, TwoThreadsCrashingAtOnceAreHandledOnce) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"two"));
  EXPECT_THAT(ListFiles(DumpFolder()), SizeIs(1));
  EXPECT_THAT(Lines(ReadFile(root_ + L"callback.txt")), SizeIs(1));
  std::string record = ReporterRecord();
  EXPECT_THAT(Lines(record), SizeIs(4)) << record;
}

TEST_F(CrashTree, CrashAfterUninstallSkipsOnlyTheCallback) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"uninstalled"));
  EXPECT_THAT(ListFiles(DumpFolder()), SizeIs(1));
  EXPECT_EQ(ReadFile(root_ + L"callback.txt"), "");
  EXPECT_THAT(ReporterRecord(), HasSubstr("cmd=")) << ReadFile(root_ + L"crash.log");
}

TEST_F(CrashTree, CrashInsideTheCallbackStillStartsTheReporter) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"callback_crashes"));
  EXPECT_THAT(ListFiles(DumpFolder()), SizeIs(1));
  EXPECT_THAT(Lines(ReadFile(root_ + L"callback.txt")), SizeIs(1));
  EXPECT_THAT(Lines(ReporterRecord()), SizeIs(4)) << ReadFile(root_ + L"crash.log");
}

}  // namespace
