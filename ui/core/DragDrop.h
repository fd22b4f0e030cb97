// The framework's OLE drag-and-drop objects. A paint manager is a drop
// target for bitmap-like formats; a control with dragging enabled is
// dragged out of a window as a bitmap through CIDataObject, CIDropSource and
// the shell's drag-image helper.
//
// All objects are COM objects with plain (not thread-safe) reference counts,
// used on the UI thread only. Each starts with a count of 0: the creator
// takes the first reference.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <vector>

#include "base/com_ptr.h"

namespace Dovra {

// An IDropTarget that accepts a list of formats in preference order and
// hands a drop to OnDrop. The effect is decided by the keys: Ctrl+Shift
// link, Ctrl copy, Shift move; without a modifier the first allowed of copy,
// move and link. An effect the source does not allow refuses the drop.
class CIDropTarget : public IDropTarget {
 public:
  CIDropTarget();
  CIDropTarget(const CIDropTarget&) = delete;
  CIDropTarget& operator=(const CIDropTarget&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDropTarget
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

  virtual ~CIDropTarget();

  // Receives the dropped medium of an accepted format. True: the medium is
  // released by the target afterwards; false: the receiver took its contents
  // (for example a bitmap handed to a window) and it is not released.
  virtual bool OnDrop(FORMATETC* format, STGMEDIUM& medium, DWORD* effect) = 0;

  // The window that the drag-image helper draws over.
  void SetTargetWindow(HWND window) { window_ = window; }
  HWND GetTargetWindow() const { return window_; }
  // Appended; earlier formats are preferred.
  void AddSupportedFormat(const FORMATETC& format) { formats_.push_back(format); }
  void ClearSupportedFormats();
  const std::vector<FORMATETC>& GetSupportedFormats() const { return formats_; }

 protected:
  // The effect rule above; answers whether the drop is accepted. *effect
  // holds the allowed effects on entry and the chosen one on return.
  bool QueryDrop(DWORD keyState, DWORD* effect) const;

 private:
  ULONG refCount_ = 0;
  bool allowDrop_ = false;
  ppx::base::ComPtr<IDropTargetHelper> helper_;  // Null without the shell helper.
  std::vector<FORMATETC> formats_;
  // Index into formats_ of the format found for the current drag, -1 none.
  int acceptedFormat_ = -1;
  HWND window_ = nullptr;
};

class CIDropSource;

// An IDataObject holding owned copies of formats and media, parallel lists.
class CIDataObject final : public IDataObject {
 public:
  explicit CIDataObject(CIDropSource* source);
  CIDataObject(const CIDataObject&) = delete;
  CIDataObject& operator=(const CIDataObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDataObject
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  // release true: the object takes the medium as passed; false: it keeps a
  // copy and the caller still owns the original.
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                    DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumerator) override;

  CIDropSource* GetDropSource() const { return source_; }

 private:
  ~CIDataObject();

  ULONG refCount_ = 0;
  CIDropSource* source_;  // The drag this object belongs to; not counted.
  std::vector<FORMATETC*> formats_;
  std::vector<STGMEDIUM*> media_;
};

// Enumerates its own copy of a list of formats.
class CEnumFormatEtc final : public IEnumFORMATETC {
 public:
  explicit CEnumFormatEtc(const std::vector<FORMATETC>& formats, ULONG index = 0);
  CEnumFormatEtc(const CEnumFormatEtc&) = delete;
  CEnumFormatEtc& operator=(const CEnumFormatEtc&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IEnumFORMATETC. Next accepts a null fetched pointer for a count of 1.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** clone) override;

 private:
  ~CEnumFormatEtc() = default;

  ULONG refCount_ = 0;
  std::vector<FORMATETC> formats_;
  ULONG index_ = 0;
};

// Ends the drag when no mouse button is held (a drop) or on Escape (cancel).
class CIDropSource final : public IDropSource {
 public:
  CIDropSource() = default;
  CIDropSource(const CIDropSource&) = delete;
  CIDropSource& operator=(const CIDropSource&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDropSource
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

  bool IsDropped() const { return dropped_; }

 private:
  ~CIDropSource() = default;

  ULONG refCount_ = 0;
  bool dropped_ = false;
};

// The shell's drag-image helper for a drag source.
class CDragSourceHelper {
 public:
  CDragSourceHelper();
  CDragSourceHelper(const CDragSourceHelper&) = delete;
  CDragSourceHelper& operator=(const CDragSourceHelper&) = delete;
  ~CDragSourceHelper();

  bool IsAvailable() const { return static_cast<bool>(helper_); }
  // The drag image is the bitmap at its own size with the cursor at point
  // relative to rect's top-left. E_FAIL without the shell helper.
  HRESULT InitializeFromBitmap(HBITMAP bitmap, POINT point, const RECT& rect, IDataObject* data,
                               COLORREF colorKey = GetSysColor(COLOR_WINDOW));

 private:
  ppx::base::ComPtr<IDragSourceHelper> helper_;
};

// A bitmap from a dropped CF_DIB block, which may come from another process:
// the header, the colour table and the bits are checked against the block's
// size before use. Null for a malformed or unsupported block. The caller
// deletes the bitmap.
HBITMAP CreateBitmapFromDibBlock(HGLOBAL block);

}  // namespace Dovra
