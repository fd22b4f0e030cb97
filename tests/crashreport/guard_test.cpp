// The launch guard and the restart target check: the decision rules, the
// process lookups, and the real program started by parents of different
// names, by the test itself and after its parent has gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "crashreport/LaunchGuard.h"
#include "crashreport/RestartTargetCheck.h"
#include "debug_run.h"
#include "reporter_window.h"
#include "tests/support/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using ppx_test::Narrow;
using ppx_test::TestFolder;
using ppx_test::WaitUntil;

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The reporter's two refusal texts as they arrive at a debugger. Both contain "Not Allowed", which
// the tests use to show that neither was sent.
const char kGuardLine[] = "Crash Dump Not Allowed Start Indirectly!";
const char kTargetLine[] = "Crash Dump Restart Target Not Allowed!";

// Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole string would be
// returned.
std::wstring TestFileName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path);
  return name.substr(name.rfind(L'\\') + 1);
}

// Tests the rule on plain strings, without any process. An empty parent name is what
// GetProcessExeName gives for an ended process. For the IDE even the target "anything" passes,
// since the target has its own check; a launcher parent must match the target's file name,
// ignoring case, so "VELLOMO.exe" goes with "..\..\vellomo.EXE" but "Vellomo.exe" not with
// "..\..\Other.exe".
TEST(LaunchGuard, AdmitsTheCrashHandlerTheIdeAndAnEndedParentOnly) {
  struct Case {
    const wchar_t* parent;
    const wchar_t* target;
    bool admitted;
  };
  const Case cases[] = {
      {L"", L"..\\..\\Vellomo.exe", true},  // The parent has already ended.
      {L"devenv.exe", L"..\\..\\Vellomo.exe", true},
      {L"DEVENV.EXE", L"anything", true},
      {L"Vellomo.exe", L"..\\..\\Vellomo.exe", true},  // The crashed launcher, still ending.
      {L"VELLOMO.exe", L"..\\..\\vellomo.EXE", true},
      {L"Vellomo.exe", L"Vellomo.exe", true},
      {L"explorer.exe", L"..\\..\\Vellomo.exe", false},
      {L"cmd.exe", L"..\\..\\Vellomo.exe", false},
      {L"Vellomo.exe", L"..\\..\\Other.exe", false},
      {L"Vellomo.exe", L"", false},
      {L"Vellomo.exe", L"..\\..\\", false},
      {L"devenv.exe.bak", L"..\\..\\Vellomo.exe", false},
      {L"Vellomo.exe", L"..\\..\\Vellomo.exe /restart", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(std::wstring(c.parent) + L" starting " + c.target));
    EXPECT_EQ(LaunchGuardAdmits(c.parent, c.target), c.admitted);
  }
}

TEST(LaunchGuard, LooksUpTheParentAndProcessNames) {
  const DWORD self = GetCurrentProcessId();
  // Taken from a snapshot of the test's own, so the expected parent id does not come from the
  // function under test. It stays 0 if this process is not listed.
  DWORD listed_parent = 0;
  const ppx::base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  ASSERT_TRUE(snapshot.IsValid());
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == self) listed_parent = entry.th32ParentProcessID;
  }
  EXPECT_EQ(GetParentProcessId(self), listed_parent);
  EXPECT_EQ(GetParentProcessId(0xFFFFFFF0u), 0u) << "no such process";
  EXPECT_EQ(GetProcessExeName(self), TestFileName());

  // A process that has ended has no name any more.
  std::wstring command = L"\"" + TestFolder() + L"crashreport_guard_parent.exe\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // Started without arguments, the helper appends a line to record.txt in its own folder and ends
  // by itself, which makes it a handy short-lived child.
  ASSERT_TRUE(
      CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  ppx::base::ScopedHandle thread(info.hThread);
  ppx::base::ScopedHandle process(info.hProcess);
  EXPECT_EQ(GetParentProcessId(info.dwProcessId), self);
  ASSERT_EQ(WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
  // An open handle keeps an ended process's object and id in existence, so both go before the name
  // is looked up again.
  thread.Close();
  process.Close();
  EXPECT_EQ(GetProcessExeName(info.dwProcessId), L"");
}

// Works on real files because the check also asks whether the target exists. Many refused targets
// do lead to an existing file, so their form alone must be the reason: "sub\..\local.exe" is
// local.exe by a detour, and the absolute path names the same Vellomo.exe that is accepted as
// "..\..\Vellomo.exe".
TEST(RestartTargetCheck, TakesOnlyARelativePathToAnExistingProgram) {
  // <root>\Vellomo.exe, <root>\dir.exe\, <root>\a\b\ (the reporter's
  // folder) with local.exe, notes.txt and sub\x.exe.
  ppx_test::TempDir root;
  const std::wstring folder = root.path() + L"a\\b\\";
  ASSERT_TRUE(CreateDirectoryW((root.path() + L"a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder + L"sub").c_str(), nullptr));
  // A folder with a program's name: it exists and ends in ".exe", so nothing but its being a
  // folder can get it refused.
  ASSERT_TRUE(CreateDirectoryW((root.path() + L"dir.exe").c_str(), nullptr));
  for (const std::wstring& file : {root.path() + L"Vellomo.exe", folder + L"local.exe", folder + L"notes.txt",
                                   folder + L"sub\\x.exe", root.path() + L"My Game.exe"}) {
    // Two bytes are enough: the accepted cases show that a file need not be a runnable image to
    // pass.
    ASSERT_TRUE(ppx_test::WriteFileBytes(file, "MZ"));
  }
  struct Case {
    std::wstring target;
    bool accepted;
  };
  // A space inside a file name is fine ("My Game.exe"), but one that begins an argument or the
  // name itself is not. Win32 drops a trailing dot, so "Vellomo.exe." would open the real file and
  // has to be refused by its spelling. The last target has 304 characters, more than MAX_PATH.
  const Case cases[] = {
      {L"..\\..\\Vellomo.exe", true},
      {L"..\\..\\VELLOMO.EXE", true},
      {L"local.exe", true},
      {L"sub\\x.exe", true},
      {L"..\\..\\My Game.exe", true},
      {L"", false},
      {L"\"..\\..\\Vellomo.exe\"", false},
      {L"..\\..\\Vellomo.exe\" --type=renderer", false},
      {L"..\\..\\Vellomo.exe /restart", false},
      {L"..\\..\\Vellomo.exe -restart", false},
      {L"-x.exe", false},
      {L"../../Vellomo.exe", false},
      {root.path() + L"Vellomo.exe", false},  // Absolute.
      {L"\\Vellomo.exe", false},
      {L"\\\\server\\share\\Vellomo.exe", false},
      {L"..\\..\\Vellomo.exe:stream", false},
      {L"..\\..\\Vellom?.exe", false},
      {L"..\\..\\Vellomo.exe\n", false},
      {L"..\\..\\missing.exe", false},
      {L"..\\Vellomo.exe", false},  // Not one level up.
      {L"notes.txt", false},
      {L"..\\..\\dir.exe", false},  // A folder.
      {L"sub\\..\\local.exe", false},
      {L".\\local.exe", false},
      {L"sub\\\\x.exe", false},
      {L"..\\..\\Vellomo.exe.", false},
      {L"..\\..\\ Vellomo.exe", false},
      {L"..\\..", false},
      {std::wstring(300, L'a') + L".exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.target));
    EXPECT_EQ(IsRestartTargetAcceptable(folder, c.target), c.accepted);
  }
}

// A program folder as shipped: the reporter in bin\crashreport\, the parent
// (this test's helper under a chosen name) and Vellomo.exe at the top.
class ReporterStart : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW((root_.path() + L"bin").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root_.path() + L"bin\\crashreport").c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((TestFolder() + L"Mervane.exe").c_str(), Reporter().c_str(), FALSE));
    // The helper under the launcher's name plays two parts: the crashed parent when started with
    // arguments, and the restarted launcher when started without.
    ASSERT_TRUE(CopyFileW(Helper().c_str(), (root_.path() + L"Vellomo.exe").c_str(), FALSE));
  }

  std::wstring Reporter() const { return root_.path() + L"bin\\crashreport\\Mervane.exe"; }
  static std::wstring Helper() { return TestFolder() + L"crashreport_guard_parent.exe"; }
  // The helper, restarted as Vellomo.exe in the root, writes to record.txt beside itself. That is
  // this same file, so the parent's lines and the restart's end up together.
  std::wstring Record() const { return root_.path() + L"record.txt"; }

  // Reads the file afresh at each call, so it can be polled while the helper is still appending.
  std::vector<std::string> RecordLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ppx_test::ReadFileBytes(Record()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Gives the number from the first line that starts with the key and "=": "pid=1234" gives 1234
  // for "pid". 0 means that there is no such line yet, which is why the tests poll until it is
  // something else.
  DWORD RecordedNumber(const std::string& key) const {
    for (const std::string& line : RecordLines()) {
      if (line.rfind(key + "=", 0) == 0) return strtoul(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return 0;
  }

  // Starts the helper copied as parent_name; it starts the reporter with
  // target. Returns the helper's process handle (empty on failure).
  ppx::base::ScopedHandle StartParent(const std::wstring& parent_name, const wchar_t* mode,
                                      const std::wstring& target) {
    const std::wstring parent = root_.path() + parent_name;
    // SetUp has already put Vellomo.exe in place; other names are copied for the occasion and
    // overwrite a leftover copy.
    if (parent_name != L"Vellomo.exe" && !CopyFileW(Helper().c_str(), parent.c_str(), FALSE)) return {};
    // The target comes last and unquoted because the helper passes on the raw text after " -- ":
    // arguments and quotes in a test's target reach the reporter as written.
    std::wstring command =
        L"\"" + parent + L"\" \"" + Record() + L"\" " + mode + L" \"" + Reporter() + L"\" -- " + target;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // The root becomes the working folder of the helper and, by inheritance, of the reporter,
    // although the target is relative to the reporter's own folder.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, root_.path().c_str(),
                        &startup, &info)) {
      return {};
    }
    CloseHandle(info.hThread);
    return ppx::base::ScopedHandle(info.hProcess);
  }

  // The reporter's dialog window, once it shows.
  static HWND FindDialog(DWORD pid, DWORD timeout_ms) {
    HWND found = nullptr;
    // The condition keeps the window it finds in the captured variable; after a timeout that is
    // still null.
    WaitUntil([&] { return (found = mervane_test::FindReporterDialog(pid)) != nullptr; }, timeout_ms);
    return found;
  }

  // Resumes the reporter that "leave" started suspended (pid, its main
  // thread): its dialog must show; closed, the reporter ends with 0.
  static void ExpectDialogOnceResumed(DWORD pid, ppx::base::ScopedHandle* thread) {
    // Opened while the reporter is still suspended, so the id surely means this process and its
    // exit code can be read after it has ended.
    const ppx::base::ScopedHandle reporter(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(reporter.IsValid());
    ResumeThread(thread->Get());
    thread->Close();
    HWND dialog = FindDialog(pid, 15000);
    EXPECT_NE(dialog, nullptr) << "the dialog never showed";
    if (dialog != nullptr) PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(reporter.Get(), 20000), WAIT_OBJECT_0);
    // Starts as 1 so that a failed query cannot pass as a clean exit; a reporter still running
    // gives STILL_ACTIVE, which fails the check too.
    DWORD exit_code = 1;
    GetExitCodeProcess(reporter.Get(), &exit_code);
    EXPECT_EQ(exit_code, 0u);
    // A reporter that outlived the wait is ended here, so that it does not run on after the test.
    if (WaitForSingleObject(reporter.Get(), 0) != WAIT_OBJECT_0) TerminateProcess(reporter.Get(), 9);
  }

  ppx_test::TempDir root_;
};

TEST_F(ReporterStart, RunsForTheCrashedLauncherAndTheIdeAndRefusesOthers) {
  struct Case {
    const wchar_t* parent;
    const wchar_t* target;
    const char* refusal;  // Null: the dialog shows.
  };
  // The cases refused for their target have a parent that the guard admits, so they get as far as
  // the second check. "..\Vellomo.exe" carries the parent's file name, but from bin\crashreport it
  // means bin\Vellomo.exe, which does not exist.
  const Case cases[] = {
      {L"Vellomo.exe", L"..\\..\\Vellomo.exe", nullptr},
      {L"devenv.exe", L"..\\..\\Vellomo.exe", nullptr},
      {L"DevEnv.EXE", L"..\\..\\Vellomo.exe", nullptr},
      {L"Other.exe", L"..\\..\\Vellomo.exe", kGuardLine},
      {L"Vellomo.exe", L"..\\Vellomo.exe", kTargetLine},  // No such file.
      {L"devenv.exe", L"..\\..\\Vellomo.exe --type=renderer", kTargetLine},
      {L"devenv.exe", L"\"..\\..\\Vellomo.exe\"", kTargetLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(std::wstring(c.parent) + L" starting " + c.target));
    // The helper appends, so an old record would supply the previous reporter's id and output.
    DeleteFileW(Record().c_str());
    ppx::base::ScopedHandle parent = StartParent(c.parent, L"wait", c.target);
    ASSERT_TRUE(parent.IsValid());
    ASSERT_TRUE(WaitUntil([&] { return RecordedNumber("pid") != 0; }, 10000));
    const DWORD pid = RecordedNumber("pid");
    if (c.refusal == nullptr) {
      HWND dialog = FindDialog(pid, 15000);
      ASSERT_NE(dialog, nullptr) << "the dialog never showed";
      wchar_t title[32] = {};
      GetWindowTextW(dialog, title, 32);
      EXPECT_STREQ(title, L"Mervane");
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
    // In "wait" mode the helper writes the output and the exit code after the reporter has ended,
    // so the record is complete once the helper itself is gone.
    EXPECT_EQ(WaitForSingleObject(parent.Get(), 30000), WAIT_OBJECT_0);
    parent.Close();
    const std::vector<std::string> lines = RecordLines();
    // A refusal also ends with 0; what tells the outcomes apart is the debugger output.
    EXPECT_THAT(lines, Contains("exit=0"));
    if (c.refusal != nullptr) {
      EXPECT_THAT(lines, Contains(std::string("out=") + c.refusal));
    } else {
      EXPECT_THAT(lines, Not(Contains(HasSubstr("Not Allowed"))));
    }
    // Vellomo.exe stays, because the later cases need it as their restart target.
    if (std::wstring(c.parent) != L"Vellomo.exe") DeleteFileW((root_.path() + c.parent).c_str());
  }
}

TEST_F(ReporterStart, RestartsOnlyOnceTheCrashedLauncherHasEnded) {
  // A crashed launcher that is slow to end (a loaded machine) still holds
  // its single-instance event and window: a restart that met it would give
  // way to it and leave no launcher. The user restarts at once.
  const ppx::base::ScopedHandle parent = StartParent(L"Vellomo.exe", L"linger", L"..\\..\\Vellomo.exe");
  ASSERT_TRUE(parent.IsValid());
  ASSERT_TRUE(WaitUntil([&] { return RecordedNumber("pid") != 0; }, 10000));
  HWND dialog = FindDialog(RecordedNumber("pid"), 15000);
  ASSERT_NE(dialog, nullptr) << "the dialog never showed";
  // A zero timeout just asks whether the parent still runs. It lives about 8 s, and the click
  // below must fall within that time.
  ASSERT_EQ(WaitForSingleObject(parent.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the parent ended before the dialog showed: nothing is shown";
  // The countdown button (the restart now), centred in the dialog's row.
  const LPARAM button = MAKELPARAM(215, 175);
  // Posted, not sent, so the test does not wait for the reporter to handle the click.
  PostMessageW(dialog, WM_MOUSEMOVE, 0, button);
  PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, button);
  PostMessageW(dialog, WM_LBUTTONUP, 0, button);
  ASSERT_TRUE(WaitUntil(
      [&] { return testing::Matches(Contains(testing::StartsWith("restart ")))(RecordLines()); }, 30000))
      << "no restart";
  // The restarted helper counts running processes of its own file name, itself included: 1 means
  // it was alone, 2 that the crashed parent was still there.
  EXPECT_THAT(RecordLines(), Contains("restart running=1")) << "the restart met its crashed parent";
  EXPECT_EQ(WaitForSingleObject(parent.Get(), 10000), WAIT_OBJECT_0);
}

TEST_F(ReporterStart, RefusesAStartByHand) {
  // This test program is the parent: a running program of another name.
  const std::wstring command = L"\"" + Reporter() + L"\" ..\\..\\Vellomo.exe";
  mervane_test::DebugRun run = mervane_test::RunUnderDebugger(command, 20000);
  ASSERT_TRUE(run.started);
  // Needed before the exit code is looked at: a run cut off by the time bound leaves exit_code at
  // 0 as well.
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_THAT(run.output, Contains(kGuardLine));
}

TEST_F(ReporterStart, RunsWhenItsParentHasAlreadyEnded) {
  // "Other.exe" would be refused while it runs.
  ppx::base::ScopedHandle parent = StartParent(L"Other.exe", L"leave", L"..\\..\\Vellomo.exe");
  ASSERT_TRUE(parent.IsValid());
  // Once the helper has ended, its record is complete, so the ids below are read without polling.
  ASSERT_EQ(WaitForSingleObject(parent.Get(), 10000), WAIT_OBJECT_0);
  parent.Close();
  const DWORD pid = RecordedNumber("pid");
  ppx::base::ScopedHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, RecordedNumber("tid")));
  ASSERT_TRUE(thread.IsValid());
  // The reporter keeps its parent's id after the parent has gone. A nonzero id shows that the
  // suspended reporter is listed, and an empty name that nothing runs under the parent's id any
  // more.
  ASSERT_TRUE(WaitUntil(
      [&] { return GetParentProcessId(pid) != 0 && GetProcessExeName(GetParentProcessId(pid)).empty(); },
      5000))
      << "the parent is still listed";
  ExpectDialogOnceResumed(pid, &thread);
}

TEST_F(ReporterStart, RunsWhenItsEndedParentsIdNowBelongsToALaterProgram) {
  // The crashed launcher has ended and the system has handed its id on to a
  // program started since, of another name: that one is no parent.
  ppx::base::ScopedHandle parent = StartParent(L"Vellomo.exe", L"leave", L"..\\..\\Vellomo.exe");
  ASSERT_TRUE(parent.IsValid());
  ASSERT_EQ(WaitForSingleObject(parent.Get(), 10000), WAIT_OBJECT_0);
  // Read before Release gives the handle away below.
  const DWORD parent_id = GetProcessId(parent.Get());
  const DWORD pid = RecordedNumber("pid");
  ppx::base::ScopedHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, RecordedNumber("tid")));
  ASSERT_TRUE(thread.IsValid());
  const std::wstring later = root_.path() + L"Other.exe";
  ASSERT_TRUE(CopyFileW(Helper().c_str(), later.c_str(), FALSE));
  // Takes over the ended parent's handle; while one is open, the system cannot give the id to
  // another process.
  const PROCESS_INFORMATION holder = ppx_test::HandOnProcessId(
      parent.Release(),
      [&](PROCESS_INFORMATION* info) {
        // Started suspended, so a program that gets the id stays alive and keeps it without
        // running any of its code.
        std::wstring command = L"\"" + later + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        return CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              nullptr, &startup, info) != FALSE;
      },
      120000);
  ASSERT_NE(holder.hProcess, nullptr) << "the ended parent's id did not come round";
  const ppx::base::ScopedHandle holder_process(holder.hProcess);
  const ppx::base::ScopedHandle holder_thread(holder.hThread);
  // Confirms the situation before the reporter runs: its parent id is unchanged but now names a
  // live Other.exe. Judged by that name alone it would be refused, as in the case of a running
  // Other.exe above, so the dialog must show for another reason.
  ASSERT_EQ(GetParentProcessId(pid), parent_id);
  ASSERT_EQ(GetProcessExeName(parent_id), L"Other.exe");
  ExpectDialogOnceResumed(pid, &thread);
  // The suspended holder would not end by itself, and while it exists its program file in the test
  // folder cannot be deleted.
  TerminateProcess(holder_process.Get(), 0);
}

}  // namespace
