// A windowless rich-text editor inside a framework window. It hosts the
// platform's text services ("Msftedit.dll", loaded at run time) through a
// text host of its own, paints them into the window's off-screen bitmap,
// drives the container's own scroll bars from them, and, as a message filter
// of its paint manager, hands them the keyboard, mouse, IME and context-menu
// messages of the host window. Layout element "RichEdit".
//
// Without the text services (the library or its function missing) the
// control keeps its text but edits nothing; it paints its background,
// images, border and tip text only.
//
// Notifications: "textchanged" after every change of the text, "return"
// for a Return held back from the text services (want-return off, or Ctrl
// held with want-ctrl-return off). UI thread only.
#pragma once

#include <windows.h>

#include <richedit.h>

#include "base/com_ptr.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/StateImages.h"

namespace Dovra {

class CTxtWinHost;

class CRichEditUI : public CContainerUI, public IMessageFilterUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;

  StringW GetClassName() const override;  // "RichEdit"
  // "RichEdit" matched with case, else the container's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // The text services' text; the stored text without them.
  StringW GetText() const override;
  // Replaces the whole text (an RTF text is read as RTF).
  void SetText(const StringW& text) override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void Move(int dx, int dy, bool invalidate = true) override;
  // Creates the text services (once).
  void OnInitialize() override;
  void HandleEvent(ControlEvent& event) override;
  // See the attribute table in the .cpp.
  void SetAttribute(const StringW& name, const StringW& value) override;
  CUiSize MeasureSize(SIZE available) override;
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;
  void PaintStatusImage(HDC dc) override;

  // The scroll bars are the text services': these scroll the text.
  void SetScrollPos(int cx, int cy, bool notify = true) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;

  // A message for the text services. Without them: S_FALSE. A Return
  // key-down that is not wanted is held back and reported as "return".
  virtual HRESULT TxSendMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const;
  // Answers whether a view change of the text services repaints the control.
  virtual bool OnTxViewChanged();
  // A notification of the text services (EN_ codes).
  virtual void OnTxNotify(DWORD code, void* data);

  // ---- IMessageFilterUI ----
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // ---- Settings ----
  bool IsWantTab() const { return wantTab_; }
  void SetWantTab(bool want) { wantTab_ = want; }
  bool IsWantReturn() const { return wantReturn_; }
  void SetWantReturn(bool want) { wantReturn_ = want; }
  bool IsWantCtrlReturn() const { return wantCtrlReturn_; }
  void SetWantCtrlReturn(bool want) { wantCtrlReturn_ = want; }
  bool IsTransparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool IsRich() const { return rich_; }
  void SetRich(bool rich);
  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // The platform's edit and window style bits, read when the text services
  // are created.
  LONG GetWinStyle() const { return style_; }
  void SetWinStyle(LONG style) { style_ = style; }
  // A font id of the manager (-1: its default font); applied to the text
  // services' default character format.
  int GetFont() const { return font_; }
  void SetFont(int font);
  DWORD GetTextColor() const { return textColor_; }
  void SetTextColor(DWORD color);
  // Characters the text accepts; 0 or less means 32767.
  int GetLimitText() const { return limitText_; }
  void SetLimitText(int count);
  RECT GetTextPadding() const { return textPadding_; }
  void SetTextPadding(const RECT& padding);
  StringW GetTipValue() const { return tipValue_; }
  void SetTipValue(const StringW& tip);
  DWORD GetTipValueColor() const { return tipValueColor_; }
  void SetTipValueColor(DWORD color);
  UINT GetTipValueStyle() const { return tipValueStyle_; }

  // ---- Text operations (each does nothing without the text services) ----
  bool CanUndo() const;
  bool CanRedo() const;
  bool Undo();
  bool Redo();
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  // Selects everything.
  void SetSelAll();
  void SetSel(long start, long end);
  // (start, end) of the selection; (0, 0) without text services.
  CHARRANGE GetSel() const;
  void ReplaceSel(const StringW& text, bool canUndo);
  WORD GetSelectionType() const;
  // Characters of the text (code page 1200 count).
  long GetTextLength() const;

  // Whether the text services exist.
  bool HasTextServices() const { return static_cast<bool>(host_); }
  // The rectangle the text services draw into (host client coordinates).
  RECT GetTextRect() const;

 private:
  friend class CTxtWinHost;

  // Runs a context-menu command id (101..107); false for other ids.
  bool RunMenuCommand(UINT id);
  void ShowContextMenu(POINT screen);
  // The host's character format from the font and text colour.
  void ApplyCharFormat();
  // Places the visible bars beside the text rectangle.
  void PlaceScrollBars();

  ppx::base::ComPtr<CTxtWinHost> host_;  // Created at initialisation.
  bool wantTab_ = true;
  bool wantReturn_ = true;
  bool wantCtrlReturn_ = true;
  bool transparent_ = true;
  bool rich_ = true;
  bool readOnly_ = false;
  DWORD textColor_ = 0;
  int font_ = -1;
  int limitText_ = 32767;
  LONG style_ = ES_MULTILINE;
  RECT textPadding_ = {0, 0, 0, 0};
  UINT buttonState_ = 0;
  StateImages images_;  // Pushed is never used.
  static constexpr unsigned kRichEditImages =
      StateImages::kNormal | StateImages::kHot | StateImages::kFocused | StateImages::kDisabled;
  StringW tipValue_;
  DWORD tipValueColor_ = 0xFFBAC0C5;
  UINT tipValueStyle_ = DT_SINGLELINE | DT_LEFT;
  bool caretShown_ = false;  // Blink phase in a layered window.
  bool initialised_ = false;
  bool filterAdded_ = false;
  int layoutDepth_ = 0;
};

}  // namespace Dovra
