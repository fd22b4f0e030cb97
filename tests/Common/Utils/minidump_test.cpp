#include "Common/Utils/MiniDump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dbghelp.h>
#include <shellapi.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Utils/ExePath.h"
#include "Common/Utils/MiniDumpWriter.h"
#include "base/long_path.h"
#include "base/process.h"
#include "base/scoped_handle.h"
#include "tests/support/process_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace {

using ppx_test::Lines;
using ppx_test::ListFiles;
using ppx_test::Narrow;
using ppx_test::ReadFileBytes;
using ppx_test::TestFolder;
using ppx_test::WaitUntil;

using testing::Contains;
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
  const ppx::base::ScopedHandle owned_token(token);
  TOKEN_PRIVILEGES previous = {};
  EXPECT_FALSE(EnableDebugPrivilege(token, &previous));
}

TEST(ChildProcessList, ListsDirectChildren) {
  std::wstring command = L"\"" + TestFolder() + L"utils_crash_sleeper.exe\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(
      CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  const ppx::base::ScopedHandle process(info.hProcess);
  const ppx::base::ScopedHandle thread(info.hThread);
  std::vector<DWORD> children = ChildProcessList();
  TerminateProcess(process.Get(), 0);
  EXPECT_THAT(children, testing::Contains(info.dwProcessId));
}

TEST(DumpWriterCommandLine, CarriesTheJobAndRefusesMalformedOnes) {
  DumpWriterJob job;
  job.process_id = 0xfffffffcu;
  job.file = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x2c));
  job.thread_id = 0xffffffffu;
  job.pointers = static_cast<ULONG_PTR>(-8);
  wchar_t command[512];
  ASSERT_TRUE(FormatDumpWriterCommandLine(L"C:\\Program Files\\Vellomo.exe", job, command, 512));
  EXPECT_TRUE(IsDumpWriterCommandLine(command));
  DumpWriterJob read;
  ASSERT_TRUE(ParseDumpWriterCommandLine(command, &read)) << Narrow(command);
  EXPECT_EQ(read.process_id, job.process_id);
  EXPECT_EQ(read.file, job.file);
  EXPECT_EQ(read.thread_id, job.thread_id);
  EXPECT_EQ(read.pointers, job.pointers);
  // Too small a buffer is refused, not overrun.
  wchar_t small[24];
  small[23] = L'#';
  EXPECT_FALSE(FormatDumpWriterCommandLine(L"C:\\Vellomo.exe", job, small, 23));
  EXPECT_EQ(small[23], L'#');

  const wchar_t* const malformed[] = {
      L"",
      L"--type=renderer",
      L"--vellomo-dump-writer=",
      L"--vellomo-dump-writer=1a4,2c,10",
      L"--vellomo-dump-writer=1a4,2c,10,",
      L"--vellomo-dump-writer=1a4,,10,7ff0",
      L"--vellomo-dump-writer=1a4,2c,10,7ffz",
      L"--vellomo-dump-writer=1a4,2c,100000000,7ff0",  // A thread id wider than 32 bits.
      L"--vellomo-dump-writer=100000000,2c,10,7ff0",
      L"--vellomo-dump-writer=1a4,2c,10,11112222333344445",
      L"--vellomo-dump-writer=-1,2c,10,7ff0",
  };
  for (const wchar_t* line : malformed) {
    SCOPED_TRACE(Narrow(line));
    EXPECT_FALSE(ParseDumpWriterCommandLine(line, &read));
  }
  EXPECT_FALSE(ParseDumpWriterCommandLine(nullptr, &read));
  EXPECT_FALSE(IsDumpWriterCommandLine(nullptr));
}

// What a written dump holds, read back with DbgHelp.
struct DumpContents {
  bool readable = false;
  std::vector<DWORD> threads;
  std::map<DWORD, MINIDUMP_MEMORY_DESCRIPTOR> stacks;  // By thread id.
  bool has_exception = false;
  DWORD exception_thread = 0;
  DWORD exception_code = 0;
  ULONG64 exception_address = 0;
  ULONG64 exception_stack_pointer = 0;  // From the crash's own context.
  std::vector<std::wstring> modules;
};

DumpContents ReadDump(const std::wstring& path) {
  DumpContents contents;
  const ppx::base::ScopedHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.IsValid()) return contents;
  const ppx::base::ScopedHandle mapping(
      CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  void* base = mapping.IsValid() ? MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (base) {
    MINIDUMP_DIRECTORY* directory = nullptr;
    void* stream = nullptr;
    ULONG size = 0;
    if (MiniDumpReadDumpStream(base, ThreadListStream, &directory, &stream, &size)) {
      contents.readable = true;
      auto* list = static_cast<MINIDUMP_THREAD_LIST*>(stream);
      for (ULONG i = 0; i < list->NumberOfThreads; ++i) {
        contents.threads.push_back(list->Threads[i].ThreadId);
        contents.stacks[list->Threads[i].ThreadId] = list->Threads[i].Stack;
      }
    }
    if (MiniDumpReadDumpStream(base, ExceptionStream, &directory, &stream, &size)) {
      auto* exception = static_cast<MINIDUMP_EXCEPTION_STREAM*>(stream);
      contents.has_exception = true;
      contents.exception_thread = exception->ThreadId;
      contents.exception_code = exception->ExceptionRecord.ExceptionCode;
      contents.exception_address = exception->ExceptionRecord.ExceptionAddress;
      if (exception->ThreadContext.DataSize >= sizeof(CONTEXT)) {
        const CONTEXT* context =
            reinterpret_cast<const CONTEXT*>(static_cast<const char*>(base) + exception->ThreadContext.Rva);
#ifdef _WIN64
        contents.exception_stack_pointer = context->Rsp;
#else
        contents.exception_stack_pointer = context->Esp;
#endif
      }
    }
    if (MiniDumpReadDumpStream(base, ModuleListStream, &directory, &stream, &size)) {
      auto* list = static_cast<MINIDUMP_MODULE_LIST*>(stream);
      for (ULONG i = 0; i < list->NumberOfModules; ++i) {
        auto* name = reinterpret_cast<const MINIDUMP_STRING*>(static_cast<const char*>(base) +
                                                              list->Modules[i].ModuleNameRva);
        contents.modules.emplace_back(name->Buffer, name->Length / sizeof(wchar_t));
      }
    }
    UnmapViewOfFile(base);  // By hand: base has no owner of a mapped view; nothing in between returns.
  }
  return contents;
}

// Processes running from this file name (the crash tree's writers
// included); -1 when no snapshot can be taken, which the empty list of the
// processes of this very program shows.
int CountProcessesOf(const std::wstring& exe_name) {
  if (ppx::base::GetProcessIdsByName(ppx::GetExeFileName().c_str()).empty()) return -1;
  return static_cast<int>(ppx::base::GetProcessIdsByName(exe_name.c_str()).size());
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
    outer_ = std::wstring(temp) + L"crash_tree_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::wstring(info->name(), info->name() + strlen(info->name())) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(outer_.c_str(), nullptr));
    root_ = outer_;
    PopulateRoot();
  }

  // A program folder of exactly length characters under the first one,
  // filled the same way.
  void MoveRootToLength(size_t length) {
    root_ = ppx_test::MakeFolderOfLength(outer_, length);
    ASSERT_FALSE(root_.empty());
    PopulateRoot();
  }

  void PopulateRoot() {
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
    for (const ppx::base::ScopedHandle& child : children_) TerminateProcess(child.Get(), 0);
    children_.clear();
    std::wstring from = outer_.substr(0, outer_.size() - 1) + L'\0' + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
    // What the shell leaves of folders too long for it.
    ppx_test::DeleteTree(outer_);
  }

  // Runs the program until it has crashed and ended; true when it ended
  // with exit code 0. Keeps handles to its children (Brevisk first).
  bool RunCrash(const wchar_t* mode) {
    const ppx::base::ScopedHandle go(CreateEventW(nullptr, TRUE, FALSE, GoEventName().c_str()));
    PROCESS_INFORMATION info = {};
    if (!StartCrasher(mode, 0, &info)) return false;
    CloseHandle(info.hThread);
    return FinishCrash(info.hProcess, go.Get());
  }

  // The event that lets the program crash, created by the caller.
  static std::wstring GoEventName() { return L"crash_tree_go_" + std::to_wstring(GetCurrentProcessId()); }

  // Starts the program with mode and creation flags; the caller owns the
  // handles in info.
  bool StartCrasher(const wchar_t* mode, DWORD flags, PROCESS_INFORMATION* info) {
    std::wstring command = L"\"" + root_ + L"Vellomo.exe\" " + mode + L" " + GoEventName();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    return CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, flags, nullptr, root_.c_str(),
                          &startup, info) != FALSE;
  }

  // Waits for the program's two children and keeps handles to them (Brevisk
  // first); false when they are not listed in time.
  bool KeepChildren() {
    const bool listed =
        WaitUntil([&] { return Lines(ReadFileBytes(root_ + L"children.txt")).size() == 2; }, 20000);
    if (!listed) return false;
    for (const std::string& line : Lines(ReadFileBytes(root_ + L"children.txt"))) {
      DWORD id = strtoul(line.substr(line.find(' ') + 1).c_str(), nullptr, 10);
      ppx::base::ScopedHandle child(
          OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, id));
      if (child.IsValid()) children_.push_back(std::move(child));
    }
    return true;
  }

  // Lets the running program (its handle taken over) crash once it has
  // listed its children, and waits for its end; true when it ended with
  // exit code 0.
  bool FinishCrash(HANDLE crasher, HANDLE go) {
    const ppx::base::ScopedHandle process(crasher);
    crasher_id_ = GetProcessId(crasher);
    const bool listed = KeepChildren();
    SetEvent(go);
    DWORD exit_code = 1;
    bool ended = WaitForSingleObject(process.Get(), 60000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.Get(), 9);
    GetExitCodeProcess(process.Get(), &exit_code);
    return listed && ended && exit_code == 0;
  }

  std::string ReporterRecord() {
    std::wstring path = root_ + L"bin\\crashreport\\mervane_record.txt";
    WaitUntil([&] { return ReadFileBytes(path).find("end\n") != std::string::npos; }, 20000);
    return ReadFileBytes(path);
  }

  // threads.txt of the crasher: name -> value ("crash", "waiter" ids in
  // decimal, "crash_fn" in hexadecimal).
  std::map<std::string, ULONG64> CrasherThreads() {
    std::map<std::string, ULONG64> values;
    for (const std::string& line : Lines(ReadFileBytes(root_ + L"threads.txt"))) {
      size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      std::string name = line.substr(0, space);
      values[name] = strtoull(line.substr(space + 1).c_str(), nullptr, name == "crash_fn" ? 16 : 10);
    }
    return values;
  }

  std::wstring DumpFolder() { return root_ + L"bin\\crashreport\\dumps\\"; }

  std::wstring ConfigDumpFile() {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"app", L"dumpfile", L"", value, 1024,
                             ppx::base::PathForMaxPathApi(root_ + L"bin\\config\\config.ini").c_str());
    return value;
  }

  std::wstring outer_;  // Holds root_; deleted whole.
  std::wstring root_;
  DWORD crasher_id_ = 0;
  std::vector<ppx::base::ScopedHandle> children_;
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
  EXPECT_EQ(WaitForSingleObject(children_[0].Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "Brevisk.exe must survive";
  ASSERT_EQ(WaitForSingleObject(children_[1].Get(), 10000), WAIT_OBJECT_0) << "Helper.exe must be ended";
  DWORD helper_exit = 1;
  GetExitCodeProcess(children_[1].Get(), &helper_exit);
  EXPECT_EQ(helper_exit, 0u);
}

TEST_F(CrashTree, SparesAProgramLeftUnderItsIdByAnEndedParent) {
  // A program whose parent has ended is still listed under the parent's id.
  // Once the system hands that id on to a launcher, the program is no child
  // of that launcher: its crash must not end it.
  AddReporter();
  const ppx::base::ScopedHandle go(CreateEventW(nullptr, TRUE, FALSE, GoEventName().c_str()));
  PROCESS_INFORMATION first = {};
  ASSERT_TRUE(StartCrasher(L"crash", 0, &first));
  CloseHandle(first.hThread);
  ASSERT_TRUE(KeepChildren());
  // Ended before its crash, the first program leaves its children behind.
  TerminateProcess(first.hProcess, 9);
  std::vector<ppx::base::ScopedHandle> left = std::move(children_);
  children_.clear();
  ASSERT_EQ(left.size(), 2u);
  ASSERT_TRUE(DeleteFileW((root_ + L"children.txt").c_str()));

  const PROCESS_INFORMATION second = ppx_test::HandOnProcessId(
      first.hProcess,
      [&](PROCESS_INFORMATION* info) { return StartCrasher(L"crash", CREATE_SUSPENDED, info); }, 120000);
  ASSERT_NE(second.hProcess, nullptr) << "the ended program's id did not come round";
  ResumeThread(second.hThread);
  CloseHandle(second.hThread);
  ASSERT_TRUE(FinishCrash(second.hProcess, go.Get()));
  EXPECT_THAT(ReporterRecord(), HasSubstr("cmd="));

  ASSERT_EQ(children_.size(), 2u);
  EXPECT_EQ(WaitForSingleObject(children_[1].Get(), 10000), WAIT_OBJECT_0)
      << "its own Helper.exe must be ended";
  EXPECT_EQ(WaitForSingleObject(left[1].Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the crash ended the Helper.exe that the ended program left";
  for (const ppx::base::ScopedHandle& child : left) TerminateProcess(child.Get(), 0);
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

TEST_F(CrashTree, ProgramFoldersOfEveryLengthKeepTheDump) {
  // From a folder of about 203 characters the dump's path, and from 233 the
  // reporter's, no longer fit in MAX_PATH characters; 248 is the longest
  // whose program Wine still starts.
  const size_t lengths[] = {202, 232, 240, 248};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    MoveRootToLength(length);
    AddReporter();
    ASSERT_TRUE(RunCrash(L"crash"));

    std::vector<std::wstring> dumps = ListFiles(DumpFolder());
    ASSERT_THAT(dumps, SizeIs(1));
    EXPECT_THAT(Narrow(dumps[0]),
                MatchesRegex("Vellomo\\.exe\\._1\\.2\\.3\\.4_abc_\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d"));
    EXPECT_EQ(ReadFileBytes(DumpFolder() + dumps[0]).substr(0, 4), "MDMP");
    EXPECT_EQ(ConfigDumpFile(), dumps[0]);
    EXPECT_EQ(ReadFileBytes(root_ + L"callback.txt"), Narrow(DumpFolder() + dumps[0]) + "\n");

    const std::wstring reporter = root_ + L"bin\\crashreport\\Mervane.exe";
    if (ppx::base::FitsMaxPath(reporter) || !ppx_test::RunningUnderWine()) {
      EXPECT_THAT(ReporterRecord(), HasSubstr("cmd=")) << ReadFileBytes(root_ + L"crash.log");
    } else {
      // Wine starts no program from a path this long, by any name: the
      // refusal is logged with the path.
      EXPECT_THAT(ReadFileBytes(root_ + L"crash.log"),
                  HasSubstr("Start Dumper Process Error \"" + Narrow(reporter) + "\" ..\\..\\Vellomo.exe"));
    }
  }
}

TEST_F(CrashTree, ADumpNameTooLongForTheVolumeIsShortened) {
  AddReporter();
  // A channel no file name can hold.
  SetEnvironmentVariableW(L"CRASH_TREE_CHANNEL", std::wstring(300, L'c').c_str());
  const bool crashed = RunCrash(L"crash");
  SetEnvironmentVariableW(L"CRASH_TREE_CHANNEL", nullptr);
  ASSERT_TRUE(crashed);
  std::vector<std::wstring> dumps = ListFiles(DumpFolder());
  ASSERT_THAT(dumps, SizeIs(1));
  EXPECT_THAT(Narrow(dumps[0]), MatchesRegex("Vellomo\\.exe\\._\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d"));
  EXPECT_EQ(ReadFileBytes(DumpFolder() + dumps[0]).substr(0, 4), "MDMP");
  EXPECT_EQ(ConfigDumpFile(), dumps[0]);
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

TEST_F(CrashTree, DumpHoldsEveryThreadTheCrashingStackAndTheException) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"crash"));
  std::vector<std::wstring> dumps = ListFiles(DumpFolder());
  ASSERT_THAT(dumps, SizeIs(1));
  std::map<std::string, ULONG64> threads = CrasherThreads();
  ASSERT_EQ(threads.size(), 3u) << ReadFileBytes(root_ + L"threads.txt");
  const DWORD crashing = static_cast<DWORD>(threads["crash"]);

  DumpContents dump = ReadDump(DumpFolder() + dumps[0]);
  ASSERT_TRUE(dump.readable) << "no thread list in the dump";
  EXPECT_THAT(dump.threads, Contains(crashing));
  EXPECT_THAT(dump.threads, Contains(static_cast<DWORD>(threads["waiter"])))
      << "a thread waiting on an event is missing";
  ASSERT_TRUE(dump.has_exception) << "no exception stream";
  EXPECT_EQ(dump.exception_thread, crashing);
  EXPECT_EQ(dump.exception_code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  // The faulting store is inside the crash function.
  EXPECT_GE(dump.exception_address, threads["crash_fn"]);
  EXPECT_LT(dump.exception_address, threads["crash_fn"] + 0x100);
  // The crashing thread's stack was saved around the crash's stack pointer.
  ASSERT_TRUE(dump.stacks.count(crashing));
  const MINIDUMP_MEMORY_DESCRIPTOR& stack = dump.stacks[crashing];
  EXPECT_GT(stack.Memory.DataSize, 0u);
  EXPECT_GE(dump.exception_stack_pointer, stack.StartOfMemoryRange);
  EXPECT_LT(dump.exception_stack_pointer, stack.StartOfMemoryRange + stack.Memory.DataSize);
  bool program_listed = false;
  for (const std::wstring& module : dump.modules) {
    if (module.size() >= 11 && module.compare(module.size() - 11, 11, L"Vellomo.exe") == 0)
      program_listed = true;
  }
  EXPECT_TRUE(program_listed) << "the program is not among the dump's modules";
}

TEST_F(CrashTree, AHelperProcessWritesItsDumpButStartsNoReporter) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"no_reporter"));
  std::vector<std::wstring> dumps = ListFiles(DumpFolder());
  ASSERT_THAT(dumps, SizeIs(1));
  EXPECT_TRUE(ReadDump(DumpFolder() + dumps[0]).has_exception);
  EXPECT_EQ(ConfigDumpFile(), dumps[0]);
  EXPECT_EQ(ReadFileBytes(root_ + L"callback.txt"), Narrow(DumpFolder() + dumps[0]) + "\n");
  // The fake reporter writes its record at once when started.
  Sleep(2000);
  EXPECT_EQ(ReadFileBytes(root_ + L"bin\\crashreport\\mervane_record.txt"), "");
  EXPECT_THAT(ReadFileBytes(root_ + L"crash.log"), testing::Not(HasSubstr("Start Dumper Process")));
}

TEST_F(CrashTree, WithoutAWriterTheDumpIsWrittenInsideTheProcess) {
  AddReporter();
  ASSERT_TRUE(RunCrash(L"moved"));
  if (ReadFileBytes(root_ + L"moved.txt") != "1")
    GTEST_SKIP() << "the running program cannot be renamed here";
  std::vector<std::wstring> dumps = ListFiles(DumpFolder());
  ASSERT_THAT(dumps, SizeIs(1));
  DumpContents dump = ReadDump(DumpFolder() + dumps[0]);
  EXPECT_TRUE(dump.readable);
  EXPECT_TRUE(dump.has_exception);
  EXPECT_EQ(dump.exception_thread, static_cast<DWORD>(CrasherThreads()["crash"]));
  EXPECT_THAT(Lines(ReporterRecord()), SizeIs(4)) << ReadFileBytes(root_ + L"crash.log");
}

TEST_F(CrashTree, ASlowWriterStillWritesTheDump) {
  // On a loaded machine the writer starts and writes slowly; ended before it
  // is done, it leaves the dump to the in-process write, which the crashed
  // process's locks may stall for its whole bound.
  AddReporter();
  SetEnvironmentVariableW(L"CRASH_TREE_WRITER", L"slow");
  const bool crashed = RunCrash(L"crash");
  SetEnvironmentVariableW(L"CRASH_TREE_WRITER", nullptr);
  ASSERT_TRUE(crashed);
  EXPECT_EQ(ReadFileBytes(root_ + L"writer.txt"), "written by the writer\n");
  EXPECT_THAT(ListFiles(DumpFolder()), SizeIs(1));
  EXPECT_THAT(Lines(ReporterRecord()), SizeIs(4)) << ReadFileBytes(root_ + L"crash.log");
}

// Wine loads its own DbgHelp even for a path that names another file, unless
// its per-program settings say otherwise; Windows takes the named file and
// ignores the setting. Set while the crash tree's Vellomo.exe runs.
class NativeDbgHelpForTheCrasher {
 public:
  NativeDbgHelpForTheCrasher() {
    const wchar_t value[] = L"native,builtin";
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"dbghelp", REG_SZ, value, sizeof(value));
  }
  ~NativeDbgHelpForTheCrasher() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"dbghelp"); }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\Vellomo.exe\\DllOverrides";
};

TEST_F(CrashTree, AWriterThatHangsOrCrashesLeavesACompleteDumpOrNoneAndOneReporterStart) {
  struct Case {
    const wchar_t* writer;  // How the dump writer misbehaves.
    bool frozen_fallback;   // The in-process write writes a dump's start and then freezes.
  };
  const Case cases[] = {{L"hang", false}, {L"crash", false}, {L"hang", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.writer) + (c.frozen_fallback ? " with a frozen in-process write" : ""));
    TearDown();
    SetUp();
    AddReporter();
    std::unique_ptr<NativeDbgHelpForTheCrasher> native;
    if (c.frozen_fallback) {
      ASSERT_TRUE(CopyFileW((TestFolder() + L"utils_frozen_dbghelp.dll").c_str(),
                            (root_ + L"DBGHELP.DLL").c_str(), FALSE));
      native.reset(new NativeDbgHelpForTheCrasher);
    }
    SetEnvironmentVariableW(L"CRASH_TREE_WRITER", c.writer);
    ULONGLONG started = GetTickCount64();
    bool crashed = RunCrash(L"crash");
    ULONGLONG took = GetTickCount64() - started;
    SetEnvironmentVariableW(L"CRASH_TREE_WRITER", nullptr);
    native.reset();
    ASSERT_TRUE(crashed);
    // Both writes' bounds, with room for a loaded machine; not the frozen
    // writes' own two minutes.
    EXPECT_LT(took, 60000u);
    const std::vector<std::wstring> dumps = ListFiles(DumpFolder());
    if (c.frozen_fallback) {
      // Neither write finished: no file is left, least of all one named as
      // a dump with the frozen write's few bytes.
      EXPECT_THAT(dumps, IsEmpty());
    } else {
      ASSERT_THAT(dumps, SizeIs(1));
      EXPECT_EQ(dumps[0], ConfigDumpFile());
      const DumpContents dump = ReadDump(DumpFolder() + dumps[0]);
      EXPECT_TRUE(dump.readable) << "the dump is not complete";
      EXPECT_TRUE(dump.has_exception);
      EXPECT_EQ(dump.exception_thread, static_cast<DWORD>(CrasherThreads()["crash"]));
    }
    EXPECT_EQ(ReadFileBytes(root_ + L"callback.txt"), Narrow(DumpFolder() + ConfigDumpFile()) + "\n");
    // One start, by the crashed program: a crashing writer starts neither a
    // reporter nor a writer of its own.
    std::string record = ReporterRecord();
    EXPECT_THAT(Lines(record), SizeIs(4)) << record;
    EXPECT_THAT(record, HasSubstr("parent=" + std::to_string(crasher_id_) + "\n"));
    // The writer does not outlive the crash.
    EXPECT_TRUE(WaitUntil([] { return CountProcessesOf(L"Vellomo.exe") == 0; }, 30000));
  }
}

TEST_F(CrashTree, TheDumpsFolderKeepsTheNewestTenDumps) {
  AddReporter();
  // Twelve dumps of earlier crashes, one a minute, and the partial file of a
  // process that ended while it wrote.
  CreateDirectoryW(DumpFolder().c_str(), nullptr);
  SYSTEMTIME now_system = {};
  GetSystemTime(&now_system);
  FILETIME now = {};
  SystemTimeToFileTime(&now_system, &now);
  auto minutes_ago = [&](int minutes) {
    ULARGE_INTEGER at = {};
    at.LowPart = now.dwLowDateTime;
    at.HighPart = now.dwHighDateTime;
    at.QuadPart -= static_cast<ULONGLONG>(minutes) * 60 * 10000000;
    FILETIME time = {at.LowPart, at.HighPart};
    return time;
  };
  auto add_old = [&](const std::wstring& name, int minutes) {
    const std::wstring path = DumpFolder() + name;
    ASSERT_TRUE(ppx_test::WriteFileBytes(path, "MDMP old"));
    const ppx::base::ScopedHandle file(
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    const FILETIME time = minutes_ago(minutes);
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time));
  };
  std::vector<std::string> kept;
  // Named out of time order: the age is the file's, not its name's.
  for (int i = 1; i <= 12; ++i) {
    const std::wstring name =
        L"Vellomo.exe._1.0." + std::to_wstring(100 - i) + L"_x_16000000" + std::to_wstring(10 + i);
    add_old(name, i);
    if (i <= 9) kept.push_back(Narrow(name));
  }
  add_old(L"Vellomo.exe._1.0.0_x_1600000001.partial", 20);

  ASSERT_TRUE(RunCrash(L"crash"));
  const std::string dump = Narrow(ConfigDumpFile());
  kept.push_back(dump);
  std::vector<std::string> left;
  for (const std::wstring& name : ListFiles(DumpFolder())) left.push_back(Narrow(name));
  EXPECT_THAT(left, testing::UnorderedElementsAreArray(kept));
  EXPECT_EQ(ReadFileBytes(DumpFolder() + ConfigDumpFile()).substr(0, 4), "MDMP");
}

}  // namespace
