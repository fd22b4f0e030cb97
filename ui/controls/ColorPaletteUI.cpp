/*
 * Lets the user pick a colour as hue, saturation and lightness from two areas drawn in an
 * off-screen bitmap. OnInitialize makes the bitmap, UpdateField and UpdateBar write its pixels,
 * and PaintPallet stretches them into the control. The mouse handler changes the three numbers and
 * rebuilds the area that depends on them: the field on saturation, the bar on hue and lightness.
 * Until the bitmap exists, updating and painting return early, so positions and values may be set
 * before initialisation.
 */
#include "ui/controls/ColorPaletteUI.h"

#include <algorithm>

#include "base/scoped_gdi.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

// The field takes columns 0 to 359 and rows 1 to 200, one column per degree of hue. The bar starts
// at row 210 with one column per saturation step.
constexpr int kBitmapWidth = 400;
constexpr int kBitmapHeight = 360;
constexpr int kFieldColumns = 360;
constexpr int kFieldRows = 200;
constexpr int kBarTop = 210;
constexpr int kBarColumns = 200;
constexpr UINT kPressed = 0x10;

int Clamp(long value, int low, int high) {
  return static_cast<int>(std::min<long>(std::max<long>(value, low), high));
}

// Brings t back into 0..1, then follows the hue circle: a rise from p to q, level at q, a fall
// back, level at p.
float HueToChannel(float p, float q, float t) {
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

// Hue, saturation and lightness in 0..1 to 0x00RRGGBB.
DWORD HslToRgb(float h, float s, float l) {
  const float third = 0.33333334f;
  float r = l;
  float g = l;
  float b = l;
  // Without saturation the three channels stay equal to the lightness, a grey. Hue 0 with s 1 and
  // l 0.5 gives q 1 and p 0, so red is 255 and the others 0.
  if (s != 0.0f) {
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    r = HueToChannel(p, q, h + third);
    g = HueToChannel(p, q, h);
    b = HueToChannel(p, q, h - third);
  }
  auto byte = [](float v) { return static_cast<DWORD>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f); };
  return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

}  // namespace

CColorPaletteUI::CColorPaletteUI() = default;

CColorPaletteUI::~CColorPaletteUI() = default;

StringW CColorPaletteUI::GetClassName() const { return L"ColorPalette"; }

void* CColorPaletteUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"ColorPalette")) return static_cast<CColorPaletteUI*>(this);
  return CControlUI::GetInterfaceByName(name);
}

void CColorPaletteUI::OnInitialize() {
  if (surface_) return;
  // A 32-bit DIB of our own: the pixels are written directly, whatever the
  // screen's format.
  HDC reference = manager_ != nullptr ? manager_->GetDrawDC() : nullptr;
  auto surface = std::make_unique<ppx::base::ScopedDibDC>(reference, kBitmapWidth, kBitmapHeight);
  // On failure both surface_ and pixels_ stay null, which the update and paint methods test for.
  if (!surface->ok()) return;
  surface_ = std::move(surface);
  pixels_ = reinterpret_cast<DWORD*>(surface_->pixels());
  std::fill(pixels_, pixels_ + kBitmapWidth * kBitmapHeight, 0xFF000000);
  UpdateField();
  UpdateBar();
}

void CColorPaletteUI::SetPos(const RECT& rc, bool invalidate) {
  CControlUI::SetPos(rc, invalidate);
  // Puts the thumb back where the stored values belong: hue 180 in a control 360 wide lies 180
  // pixels from the left.
  thumb_.x = itemRect_.left + itemRect_.GetWidth() * hue_ / 360;
  thumb_.y = itemRect_.top + (200 - lightness_) * fieldHeight_ / 200;
  UpdateField();
  UpdateBar();
}

// The pixels are written without GDI, so its batched calls are flushed first; a pending one could
// otherwise still be using the bitmap.
void CColorPaletteUI::UpdateField() {
  if (pixels_ == nullptr) return;  // Not initialised yet.
  ::GdiFlush();
  const float saturation = static_cast<float>(saturation_) / 200.0f;
  for (int row = kFieldRows; row >= 1; --row) {
    // Row 200 is lightness 0, row 100 is 0.5 and row 1 is 0.995, so light colours are at the top.
    const float lightness = static_cast<float>(kFieldRows - row) / 200.0f;
    DWORD* line = pixels_ + row * kBitmapWidth;
    for (int column = 0; column < kFieldColumns; ++column) {
      DWORD rgb = HslToRgb(static_cast<float>(column) / 360.0f, saturation, lightness);
      if (rgb == 0) rgb = 0x010000;  // Exact black is kept off (red 1).
      line[column] = 0xFF000000 | rgb;
    }
  }
}

void CColorPaletteUI::UpdateBar() {
  if (pixels_ == nullptr) return;
  ::GdiFlush();
  const float hue = static_cast<float>(hue_) / 360.0f;
  const float lightness = static_cast<float>(lightness_) / 200.0f;
  // The tallest bar, 150 rows, ends exactly at the bitmap's 360 rows; the second test keeps writes
  // inside it.
  for (int row = kBarTop; row < kBarTop + barHeight_ && row < kBitmapHeight; ++row) {
    DWORD* line = pixels_ + row * kBitmapWidth;
    for (int column = 0; column < kBarColumns; ++column) {
      line[column] = 0xFF000000 | HslToRgb(hue, static_cast<float>(column) / 200.0f, lightness);
    }
  }
}

DWORD CColorPaletteUI::GetSelectColor() const {
  return 0xFF000000 | HslToRgb(static_cast<float>(hue_) / 360.0f, static_cast<float>(saturation_) / 200.0f,
                               static_cast<float>(lightness_) / 200.0f);
}

void CColorPaletteUI::SetThumbImage(const StringW& image) {
  if (image == thumbImage_) return;
  thumbImage_ = image;
  RequestLayout();
}

void CColorPaletteUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name == StringW(L"palletheight")) {
    SetPalletHeight(ParseIntValue(value.GetData()));
  } else if (name == StringW(L"barheight")) {
    SetBarHeight(ParseIntValue(value.GetData()));
  } else if (name == StringW(L"thumbimage")) {
    SetThumbImage(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CColorPaletteUI::PaintBkColor(HDC dc) { PaintPallet(dc); }

void CColorPaletteUI::PaintPallet(HDC dc) {
  if (!surface_) return;
  const HDC memoryDc = surface_->dc();
  // The stretch mode set next belongs to the caller's dc, so its state is saved and restored at
  // the end.
  const int saved = ::SaveDC(dc);
  ::SetStretchBltMode(dc, HALFTONE);
  // The field is read from row 1 because UpdateField never writes row 0.
  const int width = itemRect_.GetWidth();
  ::StretchBlt(dc, itemRect_.left, itemRect_.top, width, fieldHeight_, memoryDc, 0, 1, kFieldColumns,
               kFieldRows, SRCCOPY);
  ::StretchBlt(dc, itemRect_.left, itemRect_.bottom - barHeight_, width, barHeight_, memoryDc, 0, kBarTop,
               kBarColumns, barHeight_, SRCCOPY);
  if (!thumbImage_.IsEmpty()) {
    const RECT fieldThumb = {thumb_.x - 4, thumb_.y - 4, thumb_.x + 4, thumb_.y + 4};
    CDrawEngine::DrawImageString(dc, manager_, fieldThumb, paintRect_, thumbImage_);
    // The bar's thumb is derived from the saturation at each paint: 50 in a control 300 wide puts
    // it 75 pixels in.
    const int barX = itemRect_.left + width * saturation_ / 200;
    const int barY = itemRect_.bottom - barHeight_ / 2;
    const RECT barThumb = {barX - 4, barY - 4, barX + 4, barY + 4};
    CDrawEngine::DrawImageString(dc, manager_, barThumb, paintRect_, thumbImage_);
  }
  ::RestoreDC(dc, saved);
}

void CColorPaletteUI::PickInField(POINT point) {
  // At least 1, so that an empty control does not divide by zero.
  const int width = std::max<int>(itemRect_.GetWidth(), 1);
  const int height = std::max<int>(fieldHeight_, 1);
  // In a control 300 wide, a point 75 pixels in gives hue 90; 50 pixels down a field 200 high
  // gives lightness 150.
  hue_ = Clamp((point.x - itemRect_.left) * 360 / width, 0, 360);
  lightness_ = 200 - Clamp((point.y - itemRect_.top) * 200 / height, 0, 200);
  thumb_.x = Clamp(point.x, itemRect_.left, itemRect_.right);
  thumb_.y = Clamp(point.y, itemRect_.top, itemRect_.top + fieldHeight_);
}

void CColorPaletteUI::HandleEvent(ControlEvent& event) {
  CControlUI::HandleEvent(event);
  const POINT pt = event.mouse;
  const int width = std::max<int>(itemRect_.GetWidth(), 1);
  switch (event.type) {
    case kEventButtonDown:
      if (pt.x >= itemRect_.left && pt.x < itemRect_.right && pt.y >= itemRect_.top &&
          pt.y < itemRect_.top + fieldHeight_) {
        PickInField(pt);
        state_ |= kPressed;
        fieldDragging_ = true;
        // Hue and lightness do not alter the field's pixels, so just the bar is rebuilt; a
        // saturation change does the reverse.
        UpdateBar();
      } else if (pt.x >= itemRect_.left && pt.x < itemRect_.right && pt.y >= itemRect_.bottom - barHeight_ &&
                 pt.y < itemRect_.bottom) {
        barDragging_ = true;
        state_ |= kPressed;
        saturation_ = Clamp((pt.x - itemRect_.left) * 200 / width, 0, 200);
        UpdateField();
      }
      break;
    case kEventButtonUp:
      if (IsEnabled() && manager_ != nullptr) {
        manager_->SendNotification(this, L"colorchanged", GetSelectColor(), 0);
      }
      state_ &= ~kPressed;
      barDragging_ = false;
      fieldDragging_ = false;
      break;
    case kEventMouseMove:
      if (!(state_ & kPressed)) {
        barDragging_ = false;
        fieldDragging_ = false;
      }
      // Left of or above the field the drag is not followed; beyond the right or bottom edge
      // PickInField clamps to the border.
      if (fieldDragging_ && pt.x >= itemRect_.left && pt.y >= itemRect_.top) {
        PickInField(pt);
        UpdateBar();
      } else if (barDragging_) {
        // The height of the pointer is not tested, so a bar drag goes on above or below the bar.
        saturation_ = Clamp((pt.x - itemRect_.left) * 200 / width, 0, 200);
        UpdateField();
      }
      break;
    default:
      // Skips the repaint below for events that change nothing here.
      return;
  }
  Invalidate();
}

}  // namespace Dovra
