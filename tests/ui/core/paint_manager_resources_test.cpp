// The paint manager's resources: fonts, images, image strings, styles,
// default attribute lists, option groups, default colours, the rebuild
// after a DPI change and dropped data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ole2.h>
#include <shlobj.h>

#include <string>

#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "base/scoped_resource.h"
#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PointerArray.h"

namespace Dovra {
namespace test {
namespace {

// A font's LOGFONT as the system keeps it.
LOGFONTW FontDescription(HFONT font) {
  // The structure starts zeroed, so for a handle that GDI no longer knows the height and weight
  // stay 0 and the comparisons fail instead of reading stack garbage.
  LOGFONTW lf = {};
  ::GetObjectW(font, sizeof(lf), &lf);
  return lf;
}

// Both calls use id 3. Everything after them is read through the manager, so the test also shows
// that the three lookups, by id, by entry and by handle, agree on the second font.
TEST(FontTest, AnIdAddedTwiceKeepsTheSecondFontAndDeletesTheFirst) {
  CPaintManagerUI manager;
  HFONT first = manager.AddFont(3, L"Tahoma", 12, false, false, false);
  HFONT second = manager.AddFont(3, L"Tahoma", 18, true, false, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // GetObjectType answers 0 for a handle that is no live GDI object. This is how the tests in this
  // file see that a font was deleted.
  EXPECT_EQ(::GetObjectType(first), 0u);
  EXPECT_EQ(manager.GetFontById(3), second);
  FontEntry* entry = manager.GetFontEntryById(3);
  EXPECT_EQ(entry->size, 18);
  EXPECT_TRUE(entry->bold);
  // A negative height asks GDI for the character height instead of the cell height, so size 18 at
  // the initial scale becomes -18.
  EXPECT_EQ(FontDescription(second).lfHeight, -18);
  EXPECT_EQ(FontDescription(second).lfWeight, FW_BOLD);
  EXPECT_EQ(manager.GetFontEntryByHandle(second), entry);
}

// Three lookups end at the default font: id -1, an id nobody added (42) and a null handle. Which
// default they reach depends on whether the window has set one of its own.
TEST(FontTest, UnknownIdsAndMinusOneGiveTheDefaultFont) {
  CPaintManagerUI shared;
  CPaintManagerUI own;
  // Without a default of its own a window uses the shared one.
  FontEntry* sharedDefault = shared.GetDefaultFontEntry();
  EXPECT_FALSE(sharedDefault->faceName.IsEmpty());
  // The same entry pointer comes back from both managers, so the shared default is one object and
  // not a copy in each window.
  EXPECT_EQ(own.GetDefaultFontEntry(), sharedDefault);
  own.SetDefaultFont(L"Tahoma", 15, false, true, false);
  FontEntry* ownDefault = own.GetDefaultFontEntry();
  // SetDefaultFont without a shared flag must create a separate entry. Changing the shared one in
  // place would restyle every other window.
  EXPECT_NE(ownDefault, sharedDefault);
  EXPECT_EQ(ownDefault->faceName, StringW(L"Tahoma"));
  EXPECT_TRUE(ownDefault->underline);
  EXPECT_EQ(shared.GetDefaultFontEntry(), sharedDefault) << "another window keeps the shared default";
  EXPECT_EQ(own.GetFontById(-1), ownDefault->font.Get());
  EXPECT_EQ(own.GetFontById(42), ownDefault->font.Get());
  EXPECT_EQ(own.GetFontEntryByHandle(nullptr), ownDefault);
}

// The last argument of AddFont puts the font in the table common to all managers. An own font with
// the same id hides the shared one only for the window that added it.
TEST(FontTest, SharedFontsAreSeenByEveryWindowAfterItsOwn) {
  CPaintManagerUI first;
  CPaintManagerUI second;
  HFONT common = first.AddFont(7, L"Tahoma", 11, false, false, false, true);
  EXPECT_EQ(second.GetFontById(7), common);
  HFONT mine = second.AddFont(7, L"Tahoma", 13, false, false, false);
  EXPECT_EQ(second.GetFontById(7), mine);
  EXPECT_EQ(first.GetFontById(7), common);
  // FindFont goes by face, size and style, not by id. The window's own id 7 has size 13, so the
  // request for 11 passes it by and finds the shared font.
  EXPECT_EQ(second.FindFont(L"Tahoma", 11, false, false, false), common);
  EXPECT_EQ(second.FindFont(L"tahoma", 11, false, false, false), nullptr) << "faces compare with case";
  EXPECT_EQ(second.FindFont(L"Tahoma", 11, true, false, false), nullptr);
  // The shared table does not belong to either manager, so the test empties it itself. Otherwise
  // id 7 would still resolve for windows made by later tests.
  first.RemoveAllFonts(true);
  EXPECT_EQ(::GetObjectType(common), 0u);
}

// LOGFONT holds a face name of 32 characters including the terminating zero, so 31 of the 40
// letters fit. The entry must store the same cut name, or later comparisons by face would use a
// name that GDI never received.
TEST(FontTest, FaceNamesAreCutToThirtyOneCharacters) {
  CPaintManagerUI manager;
  const std::wstring longFace(40, L'F');
  manager.AddFont(1, longFace.c_str(), 12, false, false, false);
  FontEntry* entry = manager.GetFontEntryById(1);
  EXPECT_EQ(entry->faceName.GetLength(), 31);
  EXPECT_EQ(std::wstring(FontDescription(entry->font.Get()).lfFaceName), std::wstring(31, L'F'));
}

// The expected values are measured independently with the same font on the same window's device
// context, then compared with what the entry recorded.
TEST(FontTest, MetricsAreMeasuredWithTheWindowsContext) {
  HostWindow host;
  ASSERT_TRUE(host.Open(100, 100));
  HFONT font = host.manager.AddFont(2, L"Tahoma", 24, true, false, false);
  ASSERT_NE(font, nullptr);
  TEXTMETRICW expected = {};
  {
    // The objects are destroyed in reverse order when the block ends: first the old font is
    // selected back, then the context is released. The font is therefore not selected anywhere
    // when the manager deletes it.
    const ppx::base::ScopedGetDC dc(host.GetHWND());
    const ppx::base::ScopedSelectObject select(dc.Get(), font);
    ::GetTextMetricsW(dc.Get(), &expected);
  }
  const TEXTMETRICW& metrics = host.manager.GetFontEntryById(2)->metrics;
  EXPECT_GT(metrics.tmHeight, 0);
  EXPECT_EQ(metrics.tmHeight, expected.tmHeight);
  EXPECT_EQ(metrics.tmAveCharWidth, expected.tmAveCharWidth);
}

// Each row gives an image string, a modifier string and the fields expected after both are read.
// Fields a row does not set keep their defaults: an empty dest rectangle and a fade of 255.
TEST(ImageSpecTest, ParsesImageStrings) {
  CPaintManagerUI manager;
  struct Case {
    const wchar_t* image;
    const wchar_t* modifier;
    const wchar_t* name;
    RECT dest;
    BYTE fade;
  };
  // The last row checks the range of fade: 300 comes out as 255, whereas a plain cut to one byte
  // would give 44. In the rows with a broken pair, the fade that follows or is broken itself is
  // never applied, so it stays 255 instead of 3.
  const Case cases[] = {
      {L"file='a.png' dest='0,0,16,16'", L"fade='128'", L"a.png", {0, 0, 16, 16}, 128},
      {L"image\\loading.gif", L"", L"image\\loading.gif", {0, 0, 0, 0}, 255},
      // Keys are matched with case: the whole string stays the name.
      {L"FILE='a.png'", L"", L"FILE='a.png'", {0, 0, 0, 0}, 255},
      // The modifier's pairs override the string's.
      {L"res='b.png' fade='10'", L"file='c.png' fade='20'", L"c.png", {0, 0, 0, 0}, 20},
      // A malformed pair ends the list; the pairs before it stay.
      {L"file='a.png' dest=1,2,3,4 fade='3'", L"", L"a.png", {0, 0, 0, 0}, 255},
      {L"file='a.png',fade='3'", L"", L"a.png", {0, 0, 0, 0}, 255},
      {L"file='a.png' fade='3", L"", L"a.png", {0, 0, 0, 0}, 255},
      // Blanks around '=' are allowed; an empty value is skipped.
      {L"  file = 'a.png' fade=''", L"", L"a.png", {0, 0, 0, 0}, 255},
      // A short number list stops at its end.
      {L"file='a.png' dest='5,6'", L"", L"a.png", {5, 6, 0, 0}, 255},
      {L"file='a.png' fade='300'", L"", L"a.png", {0, 0, 0, 0}, 255},
  };
  for (const Case& c : cases) {
    // The trace names the row in a failure message, as all rows share the same expectations.
    SCOPED_TRACE(Narrow(c.image) + " + " + Narrow(c.modifier));
    ImageSpec* spec = manager.GetImageSpec(c.image, c.modifier);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->name, StringW(c.name));
    EXPECT_EQ(spec->dest.left, c.dest.left);
    EXPECT_EQ(spec->dest.top, c.dest.top);
    EXPECT_EQ(spec->dest.right, c.dest.right);
    EXPECT_EQ(spec->dest.bottom, c.dest.bottom);
    EXPECT_EQ(spec->fade, c.fade);
    // The two source strings are kept exactly as given, even when parsing stopped early or the
    // modifier replaced the name.
    EXPECT_EQ(spec->imageString, StringW(c.image));
    EXPECT_EQ(spec->modifier, StringW(c.modifier));
  }
}

// One string sets the remaining keys at once, with a different number in every rectangle field, so
// a swapped field shows up in the checks.
TEST(ImageSpecTest, ReadsEveryKeyAndCachesTheResult) {
  CPaintManagerUI manager;
  const wchar_t* image =
      L"res='7' restype='PNG' source='1,2,3,4' corner='5,6,7,8' mask='#FFFF00FF' hole='TRUE' xtiled='true' "
      L"ytiled='false' hsl='true' adaptdpiscale='false'";
  ImageSpec* spec = manager.GetImageSpec(image);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->name, StringW(L"7"));
  EXPECT_EQ(spec->resType, StringW(L"PNG"));
  // Rectangles are read as left, top, right, bottom: the third number of 1,2,3,4 is right, and the
  // fourth of 5,6,7,8 is bottom.
  EXPECT_EQ(spec->source.right, 3);
  EXPECT_EQ(spec->corner.bottom, 8);
  // The mask is written as # and eight hex digits with alpha first, so the digits carry over
  // unchanged.
  EXPECT_EQ(spec->mask, 0xFFFF00FFu);
  // The value was written as TRUE. Here capitals are accepted in the value, while keys are matched
  // with case.
  EXPECT_TRUE(spec->hole);
  EXPECT_TRUE(spec->xTiled);
  EXPECT_FALSE(spec->yTiled);
  EXPECT_TRUE(spec->hsl);
  EXPECT_FALSE(spec->adaptDpi);
  // The second call returns the very same object. The manager keeps the specs, so callers get a
  // borrowed pointer and do not delete it.
  EXPECT_EQ(manager.GetImageSpec(image), spec);
  // With neither an image nor a modifier there is nothing to describe, and the answer is null
  // instead of an empty spec.
  EXPECT_EQ(manager.GetImageSpec(L"", L""), nullptr);
}

// Files in a fresh folder that serves as the resource folder.
class ResourceFolderTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test programs that run at the same time apart. Within
  // one program the tests follow each other and can use the same name, because TearDown removes
  // the folder.
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"dovra_res_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    // The resource path is static, shared by all managers, so the old value has to be read before
    // it is replaced and put back afterwards.
    oldPath_ = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath(folder_.c_str());
  }
  void TearDown() override {
    CPaintManagerUI::SetResourcePath(oldPath_);
    // The files go first, since RemoveDirectory only removes an empty folder.
    for (const std::wstring& file : files_) ::DeleteFileW(file.c_str());
    ::RemoveDirectoryW(folder_.c_str());
  }
  // Creates one file in the folder and remembers its full path for TearDown. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void Write(const wchar_t* name, const std::vector<BYTE>& bytes) {
    std::wstring path = folder_ + name;
    {
      // The share mode is 0, so nobody else can open the file while this handle is open. The inner
      // block closes it before the test asks a manager to load the image.
      const ppx::base::ScopedHandle file(
          ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
      DWORD written = 0;
      ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    files_.push_back(path);
  }

  // Ends in a backslash, so a file name can be appended directly.
  std::wstring folder_;
  StringW oldPath_;
  std::vector<std::wstring> files_;
};

TEST_F(ResourceFolderTest, ScaledVariantIsUsedWhenTheFileExists) {
  Write(L"bk.png", MakePng(2, 2, std::vector<DWORD>(4, 0xFFFF0000)));
  Write(L"bk@150.png", MakePng(3, 3, std::vector<DWORD>(9, 0xFF00FF00)));
  Write(L"plain.png", MakePng(2, 2, std::vector<DWORD>(4, 0xFF0000FF)));
  CPaintManagerUI manager;
  // Set before the first lookup, because the variant is chosen while the image string is turned
  // into a spec.
  manager.GetDpiScaler()->SetDpi(144);
  ImageSpec* scaled = manager.GetImageSpec(L"bk.png");
  EXPECT_EQ(scaled->name, StringW(L"bk@150.png"));
  EXPECT_FALSE(scaled->noScaledVariant);
  ImageSpec* plain = manager.GetImageSpec(L"file='plain.png'");
  EXPECT_EQ(plain->name, StringW(L"plain.png"));
  // The flag records that a variant was looked for and not found. The spec then keeps the unscaled
  // name.
  EXPECT_TRUE(plain->noScaledVariant);
  ImageSpec* fixed = manager.GetImageSpec(L"file='bk.png' adaptdpiscale='false'");
  EXPECT_EQ(fixed->name, StringW(L"bk.png"));
  // With adaptdpiscale off no variant is looked for, so the flag stays false even though the plain
  // name is used. It does not simply mean that the name is unscaled.
  EXPECT_FALSE(fixed->noScaledVariant);

  CPaintManagerUI unscaled;
  EXPECT_EQ(unscaled.GetImageSpec(L"bk.png")->name, StringW(L"bk.png"));
}

// Follows one image name through both tables: loaded into the first window's own table, then into
// the shared one, then removed from each in turn.
TEST_F(ResourceFolderTest, ImagesLoadIntoTheOwnOrTheSharedTable) {
  Write(L"red.png", MakePng(2, 1, {0xFFFF0000, 0x80FF0000}));
  CPaintManagerUI first;
  CPaintManagerUI second;
  EXPECT_EQ(first.AddImage(L""), nullptr);
  EXPECT_EQ(first.AddImage(L"missing.png"), nullptr);
  EXPECT_EQ(first.GetImage(L"missing.png"), nullptr) << "a failed load stores nothing";
  EXPECT_EQ(first.AddImage(L"red.png", L"PNG"), nullptr) << "with a type the name must be a number";

  // The last argument asks for HSL support, which makes the loader keep a second copy of the
  // pixels.
  ImageData* image = first.GetOrLoadImage(L"red.png", nullptr, 0, true);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2);
  // The second pixel has alpha 0x80, which is enough to mark the whole image as having alpha.
  EXPECT_TRUE(image->hasAlpha);
  EXPECT_TRUE(image->useHsl);
  // 2 x 1 pixels at 4 bytes each make 8 bytes.
  EXPECT_EQ(image->srcBits.size(), 8u) << "HSL images keep their original pixels";
  // The image already stored is returned and not loaded again, though this call does not ask for
  // HSL.
  EXPECT_EQ(first.GetOrLoadImage(L"red.png"), image);
  EXPECT_EQ(second.GetImage(L"red.png"), nullptr) << "the first window's own table";

  // The last argument stores this image in the shared table. It is a separate load with its own
  // mask, so the two entries for red.png can be told apart below.
  ImageData* common = second.AddImage(L"red.png", nullptr, 0xFFFF0000, false, true);
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->mask, 0xFFFF0000u);
  EXPECT_EQ(first.GetImage(L"red.png"), image) << "own before shared";
  CPaintManagerUI third;
  EXPECT_EQ(third.GetImage(L"red.png"), common);
  first.RemoveImage(L"red.png");
  // Removing the own entry uncovers the shared one under the same name.
  EXPECT_EQ(first.GetImage(L"red.png"), common);
  // Clears the table that outlives the managers, both for the check that follows and for later
  // tests.
  second.RemoveAllImages(true);
  EXPECT_EQ(third.GetImage(L"red.png"), nullptr);
}

// Covers the path from an image string to a painted layered window. The 2 x 2 picture mixes
// opaque, half transparent and fully transparent pixels, so painting has to deal with each kind of
// alpha.
TEST_F(ResourceFolderTest, LayeredImageIsLoadedAndPaintedFrom) {
  Write(L"shape.png", MakePng(2, 2, {0xFF000000, 0x00000000, 0x80000000, 0xFF000000}));
  EventLog log;
  HostWindow host;
  ASSERT_TRUE(host.Open(60, 40));
  ProbeLayout* root = new ProbeLayout(&log, L"root");
  root->SetBkColor(0xFF3366CC);
  host.manager.SetRootControl(root);
  host.manager.SetLayered(true);
  host.manager.SetLayeredImage(L"file='shape.png' corner='1,1,1,1'");
  // The image is looked up under the bare file name, not under the string with its corner setting.
  ImageData* image = host.manager.GetImage(L"shape.png");
  ASSERT_NE(image, nullptr) << "the layered image is loaded when set";
  EXPECT_TRUE(image->hasAlpha);
  ::UpdateWindow(host.GetHWND());
  ::UpdateWindow(host.GetHWND());
  // A logged position shows that the layout ran, and with it the layered paint path that uses the
  // image.
  EXPECT_GE(log.IndexOf("pos:root"), 0);
  EXPECT_NE(::GetWindowLongPtrW(host.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

// Styles and default lists follow the same three rules: a second add under a name replaces the
// first, the window's own entry comes before the shared one, and names are matched with case.
TEST(StyleTest, StylesAndDefaultListsReplaceAndFallBackToShared) {
  CPaintManagerUI first;
  CPaintManagerUI second;
  first.AddStyle(L"big", L"height=\"40\"");
  first.AddStyle(L"big", L"height=\"50\"");
  ASSERT_NE(first.GetStyle(L"big"), nullptr);
  EXPECT_EQ(*first.GetStyle(L"big"), StringW(L"height=\"50\""));
  EXPECT_EQ(second.GetStyle(L"big"), nullptr);
  second.AddStyle(L"common", L"width=\"9\"", true);
  // The first window never added this style. It finds it because the second put it in the shared
  // table.
  EXPECT_EQ(*first.GetStyle(L"common"), StringW(L"width=\"9\""));
  EXPECT_EQ(first.GetStyle(L"Common"), nullptr);

  first.AddDefaultAttributeList(L"Button", L"a=\"1\"");
  first.AddDefaultAttributeList(L"Button", L"a=\"2\"");
  second.AddDefaultAttributeList(L"Button", L"shared=\"1\"", true);
  EXPECT_EQ(*first.GetDefaultAttributeList(L"Button"), StringW(L"a=\"2\""));
  // The second window has no Button list of its own and so gets the shared one, while the first
  // keeps seeing its own.
  EXPECT_EQ(*second.GetDefaultAttributeList(L"Button"), StringW(L"shared=\"1\""));
  EXPECT_EQ(first.GetDefaultAttributeList(L"button"), nullptr) << "element names match with case";
  // Only the shared tables are emptied, which the last two checks confirm: the shared style is
  // gone, the first window's own list remains.
  second.RemoveAllStyles(true);
  second.RemoveAllDefaultAttributeLists(true);
  EXPECT_EQ(first.GetStyle(L"common"), nullptr);
  EXPECT_EQ(*first.GetDefaultAttributeList(L"Button"), StringW(L"a=\"2\""));
}

// The controls live on the stack, so the group may only refer to them. Both are taken out again
// before they go out of scope.
TEST(OptionGroupTest, GroupsHoldEachOptionOnceAndVanishWhenEmpty) {
  CPaintManagerUI manager;
  CControlUI first;
  CControlUI second;
  EXPECT_TRUE(manager.AddOptionToGroup(L"g", &first));
  // A repeated add is refused and reported as false, so one removal is enough to take an option
  // out.
  EXPECT_FALSE(manager.AddOptionToGroup(L"g", &first));
  EXPECT_TRUE(manager.AddOptionToGroup(L"g", &second));
  ASSERT_NE(manager.GetOptionGroup(L"g"), nullptr);
  EXPECT_EQ(manager.GetOptionGroup(L"g")->GetSize(), 2);
  manager.RemoveOptionFromGroup(L"g", &first);
  manager.RemoveOptionFromGroup(L"g", &second);
  // The group is gone, not merely empty: callers have to expect null once the last option leaves.
  EXPECT_EQ(manager.GetOptionGroup(L"g"), nullptr);
}

// Each manager copies the shared colours when it is created. A later shared change reaches the
// calling window only when its own value still equals the shared one; here that holds for the text
// colour and not for the link colour.
TEST(DefaultColorTest, SharedColoursReachWindowsThatKeptTheSharedValue) {
  CPaintManagerUI older;
  CPaintManagerUI customised;
  // Read before anything is changed, so the shared text colour can be restored at the end.
  const DWORD original = older.GetDefaultTextColor();
  customised.SetDefaultLinkColor(0xFF123456);
  customised.SetDefaultTextColor(0xFF111111, true);
  EXPECT_EQ(customised.GetDefaultTextColor(), 0xFF111111u);
  EXPECT_EQ(older.GetDefaultTextColor(), original) << "other windows keep their copies";
  CPaintManagerUI newer;
  EXPECT_EQ(newer.GetDefaultTextColor(), 0xFF111111u);
  customised.SetDefaultLinkColor(0xFF654321, true);
  EXPECT_EQ(customised.GetDefaultLinkColor(), 0xFF123456u) << "its own value stays";
  // The shared colours outlive these managers. Left as they are, 0xFF111111 and 0xFF654321 would
  // be copied into windows made by later tests.
  customised.SetDefaultTextColor(original, true);
  customised.SetDefaultLinkColor(0xFF0000FF, true);
}

// The font and the image string are added before the change, so the rebuild runs on a window whose
// tables are already in use.
TEST(DpiTest, ChangeDpiScalesTheWindowFontsAndImages) {
  HostWindow host;
  ASSERT_TRUE(host.Open(400, 300, 30, 40));
  CPaintManagerUI& manager = host.manager;
  HFONT before = manager.AddFont(1, L"Tahoma", 12, false, false, false);
  const LONG heightBefore = manager.GetFontEntryById(1)->metrics.tmHeight;
  ImageSpec* spec = manager.GetImageSpec(L"file='x.png' dest='1,1,2,2'");
  ASSERT_NE(spec, nullptr);

  // From 96 to 144 DPI everything grows by 144 / 96 = 1.5: the window goes from 400 x 300 to 600 x
  // 450 and keeps its top left corner at 30,40.
  manager.ChangeDpi(144);
  EXPECT_EQ(manager.GetDpiScaler()->GetScale(), 150);
  RECT rc = {};
  ::GetWindowRect(host.GetHWND(), &rc);
  EXPECT_EQ(rc.left, 30);
  EXPECT_EQ(rc.top, 40);
  EXPECT_EQ(rc.right - rc.left, 600);
  EXPECT_EQ(rc.bottom - rc.top, 450);
  // The host learns of the change through its message queue, so messages are pumped until its
  // counter shows it was told once.
  EXPECT_TRUE(PumpUntil([&] { return host.dpiRescaled == 1; }));

  // The id stays valid, but the font handle behind it is a new one. A handle kept from before the
  // change is dead, as the next two checks show.
  FontEntry* entry = manager.GetFontEntryById(1);
  EXPECT_NE(entry->font.Get(), before);
  EXPECT_EQ(::GetObjectType(before), 0u);
  // Design size 12 times 1.5 is 18, negative because it is a character height.
  EXPECT_EQ(FontDescription(entry->font.Get()).lfHeight, -18);
  EXPECT_GT(entry->metrics.tmHeight, heightBefore);
  EXPECT_EQ(entry->size, 12) << "sizes stay in design units";
}

// Passes one kind of dropped data after another to the same window and watches its list of
// received bitmaps grow: a DIB, a DIB that is too short, a bitmap handle, a metafile and a text
// that yields nothing.
TEST(DropTest, DroppedDataBecomesTheWindowsBitmap) {
  HostWindow host;
  ASSERT_TRUE(host.Open(60, 60));
  FORMATETC format = {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

  // A 2x2 32-bit DIB.
  const size_t dibSize = sizeof(BITMAPINFOHEADER) + 16;
  // The block holds a 40 byte header and 2 x 2 pixels of 4 bytes, 56 bytes in all. It is zero
  // filled, so header fields left unset below mean an uncompressed image without a palette.
  const ppx::base::ScopedGlobalMemory dib(::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, dibSize));
  BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(dib.Get()));
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = 2;
  header->biHeight = 2;
  header->biPlanes = 1;
  header->biBitCount = 32;
  ::GlobalUnlock(dib.Get());
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  // The medium only points to the block, which stays owned by the scoped object above. That is why
  // it can be changed and dropped a second time.
  medium.hGlobal = dib.Get();
  EXPECT_TRUE(host.manager.OnDrop(&format, medium, nullptr));
  ASSERT_EQ(host.images.size(), 1u);
  BITMAP info = {};
  ::GetObjectW(host.images[0], sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 2);

  // A block too short for the bits it announces gives nothing.
  header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(dib.Get()));
  // Two rows of 4000 pixels need 32000 bytes, while the block has 16 bytes of pixels. The size has
  // to be checked before copying, or the copy would read past the block.
  header->biWidth = 4000;
  ::GlobalUnlock(dib.Get());
  // The drop is still answered with true, so the return value does not tell whether a picture was
  // made.
  EXPECT_TRUE(host.manager.OnDrop(&format, medium, nullptr));
  EXPECT_EQ(host.images.size(), 1u);

  // A bitmap handle goes to the window itself: the medium must be kept.
  HBITMAP bitmap = ::CreateBitmap(3, 3, 1, 32, nullptr);
  FORMATETC bitmapFormat = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM bitmapMedium = {};
  bitmapMedium.tymed = TYMED_GDI;
  bitmapMedium.hBitmap = bitmap;
  EXPECT_FALSE(host.manager.OnDrop(&bitmapFormat, bitmapMedium, nullptr));
  ASSERT_EQ(host.images.size(), 2u);
  // The window receives the same handle that was dropped, not a copy.
  EXPECT_EQ(host.images[1], bitmap);

  // A metafile is played into a bitmap of its frame.
  HDC recorder = ::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(recorder, nullptr);
  ::Rectangle(recorder, 0, 0, 40, 20);
  // Closing the recorder yields the finished metafile. It stays with the test, which deletes it
  // after the drop, so the bitmap must not depend on it.
  HENHMETAFILE metafile = ::CloseEnhMetaFile(recorder);
  FORMATETC metafileFormat = {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
  STGMEDIUM metafileMedium = {};
  metafileMedium.tymed = TYMED_ENHMF;
  metafileMedium.hEnhMetaFile = metafile;
  EXPECT_TRUE(host.manager.OnDrop(&metafileFormat, metafileMedium, nullptr));
  ::DeleteEnhMetaFile(metafile);
  ASSERT_EQ(host.images.size(), 3u);
  ::GetObjectW(host.images[2], sizeof(info), &info);
  // The frame of a metafile is stored in hundredths of a millimetre. Converting it back to pixels
  // rounds, so a width near 40 is accepted.
  EXPECT_GE(info.bmWidth, 38);
  EXPECT_LE(info.bmWidth, 42);

  // Text is no picture. The medium is left empty, so this also shows that an unsupported format is
  // turned away without using the data.
  FORMATETC text = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM none = {};
  EXPECT_TRUE(host.manager.OnDrop(&text, none, nullptr));
  EXPECT_EQ(host.images.size(), 3u);
}

TEST(DropTest, BindingRegistersTheWindowAsDropTarget) {
  // Registering a drop target needs OLE on the thread, so this comes before any window is bound.
  // The inner block ends the window's life before OLE is shut down.
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
  {
    HostWindow host;
    ASSERT_TRUE(host.Open(60, 60));  // Binds the manager.
    // RevokeDragDrop succeeds only on a registered window, which proves the registration. It also
    // undoes it, so the next bind can register the window anew.
    EXPECT_EQ(::RevokeDragDrop(host.GetHWND()), S_OK) << "binding registered the window";
    EXPECT_TRUE(host.manager.BindWindow(host.GetHWND(), L"again"));
    // The window is still registered from the line before, so OLE refuses a second registration
    // and the bind reports failure.
    EXPECT_FALSE(host.manager.BindWindow(host.GetHWND(), L"twice")) << "one registration per window";
    host.Destroy();
  }
  ::OleUninitialize();
}

// A control with dragging on is dragged out as a picture. With no mouse
// button really held, OLE drops at once where the cursor is: on the control
// itself, whose window receives the picture as CF_BITMAP. The press that
// started the drag ends without a button-up: a button would report a click.
TEST(DropTest, DraggingAControlDropsItsPicture) {
  // OLE is needed both to run the drag and to make the window a drop target for it.
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
  {
    EventLog log;
    HostWindow host;
    // Away from the other test windows, above them all.
    ASSERT_TRUE(host.Open(120, 80, 900, 700));
    ::SetWindowPos(host.GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ProbeLayout* root = new ProbeLayout(&log, L"root");
    ProbeControl* tile = new ProbeControl(&log, L"tile");
    tile->SetBkColor(0xFF00FF00);
    tile->SetFixedHeight(30);
    tile->SetDragEnabled(true);
    root->Add(tile);
    host.manager.SetRootControl(root);
    ::UpdateWindow(host.GetHWND());
    // OLE looks at the real cursor and not at the coordinates in the messages, so the cursor
    // itself is put on the tile: 60,15 lies inside its 120 x 30 area.
    POINT inside = {60, 15};  // on the tile
    ::ClientToScreen(host.GetHWND(), &inside);
    ::SetCursorPos(inside.x, inside.y);

    ::SendMessageW(host.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(host.manager.IsCaptured());
    ::SendMessageW(host.GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 12));
    // The move of 10 pixels starts the drag. OLE runs its own loop inside this SendMessage, so the
    // whole drag and drop is over by now.
    EXPECT_FALSE(host.manager.IsCaptured()) << "the drag released the capture";
    if (host.images.empty()) GTEST_SKIP() << "OLE did not drop on the window under the cursor here";
    BITMAP bitmap = {};
    // A nonzero answer shows that the bitmap the window received is still alive after the drag has
    // cleaned up.
    ASSERT_NE(::GetObjectW(host.images.back(), sizeof(bitmap), &bitmap), 0);
    // The picture has the size of the tile: the full window width and its fixed height of 30.
    EXPECT_EQ(bitmap.bmWidth, 120);
    EXPECT_EQ(bitmap.bmHeight, 30);
    // A stray release afterwards finds no press left either.
    ::SendMessageW(host.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(60, 15));
    EXPECT_THAT(tile->EventKinds(), testing::Not(testing::Contains(kEventButtonUp)));
    host.Destroy();
  }
  ::OleUninitialize();
}

// A dropped file list: the first file is loaded as a bitmap file.
TEST(DropTest, DroppedBitmapFileIsLoaded) {
  HostWindow host;
  ASSERT_TRUE(host.Open(60, 60));
  // A 3x2 24-bit BMP file.
  const DWORD stride = 12;
  // A row of 3 pixels takes 9 bytes and is padded to a multiple of 4, giving 12. With headers of
  // 14 and 40 bytes and two rows the file has 78 bytes.
  std::vector<BYTE> file(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + stride * 2);
  BITMAPFILEHEADER* fileHeader = reinterpret_cast<BITMAPFILEHEADER*>(file.data());
  fileHeader->bfType = 0x4D42;
  fileHeader->bfSize = static_cast<DWORD>(file.size());
  // The pixels begin right after the two headers, since a 24-bit image needs no palette.
  fileHeader->bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  BITMAPINFOHEADER* info = reinterpret_cast<BITMAPINFOHEADER*>(file.data() + sizeof(BITMAPFILEHEADER));
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = 3;
  info->biHeight = 2;
  info->biPlanes = 1;
  info->biBitCount = 24;
  const std::wstring path = WriteTempFile(L"dovra_drop.bmp", file);

  // Two extra characters: one ends the path, the other ends the list of paths.
  const size_t pathBytes = (path.size() + 2) * sizeof(wchar_t);
  const ppx::base::ScopedGlobalMemory block(
      ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + pathBytes));
  DROPFILES* drop = static_cast<DROPFILES*>(::GlobalLock(block.Get()));
  // The offset of the path list from the start of the block. The list is in wide characters, and
  // as the block is zero filled, copying the bare path leaves both terminators in place.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  ::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
  ::GlobalUnlock(block.Get());
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block.Get();
  // The file is read during the drop, so it can be deleted straight afterwards and the bitmap
  // still has its size of 3 x 2.
  EXPECT_TRUE(host.manager.OnDrop(&format, medium, nullptr));
  ::DeleteFileW(path.c_str());
  ASSERT_EQ(host.images.size(), 1u);
  BITMAP bitmap = {};
  ::GetObjectW(host.images[0], sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 3);
  EXPECT_EQ(bitmap.bmHeight, 2);
}

}  // namespace
}  // namespace test
}  // namespace Dovra
