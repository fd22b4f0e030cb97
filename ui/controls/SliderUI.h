// A progress bar with a draggable thumb ("Slider"). Pressing or dragging
// moves the value to the point; the release and each mouse-wheel step send
// "valuechanged", and with "sendmove" each move of a drag sends
// "movevaluechanged". The background colours paint a track band, optionally
// narrower than the control ("bkcolorheight", "bkcolorwidth"); the thumb
// has colours and images per state. UI thread only.
#pragma once

#include "ui/controls/ButtonUI.h"  // The shared state bits.
#include "ui/controls/ProgressUI.h"

namespace Dovra {

// Slider state bits beyond the shared button ones: 0x40 while dragging.
enum : UINT { kSliderDragging = 0x40 };

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();
  ~CSliderUI() override;

  StringW GetClassName() const override;  // "Slider"
  void* GetInterfaceByName(const StringW& name) override;
  // Disabling clears the state word.
  void SetEnabled(bool enable = true) override;
  void HandleEvent(ControlEvent& event) override;
  // Thumb images, "thumbsize", "step", "sendmove", "bkcolorwidth",
  // "bkcolorheight" and thumb colours; the rest goes to the progress.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The track band.
  void PaintBkColor(HDC dc) override;
  // The thumb colour of the state.
  void PaintForeColor(HDC dc) override;
  // The thumb image of the state.
  void PaintForeImage(HDC dc) override;

  // Design units.
  void SetThumbSize(int width, int height);
  SIZE GetThumbSize() const { return SIZE{thumbWidth_, thumbHeight_}; }
  // Where the thumb is drawn for the current value, DPI-scaled.
  CUiRect GetThumbRect() const;
  // The value a wheel step adds or takes away.
  void SetChangeStep(int step) { step_ = step; }
  int GetChangeStep() const { return step_; }
  void SetCanSendMove(bool send) { sendMove_ = send; }
  bool GetCanSendMove() const { return sendMove_; }
  // The value, except while dragging (the drag decides then).
  void SetValueByStep(int value);
  // Track band thickness across the slider; -1 is the whole control.
  void SetBkColorWidth(int width);
  void SetBkColorHeight(int height);

  // ARGB, 0 = not set; setters repaint.
  void SetThumbColor(DWORD color);
  void SetHotThumbColor(DWORD color);
  void SetPushedThumbColor(DWORD color);
  void SetFocusedThumbColor(DWORD color);
  void SetDisabledThumbColor(DWORD color);
  // Image strings; setters repaint.
  void SetThumbImage(const StringW& image);
  void SetThumbHotImage(const StringW& image);
  void SetThumbPushedImage(const StringW& image);
  void SetThumbFocusedImage(const StringW& image);

  UINT GetButtonState() const { return buttonState_; }

 protected:
  // The value under a client point (thumb size unscaled).
  int ValueFromPoint(POINT point) const;
  void RefreshStateBits();
  void Notify(const wchar_t* type);

  int thumbWidth_ = 10;
  int thumbHeight_ = 10;
  UINT buttonState_ = 0;
  int step_ = 1;
  int bandWidth_ = -1;
  int bandHeight_ = -1;
  DWORD thumbColor_ = 0;
  DWORD hotThumbColor_ = 0;
  DWORD pushedThumbColor_ = 0;
  DWORD focusedThumbColor_ = 0;
  DWORD disabledThumbColor_ = 0;
  StringW thumbImage_;
  StringW thumbHotImage_;
  StringW thumbPushedImage_;
  StringW thumbFocusedImage_;
  StringW imageModifier_;
  bool sendMove_ = false;
};

}  // namespace Dovra
