#include "base/long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using ppx::base::ExtendedLengthPath;
using ppx::base::FitsMaxPath;
using ppx::base::PathForMaxPathApi;

TEST(LongPath, ExtendedLengthFormOnlyForLongAbsolutePaths) {
  const std::wstring long_name(300, L'n');
  struct Row {
    std::wstring path;
    std::wstring expected;
  } rows[] = {
      {L"C:\\short\\file.txt", L"C:\\short\\file.txt"},
      {L"C:\\" + long_name, L"\\\\?\\C:\\" + long_name},
      {L"C:\\a\\..\\" + long_name, L"\\\\?\\C:\\" + long_name},
      {L"\\\\server\\share\\" + long_name, L"\\\\?\\UNC\\server\\share\\" + long_name},
      {L"\\\\?\\C:\\" + long_name, L"\\\\?\\C:\\" + long_name},
      // Relative: left as it is, the prefixed form would not resolve it.
      {L"..\\" + long_name, L"..\\" + long_name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.path.substr(0, 24));
    EXPECT_EQ(ExtendedLengthPath(row.path), row.expected);
  }
}

TEST(LongPath, LongPathsAreShortenedForMaxPathFunctions) {
  ppx_test::TempDir dir;
  const std::wstring folder = ppx_test::MakeFolderOfLength(dir.path(), 300);
  ASSERT_FALSE(folder.empty());
  const std::wstring existing = folder + L"present.txt";
  ASSERT_TRUE(ppx_test::WriteFileBytes(existing, "x"));

  const std::wstring shortened = PathForMaxPathApi(existing);
  ASSERT_TRUE(FitsMaxPath(shortened)) << "the volume gives no short names";
  EXPECT_EQ(ppx_test::ReadFileBytes(shortened), "x");

  // A file still to be made keeps its own name after the shortened folder,
  // so a function that creates it makes it where the long path says.
  const std::wstring created = PathForMaxPathApi(folder + L"new file.ini");
  ASSERT_TRUE(FitsMaxPath(created));
  const std::wstring name = L"\\new file.ini";
  EXPECT_EQ(created.substr(created.size() - name.size()), name);
  ASSERT_TRUE(WritePrivateProfileStringW(L"app", L"key", L"v", created.c_str()));
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, created.c_str());  // Flushes the file.
  EXPECT_NE(ppx_test::ReadFileBytes(folder + L"new file.ini").find("key=v"), std::string::npos);

  // A folder that does not exist yet is kept after the part that does.
  const std::wstring missing = L"\\missing\\also missing\\x.exe";
  const std::wstring deeper = PathForMaxPathApi(folder + missing.substr(1));
  ASSERT_TRUE(FitsMaxPath(deeper));
  EXPECT_EQ(deeper.substr(deeper.size() - missing.size()), missing);

  EXPECT_EQ(PathForMaxPathApi(L"C:\\short\\x.exe"), L"C:\\short\\x.exe");
}

}  // namespace
