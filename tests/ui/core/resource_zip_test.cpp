// The process-wide resource zip of the paint manager. Its first in-memory
// zip stays for the life of the process, so these tests run in order in a
// program of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "tests/support/draw_test_support.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace test {
namespace {

// Reads in one call and compares the count with the size, so a file that can't be opened or is
// read short gives an empty vector and not part of the data.
std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
  std::vector<BYTE> bytes;
  const ppx::base::ScopedHandle file(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.IsValid()) return bytes;
  DWORD size = ::GetFileSize(file.Get(), nullptr);
  bytes.resize(size);
  DWORD read = 0;
  if (size == INVALID_FILE_SIZE || !::ReadFile(file.Get(), bytes.data(), size, &read, nullptr) ||
      read != size) {
    bytes.clear();
  }
  return bytes;
}

// The largest TrueType font of the system, empty when there is none.
std::vector<BYTE> SomeSystemFont() {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring folder = std::wstring(windows) + L"\\Fonts\\";
  WIN32_FIND_DATAW found = {};
  HANDLE search = ::FindFirstFileW((folder + L"*.ttf").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::wstring best;
  DWORD bestSize = 0;
  do {
    // The strict comparison keeps the first of equally large files and passes over empty ones,
    // since bestSize starts at 0.
    if (found.nFileSizeLow > bestSize) {
      bestSize = found.nFileSizeLow;
      best = found.cFileName;
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return ReadFileBytes(folder + best);
}

// The archive used for the whole process: it must outlive every lookup.
const std::vector<BYTE>& ResourceArchive() {
  // A function-local static is built at the first call, and its bytes then keep one address for
  // the rest of the process. The img and IMG spellings exercise lookups across case, and the
  // widths 2, 3 and 1 tell which image a lookup returned.
  static const std::vector<BYTE> archive = MakeStoredZip({
      {"img/bk.png", MakePng(2, 2, std::vector<DWORD>(4, 0xFFFF0000))},
      {"IMG/bk@150.png", MakePng(3, 3, std::vector<DWORD>(9, 0xFF00FF00))},
      {"img/solo.png", MakePng(1, 1, {0xFF0000FF})},
      {"fonts/ui.ttf", SomeSystemFont()},
  });
  return archive;
}

// Has to run before a valid zip is installed: the null handle checked at the end holds only while
// nothing has been accepted.
TEST(ResourceZipTest, AMissingOrUnreadableZipLeavesTheLocationAlone) {
  CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
  CPaintManagerUI::LoadResourceZip(201, L"ZIPRES");
  EXPECT_TRUE(CPaintManagerUI::GetResourceZip().IsEmpty());
  static const BYTE garbage[] = "not a zip archive at all";
  CPaintManagerUI::UseZipFromMemory(garbage, sizeof(garbage));
  EXPECT_TRUE(CPaintManagerUI::GetResourceZip().IsEmpty());
  EXPECT_EQ(CPaintManagerUI::GetResourceZipHandle(), nullptr);
}

TEST(ResourceZipTest, TheFirstZipFromMemoryStaysForTheProcess) {
  const std::vector<BYTE>& archive = ResourceArchive();
  // The password is handed over although MakeStoredZip was given none; the test checks just that
  // it is stored and read back.
  CPaintManagerUI::UseZipFromMemory(archive.data(), static_cast<DWORD>(archive.size()), L"secret");
  EXPECT_EQ(CPaintManagerUI::GetResourceZip(), StringW(L"membuffer"));
  EXPECT_EQ(CPaintManagerUI::GetResourceZipPassword(), StringW(L"secret"));
  ZipHandle* first = CPaintManagerUI::GetResourceZipHandle();
  ASSERT_NE(first, nullptr);

  static const std::vector<BYTE> other = MakeStoredZip({{"other.txt", {'x'}}});
  // This call passes no password, so the checks below also show that a later zip doesn't reset the
  // stored one.
  CPaintManagerUI::UseZipFromMemory(other.data(), static_cast<DWORD>(other.size()));
  EXPECT_EQ(CPaintManagerUI::GetResourceZipHandle(), first);
  EXPECT_EQ(CPaintManagerUI::GetResourceZipPassword(), StringW(L"secret"));
}

TEST(ResourceZipTest, ImagesAndTheirScaledVariantsComeFromTheZip) {
  CPaintManagerUI manager;
  ImageData* image = manager.AddImage(L"img\\bk.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2);

  manager.GetDpiScaler()->SetDpi(144);
  // 144 DPI is 150 percent of 96, so the lookup tries the name with @150 and finds the entry
  // stored under IMG/ with a forward slash. The returned name keeps the spelling of the request.
  ImageSpec* scaled = manager.GetImageSpec(L"img\\bk.png");
  EXPECT_EQ(scaled->name, StringW(L"img\\bk@150.png")) << "entries match in any case";
  EXPECT_FALSE(scaled->noScaledVariant);
  ImageData* variant = manager.GetOrLoadImage(scaled->name);
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->width, 3);

  ImageSpec* solo = manager.GetImageSpec(L"file='img\\solo.png'");
  EXPECT_EQ(solo->name, StringW(L"img\\solo.png"));
  EXPECT_TRUE(solo->noScaledVariant);
}

TEST(ResourceZipTest, FontFilesImportFromTheZip) {
  // ResourceArchive stores an empty fonts/ui.ttf when the system has no font, so there would be
  // nothing to import.
  if (SomeSystemFont().empty()) GTEST_SKIP() << "no TrueType font in the system font folder";
  CPaintManagerUI manager;
  EXPECT_TRUE(manager.ImportFontFile(L"FONTS\\ui.ttf"));
  EXPECT_FALSE(manager.ImportFontFile(L"fonts\\missing.ttf"));
}

// Last: the crash reporter's shutdown releases the process-wide state.
TEST(ResourceZipTest, ShutdownReleasesTheSharedStateAndTheZip) {
  // The manager outlives the Shutdown call below, so its lookups show that what is gone was held
  // outside the instance.
  CPaintManagerUI manager;
  HFONT shared = manager.AddFont(5, L"Tahoma", 12, false, false, false, true);
  ASSERT_NE(shared, nullptr);
  manager.AddStyle(L"common", L"text=\"x\"", true);
  manager.AddDefaultAttributeList(L"Label", L"text=\"y\"", true);
  ASSERT_NE(manager.AddImage(L"img\\solo.png", nullptr, 0, false, true), nullptr);
  CPaintManagerUI::Shutdown();
  // GetObjectType answers 0 for a handle that is no longer a GDI object, which shows that the font
  // was deleted and not just forgotten.
  EXPECT_EQ(::GetObjectType(shared), 0u);
  EXPECT_EQ(manager.GetStyle(L"common"), nullptr);
  EXPECT_EQ(manager.GetDefaultAttributeList(L"Label"), nullptr);
  EXPECT_EQ(manager.GetImage(L"img\\solo.png"), nullptr);
  EXPECT_EQ(CPaintManagerUI::GetResourceZipHandle(), nullptr);
}

}  // namespace
}  // namespace test
}  // namespace Dovra
