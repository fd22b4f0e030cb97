// Program location, process start and look-up, folder creation, the MAC
// address and text splitting.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/create_directories.h"
#include "base/encoding.h"
#include "base/long_path.h"
#include "base/mac_address.h"
#include "base/module_path.h"
#include "base/process.h"
#include "base/scoped_handle.h"
#include "base/split_string.h"
#include "tests/support/process_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The module folder ends with a backslash, as FolderOfTheExecutable checks, so the file name is
// appended without one. The child program has to lie beside the test program.
std::wstring ChildPath() { return ppx::base::GetModuleDirW().ToStdWString() + L"base_process_child.exe"; }

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The invalid value has all its bits set, the directory bit among them, so it has to be ruled
  // out first; otherwise a missing path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A started child's two handles, closed whichever way the test ends.
struct Child {
  // Takes over both handles, so one PROCESS_INFORMATION may be wrapped only once and its handles
  // must not be closed elsewhere.
  explicit Child(const PROCESS_INFORMATION& info) : process(info.hProcess), thread(info.hThread) {}
  ppx::base::ScopedHandle process;
  ppx::base::ScopedHandle thread;
};

// Waits (bounded) for the process and returns its exit code.
DWORD Finish(const Child& child) {
  const DWORD waited = WaitForSingleObject(child.process.Get(), 30000);
  // Stays the result when the wait times out, so a hung child fails the comparison with 0 instead
  // of blocking the test run. The child itself is not ended.
  DWORD code = 0xDEAD;
  if (waited == WAIT_OBJECT_0) GetExitCodeProcess(child.process.Get(), &code);
  return code;
}

// The child's report: working folder and command line.
struct ChildReport {
  std::wstring folder;
  std::wstring command_line;
};

// The file holds wide characters. Everything before the first newline is the folder, the rest is
// the command line, even if it holds further newlines. Without a newline both fields stay empty,
// so the comparisons in the tests fail plainly.
ChildReport ReadReport(const std::wstring& path) {
  const std::string bytes = ppx_test::ReadFileBytes(path);
  // The length comes from the byte count, not from a terminator: 14 bytes give 7 characters, and
  // an odd last byte would be dropped.
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  const size_t newline = text.find(L'\n');
  if (newline == std::wstring::npos) return {};
  return {text.substr(0, newline), text.substr(newline + 1)};
}

TEST(ModulePath, FolderOfTheExecutable) {
  const std::wstring path = ppx::base::GetModuleFilePathW(nullptr);
  const std::wstring folder = ppx::base::GetModuleDirW().ToStdWString();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  // Ties the two functions together: the folder, backslash included, plus the file name must give
  // the full path. Renaming the test program breaks this line.
  EXPECT_EQ(folder + L"base_system_test.exe", path);
  EXPECT_STREQ(ppx::base::GetModuleDirA().GetData(),
               ppx::base::WideToMultiByte(ppx::base::StringW(folder), CP_ACP).GetData());
}

class EasyCreateProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space in the name is what makes the quotes in the command lines below matter.
    folder_ = dir_.File(L"game dir");
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    // The copy gets a name of its own, which ProcessIdsByName later searches for.
    program_ = folder_ + L"\\child.exe";
    ASSERT_TRUE(CopyFileW(ChildPath().c_str(), program_.c_str(), FALSE));
  }

  ppx_test::TempDir dir_;
  std::wstring folder_;
  std::wstring program_;
};

TEST_F(EasyCreateProcessTest, QuotedProgramRunsInItsOwnFolder) {
  // Relative to the working folder, so the file lands beside the program.
  const std::wstring line = L"\"" + program_ + L"\" report.txt";
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(ppx::base::EasyCreateProcess(line.c_str(), &info, FALSE)) << GetLastError();
  // The temporary Child lives until the end of this statement, so the handles close only after the
  // exit code has been read. The report is read afterwards, once the child has written it and
  // ended.
  EXPECT_EQ(Finish(Child(info)), 0u);
  const ChildReport report = ReadReport(folder_ + L"\\report.txt");
  // Windows paths ignore case, so the folder is compared that way; the command line must come
  // through character for character.
  EXPECT_EQ(_wcsicmp(report.folder.c_str(), folder_.c_str()), 0) << report.folder;
  EXPECT_EQ(report.command_line, line);
}

// In a line such as ...\plain\child.exe out.txt the last backslash is the one before child.exe, so
// cutting the whole line there still gives the plain folder, although the argument is attached.
TEST_F(EasyCreateProcessTest, UnquotedLineTakesTheFolderOfTheWholeLine) {
  std::wstring plain_folder = dir_.File(L"plain");
  ASSERT_TRUE(CreateDirectoryW(plain_folder.c_str(), nullptr));
  const std::wstring program = plain_folder + L"\\child.exe";
  ASSERT_TRUE(CopyFileW(ChildPath().c_str(), program.c_str(), FALSE));
  // Without a PROCESS_INFORMATION the test has no handle to wait on, so it polls for the report
  // instead.
  ASSERT_TRUE(ppx::base::EasyCreateProcess((program + L" out.txt").c_str()));  // Handles closed inside.
  // The child moves its report into place whole.
  ASSERT_TRUE(ppx_test::WaitUntil([&] { return Exists(plain_folder + L"\\out.txt"); }, 30000));
  EXPECT_EQ(_wcsicmp(ReadReport(plain_folder + L"\\out.txt").folder.c_str(), plain_folder.c_str()), 0);
  // The child may not have ended yet: its program goes once it has, so that
  // the folder can go too.
  ppx_test::WaitUntil([&] { return DeleteFileW(program.c_str()) != FALSE; }, 10000);
}

TEST_F(EasyCreateProcessTest, LongCommandLine) {
  // Makes the line far longer than the 260 characters of MAX_PATH; comparing the whole line below
  // would show any cut.
  const std::wstring argument(2000, L'a');
  const std::wstring line = L"\"" + program_ + L"\" long.txt " + argument;
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(ppx::base::EasyCreateProcess(line.c_str(), &info, FALSE)) << GetLastError();
  EXPECT_EQ(Finish(Child(info)), 0u);
  EXPECT_EQ(ReadReport(folder_ + L"\\long.txt").command_line, line);
}

TEST_F(EasyCreateProcessTest, ProgramsUnderFoldersOfEveryLength) {
  // From a folder of 251 characters on, the program's path (and, from 260,
  // its working folder) is longer than process start takes: those are
  // started through their short forms.
  const size_t lengths[] = {200, 232, 250, 251, 270};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::wstring folder = ppx_test::MakeFolderOfLength(dir_.path(), length);
    ASSERT_FALSE(folder.empty());
    const std::wstring program = folder + L"child.exe";
    ASSERT_TRUE(CopyFileW(ChildPath().c_str(), program.c_str(), FALSE));
    // The skip leaves the whole test, not just this round. The lengths are in rising order, so
    // those that fit have been checked by then.
    if (!ppx::base::FitsMaxPath(program) && ppx_test::RunningUnderWine()) {
      GTEST_SKIP() << "Wine 8 starts no program whose path has 260 characters or more, by any name (long, "
                      "short, \\\\?\\); from the Unix shell it does";
    }
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(ppx::base::EasyCreateProcess((L"\"" + program + L"\" report.txt").c_str(), &info, FALSE))
        << GetLastError();
    EXPECT_EQ(Finish(Child(info)), 0u);
    // Written relative to its working folder: the program's own.
    EXPECT_FALSE(ReadReport(folder + L"report.txt").command_line.empty());
  }
}

TEST_F(EasyCreateProcessTest, Failures) {
  PROCESS_INFORMATION info = {};
  EXPECT_FALSE(ppx::base::EasyCreateProcess(nullptr, &info, FALSE));
  EXPECT_FALSE(ppx::base::EasyCreateProcess(L"", &info, FALSE));
  // The folder exists and the program does not, so the failure comes from the missing file alone.
  EXPECT_FALSE(ppx::base::EasyCreateProcess((L"\"" + folder_ + L"\\missing.exe\" -a").c_str(), &info, FALSE));
  // No closing quote: the rest of the line names the program.
  EXPECT_FALSE(ppx::base::EasyCreateProcess((L"\"" + folder_ + L"\\missing.exe").c_str(), &info, FALSE));
}

TEST_F(EasyCreateProcessTest, ProcessIdsByName) {
  // The process id in the name keeps test runs going on at the same time from releasing each
  // other's children.
  const std::wstring event_name = L"VellomoProcessTest_" + std::to_wstring(GetCurrentProcessId());
  // Manual reset, so that one SetEvent releases both children; an auto-reset event would let just
  // one go. It exists before either child is started with its name.
  const ppx::base::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
  ASSERT_TRUE(event.IsValid());
  PROCESS_INFORMATION first = {};
  PROCESS_INFORMATION second = {};
  ASSERT_TRUE(ppx::base::EasyCreateProcess((L"\"" + program_ + L"\" wait " + event_name).c_str(), &first));
  // Wrapped before the second start, so that a failed assertion there still closes these handles.
  const Child first_child(first);
  ASSERT_TRUE(ppx::base::EasyCreateProcess((L"\"" + program_ + L"\" wait " + event_name).c_str(), &second));
  const Child second_child(second);

  // The file is child.exe, so the capitals show that case does not count.
  std::vector<DWORD> ids = ppx::base::GetProcessIdsByName(L"CHILD.EXE");
  // The ids come in no promised order, so both lists are sorted. They must be equal: another
  // child.exe running on the machine would fail the test.
  std::sort(ids.begin(), ids.end());
  std::vector<DWORD> expected = {first.dwProcessId, second.dwProcessId};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_THAT(ppx::base::GetProcessIdsByName(L"child"), IsEmpty()) << "the whole file name must match";

  // Has to come before the two waits, or each would run into its time limit and return 0xDEAD.
  SetEvent(event.Get());
  EXPECT_EQ(Finish(first_child), 0u);
  EXPECT_EQ(Finish(second_child), 0u);
}

TEST(CreateDirectories, CreatesEveryFolderBeforeTheLastBackslash) {
  ppx_test::TempDir dir;
  const std::wstring root = dir.path();  // Ends with a backslash.
  // What follows the last backslash is taken as a file name and not created: a\b\c.txt gives a and
  // a\b. A path ending in a backslash, such as d\e\, has all its parts created.
  EXPECT_TRUE(ppx::base::CreateDirectories((root + L"a\\b\\c.txt").c_str()));
  EXPECT_TRUE(IsFolder(root + L"a\\b"));
  EXPECT_FALSE(Exists(root + L"a\\b\\c.txt"));

  EXPECT_TRUE(ppx::base::CreateDirectories((root + L"d\\e\\").c_str()));
  EXPECT_TRUE(IsFolder(root + L"d\\e"));
  EXPECT_TRUE(ppx::base::CreateDirectories((root + L"d\\e\\").c_str())) << "existing folders are fine";

  // A plain file stands where a folder is needed, so nothing can be created below it.
  ASSERT_TRUE(ppx_test::WriteFileBytes(root + L"file", "x"));
  EXPECT_FALSE(ppx::base::CreateDirectories((root + L"file\\g\\").c_str()));
  EXPECT_FALSE(Exists(root + L"file\\g"));

  EXPECT_TRUE(ppx::base::CreateDirectoriesA(
      ppx::base::WideToMultiByte(ppx::base::StringW(root + L"ansi\\x\\"), CP_ACP).GetData()));
  EXPECT_TRUE(IsFolder(root + L"ansi\\x"));
  EXPECT_FALSE(ppx::base::CreateDirectories(nullptr));
  EXPECT_FALSE(ppx::base::CreateDirectoriesA(nullptr));
}

TEST(CreateDirectories, LongPathWithoutFixedBuffers) {
  ppx_test::TempDir dir;
  std::wstring path = dir.path();
  // Four parts of 50 letters and a backslash add 204 characters to the temporary folder's path.
  for (int i = 0; i < 4; ++i) path += std::wstring(50, static_cast<wchar_t>(L'a' + i)) + L"\\";
  // Folders beyond MAX_PATH need the \\?\ form of the system; the parts
  // within it are created, and nothing overruns.
  ppx::base::CreateDirectories(path.c_str());
  // The result of the call is not checked, because the outcome for the deeper parts depends on the
  // total length; the first part is short enough to be expected.
  EXPECT_TRUE(IsFolder(dir.path() + std::wstring(50, L'a')));
}

TEST(GetMacAddress, FirstConnectedEthernetOrWifiAdapter) {
  // What qualifies, seen through the other adapter interface of the system.
  std::set<std::string> candidates;
  ULONG size = 0;
  // The first call has no buffer and only reports the size needed; the second fills the list.
  GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, &size);
  // The extra byte keeps the vector from being empty when the size stays 0.
  std::vector<unsigned char> buffer(size + 1);
  auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
  if (size > 0 && GetAdaptersAddresses(AF_INET, 0, nullptr, list, &size) == ERROR_SUCCESS) {
    for (auto* a = list; a != nullptr; a = a->Next) {
      // With fewer than six address bytes, p[0] to p[5] below would take in bytes that are not
      // part of the address.
      if ((a->IfType != 6 && a->IfType != 71) || a->PhysicalAddressLength < 6) continue;
      for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
        // An adapter counts once it holds an IPv4 address other than 0.0.0.0. One with several
        // such addresses inserts the same text again, which the set ignores.
        if (in->sin_family != AF_INET || in->sin_addr.s_addr == 0) continue;
        // Six pairs of digits, five dashes and the terminator: 12 + 5 + 1 = 18.
        char mac[18];
        const BYTE* p = a->PhysicalAddress;
        snprintf(mac, sizeof(mac), "%02X-%02X-%02X-%02X-%02X-%02X", p[0], p[1], p[2], p[3], p[4], p[5]);
        candidates.insert(mac);
      }
    }
  }
  const std::string mac = ppx::base::GetMacAddress();
  // Also the way out when the adapter list could not be read; an empty text is then expected as
  // well.
  if (candidates.empty()) {
    EXPECT_EQ(mac, "");
    return;
  }
  EXPECT_TRUE(std::regex_match(mac, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << mac;
  // Shows that the address belongs to a qualifying adapter, not which of several is picked.
  EXPECT_EQ(candidates.count(mac), 1u) << mac;
}

// Leading and inner empty pieces are kept, but the one after a closing delimiter is dropped:
// "1..2" gives three pieces, "1.2." two. An empty text gives no piece at all, and an empty
// delimiter leaves the text whole.
TEST(SplitString, Cases) {
  const struct {
    std::string text;
    std::string delimiter;
    std::vector<std::string> pieces;
  } cases[] = {
      {"3.1.2", ".", {"3", "1", "2"}},
      {"1.2.", ".", {"1", "2"}},
      {"1..2", ".", {"1", "", "2"}},
      {".a", ".", {"", "a"}},
      {"", ".", {}},
      {"abc", ".", {"abc"}},
      {"a::b::", "::", {"a", "b"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " by " + c.delimiter);
    EXPECT_EQ(ppx::base::SplitString(c.text, c.delimiter), c.pieces);
  }
}

}  // namespace
