// A box that captures a key combination. Without the focus it is a label
// showing the combination's name ("Ctrl + Shift + F5"); with the focus it
// opens the system hot-key window over itself, which paints the name
// itself, and reports every change as "textchanged" and Return as "return".
// A cleared combination reads "无". Layout element "HotKey". UI thread only.
#pragma once

#include "ui/controls/NativeInputUI.h"

namespace Dovra {

class CHotKeyWnd;

class CHotKeyUI : public CNativeInputUI {
 public:
  CHotKeyUI();
  // Closes an open hot-key window first.
  ~CHotKeyUI() override;

  StringW GetClassName() const override;  // "HotKey"
  // "HotKey" matched with case, else the label's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // Tab stop and set-cursor while enabled.
  UINT GetControlFlags() const override;
  // A disabled control clears its state word.
  void SetEnabled(bool enable = true) override;
  // Stores the text as given and copies it into an open window.
  void SetText(const StringW& text) override;
  // Hiding the control while its window is open drops the focus.
  void SetVisible(bool visible = true) override;
  void SetParentVisible(bool visible) override;
  // "normalimage", "hotimage", "focusedimage", "disabledimage",
  // "nativebkcolor", names matched with case; the rest to the label.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The base for a fixed height, else the font's height + 6.
  CUiSize MeasureSize(SIZE available) override;
  void PaintStatusImage(HDC dc) override;
  void PaintText(HDC dc) override;

  // A virtual-key code and HOTKEYF_ modifier bits (1 Shift, 2 Ctrl, 4 Alt,
  // 8 extended key).
  void SetHotKey(WORD virtualKey, WORD modifiers);
  WORD GetHotKey() const { return virtualKey_; }
  WORD GetModifiers() const { return modifiers_; }

  void SetNormalImage(const StringW& image);
  StringW GetNormalImage() const { return images_.normal; }
  void SetHotImage(const StringW& image);
  StringW GetHotImage() const { return images_.hot; }
  void SetFocusedImage(const StringW& image);
  StringW GetFocusedImage() const { return images_.focused; }
  void SetDisabledImage(const StringW& image);
  StringW GetDisabledImage() const { return images_.disabled; }
  void SetNativeBkColor(DWORD color) { nativeBkColor_ = color; }
  DWORD GetNativeBkColor() const { return nativeBkColor_; }

  UINT GetButtonState() const { return buttonState_; }
  // The open hot-key window, null while closed.
  HWND GetNativeWindow() const;

 private:
  // ---- CNativeInputUI ----
  bool HasNativeWindow() const override;
  void OpenOnFocus() override;
  void OnPress(const ControlEvent& event) override;
  bool OnHover(const ControlEvent& event, bool enabled) override;

  friend class CHotKeyWnd;

  void OpenNativeWindow();

  CHotKeyWnd* window_ = nullptr;  // Deletes itself and clears this when destroyed.
  UINT buttonState_ = 0;
  StateImages images_;  // Pushed is never used.
  DWORD nativeBkColor_ = 0xFFFFFFFF;
  WORD virtualKey_ = 0;
  WORD modifiers_ = 0;
};

}  // namespace Dovra
