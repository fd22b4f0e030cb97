// The base of every visual element of the framework. A control holds its
// geometry and layout constraints, visibility, enabled and focus state,
// colours, images, border, text and tooltip, its event sources, and the
// attribute table through which layout XML configures it. It belongs to one
// paint manager, which routes window input to it as ControlEvents, paints it
// and runs its timers; it owns no window of its own.
//
// Units: setters take design units (96 dpi); the getters that feed layout
// and painting (padding, fixed position and sizes, limits, tooltip width,
// border size and round) return values scaled by the manager's DPI scale,
// raw values without a manager.
//
// Everything runs on the UI thread of the manager's window.
#pragma once

#include <windows.h>

#include "base/string_w.h"
#include "ui/core/Delegate.h"
#include "ui/core/NamedPtrMap.h"
#include "ui/core/UiRect.h"

namespace Dovra {

using ppx::base::StringW;

class CPaintManagerUI;
class CControlUI;

// Kinds of ControlEvent. Keyboard events are kEventKeyDown..kEventSysKey,
// mouse events kEventMouseFirst..kEventMouseLast.
enum ControlEventKind : int {
  kEventKeyDown = 3,
  kEventKeyUp = 4,
  kEventChar = 5,
  kEventSysKey = 6,
  kEventMouseMove = 9,
  kEventMouseLeave = 10,
  kEventMouseEnter = 11,
  kEventMouseHover = 12,
  kEventButtonDown = 13,
  kEventButtonUp = 14,
  kEventRButtonDown = 15,
  kEventRButtonUp = 16,
  kEventMButtonDown = 17,
  kEventMButtonUp = 18,
  kEventDblClick = 19,
  kEventContextMenu = 20,
  kEventScrollWheel = 21,
  kEventKillFocus = 23,
  kEventSetFocus = 24,
  kEventWindowSize = 25,
  kEventSetCursor = 26,
  kEventTimer = 27,

  kEventKeyFirst = kEventKeyDown,
  kEventKeyLast = kEventSysKey,
  kEventMouseFirst = kEventMouseMove,
  kEventMouseLast = kEventScrollWheel,
};

inline bool IsKeyboardEvent(int kind) { return kind >= kEventKeyFirst && kind <= kEventKeyLast; }
inline bool IsMouseEvent(int kind) { return kind >= kEventMouseFirst && kind <= kEventMouseLast; }

// The input event record the paint manager hands to controls.
struct ControlEvent {
  int type = 0;                  // A ControlEventKind.
  CControlUI* sender = nullptr;  // The control the event is addressed to.
  DWORD timestamp = 0;           // GetTickCount.
  POINT mouse = {0, 0};          // Client coordinates.
  wchar_t key = 0;
  WORD keyState = 0;  // MK_ bits: 1 left, 2 right, 4 Shift, 8 Ctrl, 0x20 Alt.
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Result bits of GetControlFlags.
enum : UINT {
  kControlFlagTabStop = 0x1,    // Takes part in Tab navigation.
  kControlFlagSetCursor = 0x2,  // Wants the set-cursor event.
};

// Flags of FindControl. The update test, topmost-first and me-first flags
// are carried out by containers.
enum : UINT {
  kFindVisible = 0x1,        // Visible controls only.
  kFindEnabled = 0x2,        // Enabled controls only.
  kFindHitTest = 0x4,        // data is a client POINT*: mouse-enabled and containing it.
  kFindUpdateTest = 0x8,     // Containers offer themselves first and stop when answered.
  kFindTopFirst = 0x10,      // Children from last to first.
  kFindMeFirst = 0x80000000  // The container itself before its children.
};

// Returns the control to stop at, or null to continue the search.
using FindControlProc = CControlUI* (*)(CControlUI* control, void* data);

// Float alignment bits (SetFloatAlign).
enum : UINT {
  kFloatAlignCenter = 0x1,
  kFloatAlignRight = 0x2,
  kFloatAlignVCenter = 0x4,
  kFloatAlignBottom = 0x8,
};

// Placement of a floating control as fractions of its container's extent.
struct FloatPercent {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

class CControlUI {
 public:
  CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;
  // Runs OnDestroy, frees the custom attributes and makes the manager
  // forget every reference to this control.
  virtual ~CControlUI();

  virtual StringW GetName() const;
  // Does not update the manager's name table.
  virtual void SetName(const StringW& name);
  virtual StringW GetClassName() const;
  // This for "Control" (any case), else null. Subclasses answer their own
  // names and fall back to their base.
  virtual void* GetInterfaceByName(const StringW& name);
  virtual UINT GetControlFlags() const;
  // True when visible and enabled.
  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const;
  // Stores both; runs Initialize when init is set and parent is not null.
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const;

  // With the resource-text flag the stored text is an id looked up in the
  // resource catalog.
  virtual StringW GetText() const;
  // Nothing when unchanged; "{\n}" becomes a line feed; repaints.
  virtual void SetText(const StringW& text);
  virtual bool IsResourceText() const;
  virtual void SetResourceText(bool resourceText);
  virtual bool IsDragEnabled() const;
  virtual void SetDragEnabled(bool enable);
  virtual bool IsDropEnabled() const;
  virtual void SetDropEnabled(bool enable);

  // The item rectangle relative to the parent's top-left; zero without one.
  virtual CUiRect GetRelativePos() const;
  virtual CUiRect GetClientPos() const;
  // The item rectangle in the host window's client coordinates.
  virtual const CUiRect& GetPos() const;
  // Normalises (right >= left, bottom >= top), stores, runs OnSize and,
  // with invalidate, repaints the union of the old and new rectangles.
  virtual void SetPos(const RECT& rc, bool invalidate = true);
  // Moves the fixed position and requests the parent's layout.
  virtual void Move(int dx, int dy, bool invalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  virtual CUiRect GetPadding() const;
  virtual void SetPadding(const RECT& padding);
  virtual CUiSize GetFixedXY() const;
  virtual void SetFixedXY(SIZE xy);
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);  // Negative values are ignored.
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);  // Negative and unchanged values are ignored.
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  virtual FloatPercent GetFloatPercent() const;
  virtual void SetFloatPercent(const FloatPercent& percent);
  virtual void SetFloatAlign(UINT align);
  virtual UINT GetFloatAlign() const;

  virtual StringW GetToolTip() const;
  // "<n>" becomes "\r\n"; no repaint.
  virtual void SetToolTip(const StringW& text);
  virtual void SetToolTipWidth(int width);
  virtual int GetToolTipWidth() const;
  // A system cursor resource number (IDC_ARROW is 32512); 0 = arrow.
  virtual WORD GetCursor() const;
  virtual void SetCursor(WORD cursor);
  virtual wchar_t GetShortcut() const;
  virtual void SetShortcut(wchar_t ch);
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool used);
  virtual StringW GetUserData() const;
  virtual void SetUserData(const StringW& text);
  virtual UINT_PTR GetTag() const;
  virtual void SetTag(UINT_PTR tag);

  // Visible and every ancestor visible.
  virtual bool IsVisible() const;
  virtual void SetVisible(bool visible = true);
  // Told by the parent whether all ancestors are visible.
  virtual void SetParentVisible(bool visible);
  // Whether the manager's focus is this control or one inside it: only then
  // can hiding it run handlers ("killfocus"), which may delete it.
  bool HoldsFocus() const;
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool enable = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool enable = true);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool enable = true);
  virtual bool IsFocused() const;
  // Asks the manager to focus this control.
  virtual void SetFocus();
  virtual bool IsFloat() const;
  virtual void SetFloat(bool isFloat = true);

  // The callback's answer for this control, or null when a flag test fails.
  virtual CControlUI* FindControl(FindControlProc proc, void* data, UINT flags);

  // OnInitialize, then the OnInit sources.
  virtual void Initialize();
  virtual void OnInitialize();
  // The OnEvent sources, then HandleEvent unless they took this control out
  // of the tree or closed its window.
  virtual void DispatchEvent(ControlEvent& event);
  virtual void HandleEvent(ControlEvent& event);

  virtual void SetAttribute(const StringW& name, const StringW& value);

  // The DPI-scaled fixed width and height (0 along an axis that stretches).
  virtual CUiSize MeasureSize(SIZE available);

  // False when this is the stop control (containers then stop painting).
  virtual bool Paint(HDC dc, const RECT& paint, CControlUI* stop);
  // Background colour, background image, status image, foreground colour,
  // foreground image, text, border; in that order.
  virtual bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop);
  virtual void PaintBkColor(HDC dc);
  virtual void PaintBkImage(HDC dc);
  virtual void PaintStatusImage(HDC dc);
  virtual void PaintForeColor(HDC dc);
  virtual void PaintForeImage(HDC dc);
  virtual void PaintText(HDC dc);
  virtual void PaintBorder(HDC dc);
  // Painted again after the whole tree for controls in the manager's
  // after-paint list.
  virtual void PostPaint(HDC dc, const RECT& paint);

  // ---- Non-virtual operations ----

  // Repaints the item rectangle clipped by every ancestor; nothing while
  // hidden.
  void Invalidate();
  // Marks this control for the next layout pass; nothing while hidden.
  void RequestLayout();
  // The parent's RequestLayout (or this control's without a parent).
  void RequestParentLayout();
  bool IsUpdateNeeded() const { return updateNeeded_; }

  // Pairs name="value" separated by one space or comma; a list that names a
  // manager style applies the style instead.
  void ApplyAttributeList(const StringW& list);

  // Draws an image string (with an optional modifier of key='value' pairs)
  // into the item rectangle.
  bool DrawImage(HDC dc, const StringW& image, const StringW& modifier = StringW());
  // Shifted by the manager's global hue, saturation and lightness when the
  // HSL flag is set; otherwise unchanged.
  DWORD AdjustColorByHsl(DWORD color) const;

  // The own virtual-window name, else the nearest ancestor's.
  StringW GetVirtualWnd() const;
  void SetVirtualWnd(const StringW& name);

  // Colours are 0xAARRGGBB; 0 means none. Setters repaint on change.
  DWORD GetBkColor() const { return bkColor_; }
  void SetBkColor(DWORD color);
  DWORD GetBkColor2() const { return bkColor2_; }
  void SetBkColor2(DWORD color);
  DWORD GetBkColor3() const { return bkColor3_; }
  void SetBkColor3(DWORD color);
  DWORD GetForeColor() const { return foreColor_; }
  void SetForeColor(DWORD color);
  DWORD GetBorderColor() const { return borderColor_; }
  void SetBorderColor(DWORD color);
  DWORD GetFocusBorderColor() const { return focusBorderColor_; }
  void SetFocusBorderColor(DWORD color);
  bool IsColorHsl() const { return colorHsl_; }
  void SetColorHsl(bool hsl);

  // Widths of the four sides.
  CUiRect GetBorderSize() const;
  void SetBorderSize(const RECT& size);
  int GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);  // A GDI pen style.
  CUiSize GetBorderRound() const;
  void SetBorderRound(int cx, int cy);

  StringW GetBkImage() const { return bkImage_; }
  // Drops the image from the manager's own cache first.
  void SetBkImage(const StringW& image);
  StringW GetForeImage() const { return foreImage_; }
  void SetForeImage(const StringW& image);
  // "hor" (any case) paints gradients left to right, anything else top to
  // bottom.
  StringW GetGradient() const { return gradient_; }
  void SetGradient(const StringW& direction);

  // Unknown attributes land here. Empty names or values are ignored; the
  // first value of a name stays.
  void AddCustomAttribute(const StringW& name, const StringW& value);
  // Empty when absent.
  StringW GetCustomAttribute(const StringW& name) const;
  void RemoveAllCustomAttributes();

  // Event sources; the parameter is the control (OnInit, OnDestroy, OnSize),
  // the ControlEvent (OnEvent) or the Notification (OnNotify).
  CDelegateList OnInit;
  CDelegateList OnDestroy;
  CDelegateList OnSize;
  CDelegateList OnEvent;
  CDelegateList OnNotify;

 protected:
  // Takes the manager's focus from this control; the "killfocus" handlers
  // may delete it: false then, and the caller must not touch it again.
  bool LetGoOfFocus();
  // While this control takes no mouse input, mouse events go on to `to`
  // (its parent or owner) or, without one, to `fallback`. True when the
  // event went on, so that the caller's own handling is skipped.
  template <typename Target, typename Fallback>
  bool HandOnMouseEvent(ControlEvent& event, Target* to, Fallback&& fallback) {
    if (IsMouseEnabled() || !IsMouseEvent(event.type)) return false;
    if (to != nullptr) {
      to->HandleEvent(event);
    } else {
      fallback();
    }
    return true;
  }

  // DPI scaling through the manager, identity without one.
  int Scale(int value) const;
  CUiRect ScaleRect(const RECT& rc) const;
  CUiSize ScaleSize(SIZE size) const;
  // Reads name="value" pairs and sets each (no style lookup).
  void ApplyPairs(const StringW& list);

  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  StringW virtualWnd_;
  StringW name_;
  bool updateNeeded_ = true;
  bool menuUsed_ = false;
  CUiRect itemRect_;  // Client coordinates of the host window.
  CUiRect padding_;   // Design units, as are the sizes below.
  CUiSize fixedXY_;
  int fixedWidth_ = 0;  // 0: not fixed.
  int fixedHeight_ = 0;
  int minWidth_ = 0;
  int minHeight_ = 0;
  int maxWidth_ = 9999;
  int maxHeight_ = 9999;
  bool visible_ = true;
  bool internVisible_ = true;  // All ancestors visible.
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool keyboardEnabled_ = true;
  bool focused_ = false;
  bool float_ = false;
  FloatPercent floatPercent_;
  UINT floatAlign_ = 0;
  bool setPosGuard_ = false;  // Set while OnSize runs.
  bool dragEnabled_ = false;
  bool dropEnabled_ = false;
  bool resourceText_ = false;
  StringW text_;
  StringW toolTip_;
  wchar_t shortcut_ = 0;
  StringW userData_;
  UINT_PTR tag_ = 0;
  StringW gradient_;
  DWORD bkColor_ = 0;
  DWORD bkColor2_ = 0;
  DWORD bkColor3_ = 0;
  DWORD foreColor_ = 0;
  StringW bkImage_;
  StringW foreImage_;
  DWORD borderColor_ = 0;
  DWORD focusBorderColor_ = 0;
  bool colorHsl_ = false;
  int borderStyle_ = 0;
  int toolTipWidth_ = 300;
  WORD cursor_ = 0;
  CUiSize borderRound_;
  CUiRect paintRect_;  // Item rectangle clipped to the area being painted.
  CUiRect borderSize_;
  HINSTANCE resourceModule_ = nullptr;  // Null: the manager's module.
  CNamedPtrMap customAttributes_;       // Owned heap StringW values.
};

}  // namespace Dovra
