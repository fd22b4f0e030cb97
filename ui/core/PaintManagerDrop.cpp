// The paint manager's part in OLE drag and drop: the drop target registered
// on its window, the conversion of a drop into a bitmap for the window, and
// dragging a control out of the window as a picture.
#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "base/com_ptr.h"
#include "base/debug_print.h"
#include "base/scoped_gdi.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DragDrop.h"
#include "ui/core/PaintManagerInternal.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

bool CPaintManagerUI::RegisterDropTarget() {
  if (window_ == nullptr) return false;
  if (!dropTarget_) dropTarget_ = ppx::base::ComPtr<DropTarget>(new DropTarget(this));
  dropTarget_->SetTargetWindow(window_);
  HRESULT hr = ::RegisterDragDrop(window_, dropTarget_.Get());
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
  if (window_ != nullptr && dropTarget_) ::RevokeDragDrop(window_);
}

void CPaintManagerUI::ReleaseDropTarget() {
  if (!dropTarget_) return;
  if (window_ != nullptr && ::IsWindow(window_)) ::RevokeDragDrop(window_);
  dropTarget_->ForgetManager();
  dropTarget_.Reset();
}

namespace {

HBITMAP BitmapFromMetafile(HENHMETAFILE metafile) {
  ENHMETAHEADER header = {};
  if (::GetEnhMetaFileHeader(metafile, sizeof(header), &header) == 0) return nullptr;
  ppx::base::ScopedGetDC screen(nullptr);
  // The frame is in hundredths of a millimetre.
  const int width =
      ::MulDiv(header.rclFrame.right - header.rclFrame.left, ::GetDeviceCaps(screen.Get(), HORZRES),
               ::GetDeviceCaps(screen.Get(), HORZSIZE) * 100);
  const int height =
      ::MulDiv(header.rclFrame.bottom - header.rclFrame.top, ::GetDeviceCaps(screen.Get(), VERTRES),
               ::GetDeviceCaps(screen.Get(), VERTSIZE) * 100);
  if (width <= 0 || height <= 0) return nullptr;
  ppx::base::ScopedCreateDC dc(::CreateCompatibleDC(screen.Get()));
  ppx::base::ScopedBitmap bitmap(::CreateCompatibleBitmap(screen.Get(), width, height));
  if (dc.IsValid() && bitmap.IsValid()) {
    ppx::base::ScopedSelectObject select(dc.Get(), bitmap.Get());
    RECT rc = {0, 0, width, height};
    ::PlayEnhMetaFile(dc.Get(), metafile, &rc);
  }
  // The caller takes the bitmap.
  return bitmap.Release();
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
    // The window hands back the bitmap it showed before, ours to delete.
    ppx::base::ScopedBitmap displaced(previous != bitmap ? previous : nullptr);
  }
  return releaseMedium;
}

void CPaintManagerUI::StartControlDrag() {
  ReleaseMouseCapture();
  if (!dragBitmap_.IsValid()) return;
  // The drag loop takes the pointer and the button's release from here on:
  // the pressed control (and the one under the pointer) hear that the
  // pointer left them, so that they drop their pushed, captured and hot
  // states now rather than at the next press.
  // Their handlers, and the drag loop's (a drop on the window itself, a
  // timer), may close the window and take the manager with its object.
  ManagerLifeGuard guard(this);
  CControlUI* hover = hover_;
  CControlUI* pressed = click_;
  hover_ = nullptr;
  if (hover != nullptr) Send(hover, kEventMouseLeave, lastMousePos_, 0);
  if (!guard.IsAlive()) return;
  if (pressed != nullptr && pressed != hover && pressed == click_) {
    Send(pressed, kEventMouseLeave, lastMousePos_, 0);
    if (!guard.IsAlive()) return;
  }
  // A leave handler may have ended the drag (the capture's release disarms
  // it) or dropped the picture.
  if (!dragBitmap_.IsValid()) return;
  ppx::base::ComPtr<CIDropSource> source(new CIDropSource());
  ppx::base::ComPtr<CIDataObject> data(new CIDataObject(source.Get()));

  FORMATETC bitmapFormat = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM bitmapMedium = {};
  bitmapMedium.tymed = TYMED_GDI;
  bitmapMedium.hBitmap = dragBitmap_.Get();
  // Without release the data object keeps a duplicate; the manager keeps
  // its own bitmap.
  data->SetData(&bitmapFormat, &bitmapMedium, FALSE);

  BITMAP info = {};
  ::GetObjectW(dragBitmap_.Get(), sizeof(info), &info);
  RECT bounds = {0, 0, info.bmWidth, info.bmHeight};
  HDC metafileDc = ::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  if (metafileDc != nullptr) {
    ppx::base::ScopedCreateDC sourceDc(::CreateCompatibleDC(metafileDc));
    if (sourceDc.IsValid()) {
      ppx::base::ScopedSelectObject select(sourceDc.Get(), dragBitmap_.Get());
      ::BitBlt(metafileDc, 0, 0, info.bmWidth, info.bmHeight, sourceDc.Get(), 0, 0, SRCCOPY);
    }
    HENHMETAFILE metafile = ::CloseEnhMetaFile(metafileDc);
    if (metafile != nullptr) {
      FORMATETC metafileFormat = {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
      STGMEDIUM metafileMedium = {};
      metafileMedium.tymed = TYMED_ENHMF;
      metafileMedium.hEnhMetaFile = metafile;
      // Taken by the data object when SetData succeeds; ours to delete otherwise.
      if (FAILED(data->SetData(&metafileFormat, &metafileMedium, TRUE))) ::DeleteEnhMetaFile(metafile);
    }
  }

  {
    CDragSourceHelper helper;
    POINT offset = {info.bmWidth / 2, info.bmHeight / 2};
    // The shell takes ownership of the image it is given: hand it a copy.
    ppx::base::ScopedBitmap image(
        static_cast<HBITMAP>(::CopyImage(dragBitmap_.Get(), IMAGE_BITMAP, 0, 0, 0)));
    if (image.IsValid() && SUCCEEDED(helper.InitializeFromBitmap(image.Get(), offset, bounds, data.Get(),
                                                                 ::GetSysColor(COLOR_WINDOW)))) {
      image.Release();
    }
    DWORD effect = DROPEFFECT_NONE;
    ::DoDragDrop(data.Get(), source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  }
  if (!guard.IsAlive()) return;
  dragArmed_ = false;
  // The drag loop took the button's release: the press that started the drag
  // ends here, without a button-up (so without a click).
  click_ = nullptr;
}

}  // namespace Dovra
