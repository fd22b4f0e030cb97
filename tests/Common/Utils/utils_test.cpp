// The executable's names, listing files by prefix and the icon cache.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Common/Utils/ExePath.h"
#include "Common/Utils/FileUtils.h"
#include "Common/Utils/IconCache.h"
#include "base/module_path.h"
#include "base/process.h"
#include "base/scoped_handle.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The expected names are those of the built test program, so renaming its target means changing
// them here.
TEST(ExePath, NamesOfThisProgram) {
  EXPECT_EQ(ppx::GetExePath(), ppx::base::GetModuleFilePathW(nullptr));
  EXPECT_EQ(ppx::GetExeFileName(), L"utils_misc_test.exe");
  EXPECT_EQ(ppx::GetExeBaseName(), L"utils_misc_test");
}

// Runs a copy of the helper under the given file name and returns the base
// name it reports.
std::wstring BaseNameWhenNamed(const ppx_test::TempDir& dir, const std::wstring& file_name) {
  const std::wstring helper = ppx::base::GetModuleDirW().ToStdWString() + L"utils_exe_name_child.exe";
  const std::wstring copy = dir.File(file_name);
  // Failures come back as text in angle brackets, which Windows forbids in file names, so they
  // can't be mistaken for a real base name.
  if (!CopyFileW(helper.c_str(), copy.c_str(), FALSE)) return L"<copy failed>";
  const std::wstring out = dir.File(L"name.txt");
  PROCESS_INFORMATION info = {};
  // Both paths are quoted so that a space in the temporary folder doesn't split them into several
  // arguments.
  if (!ppx::base::EasyCreateProcess((L"\"" + copy + L"\" \"" + out + L"\"").c_str(), &info))
    return L"<no start>";
  const ppx::base::ScopedHandle process(info.hProcess);
  const ppx::base::ScopedHandle thread(info.hThread);
  // The child writes its name to the output file, so the read has to wait for it to end.
  WaitForSingleObject(process.Get(), 30000);
  const std::string bytes = ppx_test::ReadFileBytes(out);
  // The file holds raw wchar_t units of two bytes each: eight bytes become the four characters of
  // "tool".
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

TEST(ExePath, BaseNameCutsAtTheFirstLowerCaseExe) {
  ppx_test::TempDir dir;
  // The cut is case-sensitive: an upper-case extension stays.
  EXPECT_EQ(BaseNameWhenNamed(dir, L"app.EXE"), L"app.EXE");
  // The first ".exe" starts at index 4, which leaves "tool"; a cut at the last one would give
  // "tool.exe.copy".
  EXPECT_EQ(BaseNameWhenNamed(dir, L"tool.exe.copy.exe"), L"tool");
}

TEST(FindFilesWithPrefix, FilesOnlyAndCaseSensitive) {
  ppx_test::TempDir dir;
  const std::wstring folder = dir.path();
  // Two names should match. The third differs in case, and the last has the prefix but not at its
  // start.
  for (const wchar_t* name : {L"GameUpdateSetup_1.exe", L"GameUpdateSetup_2.tmp", L"gameupdatesetup_3.exe",
                              L"Other.txt", L"xGameUpdateSetup_4.exe"}) {
    ASSERT_TRUE(ppx_test::WriteFileBytes(folder + name, "x"));
  }
  // The name fits the prefix, so only its being a folder keeps it out of the result.
  ASSERT_TRUE(CreateDirectoryW((folder + L"GameUpdateSetup_dir").c_str(), nullptr));
  EXPECT_THAT(ppx::FindFilesWithPrefix(folder, L"GameUpdateSetup_"),
              UnorderedElementsAre(folder + L"GameUpdateSetup_1.exe", folder + L"GameUpdateSetup_2.tmp"));
  EXPECT_THAT(ppx::FindFilesWithPrefix(folder + L"missing\\", L"G"), IsEmpty());
}

TEST(CreateDirectoryPath, CreatesTheFoldersOfAFilePath) {
  ppx_test::TempDir dir;
  // The last part of the path is taken as a file name: bin and logs are created, app.log is not.
  EXPECT_TRUE(ppx::CreateDirectoryPath(dir.File(L"bin\\logs\\app.log").c_str()));
  const DWORD attributes = GetFileAttributesW(dir.File(L"bin\\logs").c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(dir.File(L"bin\\logs\\app.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A 32 by 32, 32-bit icon file.
std::string IconFileBytes() {
  const int size = 32;
  std::string bytes;
  // Icon files are little-endian, so the low byte goes first: 0x1234 is written as 34 12.
  auto put16 = [&](int v) {
    bytes.append({static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)});
  };
  auto put32 = [&](long v) {
    put16(static_cast<int>(v & 0xFFFF));
    put16(static_cast<int>((v >> 16) & 0xFFFF));
  };
  const long pixels = size * size * 4;
  const long mask = size * 4;  // One bit per pixel, rows padded to 32 bits.
  // Header, colour rows and mask: 40 + 4096 + 128 = 4264 bytes.
  const long image = 40 + pixels + mask;
  put16(0);  // ICONDIR
  put16(1);
  put16(1);
  bytes.push_back(static_cast<char>(size));  // ICONDIRENTRY
  bytes.push_back(static_cast<char>(size));
  bytes.push_back(0);
  bytes.push_back(0);
  put16(1);
  put16(32);
  put32(image);
  // The image starts right after the 6-byte ICONDIR and its single 16-byte entry, at offset 22.
  put32(6 + 16);
  put32(40);  // BITMAPINFOHEADER
  put32(size);
  // An icon's header gives the height of the colour rows and the mask rows together, here 64.
  put32(size * 2);
  put16(1);
  put16(32);
  put32(0);
  put32(pixels + mask);
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  for (long i = 0; i < size * size; ++i) bytes.append({'\x20', '\x40', '\x60', '\xFF'});
  // Zero mask bits leave every pixel visible.
  bytes.append(static_cast<size_t>(mask), '\0');
  return bytes;
}

TEST(LoadCachedIcon, LoadsEachPathOnce) {
  ppx_test::TempDir dir;
  const std::wstring path = dir.File(L"tray.ico");
  ASSERT_TRUE(ppx_test::WriteFileBytes(path, IconFileBytes()));
  const HICON first = ppx::LoadCachedIcon(path);
  ASSERT_NE(first, nullptr) << GetLastError();
  // Gone from disk, still served from the cache.
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  // Both calls return the same handle, so a caller that destroyed its icon would break it for the
  // others.
  EXPECT_EQ(ppx::LoadCachedIcon(path), first);
}

TEST(LoadCachedIcon, FailedLoadIsNotCached) {
  ppx_test::TempDir dir;
  const std::wstring path = dir.File(L"late.ico");
  EXPECT_EQ(ppx::LoadCachedIcon(path), nullptr);
  ASSERT_TRUE(ppx_test::WriteFileBytes(path, IconFileBytes()));
  // Had the earlier null been remembered for this path, the file written since would never be
  // picked up.
  EXPECT_NE(ppx::LoadCachedIcon(path), nullptr);
}

}  // namespace
