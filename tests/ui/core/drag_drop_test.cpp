/*
 * Exercises OLE drag and drop from both ends by calling the COM methods directly, in the order a
 * drag would, so no mouse or drag loop is needed. A data object stores media and lists their
 * formats through an enumerator, a drop source decides when the drag ends, and a drop target picks
 * the effect and passes the medium to OnDrop. Ownership runs through it all: SetData with TRUE
 * hands the medium over, with FALSE the caller keeps it, and what GetData returns is the caller's
 * to release. The later tests turn packed DIB blocks into bitmaps and give a drag image to the
 * shell.
 */
#include "ui/core/DragDrop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/com_ptr.h"
#include "base/scoped_gdi.h"
#include "base/scoped_resource.h"

namespace Dovra {
namespace {

// Keeps OLE running on this thread for one test. It is declared first in a test so that it is
// destroyed last, after the COM pointers and media that need OLE.
class OleScope {
 public:
  // S_FALSE, for a thread where OLE already runs, counts as success too and needs its own
  // OleUninitialize. A failed start must not be balanced.
  OleScope() { ok_ = SUCCEEDED(OleInitialize(nullptr)); }
  ~OleScope() {
    if (ok_) OleUninitialize();
  }

 private:
  bool ok_ = false;
};

FORMATETC Format(CLIPFORMAT format, DWORD tymed) {
  // An index of -1 means the whole content, and the null device means the data is not made for a
  // particular one.
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed};
}

using ppx::base::ComPtr;
using ppx::base::ScopedBitmap;

// A new data object; its one reference is the owner's.
ComPtr<CIDataObject> NewDataObject() { return ComPtr<CIDataObject>(new CIDataObject(nullptr)); }

// Copies the bytes into a movable block, the kind that OLE and the clipboard expect. The caller
// owns it until SetData takes it with TRUE or a ScopedGlobalMemory holds it.
HGLOBAL GlobalWith(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

// The bitmap belongs to the caller. It is made from the screen's DC because a fresh memory DC
// would give a monochrome one.
HBITMAP SmallBitmap() {
  const ppx::base::ScopedGetDC screen(nullptr);
  return CreateCompatibleBitmap(screen.Get(), 4, 3);
}

bool IsBitmap(HBITMAP bitmap) {
  BITMAP info = {};
  // GetObjectW returns 0 for a handle that was deleted, so this tells whether a bitmap is still
  // alive.
  return GetObjectW(bitmap, sizeof(info), &info) == sizeof(info);
}

TEST(DataObject, KeepsACopyUnlessGivenTheMedium) {
  OleScope ole;
  ScopedBitmap mine(SmallBitmap());
  {
    const ComPtr<CIDataObject> data = NewDataObject();
    FORMATETC format = Format(CF_BITMAP, TYMED_GDI);
    STGMEDIUM medium = {};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = mine.Get();
    ASSERT_EQ(data->SetData(&format, &medium, FALSE), S_OK);

    STGMEDIUM out = {};
    ASSERT_EQ(data->GetData(&format, &out), S_OK);
    EXPECT_EQ(out.tymed, static_cast<DWORD>(TYMED_GDI));
    // A different handle shows that the caller was not given the original, so releasing out cannot
    // destroy mine.
    EXPECT_NE(out.hBitmap, mine.Get());
    EXPECT_TRUE(IsBitmap(out.hBitmap));
    ReleaseStgMedium(&out);
  }
  // Releasing the data object freed only its own copy.
  EXPECT_TRUE(IsBitmap(mine.Get()));
  // Release gives up ownership first, so the handle is not deleted a second time at the end of the
  // scope. Success here also shows that nothing deleted it earlier.
  EXPECT_TRUE(DeleteObject(mine.Release()));
}

TEST(DataObject, CopiesGlobalMemoryAndFileNames) {
  OleScope ole;
  const ComPtr<CIDataObject> data = NewDataObject();
  const char text[] = "dropped";
  FORMATETC textFormat = Format(CF_TEXT, TYMED_HGLOBAL);
  STGMEDIUM textMedium = {};
  textMedium.tymed = TYMED_HGLOBAL;
  // The size includes the terminator, 8 bytes for "dropped", which the string comparison below
  // relies on.
  textMedium.hGlobal = GlobalWith(text, sizeof(text));
  ASSERT_EQ(data->SetData(&textFormat, &textMedium, TRUE), S_OK);

  // A file medium carries a name: the copy is a second string, not a
  // duplicated "handle".
  static const wchar_t kName[] = L"C:\\no-such-folder\\dropped.bmp";
  const CLIPFORMAT fileFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"DovraTestFile"));
  FORMATETC fileEtc = Format(fileFormat, TYMED_FILE);
  STGMEDIUM fileMedium = {};
  fileMedium.tymed = TYMED_FILE;
  fileMedium.lpszFileName = const_cast<LPOLESTR>(kName);
  // FALSE is required: the name is a static array, which the data object must not free.
  ASSERT_EQ(data->SetData(&fileEtc, &fileMedium, FALSE), S_OK);

  STGMEDIUM out = {};
  ASSERT_EQ(data->GetData(&textFormat, &out), S_OK);
  // The block was handed over above, so its handle is just compared here, not used.
  ASSERT_NE(out.hGlobal, textMedium.hGlobal);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(out.hGlobal)), text);
  GlobalUnlock(out.hGlobal);
  ReleaseStgMedium(&out);

  STGMEDIUM file = {};
  ASSERT_EQ(data->GetData(&fileEtc, &file), S_OK);
  ASSERT_NE(file.lpszFileName, nullptr);
  // Another address with the same text: the string itself was copied.
  EXPECT_NE(file.lpszFileName, kName);
  EXPECT_STREQ(file.lpszFileName, kName);
  ReleaseStgMedium(&file);
}

TEST(DataObject, QueryAndGetAnswers) {
  const ComPtr<CIDataObject> data = NewDataObject();
  FORMATETC bitmapFormat = Format(CF_BITMAP, TYMED_GDI);
  EXPECT_EQ(data->QueryGetData(&bitmapFormat), DV_E_TYMED) << "nothing stored yet";

  FORMATETC textFormat = Format(CF_TEXT, TYMED_HGLOBAL);
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalWith("x", 2);
  ASSERT_EQ(data->SetData(&textFormat, &medium, TRUE), S_OK);

  // The two calls answer a mismatch differently: QueryGetData tells which part of the request did
  // not fit, GetData gives DV_E_FORMATETC in all three failing rows. The medium is a mask, so
  // asking for TYMED_HGLOBAL | TYMED_ISTREAM matches a stored TYMED_HGLOBAL through the one shared
  // bit.
  struct Case {
    const char* what;
    FORMATETC format;
    HRESULT query;
    HRESULT get;
  } const cases[] = {
      {"stored", Format(CF_TEXT, TYMED_HGLOBAL), S_OK, S_OK},
      {"any of several media", Format(CF_TEXT, TYMED_HGLOBAL | TYMED_ISTREAM), S_OK, S_OK},
      {"other format, same medium", Format(CF_DIB, TYMED_HGLOBAL), DV_E_CLIPFORMAT, DV_E_FORMATETC},
      {"other medium", Format(CF_TEXT, TYMED_GDI), DV_E_TYMED, DV_E_FORMATETC},
      {"no content aspect", FORMATETC{CF_TEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, DV_E_DVASPECT,
       DV_E_FORMATETC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FORMATETC format = c.format;
    EXPECT_EQ(data->QueryGetData(&format), c.query);
    STGMEDIUM out = {};
    const HRESULT got = data->GetData(&format, &out);
    EXPECT_EQ(got, c.get);
    // There is a medium to free just when the call succeeded.
    if (got == S_OK) ReleaseStgMedium(&out);
  }
  EXPECT_EQ(data->GetData(nullptr, &medium), E_INVALIDARG);
  EXPECT_EQ(data->QueryGetData(nullptr), E_INVALIDARG);
  FORMATETC out = {};
  // A success code: the format is already in its canonical form.
  EXPECT_EQ(data->GetCanonicalFormatEtc(&textFormat, &out), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(data->GetCanonicalFormatEtc(&textFormat, nullptr), E_INVALIDARG);
  EXPECT_EQ(data->DAdvise(&textFormat, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
  IEnumFORMATETC* enumerator = nullptr;
  // Listing works for reading, DATADIR_GET, but not for the formats that could be set.
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &enumerator), E_NOTIMPL);
  EXPECT_EQ(enumerator, nullptr);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), E_POINTER);
}

TEST(DataObject, QueryInterfaceAnswersItsInterfacesOnly) {
  const ComPtr<CIDataObject> data = NewDataObject();
  void* object = nullptr;
  EXPECT_EQ(data->QueryInterface(IID_IDataObject, &object), S_OK);
  EXPECT_EQ(object, static_cast<IDataObject*>(data.Get()));
  data->Release();  // The reference QueryInterface added.
  EXPECT_EQ(data->QueryInterface(IID_IDropTarget, &object), E_NOINTERFACE);
  // The pointer still held the address from the first query, so null here means the failed call
  // cleared it.
  EXPECT_EQ(object, nullptr);
}

// GoogleTest builds a new fixture for each test, so every test starts at the first of these three
// formats. The expected values below depend on their order.
class EnumFormatEtcTest : public testing::Test {
 protected:
  EnumFormatEtcTest()
      : enumerator_(new CEnumFormatEtc({Format(CF_BITMAP, TYMED_GDI), Format(CF_DIB, TYMED_HGLOBAL),
                                        Format(CF_ENHMETAFILE, TYMED_ENHMF)})) {}

  const ComPtr<IEnumFORMATETC> enumerator_;
};

TEST_F(EnumFormatEtcTest, NextAcceptsANullFetchedPointerForOne) {
  FORMATETC format = {};
  EXPECT_EQ(enumerator_->Next(1, &format, nullptr), S_OK);
  EXPECT_EQ(format.cfFormat, CF_BITMAP);
  FORMATETC two[2] = {};
  // The refused call must not move the position: the next call still finds CF_DIB and
  // CF_ENHMETAFILE.
  EXPECT_EQ(enumerator_->Next(2, two, nullptr), S_FALSE) << "more than one needs a fetched count";

  // A value no call would give, so the check shows that the count was really written.
  ULONG fetched = 99;
  // Asks for five although the array holds two, which works because exactly two formats remain.
  EXPECT_EQ(enumerator_->Next(5, two, &fetched), S_FALSE);  // only two were left
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(two[0].cfFormat, CF_DIB);
  EXPECT_EQ(two[1].cfFormat, CF_ENHMETAFILE);
  EXPECT_EQ(enumerator_->Next(1, &format, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(enumerator_->Next(0, &format, &fetched), S_FALSE);
}

TEST_F(EnumFormatEtcTest, SkipToTheEndDoesNotMove) {
  // Kept as the framework has always answered: reaching the end is S_FALSE.
  EXPECT_EQ(enumerator_->Skip(3), S_FALSE);
  EXPECT_EQ(enumerator_->Skip(0xFFFFFFFF), S_FALSE);
  // From position 0, skipping 3 would reach the end and is refused without moving. Skipping 2 is
  // accepted and leaves the third format as the next one.
  EXPECT_EQ(enumerator_->Skip(2), S_OK);
  FORMATETC format = {};
  ULONG fetched = 0;
  EXPECT_EQ(enumerator_->Next(1, &format, &fetched), S_OK);
  EXPECT_EQ(format.cfFormat, CF_ENHMETAFILE);
}

TEST_F(EnumFormatEtcTest, CloneKeepsThePositionAndResetRewinds) {
  ASSERT_EQ(enumerator_->Skip(1), S_OK);
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(enumerator_->Clone(&clone), S_OK);
  FORMATETC format = {};
  // The clone starts at position 1, where the original stood, so it gives the second format.
  EXPECT_EQ(clone->Next(1, &format, nullptr), S_OK);
  EXPECT_EQ(format.cfFormat, CF_DIB);
  // Zero shows that the clone was handed out with a single reference, the caller's.
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(enumerator_->Clone(nullptr), E_POINTER);

  enumerator_->Reset();
  EXPECT_EQ(enumerator_->Next(1, &format, nullptr), S_OK);
  EXPECT_EQ(format.cfFormat, CF_BITMAP);
}

TEST(DataObject, EnumeratesStoredFormatsInOrder) {
  const ComPtr<CIDataObject> data = NewDataObject();
  for (CLIPFORMAT cf : {CF_TEXT, CF_DIB}) {
    FORMATETC format = Format(cf, TYMED_HGLOBAL);
    STGMEDIUM medium = {};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalWith("x", 2);
    ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);
  }
  ComPtr<IEnumFORMATETC> enumerator;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, enumerator.GetAddressOf()), S_OK);
  FORMATETC formats[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two are stored, so the answer is S_FALSE although both were delivered.
  // The count tells how many entries are valid.
  EXPECT_EQ(enumerator->Next(3, formats, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(formats[0].cfFormat, CF_TEXT);
  EXPECT_EQ(formats[1].cfFormat, CF_DIB);
  // Detach makes the ComPtr forget the pointer, so this is the last Release, and 0 proves that no
  // reference is left over.
  EXPECT_EQ(enumerator.Detach()->Release(), 0u);
}

TEST(DropSource, DropsWhenNoButtonIsHeldAndCancelsOnEscape) {
  // Escape ends the drag even while a button is held. Otherwise a held left or right button
  // continues it, and modifier keys such as MK_CONTROL alone do not, so the drop happens.
  struct Case {
    const char* what;
    BOOL escape;
    DWORD keys;
    HRESULT result;
    bool dropped;
  } const cases[] = {
      {"left held", FALSE, MK_LBUTTON, S_OK, false},
      {"right held", FALSE, MK_RBUTTON | MK_SHIFT, S_OK, false},
      {"escape", TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL, false},
      {"released", FALSE, MK_CONTROL, DRAGDROP_S_DROP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CIDropSource* source = new CIDropSource;
    // A new source starts with no references: this one AddRef is matched by the one Release below,
    // which returns 0.
    source->AddRef();
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.result);
    EXPECT_EQ(source->IsDropped(), c.dropped);
    // Tells OLE to show its own cursors for the effect.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(source->Release(), 0u);
  }
}

// Records drops; answers false for CF_BITMAP like the paint manager, which
// hands that bitmap to its window.
class RecordingTarget : public CIDropTarget {
 public:
  // CF_UNICODETEXT is left out on purpose of the refusal test: a drag that offers just text finds
  // no match here.
  RecordingTarget() {
    AddSupportedFormat(Format(CF_BITMAP, TYMED_GDI));
    AddSupportedFormat(Format(CF_DIB, TYMED_HGLOBAL));
    AddSupportedFormat(Format(CF_HDROP, TYMED_HGLOBAL));
    AddSupportedFormat(Format(CF_ENHMETAFILE, TYMED_ENHMF));
  }
  // The result decides who frees the medium. After false the base class leaves it alone, so the
  // bitmap in kept stays valid and becomes the test's to delete.
  bool OnDrop(FORMATETC* format, STGMEDIUM& medium, DWORD*) override {
    drops.push_back(format->cfFormat);
    if (format->cfFormat == CF_BITMAP) {
      kept = medium.hBitmap;
      return false;
    }
    return true;
  }

  std::vector<CLIPFORMAT> drops;
  HBITMAP kept = nullptr;
};

// Builds a CF_HDROP block: a DROPFILES header, then the name, its terminator and one more null
// that ends the list. The vector starts zeroed, so copying the characters is enough. For
// "C:\pictures\a.bmp", 17 characters, that is (17 + 2) * 2 = 38 bytes after the header.
HGLOBAL DropFiles(const wchar_t* name) {
  const size_t nameBytes = (wcslen(name) + 2) * sizeof(wchar_t);  // double terminator
  std::vector<BYTE> bytes(sizeof(DROPFILES) + nameBytes, 0);
  auto* files = reinterpret_cast<DROPFILES*>(bytes.data());
  // The offset of the names in bytes from the start of the block.
  files->pFiles = sizeof(DROPFILES);
  // Without this flag the names would be read as single-byte characters.
  files->fWide = TRUE;
  std::memcpy(bytes.data() + sizeof(DROPFILES), name, wcslen(name) * sizeof(wchar_t));
  return GlobalWith(bytes.data(), bytes.size());
}

TEST(DropTarget, TextIsRefusedAndADroppedFileArrivesAsHdrop) {
  OleScope ole;
  const ComPtr<RecordingTarget> target(new RecordingTarget);
  const ComPtr<CIDataObject> text = NewDataObject();
  FORMATETC textFormat = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
  STGMEDIUM textMedium = {};
  textMedium.tymed = TYMED_HGLOBAL;
  textMedium.hGlobal = GlobalWith(L"hello", sizeof(L"hello"));
  ASSERT_EQ(text->SetData(&textFormat, &textMedium, TRUE), S_OK);

  // The effect goes both ways: on entry it holds what the source allows, on return what the target
  // chose. It is therefore set again before each call.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(text.Get(), MK_LBUTTON, POINTL{5, 5}, &effect), S_OK);
  // Refusal is told through the effect, not the result, which stays S_OK.
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  effect = DROPEFFECT_COPY;
  // A drop that was not accepted on entry must not reach OnDrop.
  EXPECT_EQ(target->Drop(text.Get(), 0, POINTL{5, 5}, &effect), S_OK);
  EXPECT_TRUE(target->drops.empty());

  const ComPtr<CIDataObject> file = NewDataObject();
  FORMATETC dropFormat = Format(CF_HDROP, TYMED_HGLOBAL);
  STGMEDIUM dropMedium = {};
  dropMedium.tymed = TYMED_HGLOBAL;
  dropMedium.hGlobal = DropFiles(L"C:\\pictures\\a.bmp");
  ASSERT_EQ(file->SetData(&dropFormat, &dropMedium, TRUE), S_OK);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(file.Get(), MK_LBUTTON, POINTL{5, 5}, &effect), S_OK);
  // Both effects are allowed and no modifier key is held, so copy wins. MK_LBUTTON has no say in
  // the choice.
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->Drop(file.Get(), 0, POINTL{5, 5}, &effect), S_OK);
  EXPECT_THAT(target->drops, testing::ElementsAre(CF_HDROP));
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "the effect reported back is always none";

  EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{0, 0}, &effect), E_INVALIDARG);
  EXPECT_EQ(target->Drop(nullptr, 0, POINTL{0, 0}, &effect), E_INVALIDARG);
}

TEST(DropTarget, KeysDecideTheEffect) {
  OleScope ole;
  const ComPtr<RecordingTarget> target(new RecordingTarget);
  const ComPtr<CIDataObject> data = NewDataObject();
  FORMATETC format = Format(CF_DIB, TYMED_HGLOBAL);
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  // Not a real DIB, which is fine because this test never drops it: just the format matters.
  medium.hGlobal = GlobalWith("x", 2);
  ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);

  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  // A modifier key names one effect and there is no fallback: shift on a copy-only source gives
  // none rather than copy. Without a key the first allowed of copy, move and link is taken.
  struct Case {
    const char* what;
    DWORD keys;
    DWORD allowed;
    DWORD effect;
  } const cases[] = {
      {"ctrl+shift links", MK_CONTROL | MK_SHIFT, all, DROPEFFECT_LINK},
      {"ctrl copies", MK_CONTROL, all, DROPEFFECT_COPY},
      {"shift moves", MK_SHIFT, all, DROPEFFECT_MOVE},
      {"no key: copy first", 0, all, DROPEFFECT_COPY},
      {"no key: move when copy is not allowed", 0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
      {"no key: link last", 0, DROPEFFECT_LINK, DROPEFFECT_LINK},
      {"no key, nothing allowed", 0, DROPEFFECT_NONE, DROPEFFECT_NONE},
      {"shift on a copy-only source is refused", MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
  };
  DWORD effect = all;
  // Must come before DragOver, which gets no data object and relies on what was found out here.
  ASSERT_EQ(target->DragEnter(data.Get(), 0, POINTL{0, 0}, &effect), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    effect = c.allowed;
    EXPECT_EQ(target->DragOver(c.keys, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(effect, c.effect);
  }
  EXPECT_EQ(target->DragLeave(), S_OK);
  effect = all;
  EXPECT_EQ(target->DragOver(0, POINTL{1, 1}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "nothing is accepted after the drag left";
}

TEST(DropTarget, ABitmapKeptByTheReceiverIsNotReleased) {
  OleScope ole;
  const ComPtr<RecordingTarget> target(new RecordingTarget);
  const ComPtr<CIDataObject> data = NewDataObject();
  HBITMAP bitmap = SmallBitmap();
  FORMATETC format = Format(CF_BITMAP, TYMED_GDI);
  STGMEDIUM medium = {};
  medium.tymed = TYMED_GDI;
  medium.hBitmap = bitmap;
  // TRUE passes the bitmap to the data object, so the test must not delete this handle itself. The
  // one that arrives in OnDrop is deleted below.
  ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);

  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragEnter(data.Get(), 0, POINTL{0, 0}, &effect), S_OK);
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->Drop(data.Get(), 0, POINTL{0, 0}, &effect), S_OK);
  ScopedBitmap kept(target->kept);  // The receiver's: deleted here, whatever the checks find.
  ASSERT_THAT(target->drops, testing::ElementsAre(CF_BITMAP));
  ASSERT_NE(target->kept, nullptr);
  EXPECT_TRUE(IsBitmap(target->kept)) << "the receiver owns the dropped copy";
  // Succeeds just if neither the target nor the data object has freed the bitmap already.
  EXPECT_TRUE(DeleteObject(kept.Release()));
}

// A packed DIB: header, optional masks and colour table, then the bits.
std::vector<BYTE> PackedDib(LONG width, LONG height, WORD bpp, DWORD compression = BI_RGB, DWORD colors = 0,
                            size_t extra = 0) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bpp;
  header.biCompression = compression;
  header.biClrUsed = colors;
  // Bit fields add three masks of 4 bytes. Up to 8 bits per pixel a colour count of 0 means the
  // full palette, so 8-bit data has 256 * 4 = 1024 bytes of it. Above that, just the colours asked
  // for are counted.
  const size_t table = (compression == BI_BITFIELDS ? 12 : 0) +
                       (bpp <= 8 ? (colors ? colors : (1u << bpp)) : colors) * sizeof(RGBQUAD);
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 = 3 units give
  // 12 bytes. A width below zero counts as 0 so that the cast cannot turn it into a huge number.
  const size_t stride = ((static_cast<size_t>(width > 0 ? width : 0) * bpp + 31) / 32) * 4;
  // A negative height marks a top-down image, and its absolute value is the number of rows.
  const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
  // The extra bytes give the zero-size and odd-bit-count cases room to spare, so they are refused
  // for their header and not for a short block.
  std::vector<BYTE> bytes(sizeof(header) + table + stride * rows + extra, 0x7F);
  std::memcpy(bytes.data(), &header, sizeof(header));
  return bytes;
}

TEST(DroppedDib, IsCheckedAgainstTheBlockSize) {
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    // Chosen to hit one part each: 3x2 at 24 bits is 40 + 24 = 64 bytes, and one less cuts the
    // last row. 1x1 at 8 bits is 40 + 1024 + 4 bytes, and taking off 1024 leaves room for header
    // and row but not for the palette.
    size_t cut;  // bytes taken off the end
    bool ok;
  } cases[] = {
      {"24-bit", PackedDib(3, 2, 24), 0, true},
      {"32-bit top-down", PackedDib(2, -2, 32), 0, true},
      {"8-bit with its palette", PackedDib(5, 1, 8), 0, true},
      {"8-bit with a short palette", PackedDib(5, 1, 8, BI_RGB, 2), 0, true},
      {"32-bit bit fields", PackedDib(2, 2, 32, BI_BITFIELDS), 0, true},
      {"bits one byte short", PackedDib(3, 2, 24), 1, false},
      {"palette cut", PackedDib(1, 1, 8), 1024, false},
      {"header only", PackedDib(1, 1, 24), 4, false},
      {"tiny block", std::vector<BYTE>(12, 0), 0, false},
      {"zero width", PackedDib(0, 4, 24, BI_RGB, 0, 64), 0, false},
      {"zero height", PackedDib(4, 0, 24, BI_RGB, 0, 64), 0, false},
      {"odd bit count", PackedDib(4, 4, 7, BI_RGB, 0, 64), 0, false},
      {"run-length data", PackedDib(4, 4, 8, BI_RLE8), 0, false},
  };
  // A header claiming a huge image in a small block.
  std::vector<BYTE> huge = PackedDib(4, 4, 32);
  // One row alone would be 0x7FFFFFFF * 4 bytes, about 8 GB, so a size worked out in 32 bits would
  // already be wrong. The block itself keeps its 4x4 size.
  reinterpret_cast<BITMAPINFOHEADER*>(huge.data())->biWidth = 0x7FFFFFFF;
  reinterpret_cast<BITMAPINFOHEADER*>(huge.data())->biHeight = 0x7FFFFFFF;
  // A header size larger than the block.
  std::vector<BYTE> longHeader = PackedDib(1, 1, 32);
  reinterpret_cast<BITMAPINFOHEADER*>(longHeader.data())->biSize = 0x10000;

  // A colour table far larger than the block (its size would wrap in 32 bits).
  std::vector<BYTE> colors = PackedDib(2, 2, 32);
  // 0x40000001 entries of 4 bytes are 0x100000004 bytes, of which 32 bits would keep just 4.
  reinterpret_cast<BITMAPINFOHEADER*>(colors.data())->biClrUsed = 0x40000001;

  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"colour count beyond the block", colors, 0, false});
  all.push_back({"huge dimensions", huge, 0, false});
  all.push_back({"header size beyond the block", longHeader, 0, false});
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    // Guards the subtraction below, which is unsigned and would wrap to a huge size.
    ASSERT_LE(c.cut, c.bytes.size());
    const ppx::base::ScopedGlobalMemory block(GlobalWith(c.bytes.data(), c.bytes.size() - c.cut));
    const ScopedBitmap bitmap(CreateBitmapFromDibBlock(block.Get()));
    EXPECT_EQ(bitmap.IsValid(), c.ok);
    if (bitmap) {
      BITMAP info = {};
      ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof(info), &info), static_cast<int>(sizeof(info)));
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(c.bytes.data());
      EXPECT_EQ(info.bmWidth, header->biWidth);
      // GetObjectW reports a top-down bitmap's height as positive, so the sign of the header's
      // height is dropped.
      EXPECT_EQ(info.bmHeight, header->biHeight < 0 ? -header->biHeight : header->biHeight);
    }
  }
  EXPECT_EQ(CreateBitmapFromDibBlock(nullptr), nullptr);
}

TEST(DroppedDib, KeepsThePixels) {
  std::vector<BYTE> bytes = PackedDib(2, 1, 32);
  const UINT32 pixels[2] = {0x00112233, 0x00445566};
  // 32-bit BI_RGB data without colours has no table, so the bits start right after the header.
  std::memcpy(bytes.data() + sizeof(BITMAPINFOHEADER), pixels, sizeof(pixels));
  const ppx::base::ScopedGlobalMemory block(GlobalWith(bytes.data(), bytes.size()));
  const ScopedBitmap bitmap(CreateBitmapFromDibBlock(block.Get()));
  ASSERT_TRUE(bitmap);
  DIBSECTION section = {};
  // The full DIBSECTION size is returned for a DIB section alone, so this also checks which kind
  // of bitmap was made.
  ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
  ASSERT_NE(section.dsBm.bmBits, nullptr);
  // A single row of 8 bytes has no padding and no row order, so the bytes can be compared
  // directly.
  EXPECT_EQ(std::memcmp(section.dsBm.bmBits, pixels, sizeof(pixels)), 0);
}

TEST(DragSourceHelper, HandsTheBitmapToTheShellHelper) {
  OleScope ole;
  CDragSourceHelper helper;
  ScopedBitmap bitmap(SmallBitmap());
  const ComPtr<CIDataObject> data = NewDataObject();
  const HRESULT result = helper.InitializeFromBitmap(bitmap.Get(), POINT{2, 1}, RECT{0, 0, 4, 3}, data.Get());
  // Both early exits leave the bitmap with its ScopedBitmap, which deletes it, because the helper
  // has not taken it.
  if (!helper.IsAvailable()) {
    EXPECT_EQ(result, E_FAIL) << "no helper, no drag image";
    return;
  }
  if (result == E_NOTIMPL) {
    GTEST_SKIP() << "the shell's drag-image helper here does not implement InitializeFromBitmap";
  }
  // On success the helper owns the drag image.
  bitmap.Release();
  EXPECT_EQ(result, S_OK);
}

}  // namespace
}  // namespace Dovra
