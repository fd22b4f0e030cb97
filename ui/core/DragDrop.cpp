/*
 * Implements both ends of OLE drag and drop, and turns a dropped DIB block into a bitmap. On the
 * receiving side, DragEnter picks the first registered format that the data object offers,
 * DragOver and Drop work out the effect from that choice and the keys, and Drop fetches the data
 * and passes it to OnDrop. On the giving side, CIDataObject stores format and medium pairs and
 * hands out copies, CEnumFormatEtc lists the formats, and CIDropSource decides when the drag ends.
 * The COM objects count their references and delete themselves when the last one is released.
 */
#include "ui/core/DragDrop.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/scoped_gdi.h"

namespace Dovra {

namespace {

// A FORMATETC copy that owns its own target device (the receiver of a copy
// frees ptd with CoTaskMemFree).
bool CopyFormat(FORMATETC* to, const FORMATETC& from) {
  *to = from;
  // The struct copy has already taken everything but the device. If the allocation below fails,
  // ptd is left null, so the caller has nothing to free in the copy.
  if (from.ptd == nullptr) return true;
  to->ptd = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(from.ptd->tdSize));
  if (to->ptd == nullptr) return false;
  std::memcpy(to->ptd, from.ptd, from.ptd->tdSize);
  return true;
}

// Frees only what the format points at, not the struct itself. Clearing ptd makes a second call
// harmless.
void FreeFormat(FORMATETC* format) {
  if (format->ptd != nullptr) CoTaskMemFree(format->ptd);
  format->ptd = nullptr;
}

// Copies a medium: handles are duplicated, interfaces shared with one more
// reference. A file medium carries a name, not a handle: the name is copied.
bool CopyMedium(STGMEDIUM* to, const STGMEDIUM& from, CLIPFORMAT format) {
  *to = {};
  // The contents of a STGMEDIUM are a union selected by tymed, which is why one duplication
  // through hGlobal serves the four handle kinds below.
  switch (from.tymed) {
    case TYMED_HGLOBAL:
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      to->hGlobal = static_cast<HGLOBAL>(OleDuplicateData(from.hGlobal, format, 0));
      // A null handle in the source is copied as null and counts as success; only a duplication
      // that was really attempted can fail.
      if (to->hGlobal == nullptr && from.hGlobal != nullptr) return false;
      break;
    case TYMED_FILE:
      if (from.lpszFileName != nullptr) {
        const size_t bytes = (wcslen(from.lpszFileName) + 1) * sizeof(wchar_t);
        to->lpszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (to->lpszFileName == nullptr) return false;
        std::memcpy(to->lpszFileName, from.lpszFileName, bytes);
      }
      break;
    // Both media now refer to the same stream, so they share its seek position: reading through
    // one moves the other.
    case TYMED_ISTREAM:
      to->pstm = from.pstm;
      if (to->pstm != nullptr) to->pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      to->pstg = from.pstg;
      if (to->pstg != nullptr) to->pstg->AddRef();
      break;
    default:
      break;
  }
  // Set only after the contents were copied: on the failure paths above, tymed is still zero from
  // the clearing at the top, so the half-made medium claims no contents.
  to->tymed = from.tymed;
  to->pUnkForRelease = from.pUnkForRelease;
  if (to->pUnkForRelease != nullptr) to->pUnkForRelease->AddRef();
  return true;
}

// The shared QueryInterface of the COM classes here: each answers IUnknown and its one own
// interface with the same pointer. The caller gets a new reference with it; for any other
// interface the output is null and no reference is taken.
template <typename Interface>
HRESULT Answer(Interface* self, REFIID iid, REFIID own, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own)) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

// ---- CIDropTarget ----

CIDropTarget::CIDropTarget() {
  // The shell's helper only draws the drag image. Its creation can fail, for instance when COM is
  // not initialised on the thread, so each use tests helper_ first and drops work without it.
  if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                              reinterpret_cast<void**>(helper_.GetAddressOf())))) {
    helper_.Detach();  // A failed call answers no reference.
  }
}

CIDropTarget::~CIDropTarget() = default;

HRESULT CIDropTarget::QueryInterface(REFIID iid, void** object) {
  return Answer<IDropTarget>(this, iid, IID_IDropTarget, object);
}

ULONG CIDropTarget::AddRef() { return ++refCount_; }

ULONG CIDropTarget::Release() {
  // The count is kept in a local because the members are gone after the deletion.
  const ULONG count = --refCount_;
  if (count == 0) delete this;
  return count;
}

void CIDropTarget::ClearSupportedFormats() {
  formats_.clear();
  // acceptedFormat_ is an index into formats_, so it must not outlive the list it was found in.
  acceptedFormat_ = -1;
  allowDrop_ = false;
}

// On entry effect holds the effects the source allows, on return the single one chosen. With copy
// and move allowed, no key gives copy and Shift gives move, while Ctrl with Shift asks for link,
// which is not allowed, and gives DROPEFFECT_NONE.
bool CIDropTarget::QueryDrop(DWORD keyState, DWORD* effect) const {
  const DWORD allowed = *effect;
  if (!allowDrop_) {
    *effect = DROPEFFECT_NONE;
    return false;
  }
  DWORD chosen = DROPEFFECT_NONE;
  const bool ctrl = (keyState & MK_CONTROL) != 0;
  const bool shift = (keyState & MK_SHIFT) != 0;
  if (ctrl && shift) {
    chosen = DROPEFFECT_LINK;
  } else if (ctrl) {
    chosen = DROPEFFECT_COPY;
  } else if (shift) {
    chosen = DROPEFFECT_MOVE;
  } else {
    // Without a modifier key the first allowed effect in this order wins, so a source that allows
    // only move and link gets a move.
    for (DWORD candidate : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
      if (allowed & candidate) {
        chosen = candidate;
        break;
      }
    }
  }
  // Needed for the key choices above, which were made without looking at what the source allows.
  if ((chosen & allowed) == 0) chosen = DROPEFFECT_NONE;
  *effect = chosen;
  return chosen != DROPEFFECT_NONE;
}

HRESULT CIDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  if (data == nullptr || effect == nullptr) return E_INVALIDARG;
  if (helper_) {
    POINT pt = {point.x, point.y};
    helper_->DragEnter(window_, data, &pt, *effect);
  }
  // Forgets the result of an earlier drag before the new data object is asked.
  acceptedFormat_ = -1;
  allowDrop_ = false;
  for (size_t i = 0; i < formats_.size(); ++i) {
    FORMATETC format = formats_[i];
    // Compared with S_OK and not tested with SUCCEEDED, since S_FALSE is a success code too but
    // does not say that the format is available. The loop stops at the first match, so the order
    // of formats_ is the order of preference.
    if (data->QueryGetData(&format) == S_OK) {
      acceptedFormat_ = static_cast<int>(i);
      allowDrop_ = true;
      break;
    }
  }
  QueryDrop(keyState, effect);
  // A refusal is told through the effect, not the result: S_OK is returned even when no format
  // matched.
  return S_OK;
}

HRESULT CIDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  if (helper_) {
    POINT pt = {point.x, point.y};
    helper_->DragOver(&pt, *effect);
  }
  // DragOver gets no data object, so it relies on the allowDrop_ that DragEnter left behind; only
  // the keys and the allowed effects are judged anew.
  QueryDrop(keyState, effect);
  return S_OK;
}

HRESULT CIDropTarget::DragLeave() {
  if (helper_) helper_->DragLeave();
  acceptedFormat_ = -1;
  allowDrop_ = false;
  return S_OK;
}

HRESULT CIDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  if (data == nullptr || effect == nullptr) return E_INVALIDARG;
  if (helper_) {
    POINT pt = {point.x, point.y};
    helper_->Drop(data, &pt, *effect);
  }
  // Asked again because the keys may have changed since the last DragOver.
  if (QueryDrop(keyState, effect) && acceptedFormat_ >= 0) {
    FORMATETC format = formats_[acceptedFormat_];
    STGMEDIUM medium = {};
    if (SUCCEEDED(data->GetData(&format, &medium))) {
      // False: the receiver kept the medium's contents (a bitmap handed to a
      // window); releasing it as well would free it twice.
      if (OnDrop(&format, medium, effect)) ReleaseStgMedium(&medium);
    }
  }
  // The drag is over, so its state goes back to what DragEnter starts from; formats_ stays for the
  // next drag.
  allowDrop_ = false;
  *effect = DROPEFFECT_NONE;
  acceptedFormat_ = -1;
  return S_OK;
}

// ---- CIDataObject ----

CIDataObject::CIDataObject(CIDropSource* source) : source_(source) {}

CIDataObject::~CIDataObject() {
  // formats_ and media_ run in parallel: entry i of one belongs to entry i of the other. What each
  // struct refers to has to be released before the struct is deleted.
  for (size_t i = 0; i < formats_.size(); ++i) {
    ReleaseStgMedium(media_[i]);
    delete media_[i];
    FreeFormat(formats_[i]);
    delete formats_[i];
  }
}

HRESULT CIDataObject::QueryInterface(REFIID iid, void** object) {
  return Answer<IDataObject>(this, iid, IID_IDataObject, object);
}

ULONG CIDataObject::AddRef() { return ++refCount_; }

ULONG CIDataObject::Release() {
  const ULONG count = --refCount_;
  if (count == 0) delete this;
  return count;
}

HRESULT CIDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (format == nullptr || medium == nullptr) return E_INVALIDARG;
  // Leaves no stale handle in the caller's medium when no format matches.
  medium->hGlobal = nullptr;
  for (size_t i = 0; i < formats_.size(); ++i) {
    const FORMATETC& stored = *formats_[i];
    // tymed is a set of bits, so one common bit is enough: a request for TYMED_HGLOBAL or
    // TYMED_ISTREAM (1 | 4) matches an entry stored as TYMED_HGLOBAL. Aspect and clipboard format
    // must be equal.
    if ((stored.tymed & format->tymed) && stored.dwAspect == format->dwAspect &&
        stored.cfFormat == format->cfFormat) {
      // The caller gets a copy that it releases itself, so the stored medium stays and can be
      // asked for again.
      return CopyMedium(medium, *media_[i], stored.cfFormat) ? S_OK : E_OUTOFMEMORY;
    }
  }
  return DV_E_FORMATETC;
}

HRESULT CIDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT CIDataObject::QueryGetData(FORMATETC* format) {
  if (format == nullptr) return E_INVALIDARG;
  if ((format->dwAspect & DVASPECT_CONTENT) == 0) return DV_E_DVASPECT;
  // The error reflects the last entry looked at; with nothing stored it stays DV_E_TYMED.
  HRESULT result = DV_E_TYMED;
  for (const FORMATETC* stored : formats_) {
    if (stored->tymed & format->tymed) {
      if (stored->cfFormat == format->cfFormat) return S_OK;
      result = DV_E_CLIPFORMAT;
    } else {
      result = DV_E_TYMED;
    }
  }
  return result;
}

HRESULT CIDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out == nullptr) return E_INVALIDARG;
  return DATA_S_SAMEFORMATETC;
}

// Stores a new pair. With release set, the object takes over the medium's contents and the caller
// must no longer free them; otherwise it stores a copy and the caller keeps its own. On an error
// the contents stay with the caller in either case.
HRESULT CIDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (format == nullptr || medium == nullptr) return E_INVALIDARG;
  auto* storedFormat = new (std::nothrow) FORMATETC;
  auto* storedMedium = new (std::nothrow) STGMEDIUM;
  // CopyFormat runs only when both allocations succeeded, and leaves no device behind when it
  // fails, so plain deletes are enough here.
  if (storedFormat == nullptr || storedMedium == nullptr || !CopyFormat(storedFormat, *format)) {
    delete storedFormat;
    delete storedMedium;
    return E_OUTOFMEMORY;
  }
  if (release) {
    *storedMedium = *medium;
  } else if (!CopyMedium(storedMedium, *medium, format->cfFormat)) {
    // By now the format copy may own a device, which deleting the struct alone would leak.
    FreeFormat(storedFormat);
    delete storedFormat;
    delete storedMedium;
    return E_OUTOFMEMORY;
  }
  formats_.push_back(storedFormat);
  media_.push_back(storedMedium);
  return S_OK;
}

HRESULT CIDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> formats;
  formats.reserve(formats_.size());
  // The enumerator works from this list made now, so formats added by a later SetData do not
  // appear in it.
  for (const FORMATETC* stored : formats_) formats.push_back(*stored);
  auto* result = new (std::nothrow) CEnumFormatEtc(formats);
  if (result == nullptr) return E_OUTOFMEMORY;
  result->AddRef();
  *enumerator = result;
  return S_OK;
}

HRESULT CIDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT CIDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }

HRESULT CIDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// ---- CEnumFormatEtc ----

CEnumFormatEtc::CEnumFormatEtc(const std::vector<FORMATETC>& formats, ULONG index)
    : formats_(formats), index_(index) {}

HRESULT CEnumFormatEtc::QueryInterface(REFIID iid, void** object) {
  return Answer<IEnumFORMATETC>(this, iid, IID_IEnumFORMATETC, object);
}

ULONG CEnumFormatEtc::AddRef() { return ++refCount_; }

ULONG CEnumFormatEtc::Release() {
  const ULONG count = --refCount_;
  if (count == 0) delete this;
  return count;
}

HRESULT CEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  // COM allows a null fetched pointer when one element is asked for.
  if (fetched != nullptr) *fetched = 0;
  if (count == 0 || formats == nullptr || index_ >= formats_.size()) return S_FALSE;
  // Without fetched, a caller asking for several elements could not learn how many it got.
  if (fetched == nullptr && count != 1) return S_FALSE;
  ULONG copied = 0;
  while (copied < count && index_ < formats_.size()) {
    // Each element gets its own device copy, which the caller frees. When a copy fails, index_
    // still points at that element, so the next call starts with it again.
    if (!CopyFormat(&formats[copied], formats_[index_])) break;
    ++copied;
    ++index_;
  }
  if (fetched != nullptr) *fetched = copied;
  // With three formats and index_ at 2, a request for two copies one, reports 1 in fetched and
  // answers S_FALSE.
  return copied == count ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(ULONG count) {
  // Added in 64 bits: with index_ at 1, a count of 0xFFFFFFFF would wrap a 32-bit sum to 0 and
  // pass the test.
  if (static_cast<ULONGLONG>(index_) + count >= formats_.size()) return S_FALSE;
  index_ += count;
  return S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
  index_ = 0;
  return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** clone) {
  if (clone == nullptr) return E_POINTER;
  // The clone starts at the current position, not at the beginning, and moves on independently
  // from there.
  auto* copy = new (std::nothrow) CEnumFormatEtc(formats_, index_);
  if (copy == nullptr) {
    *clone = nullptr;
    return E_OUTOFMEMORY;
  }
  copy->AddRef();
  *clone = copy;
  return S_OK;
}

// ---- CIDropSource ----

HRESULT CIDropSource::QueryInterface(REFIID iid, void** object) {
  return Answer<IDropSource>(this, iid, IID_IDropSource, object);
}

ULONG CIDropSource::AddRef() { return ++refCount_; }

ULONG CIDropSource::Release() {
  const ULONG count = --refCount_;
  if (count == 0) delete this;
  return count;
}

// OLE asks this during the drag whenever keys or buttons change. Escape is tested first, so it
// cancels even while a button is held. The drag goes on as long as either button is down, and a
// cancel leaves dropped_ as it was.
HRESULT CIDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (keyState & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
  dropped_ = true;
  return DRAGDROP_S_DROP;
}

HRESULT CIDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// ---- CDragSourceHelper ----

CDragSourceHelper::CDragSourceHelper() {
  if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                              reinterpret_cast<void**>(helper_.GetAddressOf())))) {
    helper_.Detach();  // A failed call answers no reference.
  }
}

CDragSourceHelper::~CDragSourceHelper() = default;

HRESULT CDragSourceHelper::InitializeFromBitmap(HBITMAP bitmap, POINT point, const RECT& rect,
                                                IDataObject* data, COLORREF colorKey) {
  if (!helper_) return E_FAIL;
  BITMAP info = {};
  if (GetObjectW(bitmap, sizeof(info), &info) == 0) return E_INVALIDARG;
  SHDRAGIMAGE image = {};
  image.sizeDragImage.cx = info.bmWidth;
  image.sizeDragImage.cy = info.bmHeight;
  // The cursor's place inside the image: a point at x 110 with rect.left at 100 gives an offset of
  // 10.
  image.ptOffset.x = point.x - rect.left;
  image.ptOffset.y = point.y - rect.top;
  image.hbmpDragImage = bitmap;
  image.crColorKey = colorKey;
  // The helper stores the image in data through SetData under formats of its own, so the data
  // object has to accept formats it does not know, as CIDataObject does.
  return helper_->InitializeFromBitmap(&image, data);
}

// ---- Dropped DIB blocks ----

namespace {

// The pieces of a packed DIB, checked against the block's size.
struct PackedDib {
  BITMAPINFOHEADER header;      // Normalised to a plain 40-byte header.
  // The pointers lead into the parsed block, so they are valid only while it stays locked.
  const BYTE* masks = nullptr;  // Three DWORD masks for BI_BITFIELDS.
  const RGBQUAD* colors = nullptr;
  DWORD colorCount = 0;
  const BYTE* bits = nullptr;
  size_t bitsSize = 0;
};

// Walks the block with offset in the order header, masks, colour table, pixels. Returns false as
// soon as a part does not fit or is not supported; dib may be partly filled by then and must not
// be used.
bool ParsePackedDib(const BYTE* block, size_t size, PackedDib* dib) {
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, block, sizeof(header));
  // Older core headers and anything longer than a V5 header are refused.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > sizeof(BITMAPV5HEADER) ||
      header.biSize > size) {
    return false;
  }
  // A negative height means rows stored from the top down and is allowed.
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == LONG_MIN || header.biPlanes != 1) {
    return false;
  }
  const WORD bpp = header.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  const bool bitfields = header.biCompression == BI_BITFIELDS;
  // Run-length and other compressed kinds are refused because the size computed below holds only
  // for plain rows.
  if (header.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32))) return false;

  size_t offset = header.biSize;
  if (bitfields) {
    // A 40-byte header is followed by the masks; longer headers hold them at
    // the same place inside.
    dib->masks = block + sizeof(BITMAPINFOHEADER);
    if (header.biSize == sizeof(BITMAPINFOHEADER)) offset += 3 * sizeof(DWORD);
    if (offset > size) return false;
  }
  DWORD colors = header.biClrUsed;
  if (bpp <= 8) {
    const DWORD maximum = 1u << bpp;
    // Zero stands for a full table, so 4 bits per pixel give 16 colours; a larger count is cut to
    // that maximum.
    if (colors == 0 || colors > maximum) colors = maximum;
  } else if (colors > 256) {
    return false;
  }
  // Also keeps offset within size, without which size - offset further down would wrap to a huge
  // number.
  if (offset + static_cast<size_t>(colors) * sizeof(RGBQUAD) > size) return false;
  dib->colors = reinterpret_cast<const RGBQUAD*>(block + offset);
  dib->colorCount = colors;
  offset += static_cast<size_t>(colors) * sizeof(RGBQUAD);

  // Rows are padded to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4, so 16
  // bytes. The arithmetic is in 64 bits because width times bit count can exceed 32.
  const unsigned long long stride = ((static_cast<unsigned long long>(header.biWidth) * bpp + 31) / 32) * 4;
  const unsigned long long rows =
      header.biHeight < 0 ? static_cast<unsigned long long>(-static_cast<long long>(header.biHeight))
                          : static_cast<unsigned long long>(header.biHeight);
  const unsigned long long bitsSize = stride * rows;
  if (bitsSize > size - offset) return false;

  dib->header = header;
  // Extra fields of a longer header are dropped, so the masks and colours must directly follow
  // these 40 bytes when the header is rebuilt. biClrUsed takes the adjusted count to match the
  // table that is copied.
  dib->header.biSize = sizeof(BITMAPINFOHEADER);
  dib->header.biClrUsed = colors;
  dib->header.biSizeImage = static_cast<DWORD>(bitsSize);
  dib->bits = block + offset;
  dib->bitsSize = static_cast<size_t>(bitsSize);
  return true;
}

}  // namespace

// Makes a new bitmap that the caller owns, or returns null when the block cannot be locked, parsed
// or turned into a DIB section. The block is only read and remains the caller's.
HBITMAP CreateBitmapFromDibBlock(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  const SIZE_T size = GlobalSize(block);
  const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
  if (data == nullptr) return nullptr;
  ppx::base::ScopedBitmap bitmap;
  PackedDib dib;
  if (ParsePackedDib(data, size, &dib)) {
    // Rebuilt from the checked pieces: header, masks, colour table.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD) + dib.colorCount * sizeof(RGBQUAD));
    BYTE* out = info.data();
    std::memcpy(out, &dib.header, sizeof(BITMAPINFOHEADER));
    out += sizeof(BITMAPINFOHEADER);
    // Without masks the colours move up to follow the header directly, and the 12 bytes reserved
    // for the masks stay unused at the end.
    if (dib.masks != nullptr) {
      std::memcpy(out, dib.masks, 3 * sizeof(DWORD));
      out += 3 * sizeof(DWORD);
    }
    std::memcpy(out, dib.colors, dib.colorCount * sizeof(RGBQUAD));
    void* bits = nullptr;
    bitmap.Reset(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                  nullptr, 0));
    if (bitmap && bits != nullptr) {
      // The section was made with the same width, height and bit count, so its rows have the same
      // stride and order and one copy is enough.
      std::memcpy(bits, dib.bits, dib.bitsSize);
    } else {
      bitmap.Reset();
    }
  }
  // Unlocked only now, since the pieces in dib were read straight from the block until the copy
  // above.
  GlobalUnlock(block);
  return bitmap.Release();
}

}  // namespace Dovra
