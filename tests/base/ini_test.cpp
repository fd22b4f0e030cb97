#include "base/ini.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace {

using ppx::base::Ini;
using ppx::base::StringW;

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.File(L"config.ini");
  }
  void WriteIni(const std::string& text) { ASSERT_TRUE(ppx_test::WriteFileBytes(path_, text)); }

  ppx_test::TempDir dir_;
  std::wstring path_;
};

TEST_F(IniTest, ReadsValuesOfEveryLength) {
  // 254 characters fill the first buffer exactly (the truncation sign), so
  // that length must grow it too.
  const size_t lengths[] = {1, 253, 254, 255, 300, 1278, 1279, 5000};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    std::string value(length, 'v');
    value.back() = 'E';
    WriteIni("[app]\r\nkey=" + value + "\r\n");
    Ini ini;
    ini.SetPath(path_.c_str());
    StringW read;
    EXPECT_TRUE(ini.ReadString(L"app", L"key", &read));
    EXPECT_EQ(read.ToStdWString(), std::wstring(value.begin(), value.end()));
  }
}

TEST_F(IniTest, PresentButEmptyValueIsNotAFailure) {
  WriteIni("[basic]\r\nver=\r\n");
  Ini ini;
  ini.SetPath(path_.c_str());
  StringW value(L"old");
  // A stale error from before the call must not turn the empty value into a
  // failure.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ini.ReadString(L"basic", L"ver", &value));
  EXPECT_TRUE(value.IsEmpty());
}

TEST_F(IniTest, EmptyPathLeavesValueAlone) {
  Ini ini;
  StringW value(L"kept");
  EXPECT_FALSE(ini.ReadString(L"app", L"key", &value));
  EXPECT_STREQ(value.GetData(), L"kept");
}

TEST_F(IniTest, MissingFileFails) {
  Ini ini;
  ini.SetPath(dir_.File(L"absent.ini").c_str());
  StringW value(L"old");
  EXPECT_FALSE(ini.ReadString(L"app", L"key", &value));
  EXPECT_TRUE(value.IsEmpty());
}

TEST_F(IniTest, MissingKeyGivesEmptyValue) {
  WriteIni("[app]\r\nother=1\r\n");
  Ini ini;
  ini.SetPath(path_.c_str());
  StringW value(L"old");
  const bool found = ini.ReadString(L"app", L"key", &value);
  EXPECT_TRUE(value.IsEmpty());
  // Windows reports the missing key as an error (ERROR_FILE_NOT_FOUND);
  // Wine sets none, so there it reads as a present but empty value.
  wchar_t probe[8];
  SetLastError(ERROR_SUCCESS);
  GetPrivateProfileStringW(L"app", L"key", L"", probe, 8, path_.c_str());
  if (ppx_test::RunningUnderWine() && GetLastError() == ERROR_SUCCESS) {
    GTEST_SKIP() << "Wine sets no error for a missing key, so it cannot be told from an empty value";
  }
  EXPECT_FALSE(found) << "a missing key is a failed read";
}

TEST_F(IniTest, ReadsConfigUnderFoldersOfEveryLength) {
  // The launcher's config.ini under program folders (trailing backslash
  // included) of these lengths: from 239 the whole path no longer fits in
  // MAX_PATH characters, which the INI functions refuse.
  const size_t lengths[] = {200, 238, 240, 250, 300};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::wstring folder = ppx_test::MakeFolderOfLength(dir_.path(), length);
    ASSERT_FALSE(folder.empty());
    const std::wstring config = ppx_test::MakeFolderOfLength(folder, length + 11) + L"config.ini";
    ASSERT_TRUE(ppx_test::WriteFileBytes(config, "[app]\r\nchannel=abc\r\n"));
    Ini ini;
    ini.SetPath(config.c_str());
    EXPECT_EQ(std::wstring(ini.GetPath()), config) << "the path is kept whole";
    StringW value;
    EXPECT_TRUE(ini.ReadString(L"app", L"channel", &value));
    EXPECT_STREQ(value.GetData(), L"abc");
  }
}

}  // namespace
