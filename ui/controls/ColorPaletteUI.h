// A colour picker ("ColorPalette"): a field of hues (across) by lightness
// (down) over a saturation bar. Pressing or dragging in the field picks hue
// and lightness and in the bar the saturation; releasing the mouse sends
// "colorchanged" with the colour (0xFFRRGGBB) in wParam. Field and bar are
// drawn from a 32-bit DIB of the control's own, stretched to its width; a
// thumb image marks the choice in both. UI thread only.
#pragma once

#include <memory>

#include "base/scoped_gdi.h"
#include "ui/core/ControlUI.h"

namespace Dovra {

class CColorPaletteUI : public CControlUI {
 public:
  CColorPaletteUI();
  ~CColorPaletteUI() override;

  StringW GetClassName() const override;  // "ColorPalette"
  // "ColorPalette" (case-sensitive), else the base's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // Also moves the field's thumb and redraws field and bar.
  void SetPos(const RECT& rc, bool invalidate = true) override;
  // Makes the off-screen bitmap.
  void OnInitialize() override;
  void HandleEvent(ControlEvent& event) override;
  // "palletheight", "barheight", "thumbimage" (names with case); the rest
  // goes to the control base.
  void SetAttribute(const StringW& name, const StringW& value) override;
  void PaintBkColor(HDC dc) override;

  // The chosen colour, 0xFFRRGGBB.
  DWORD GetSelectColor() const;
  int GetHue() const { return hue_; }                // 0..360
  int GetSaturation() const { return saturation_; }  // 0..200
  int GetLightness() const { return lightness_; }    // 0..200
  // Field height in pixels (200 by default).
  void SetPalletHeight(int height) { fieldHeight_ = height; }
  int GetPalletHeight() const { return fieldHeight_; }
  // Bar height in pixels (10 by default, at most 150).
  void SetBarHeight(int height) { barHeight_ = height > 150 ? 150 : height; }
  int GetBarHeight() const { return barHeight_; }
  // Requests a layout when the image changes.
  void SetThumbImage(const StringW& image);
  StringW GetThumbImage() const { return thumbImage_; }

  // Field and bar into the control's rectangle, with the thumbs.
  virtual void PaintPallet(HDC dc);

 protected:
  // Rows 1..200 of the bitmap: hue by lightness at the current saturation.
  void UpdateField();
  // Rows 210.. of the bitmap: saturation at the current hue and lightness.
  void UpdateBar();
  // Hue and lightness from a point in the field; the thumb goes there.
  void PickInField(POINT point);

  std::unique_ptr<ppx::base::ScopedDibDC> surface_;  // Made at initialisation.
  DWORD* pixels_ = nullptr;  // The surface's pixels, top-down BGRA (owned by surface_).
  UINT state_ = 0;           // 0x10 while pressed.
  bool barDragging_ = false;
  bool fieldDragging_ = false;
  int hue_ = 180;
  int saturation_ = 200;
  int lightness_ = 100;
  int fieldHeight_ = 200;
  int barHeight_ = 10;
  POINT thumb_ = {0, 0};
  StringW thumbImage_;
};

}  // namespace Dovra
