/*
 * Checks how the engine finds its own program file and shortens paths too long to start. The
 * second test needs a volume that keeps short names.
 */
#include "engine/src/executable_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

TEST(ExecutablePath, IsTheWholePathOfThisProgram) {
  const std::wstring path = engine::ExecutablePath();
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), L".exe");
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  // Holds only if ExecutableFolder ends in a backslash, since the name is cut just after the last
  // one.
  EXPECT_EQ(engine::ExecutableFolder() + path.substr(path.find_last_of(L'\\') + 1), path);
}

TEST(StartablePath, ALongProgramPathGetsItsShortForm) {
  ppx_test::TempDir dir;
  const std::wstring folder = ppx_test::MakeFolderOfLength(dir.path(), 260);
  ASSERT_FALSE(folder.empty());
  const std::wstring program = folder + L"Vellomo.exe";
  ASSERT_TRUE(ppx_test::WriteFileBytes(program, "MZ"));
  const std::wstring startable = engine::StartablePath(program);
  ASSERT_LT(startable.size(), static_cast<size_t>(MAX_PATH)) << "the volume gives no short names";
  // Reading the content through the short form proves it names the same file.
  EXPECT_EQ(ppx_test::ReadFileBytes(startable), "MZ");
  // Short enough already: kept as it is.
  EXPECT_EQ(engine::StartablePath(dir.path() + L"Vellomo.exe"), dir.path() + L"Vellomo.exe");
  // Nothing there to shorten: kept, and process start refuses it.
  EXPECT_EQ(engine::StartablePath(folder + L"missing.exe"), folder + L"missing.exe");
}

}  // namespace
