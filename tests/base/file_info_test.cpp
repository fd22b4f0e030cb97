/*
 * Loads version information from two real files, the test program itself and a DLL beside it, and
 * compares it with the values their resources carry. Further loads of a missing file and of a
 * plain text file check what a failure leaves behind. The expected texts repeat the version
 * resources built into the two binaries, so both sides have to change together.
 */
#include "base/file_info.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/module_path.h"
#include "tests/support/temp_dir.h"

namespace {

using ppx::base::FileInfo;
using ppx::base::StringW;

StringW ThisProgram() { return StringW(ppx::base::GetModuleFilePathW(nullptr)); }

TEST(FileInfo, ReadsFixedBlockStringsAndTimes) {
  FileInfo info;
  ASSERT_TRUE(info.Load(ThisProgram()));
  EXPECT_STREQ(info.GetFileVersion().GetData(), L"1.2.3.4");
  // MAKELONG takes the low word first, so this is 0x00090008: major 9 in the high word, minor 8 in
  // the low one, as in 9.8.7.6.
  EXPECT_EQ(info.GetFixedInfo().dwProductVersionMS, MAKELONG(8, 9));
  // A FILETIME counts 100 ns steps from 1601, so the high half is nonzero for any present-day
  // date.
  EXPECT_NE(info.GetLastWriteTime().dwHighDateTime, 0u);

  // The user's language picks the table; anything but Chinese falls back to
  // English, which the file lists second.
  const bool chinese = PRIMARYLANGID(GetUserDefaultLangID()) == LANG_CHINESE;
  EXPECT_STREQ(info.GetCompanyName().GetData(), chinese ? L"Company zh" : L"Company en");
  // The table below lists the English texts only.
  if (chinese) return;
  const struct {
    FileInfo::StringKey key;
    const wchar_t* value;
  } cases[] = {
      {FileInfo::kFileDescription, L"Version test"},
      {FileInfo::kFileVersion, L"1.2.3.4"},
      {FileInfo::kInternalName, L"base_file_info_test"},
      {FileInfo::kLegalCopyright, L"Copyright none"},
      {FileInfo::kOriginalFileName, L"base_file_info_test.exe"},
      {FileInfo::kProductName, L"Product en"},
      {FileInfo::kProductVersion, L"9.8.7.6"},
      {FileInfo::kComments, L"comment"},
      {FileInfo::kLegalTrademarks, L"trademark"},
      {FileInfo::kPrivateBuild, L"private"},
      {FileInfo::kSpecialBuild, L"special"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_STREQ(info.GetString(c.key).GetData(), c.value);
  }
  EXPECT_STREQ(info.GetProductName().GetData(), L"Product en");
}

TEST(FileInfo, NoTranslationTableSkipsTheStrings) {
  // The DLL is looked up in the program's own folder, so it must be placed there before the test
  // runs.
  const StringW dll = ppx::base::GetModuleDirW() + L"base_no_translation.dll";
  FileInfo info;
  ASSERT_TRUE(info.Load(dll));
  EXPECT_STREQ(info.GetFileVersion().GetData(), L"5.6.7.8");
  // Relies on the keys being numbered from 0 without gaps up to kStringKeyCount.
  for (int key = 0; key < FileInfo::kStringKeyCount; ++key) {
    EXPECT_TRUE(info.GetString(static_cast<FileInfo::StringKey>(key)).IsEmpty()) << key;
  }
}

TEST(FileInfo, FailuresResetTheVersion) {
  FileInfo info;
  ASSERT_TRUE(info.Load(ThisProgram()));
  // The same object is loaded again on purpose: version and strings of the first file must not
  // survive the failed load.
  EXPECT_FALSE(info.Load(L"C:\\no\\such\\file.exe"));
  EXPECT_STREQ(info.GetFileVersion().GetData(), L"0.0.0.0");
  EXPECT_TRUE(info.GetCompanyName().IsEmpty());

  // A file without a version resource: its times are read, then it fails.
  ppx_test::TempDir dir;
  const std::wstring text_file = dir.File(L"plain.txt");
  ASSERT_TRUE(ppx_test::WriteFileBytes(text_file, "no resources"));
  EXPECT_FALSE(info.Load(StringW(text_file)));
  EXPECT_STREQ(info.GetFileVersion().GetData(), L"0.0.0.0");
  EXPECT_NE(info.GetLastWriteTime().dwHighDateTime, 0u);
}

}  // namespace
