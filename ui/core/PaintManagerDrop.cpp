// The paint manager's part in OLE drag and drop: the drop target registered
// on its window, the conversion of a drop into a bitmap for the window, and
// dragging a control out of the window as a picture.
#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "base/debug_print.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DragDrop.h"
#include "ui/core/PaintManagerInternal.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

// The drop target proper. A separate, reference-counted object rather than
// a base of the manager: the manager is embedded in its window object and
// must never be deleted by a COM Release. The manager detaches itself when
// it goes, so a late call from OLE finds no manager and drops nothing.
class CPaintManagerUI::DropTarget : public CIDropTarget {
 public:
  explicit DropTarget(CPaintManagerUI* manager) : manager_(manager) {}

  bool OnDrop(FORMATETC* format, STGMEDIUM& medium, DWORD* effect) override {
    return manager_ != nullptr ? manager_->OnDrop(format, medium, effect) : true;
  }

  void Detach() { manager_ = nullptr; }

 private:
  CPaintManagerUI* manager_;
};

bool CPaintManagerUI::RegisterDropTarget() {
  if (window_ == nullptr) return false;
  if (dropTarget_ == nullptr) {
    dropTarget_ = new DropTarget(this);
    dropTarget_->AddRef();
  }
  dropTarget_->SetTargetWindow(window_);
  HRESULT hr = ::RegisterDragDrop(window_, dropTarget_);
  if (FAILED(hr)) {
    ppx::base::DebugPrintW(L"Dovra: RegisterDragDrop failed, hr=0x%08lX.\n", static_cast<unsigned long>(hr));
    return false;
  }
  dropTarget_->ClearSupportedFormats();
  const struct {
    CLIPFORMAT format;
    DWORD medium;
  } kAccepted[] = {
      {CF_BITMAP, TYMED_GDI},
      {CF_DIB, TYMED_HGLOBAL},
      {CF_HDROP, TYMED_HGLOBAL},
      {CF_ENHMETAFILE, TYMED_ENHMF},
  };
  for (const auto& accepted : kAccepted) {
    FORMATETC format = {accepted.format, nullptr, DVASPECT_CONTENT, -1, accepted.medium};
    dropTarget_->AddSupportedFormat(format);
  }
  return true;
}

void CPaintManagerUI::RevokeDropTarget() {
  // OLE holds a reference to the target while the window is registered;
  // the registration must end while the window still exists.
  if (window_ != nullptr && dropTarget_ != nullptr) ::RevokeDragDrop(window_);
}

void CPaintManagerUI::ReleaseDropTarget() {
  if (dropTarget_ == nullptr) return;
  if (window_ != nullptr && ::IsWindow(window_)) ::RevokeDragDrop(window_);
  dropTarget_->Detach();
  dropTarget_->Release();
  dropTarget_ = nullptr;
}

namespace {

HBITMAP BitmapFromMetafile(HENHMETAFILE metafile) {
  ENHMETAHEADER header = {};
  if (::GetEnhMetaFileHeader(metafile, sizeof(header), &header) == 0) return nullptr;
  HDC screen = ::GetDC(nullptr);
  // The frame is in hundredths of a millimetre.
  const int width = ::MulDiv(header.rclFrame.right - header.rclFrame.left, ::GetDeviceCaps(screen, HORZRES),
                             ::GetDeviceCaps(screen, HORZSIZE) * 100);
  const int height = ::MulDiv(header.rclFrame.bottom - header.rclFrame.top, ::GetDeviceCaps(screen, VERTRES),
                              ::GetDeviceCaps(screen, VERTSIZE) * 100);
  HBITMAP bitmap = nullptr;
  if (width > 0 && height > 0) {
    HDC dc = ::CreateCompatibleDC(screen);
    bitmap = ::CreateCompatibleBitmap(screen, width, height);
    if (dc != nullptr && bitmap != nullptr) {
      HGDIOBJ old = ::SelectObject(dc, bitmap);
      RECT rc = {0, 0, width, height};
      ::PlayEnhMetaFile(dc, metafile, &rc);
      ::SelectObject(dc, old);
    }
    if (dc != nullptr) ::DeleteDC(dc);
  }
  ::ReleaseDC(nullptr, screen);
  return bitmap;
}

HBITMAP BitmapFromDroppedFile(HDROP drop) {
  UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
  if (length == 0) return nullptr;
  std::vector<wchar_t> path(length + 1);
  if (::DragQueryFileW(drop, 0, path.data(), length + 1) == 0) return nullptr;
  return static_cast<HBITMAP>(::LoadImageW(nullptr, path.data(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

}  // namespace

bool CPaintManagerUI::OnDrop(FORMATETC* format, STGMEDIUM& medium, DWORD* /*effect*/) {
  if (format == nullptr || window_ == nullptr) return true;
  // No button-up here: a control dragged and dropped on itself would report
  // a click. The drag's own press ends where the drag started.
  HBITMAP bitmap = nullptr;
  bool releaseMedium = true;
  switch (format->cfFormat) {
    case CF_DIB:
      if (medium.tymed == TYMED_HGLOBAL) bitmap = CreateBitmapFromDibBlock(medium.hGlobal);
      break;
    case CF_BITMAP:
      if (medium.tymed == TYMED_GDI) {
        bitmap = medium.hBitmap;
        // The window takes the medium's own bitmap.
        releaseMedium = false;
      }
      break;
    case CF_ENHMETAFILE:
      if (medium.tymed == TYMED_ENHMF) bitmap = BitmapFromMetafile(medium.hEnhMetaFile);
      break;
    case CF_HDROP:
      if (medium.tymed == TYMED_HGLOBAL) bitmap = BitmapFromDroppedFile(static_cast<HDROP>(medium.hGlobal));
      break;
    default:
      break;
  }
  if (bitmap != nullptr) {
    HBITMAP previous = reinterpret_cast<HBITMAP>(
        ::SendMessageW(window_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (previous != nullptr && previous != bitmap) ::DeleteObject(previous);
  }
  return releaseMedium;
}

void CPaintManagerUI::StartControlDrag() {
  ReleaseMouseCapture();
  if (dragBitmap_ == nullptr) return;
  // The drag loop takes the pointer and the button's release from here on:
  // the pressed control (and the one under the pointer) hear that the
  // pointer left them, so that they drop their pushed, captured and hot
  // states now rather than at the next press.
  CControlUI* hover = hover_;
  CControlUI* pressed = click_;
  hover_ = nullptr;
  if (hover != nullptr) Send(hover, kEventMouseLeave, lastMousePos_, 0);
  if (pressed != nullptr && pressed != hover && pressed == click_) {
    Send(pressed, kEventMouseLeave, lastMousePos_, 0);
  }
  CIDropSource* source = new CIDropSource();
  source->AddRef();
  CIDataObject* data = new CIDataObject(source);
  data->AddRef();

  FORMATETC bitmapFormat = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM bitmapMedium = {};
  bitmapMedium.tymed = TYMED_GDI;
  bitmapMedium.hBitmap = dragBitmap_;
  // Without release the data object keeps a duplicate; the manager keeps
  // its own bitmap.
  data->SetData(&bitmapFormat, &bitmapMedium, FALSE);

  BITMAP info = {};
  ::GetObjectW(dragBitmap_, sizeof(info), &info);
  RECT bounds = {0, 0, info.bmWidth, info.bmHeight};
  HDC metafileDc = ::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  if (metafileDc != nullptr) {
    HDC source_dc = ::CreateCompatibleDC(metafileDc);
    if (source_dc != nullptr) {
      HGDIOBJ old = ::SelectObject(source_dc, dragBitmap_);
      ::BitBlt(metafileDc, 0, 0, info.bmWidth, info.bmHeight, source_dc, 0, 0, SRCCOPY);
      ::SelectObject(source_dc, old);
      ::DeleteDC(source_dc);
    }
    HENHMETAFILE metafile = ::CloseEnhMetaFile(metafileDc);
    if (metafile != nullptr) {
      FORMATETC metafileFormat = {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
      STGMEDIUM metafileMedium = {};
      metafileMedium.tymed = TYMED_ENHMF;
      metafileMedium.hEnhMetaFile = metafile;
      if (FAILED(data->SetData(&metafileFormat, &metafileMedium, TRUE))) ::DeleteEnhMetaFile(metafile);
    }
  }

  {
    CDragSourceHelper helper;
    POINT offset = {info.bmWidth / 2, info.bmHeight / 2};
    // The shell takes ownership of the image it is given: hand it a copy.
    HBITMAP image = static_cast<HBITMAP>(::CopyImage(dragBitmap_, IMAGE_BITMAP, 0, 0, 0));
    if (image != nullptr &&
        FAILED(helper.InitializeFromBitmap(image, offset, bounds, data, ::GetSysColor(COLOR_WINDOW)))) {
      ::DeleteObject(image);
    }
    DWORD effect = DROPEFFECT_NONE;
    ::DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  }
  data->Release();
  source->Release();
  dragArmed_ = false;
  // The drag loop took the button's release: the press that started the drag
  // ends here, without a button-up (so without a click).
  click_ = nullptr;
}

}  // namespace Dovra
