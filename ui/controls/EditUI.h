// The framework's single-line text box. Without the keyboard focus it is a
// label that paints its text (masked for passwords, or a tip text while
// empty) and a state image; with the focus it opens a native Win32 edit
// window (CEditWnd) over its text area, copies every change of that window
// back into its text and reports it as "textchanged", and reports Return as
// "return". Losing the focus closes the native window again. Layout element
// "Edit"; the IP-address control derives from it. UI thread only.
#pragma once

#include "ui/controls/NativeInputUI.h"

namespace Dovra {

class CEditWnd;

class CEditUI : public CNativeInputUI {
 public:
  CEditUI();
  // Closes an open native window first.
  ~CEditUI() override;

  StringW GetClassName() const override;  // "Edit"
  void* GetInterfaceByName(const StringW& name) override;
  // Tab stop and set-cursor while enabled.
  UINT GetControlFlags() const override;
  // Stores the text as given (no line-break replacement) and copies it into
  // an open native window.
  void SetText(const StringW& text) override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void Move(int dx, int dy, bool invalidate = true) override;
  // Hiding the edit while its window is open drops the focus, which closes
  // the window.
  void SetVisible(bool visible = true) override;
  void SetParentVisible(bool visible) override;
  // A disabled edit clears its state word.
  void SetEnabled(bool enable = true) override;
  // "readonly", "numberonly", "autoselall" (name and value "true" matched
  // with case), "password", "passwordchar", "maxchar", the four state
  // images, "tipvalue", "tipvaluecolor", "nativetextcolor", "nativebkcolor";
  // the rest goes to the label.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The base for a fixed height, else the font's height + 6.
  CUiSize MeasureSize(SIZE available) override;
  void PaintStatusImage(HDC dc) override;
  void PaintText(HDC dc) override;

  // Characters the native window accepts (255 by default).
  void SetMaxChar(UINT count);
  UINT GetMaxChar() const { return maxChar_; }
  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const { return readOnly_; }
  void SetPassword(bool password);
  bool IsPassword() const { return password_; }
  void SetPasswordChar(wchar_t ch);
  wchar_t GetPasswordChar() const { return passwordChar_; }
  // ES_NUMBER for the next native window.
  void SetNumberOnly(bool numberOnly);
  bool IsNumberOnly() const { return (extraStyles_ & ES_NUMBER) != 0; }
  // Select the whole text when the native window opens or is clicked.
  void SetAutoSelAll(bool autoSelAll) { autoSelAll_ = autoSelAll; }
  bool IsAutoSelAll() const { return autoSelAll_; }
  // Extra native window styles (ES_NUMBER).
  UINT GetWindowStyles() const { return extraStyles_; }

  // Image strings of the states; setters repaint.
  void SetNormalImage(const StringW& image);
  StringW GetNormalImage() const { return images_.normal; }
  void SetHotImage(const StringW& image);
  StringW GetHotImage() const { return images_.hot; }
  void SetFocusedImage(const StringW& image);
  StringW GetFocusedImage() const { return images_.focused; }
  void SetDisabledImage(const StringW& image);
  StringW GetDisabledImage() const { return images_.disabled; }

  // The text shown while the edit is empty; with the resource-text flag it
  // is an id of the resource catalog.
  void SetTipValue(const StringW& tip) { tipValue_ = tip; }
  StringW GetTipValue() const;
  void SetTipValueColor(DWORD color) { tipValueColor_ = color; }
  DWORD GetTipValueColor() const { return tipValueColor_; }
  // Stored only: the native window's text takes the control's text colour.
  void SetNativeEditTextColor(DWORD color) { nativeTextColor_ = color; }
  DWORD GetNativeEditTextColor() const { return nativeTextColor_; }
  // Below full opacity the native window shows the host's painting under it.
  void SetNativeEditBkColor(DWORD color) { nativeBkColor_ = color; }
  DWORD GetNativeEditBkColor() const { return nativeBkColor_; }

  UINT GetButtonState() const { return buttonState_; }
  // The open native window, null while closed.
  HWND GetNativeWindow() const;

 protected:
  // ---- CNativeInputUI ----
  bool HasNativeWindow() const override;
  void OpenOnFocus() override;
  void OnPress(const ControlEvent& event) override;
  bool OnHover(const ControlEvent& event, bool enabled) override;

  friend class CEditWnd;

  // Opens the native window; false when it could not be created.
  bool OpenNativeWindow();

  CEditWnd* window_ = nullptr;  // Deletes itself and clears this when destroyed.
  UINT maxChar_ = 255;
  bool readOnly_ = false;
  bool password_ = false;
  bool autoSelAll_ = false;
  wchar_t passwordChar_ = L'*';
  UINT buttonState_ = 0;
  StateImages images_;  // Pushed is never used.
  StringW tipValue_;
  DWORD tipValueColor_ = 0xFFBAC0C5;
  DWORD nativeBkColor_ = 0xFFFFFFFF;
  DWORD nativeTextColor_ = 0;
  UINT extraStyles_ = 0;
};

}  // namespace Dovra
