// A label that reacts to mouse and keyboard: it tracks hot, pushed and
// focused states, paints a state image, fore image, background colour, text
// colour and font for each, sends "click" when activated (a release inside
// it after a press, or Space and Return), "menu" on a context-menu event
// when its menu is enabled, and can switch a tab layout to a bound page.
// Layout element "Button". UI thread only.
#pragma once

#include "ui/controls/LabelUI.h"
#include "ui/core/StateImages.h"

namespace Dovra {

// The state word shared by the button-like controls.
enum : UINT {
  kButtonFocused = 0x01,
  kButtonSelected = 0x02,  // options only
  kButtonDisabled = 0x04,
  kButtonHot = 0x08,
  kButtonPushed = 0x10,
  kButtonCaptured = 0x40,  // a press inside the control holds the mouse
};

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  ~CButtonUI() override;

  StringW GetClassName() const override;  // "Button"
  void* GetInterfaceByName(const StringW& name) override;
  // Wants the set-cursor event while enabled; a tab stop while
  // keyboard-enabled.
  UINT GetControlFlags() const override;
  // Sends "click" and selects the bound tab page.
  bool Activate() override;
  // Disabling clears the state word.
  void SetEnabled(bool enable = true) override;
  void HandleEvent(ControlEvent& event) override;
  // Images, state colours and fonts, "bindtabindex", "bindtablayoutname";
  // the rest goes to the label.
  void SetAttribute(const StringW& name, const StringW& value) override;
  void PaintBkColor(HDC dc) override;
  void PaintStatusImage(HDC dc) override;
  void PaintForeImage(HDC dc) override;
  void PaintText(HDC dc) override;

  // Image strings of the states. Setters repaint.
  virtual StringW GetNormalImage() const;
  virtual void SetNormalImage(const StringW& image);
  virtual StringW GetHotImage() const;
  virtual void SetHotImage(const StringW& image);
  virtual StringW GetPushedImage() const;
  virtual void SetPushedImage(const StringW& image);
  virtual StringW GetFocusedImage() const;
  virtual void SetFocusedImage(const StringW& image);
  virtual StringW GetDisabledImage() const;
  virtual void SetDisabledImage(const StringW& image);
  virtual StringW GetHotForeImage() const;
  virtual void SetHotForeImage(const StringW& image);
  virtual StringW GetPushedForeImage() const;
  virtual void SetPushedForeImage(const StringW& image);
  virtual StringW GetFocusedForeImage() const;
  virtual void SetFocusedForeImage(const StringW& image);
  virtual StringW GetDisabledForeImage() const;
  virtual void SetDisabledForeImage(const StringW& image);

  // State fonts (manager font ids, -1 = not set); setters repaint.
  void SetHotFont(int font);
  int GetHotFont() const { return hotFont_; }
  void SetPushedFont(int font);
  int GetPushedFont() const { return pushedFont_; }
  void SetFocusedFont(int font);
  int GetFocusedFont() const { return focusedFont_; }
  void SetDisabledFont(int font);
  int GetDisabledFont() const { return disabledFont_; }

  // State background colours (ARGB, 0 = not set); setters repaint.
  void SetHotBkColor(DWORD color);
  DWORD GetHotBkColor() const { return hotBkColor_; }
  void SetPushedBkColor(DWORD color);
  DWORD GetPushedBkColor() const { return pushedBkColor_; }
  void SetDisabledBkColor(DWORD color);
  DWORD GetDisabledBkColor() const { return disabledBkColor_; }
  // State text colours; setters only store.
  void SetHotTextColor(DWORD color) { hotTextColor_ = color; }
  DWORD GetHotTextColor() const { return hotTextColor_; }
  void SetPushedTextColor(DWORD color) { pushedTextColor_ = color; }
  DWORD GetPushedTextColor() const { return pushedTextColor_; }
  void SetFocusedTextColor(DWORD color) { focusedTextColor_ = color; }
  DWORD GetFocusedTextColor() const { return focusedTextColor_; }

  // The tab layout (by name) and page that a click shows. Negative indexes
  // and null names are ignored.
  void SetBindTabIndex(int index);
  int GetBindTabIndex() const { return bindTabIndex_; }
  void SetBindTabLayoutName(const wchar_t* name);
  StringW GetBindTabLayoutName() const { return bindTabLayoutName_; }
  // Selects page index (the bound index when negative) of the bound tab
  // layout; nothing without a bound layout or page.
  void SelectBoundTabPage(int index);

  // The state word (kButton* bits).
  UINT GetButtonState() const { return buttonState_; }

 protected:
  // The focused and disabled bits from the control's state; every bit but
  // disabled cleared while the host window is disabled (withWindow).
  void RefreshStateBits(bool withWindow);
  // The text in colour and font, plainly or as markup.
  void DrawLabelText(HDC dc, DWORD color, int font);

  UINT buttonState_ = 0;
  int hotFont_ = -1;
  int pushedFont_ = -1;
  int focusedFont_ = -1;
  int disabledFont_ = -1;
  DWORD hotBkColor_ = 0;
  DWORD pushedBkColor_ = 0;
  DWORD disabledBkColor_ = 0;
  DWORD hotTextColor_ = 0;
  DWORD pushedTextColor_ = 0;
  DWORD focusedTextColor_ = 0;
  StateImages images_;
  StringW hotForeImage_;
  StringW focusedForeImage_;
  StringW disabledForeImage_;
  StringW pushedForeImage_;
  int bindTabIndex_ = -1;
  StringW bindTabLayoutName_;
};

}  // namespace Dovra
