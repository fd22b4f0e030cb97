// The log file. The sink is a process-wide singleton bound to one path, so
// the in-process tests share one file and run in the order written here;
// what needs a process of its own (the trailer at exit) runs a helper
// program.
#include "Common/Utils/FileLogSink.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/Utils/ExePath.h"
#include "Common/Utils/Logger.h"
#include "base/encoding.h"
#include "base/module_path.h"
#include "base/scoped_handle.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// 0x1400000 is 20 * 1024 * 1024 bytes, 20 MiB. The two uses of the limit differ by one byte: on
// opening, a file of exactly this size is already deleted, while rotation needs a larger one.
constexpr LONGLONG kLimit = 0x1400000;

// Points at a local of main and is set just before the tests run, so LogPath must not be called
// from static initializers.
ppx_test::TempDir* g_dir = nullptr;

std::wstring LogPath() { return g_dir->File(L"app.log"); }

// Moves the end of the file without writing 20 MiB of text. The sharing flags let it open the log
// while the sink still holds it for writing. A missing file is not created and gives false.
bool SetFileSize(const std::wstring& path, LONGLONG size) {
  const ppx::base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  LARGE_INTEGER at;
  at.QuadPart = size;
  return SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
}

// Reads the size from the directory attributes, so no handle is opened that could clash with the
// sink's. The result -1 means the file is missing, which the rotation test relies on.
LONGLONG FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Rotated files are named after the running program, not after the log path: for C:\t\a.exe, index
// 1 gives C:\t\a_log01.txt. They therefore lie outside the temporary folder and the test has to
// delete them itself.
std::wstring RotatedName(int index) {
  std::wstring path = ppx::GetExePath();
  path.erase(path.rfind(L'.'));
  return path + L"_log0" + std::to_wstring(index) + L".txt";
}

// A shorter text comes back whole. Comparing only the end keeps a failed check from printing a 20
// MiB file.
std::string Tail(const std::wstring& path, size_t bytes) {
  const std::string all = ppx_test::ReadFileBytes(path);
  return all.size() > bytes ? all.substr(all.size() - bytes) : all;
}

// The result is a regular expression, not plain text, so the program path has its special
// characters escaped; otherwise the dot in ".exe" would match any character. The day of the
// compile time may be padded with a blank, as in "Jan  5", hence the class of blank or digit
// before the last digit.
std::string Header() {
  const std::string exe =
      ppx::base::WideToMultiByte(ppx::base::StringW(ppx::GetExePath()), CP_ACP).ToStdString();
  char pid[16];
  snprintf(pid, sizeof(pid), "0x%08x", static_cast<unsigned>(GetCurrentProcessId()));
  return "\r\n\r\n" + std::string(80, '=') + "\r\n" +
         R"(Log is started on \d{4}-\d\d-\d\d, at \d\d:\d\d:\d\d:\d{3}, executable: )" +
         std::regex_replace(exe, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + " \\(PID: " + pid +
         R"(\), compile time : [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d\.\r\n)";
}

// Calls Instance() until exactly one rotation check has run. Each call while
// open counts one line; the check runs on the 8000th.
void RunOneRotationCheck() {
  // Whatever the count stands at, 8000 calls in a row reach the checking call once, so lines
  // logged earlier do not matter.
  for (int i = 0; i < 8000; ++i) ppx::FileLogSink::Instance();
}

TEST(FileLogSink, FileAtTheLimitIsDeletedOnOpenAndGetsAHeader) {
  // The order matters: the oversized file must exist and the path must be set before the first
  // Instance call, which opens the log.
  ASSERT_TRUE(ppx_test::WriteFileBytes(LogPath(), "old"));
  ASSERT_TRUE(SetFileSize(LogPath(), kLimit));
  ppx::SetLogFilePath(LogPath());
  // The sink stays registered until main clears it, and the later tests write through it. At this
  // level their VERBOSE lines are left out.
  ppx::AddLogSink(ppx::FileLogSink::Instance(), ppx::LOG_INFO);
  ppx::SetConsoleLogLevel(ppx::LOG_ERROR);
  const std::string text = ppx_test::ReadFileBytes(LogPath());
  // The pattern has to match the whole file, so this also shows that the old content is gone and
  // that nothing follows the header.
  EXPECT_TRUE(std::regex_match(text, std::regex(Header()))) << text;
}

TEST(FileLogSink, LinesAreAppendedWhole) {
  PPX_LOG(INFO) << "first line";
  PPX_LOG(VERBOSE) << "never";
  // ERROR_FILE_NOT_FOUND is 2, which the log shows as eight hex digits after the message.
  PPX_LOG_SYSERR(WARNING, ERROR_FILE_NOT_FOUND) << "second";
  const std::string long_text(3000, 'L');  // Beyond the first 512-byte format buffer.
  PPX_LOG(INFO) << long_text << "|end";
  // A zero inside a line (a page's text may carry one) keeps the rest.
  PPX_LOG(INFO) << std::string("zero\0inside", 11) << "|end";
  const std::string text = ppx_test::ReadFileBytes(LogPath());
  EXPECT_THAT(text, HasSubstr("[INFO] (file_log_sink_test.cpp:"));
  EXPECT_THAT(text, HasSubstr("): first line\n["));
  EXPECT_THAT(text, Not(HasSubstr("never")));
  EXPECT_THAT(text, HasSubstr("): second : [0x00000002]"));
  EXPECT_THAT(text, HasSubstr("): " + long_text + "|end\n"));
  // The explicit length counts the zero: 3 for "): ", 11 for the text with its zero, 4 for "|end"
  // and 1 for the line feed make 19. Without it the string would end at "zero".
  EXPECT_THAT(text, HasSubstr(std::string("): zero\0inside|end\n", 19)));
  EXPECT_THAT(text, EndsWith("\n"));
}

TEST(FileLogSink, ThreadsNeitherLoseNorInterleaveLines) {
  const int kThreads = 8;
  const int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) PPX_LOG(INFO) << "payload t" << t << " i" << i << " end";
    });
  }
  for (auto& thread : threads) thread.join();

  const std::string text = ppx_test::ReadFileBytes(LogPath());
  const std::regex line_form(
      R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}\] \[\d+\] \[INFO\] \(file_log_sink_test\.cpp:\d+\): payload t(\d+) i(\d+) end)");
  // Holds one pair of thread and line number per line. A failed insert means a line was written
  // twice, a final size below 8 * 300 = 2400 means lines were lost, and a line that misses the
  // pattern was mixed with another.
  std::set<std::pair<int, int>> seen;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    // The header and the lines of earlier tests are in the same file and are passed over.
    if (line.find("payload") == std::string::npos) continue;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, line_form)) << line;
    EXPECT_TRUE(seen.insert({std::stoi(match[1]), std::stoi(match[2])}).second) << line;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

TEST(FileLogSink, RotatesOnlyAboveTheLimitAndCyclesThroughThreeFiles) {
  // An earlier run that broke off may have left these files behind, and the check below needs
  // _log01 to be absent.
  for (int i = 1; i <= 3; ++i) DeleteFileW(RotatedName(i).c_str());

  // Exactly at the limit: no rotation.
  ASSERT_TRUE(SetFileSize(LogPath(), kLimit));
  RunOneRotationCheck();
  PPX_LOG(INFO) << "still in the first file";
  EXPECT_THAT(Tail(LogPath(), 200), EndsWith("): still in the first file\n"));
  EXPECT_EQ(FileSize(RotatedName(1)), -1);

  // One byte more: the next check moves to _log01, which gets no header.
  std::wstring current = LogPath();
  for (int rotation = 1; rotation <= 4; ++rotation) {
    SCOPED_TRACE(rotation);
    // The file now being written is the one to enlarge, since the first log is no longer in use
    // after the first rotation.
    ASSERT_TRUE(SetFileSize(current, kLimit + 1));
    RunOneRotationCheck();
    const std::string marker = "rotation " + std::to_string(rotation);
    PPX_LOG(INFO) << marker;
    // Rotations 1 to 4 give the indexes 1, 2, 3 and 1 again.
    current = RotatedName((rotation - 1) % 3 + 1);
    const std::string text = ppx_test::ReadFileBytes(current);
    // The fourth rotation empties _log01 before writing to it again.
    EXPECT_THAT(text, StartsWith("[")) << "a rotated file starts with a line";
    EXPECT_THAT(text, EndsWith("): " + marker + "\n"));
    // A single line feed means that the marker is the only line. In the fourth round this shows
    // that the enlarged content of _log01 was dropped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  }
  EXPECT_EQ(FileSize(LogPath()), kLimit + 1) << "the first file is left as it was";
  for (int i = 1; i <= 3; ++i) DeleteFileW(RotatedName(i).c_str());
}

TEST(FileLogSink, TrailerEndsANormalRun) {
  const std::wstring child = ppx::base::GetModuleDirW().ToStdWString() + L"utils_log_child.exe";
  const std::wstring log = g_dir->File(L"child.log");
  // The quotes keep paths with blanks in one piece. The string is not const because CreateProcessW
  // may write into the command line it is given.
  std::wstring command = L"\"" + child + L"\" \"" + log + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(
      CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      << GetLastError();
  // Owning both handles from here on closes them even when an assertion below leaves the test
  // early.
  const ppx::base::ScopedHandle thread(info.hThread);
  const ppx::base::ScopedHandle process(info.hProcess);
  ASSERT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
  // Starting at 1 keeps a failed GetExitCodeProcess from passing as success.
  DWORD exit_code = 1;
  GetExitCodeProcess(process.Get(), &exit_code);
  EXPECT_EQ(exit_code, 0u);

  const std::string text = ppx_test::ReadFileBytes(log);
  EXPECT_THAT(text, StartsWith("\r\n\r\n" + std::string(80, '=') + "\r\nLog is started on "));
  EXPECT_THAT(text, HasSubstr("utils_log_child.exe (PID: 0x"));
  EXPECT_THAT(text, HasSubstr("[INFO] (log_child.cpp:"));
  EXPECT_THAT(text, HasSubstr("): child line\nLog finished.\r\n"));
  EXPECT_THAT(text, EndsWith("Log finished.\r\n"));
  EXPECT_THAT(text, Not(HasSubstr("verbose line")));
  // A line logged from a global destructor must not appear, which keeps the trailer the last text
  // in the file.
  EXPECT_THAT(text, Not(HasSubstr("global destructor line")));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The folder outlives the sink's file handle only until exit; the sink's
  // trailer then goes to a deleted file, which nobody reads.
  ppx_test::TempDir dir;
  g_dir = &dir;
  const int result = RUN_ALL_TESTS();
  // Detaches the sinks while dir still exists, as it is destroyed when main returns and g_dir then
  // points at nothing.
  ppx::ClearLogSinks();
  return result;
}
