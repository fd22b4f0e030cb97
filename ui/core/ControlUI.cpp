/*
 * Holds the state common to all controls and turns attribute text into that state, into layout
 * requests and into painting. A list is split into pairs, each pair reaches a typed setter through
 * SetAttribute, and the setter stores design units and asks for a repaint or for the parent's
 * layout; scaling happens only when a getter reads the value. Repaint requests climb the parent
 * chain and are clipped by each ancestor before the manager sees them. Setters also work before
 * SetManager, but styles are not looked up then. Focus changes and event handlers may delete the
 * control, so those paths check a ControlLifeGuard before touching it again.
 */
#include "ui/core/ControlUI.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "base/debug_print.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DispatchScope.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"

namespace Dovra {

namespace {

// Names of the styles being applied on this thread. A style whose text leads
// back to one of them (directly or through other styles) would recurse
// without end: its value is then taken literally.
thread_local std::vector<StringW> g_activeStyles;

// Must be a local variable: scopes then end in reverse order, and pop_back removes exactly the
// name that this scope pushed.
class ActiveStyleScope {
 public:
  explicit ActiveStyleScope(const StringW& name) { g_activeStyles.push_back(name); }
  ~ActiveStyleScope() { g_activeStyles.pop_back(); }
  ActiveStyleScope(const ActiveStyleScope&) = delete;
  ActiveStyleScope& operator=(const ActiveStyleScope&) = delete;
};

// Null tells the caller to take the text literally: no manager, an empty name, no such style, or a
// style already being applied. If style "a" holds text="a", then "a" is on the stack when its pair
// is set, so the lookup gives null and the text becomes the letter a. The result points at the
// manager's own entry; callers copy it before they apply anything.
const StringW* FindStyle(CPaintManagerUI* manager, const StringW& name) {
  if (manager == nullptr || name.IsEmpty()) return nullptr;
  const StringW* style = manager->GetStyle(name);
  if (style == nullptr) return nullptr;
  for (const StringW& active : g_activeStyles) {
    if (active == name) {
      ppx::base::DebugPrintW(L"Dovra: Warning: style \"%s\" refers to itself; its name is used as a value.\n",
                             name.GetData());
      return nullptr;
    }
  }
  return style;
}

// Pairs a layout word with the number of a system cursor, small enough for cursor_ and fit for
// MAKEINTRESOURCEW.
struct CursorWord {
  const wchar_t* word;
  WORD cursor;
};

constexpr CursorWord kCursorWords[] = {
    {L"arrow", 32512},  {L"ibeam", 32513},   {L"wait", 32514},     {L"cross", 32515},    {L"uparrow", 32516},
    {L"size", 32640},   {L"icon", 32641},    {L"sizenwse", 32642}, {L"sizenesw", 32643}, {L"sizewe", 32644},
    {L"sizens", 32645}, {L"sizeall", 32646}, {L"no", 32648},       {L"hand", 32649},
};

constexpr WORD kArrowCursor = 32512;

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }

// The difference of two LONG edges may need more than 32 bits: right 2147483647 and left -1 give
// 2147483648, which is cut to INT_MAX here.
int ClampExtent(long long extent) {
  if (extent > INT_MAX) return INT_MAX;
  if (extent < INT_MIN) return INT_MIN;
  return static_cast<int>(extent);
}

// Edits the given bits word by word and leaves the other axis alone. Left and top have no bit of
// their own; they clear the bits of their axis. Starting from 0, "right,vcenter" gives 0x2 and
// then 0x6; a following "left" leaves 0x4. Later words win over earlier ones on the same axis, and
// unknown words change nothing.
UINT ApplyFloatAlignWords(UINT align, const StringW& words) {
  int pos = 0;
  const int length = words.GetLength();
  while (pos < length) {
    int end = pos;
    while (end < length && words.GetAt(end) != L',' && words.GetAt(end) != L' ') ++end;
    const StringW word = words.Mid(pos, end - pos);
    if (word == L"null") {
      align = 0;
    } else if (word == L"left") {
      align &= ~(kFloatAlignCenter | kFloatAlignRight);
    } else if (word == L"center") {
      align = (align | kFloatAlignCenter) & ~kFloatAlignRight;
    } else if (word == L"right") {
      align = (align | kFloatAlignRight) & ~kFloatAlignCenter;
    } else if (word == L"top") {
      align &= ~(kFloatAlignVCenter | kFloatAlignBottom);
    } else if (word == L"vcenter") {
      align = (align | kFloatAlignVCenter) & ~kFloatAlignBottom;
    } else if (word == L"bottom") {
      align = (align | kFloatAlignBottom) & ~kFloatAlignVCenter;
    }
    // Steps over one separator; a second one in a row yields an empty word, which matches nothing.
    pos = end + 1;
  }
  return align;
}

}  // namespace

CControlUI::CControlUI() = default;

// OnDestroy runs first, while the members of this class are still whole; this is also how a
// ControlLifeGuard learns of the deletion. The subclass part is already destroyed by now, so a
// virtual call made by a handler reaches the version of this class.
CControlUI::~CControlUI() {
  if (OnDestroy.HasDelegates()) OnDestroy.Invoke(this);
  RemoveAllCustomAttributes();
  if (manager_ != nullptr) manager_->ForgetControl(this);
}

StringW CControlUI::GetName() const { return name_; }
void CControlUI::SetName(const StringW& name) { name_ = name; }
StringW CControlUI::GetClassName() const { return L"Control"; }

// The pointer is a CControlUI* turned into void*, so the caller must cast it back to exactly that
// type.
void* CControlUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"Control")) return this;
  return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }
CPaintManagerUI* CControlUI::GetManager() const { return manager_; }

// Both pointers are stored before Initialize, so OnInit handlers can already use the manager and
// the parent. Moving a control to another parent runs the initialisation again unless init is
// false.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  manager_ = manager;
  parent_ = parent;
  if (init && parent != nullptr) Initialize();
}

CControlUI* CControlUI::GetParent() const { return parent_; }

// The catalog is asked on each call; text_ itself keeps the id.
StringW CControlUI::GetText() const {
  if (!resourceText_) return text_;
  return CResourceCatalog::GetInstance()->GetText(text_.GetData(), 0);
}

void CControlUI::SetText(const StringW& text) {
  StringW value = text;
  value.Replace(L"{\\n}", L"\n");
  // Compared after the replacement, because text_ holds the replaced form; otherwise a text with
  // "{\n}" would look changed each time.
  if (value == text_) return;
  text_ = value;
  Invalidate();
}

bool CControlUI::IsResourceText() const { return resourceText_; }

void CControlUI::SetResourceText(bool resourceText) {
  if (resourceText_ == resourceText) return;
  resourceText_ = resourceText;
  Invalidate();
}

bool CControlUI::IsDragEnabled() const { return dragEnabled_; }
void CControlUI::SetDragEnabled(bool enable) { dragEnabled_ = enable; }
bool CControlUI::IsDropEnabled() const { return dropEnabled_; }
void CControlUI::SetDropEnabled(bool enable) { dropEnabled_ = enable; }

// With the parent at (100, 50), an item whose left and top are 130 and 70 answers 30 and 20.
CUiRect CControlUI::GetRelativePos() const {
  if (parent_ == nullptr) return CUiRect();
  CUiRect rc = itemRect_;
  const CUiRect& parentRect = parent_->GetPos();
  rc.Offset(-parentRect.left, -parentRect.top);
  return rc;
}

CUiRect CControlUI::GetClientPos() const { return itemRect_; }
const CUiRect& CControlUI::GetPos() const { return itemRect_; }

// The rectangle is stored first, so OnSize handlers and a control without a manager both see the
// new one. A rectangle with left 10 and right 5 is stored with right 10, a width of zero.
void CControlUI::SetPos(const RECT& rc, bool invalidate) {
  CUiRect newRect = rc;
  if (newRect.right < newRect.left) newRect.right = newRect.left;
  if (newRect.bottom < newRect.top) newRect.bottom = newRect.top;

  CUiRect invalidateRect = itemRect_;
  // An empty old rectangle showed nothing, so only the new area counts.
  if (IsRectEmpty(&invalidateRect)) invalidateRect = newRect;

  itemRect_ = newRect;
  if (manager_ == nullptr) return;

  // An OnSize handler may call SetPos again: its rectangle is stored, but OnSize does not run a
  // second time, which would otherwise recurse without end.
  if (!setPosGuard_) {
    setPosGuard_ = true;
    if (OnSize.HasDelegates()) OnSize.Invoke(this);
    setPosGuard_ = false;
  }
  updateNeeded_ = false;

  if (!invalidate || !IsVisible()) return;
  // Uses itemRect_ and not newRect, because an OnSize handler may have placed the control anew.
  invalidateRect.Union(itemRect_);
  for (CControlUI* parent = parent_; parent != nullptr; parent = parent->GetParent()) {
    if (!parent->IsVisible()) return;
    const CUiRect parentRect = parent->GetPos();
    if (!IntersectRect(&invalidateRect, &invalidateRect, &parentRect)) return;
  }
  manager_->InvalidateArea(invalidateRect);
}

// The offsets are design units, since they are added to the unscaled position. The item rectangle
// stays as it is until SetPos is called.
void CControlUI::Move(int dx, int dy, bool /*invalidate*/) {
  fixedXY_.cx += dx;
  fixedXY_.cy += dy;
  RequestParentLayout();
}

int CControlUI::GetWidth() const { return itemRect_.GetWidth(); }
int CControlUI::GetHeight() const { return itemRect_.GetHeight(); }
int CControlUI::GetX() const { return itemRect_.left; }
int CControlUI::GetY() const { return itemRect_.top; }

CUiRect CControlUI::GetPadding() const { return ScaleRect(padding_); }

void CControlUI::SetPadding(const RECT& padding) {
  padding_ = ClampLayoutRect(padding, L"padding");
  RequestParentLayout();
}

CUiSize CControlUI::GetFixedXY() const { return ScaleSize(fixedXY_); }

void CControlUI::SetFixedXY(SIZE xy) {
  fixedXY_ = CUiSize(ClampLayoutValue(xy.cx, L"position"), ClampLayoutValue(xy.cy, L"position"));
  RequestParentLayout();
}

int CControlUI::GetFixedWidth() const { return Scale(fixedWidth_); }

// Zero is accepted and means "not fixed". Ignoring negatives also lets a "pos" attribute with
// reversed edges keep the former width.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  fixedWidth_ = ClampLayoutValue(cx, L"width");
  RequestParentLayout();
}

int CControlUI::GetFixedHeight() const { return Scale(fixedHeight_); }

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  fixedHeight_ = ClampLayoutValue(cy, L"height");
  RequestParentLayout();
}

int CControlUI::GetMinWidth() const { return Scale(minWidth_); }

void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) return;
  // Clamped before the comparison, so an oversized value given twice is recognised as unchanged
  // and asks for no second layout.
  cx = ClampLayoutValue(cx, L"minimum width");
  if (cx == minWidth_) return;
  minWidth_ = cx;
  RequestParentLayout();
}

int CControlUI::GetMaxWidth() const { return Scale(maxWidth_); }

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  cx = ClampLayoutValue(cx, L"maximum width");
  if (cx == maxWidth_) return;
  maxWidth_ = cx;
  RequestParentLayout();
}

int CControlUI::GetMinHeight() const { return Scale(minHeight_); }

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  cy = ClampLayoutValue(cy, L"minimum height");
  if (cy == minHeight_) return;
  minHeight_ = cy;
  RequestParentLayout();
}

int CControlUI::GetMaxHeight() const { return Scale(maxHeight_); }

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  cy = ClampLayoutValue(cy, L"maximum height");
  if (cy == maxHeight_) return;
  maxHeight_ = cy;
  RequestParentLayout();
}

FloatPercent CControlUI::GetFloatPercent() const { return floatPercent_; }

void CControlUI::SetFloatPercent(const FloatPercent& percent) {
  floatPercent_ = percent;
  RequestParentLayout();
}

void CControlUI::SetFloatAlign(UINT align) {
  floatAlign_ = align;
  RequestParentLayout();
}

UINT CControlUI::GetFloatAlign() const { return floatAlign_; }

StringW CControlUI::GetToolTip() const {
  if (!resourceText_) return toolTip_;
  return CResourceCatalog::GetInstance()->GetText(toolTip_.GetData(), 0);
}

void CControlUI::SetToolTip(const StringW& text) {
  StringW value = text;
  value.Replace(L"<n>", L"\r\n");
  toolTip_ = value;
}

void CControlUI::SetToolTipWidth(int width) { toolTipWidth_ = width; }
int CControlUI::GetToolTipWidth() const { return Scale(toolTipWidth_); }
WORD CControlUI::GetCursor() const { return cursor_; }

void CControlUI::SetCursor(WORD cursor) {
  cursor_ = cursor;
  Invalidate();
}

wchar_t CControlUI::GetShortcut() const { return shortcut_; }
void CControlUI::SetShortcut(wchar_t ch) { shortcut_ = ch; }
bool CControlUI::IsContextMenuUsed() const { return menuUsed_; }
void CControlUI::SetContextMenuUsed(bool used) { menuUsed_ = used; }
StringW CControlUI::GetUserData() const { return userData_; }
void CControlUI::SetUserData(const StringW& text) { userData_ = text; }
UINT_PTR CControlUI::GetTag() const { return tag_; }
void CControlUI::SetTag(UINT_PTR tag) { tag_ = tag; }

// Joins the control's own flag with what the parent last reported through SetParentVisible, so no
// walk up the tree is needed.
bool CControlUI::IsVisible() const { return visible_ && internVisible_; }

// Layout is requested only when the effective visibility changes: under a hidden parent IsVisible
// is false before and after, so only the flag is stored. The request goes to the parent, because a
// hidden control ignores its own RequestLayout.
void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  const bool wasVisible = IsVisible();
  visible_ = visible;
  if (focused_) focused_ = false;
  // False means that a focus handler removed this control or closed its window; no member may be
  // read after that.
  if (!visible && !LetGoOfFocus()) return;
  if (IsVisible() != wasVisible) RequestParentLayout();
}

// The result of LetGoOfFocus can be ignored only because it is the last statement: the control may
// be gone afterwards.
void CControlUI::SetParentVisible(bool visible) {
  internVisible_ = visible;
  if (!visible) LetGoOfFocus();
}

// Walks up from the focused control, so this class needs to know nothing about children.
bool CControlUI::HoldsFocus() const {
  if (manager_ == nullptr) return false;
  for (const CControlUI* up = manager_->GetFocusControl(); up != nullptr; up = up->GetParent()) {
    if (up == this) return true;
  }
  return false;
}

// Acts only when this very control has the focus; a focused descendant is left alone and the
// answer is true. The guard must exist before SetFocusControl, since that call may delete the
// control.
bool CControlUI::LetGoOfFocus() {
  if (manager_ == nullptr || manager_->GetFocusControl() != this) return true;
  ControlLifeGuard alive(this);
  manager_->SetFocusControl(nullptr);
  return alive.IsAlive();
}

bool CControlUI::IsEnabled() const { return enabled_; }

void CControlUI::SetEnabled(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  Invalidate();
}

bool CControlUI::IsMouseEnabled() const { return mouseEnabled_; }
void CControlUI::SetMouseEnabled(bool enable) { mouseEnabled_ = enable; }
bool CControlUI::IsKeyboardEnabled() const { return keyboardEnabled_; }
void CControlUI::SetKeyboardEnabled(bool enable) { keyboardEnabled_ = enable; }
bool CControlUI::IsFocused() const { return focused_; }

void CControlUI::SetFocus() {
  if (manager_ != nullptr) manager_->SetFocusControl(this);
}

bool CControlUI::IsFloat() const { return float_; }

void CControlUI::SetFloat(bool isFloat) {
  if (float_ == isFloat) return;
  float_ = isFloat;
  RequestParentLayout();
}

// Every requested test must pass before the callback is asked. PtInRect leaves out the right and
// bottom edges: a control from x 10 to 20 is hit at 19 but not at 20, so neighbours sharing an
// edge never both match.
CControlUI* CControlUI::FindControl(FindControlProc proc, void* data, UINT flags) {
  if ((flags & kFindVisible) != 0 && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) != 0 && !IsEnabled()) return nullptr;
  if ((flags & kFindHitTest) != 0) {
    // Without the hit-test flag data may be anything the callback understands; with it, data is
    // read as a POINT, so null is refused first.
    if (!IsMouseEnabled() || data == nullptr) return nullptr;
    if (!PtInRect(&itemRect_, *static_cast<const POINT*>(data))) return nullptr;
  }
  return proc(this, data);
}

// The subclass hook comes first, so OnInit handlers meet a control that has finished its own
// setup.
void CControlUI::Initialize() {
  OnInitialize();
  if (OnInit.HasDelegates()) OnInit.Invoke(this);
}

void CControlUI::OnInitialize() {}

// The scope covers the handlers and HandleEvent alike. Handlers get the event by pointer, so their
// changes reach HandleEvent; the result of Invoke is not looked at, so a handler cannot stop the
// event by its return value.
void CControlUI::DispatchEvent(ControlEvent& event) {
  CDispatchScope scope;
  if (OnEvent.HasDelegates()) {
    ControlLifeGuard alive(this);
    OnEvent.Invoke(&event);
    // Taken out of the tree, or its window closed: no more events.
    if (!alive.IsAlive()) return;
  }
  HandleEvent(event);
}

// Deals with the events that the base knows and passes the others to the parent. They climb until
// a control handles them or the root is reached, with event.sender still naming the control first
// addressed.
void CControlUI::HandleEvent(ControlEvent& event) {
  switch (event.type) {
    case kEventSetCursor: {
      // The leading :: below is needed: inside this class, plain SetCursor means the member that
      // stores a cursor number.
      const WORD cursor = cursor_ != 0 ? cursor_ : kArrowCursor;
      ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor)));
      return;
    }
    case kEventSetFocus:
    case kEventKillFocus:
      // One branch serves both kinds. PaintBorder picks its colour by focused_, hence the repaint.
      focused_ = event.type == kEventSetFocus;
      Invalidate();
      return;
    case kEventTimer:
      // A notification handler may delete this control, so nothing follows the call but the
      // return.
      if (manager_ != nullptr) manager_->SendNotification(this, L"timer", event.wParam, event.lParam);
      return;
    case kEventContextMenu:
      if (menuUsed_ && manager_ != nullptr) {
        manager_->SendNotification(this, L"menu", event.wParam, event.lParam);
      }
      return;
    default:
      // Calls HandleEvent and not DispatchEvent, so the parent's OnEvent sources do not run for an
      // event that climbs from a child.
      if (parent_ != nullptr) parent_->HandleEvent(event);
      return;
  }
}

// A list that is exactly a style name is replaced by the style's text, which may itself name
// another style; the recursion follows the chain. The scope lasts through the recursion, so a
// chain that returns to an active name ends in ApplyPairs.
void CControlUI::ApplyAttributeList(const StringW& list) {
  if (const StringW* style = FindStyle(manager_, list)) {
    const StringW styleText = *style;  // The manager may replace the entry meanwhile.
    ActiveStyleScope scope(list);
    ApplyAttributeList(styleText);
    return;
  }
  ApplyPairs(list);
}

// Reads strictly and stops at the first malformed pair; pairs before it stay applied. In
// width="80" height="20" both are set. With two spaces between them, the second space would become
// part of the next name. Since &quot; is turned into a quote before reading, it delimits a value
// and cannot stand inside one.
void CControlUI::ApplyPairs(const StringW& list) {
  StringW text = list;
  text.Replace(L"&quot;", L"\"");
  // The pointer runs through the local copy, which must not change during the loop; name and value
  // are copied out before SetAttribute is called.
  const wchar_t* p = text.GetData();
  while (*p != L'\0') {
    const wchar_t* nameStart = p;
    while (*p != L'\0' && *p != L'=') ++p;
    if (*p != L'=') return;
    const StringW name(nameStart, static_cast<int>(p - nameStart));
    ++p;
    if (*p != L'"') return;
    ++p;
    const wchar_t* valueStart = p;
    while (*p != L'\0' && *p != L'"') ++p;
    if (*p != L'"') return;
    const StringW value(valueStart, static_cast<int>(p - valueStart));
    ++p;
    SetAttribute(name, value);
    // The end of the text is also caught here, so a list needs no trailing separator.
    if (*p != L' ' && *p != L',') return;
    ++p;
  }
}

// The value is tried as a style name before the attribute name is looked at. If a style "btn"
// exists, text="btn" applies that style and sets no text. Otherwise the name is matched without
// regard to case, and a name not found becomes a custom attribute.
void CControlUI::SetAttribute(const StringW& name, const StringW& value) {
  if (const StringW* style = FindStyle(manager_, value)) {
    // Copied for the same reason as in ApplyAttributeList: the setters below run while the text is
    // in use.
    const StringW styleText = *style;
    ActiveStyleScope scope(value);
    ApplyAttributeList(styleText);
    return;
  }
  const wchar_t* v = value.GetData();
  if (Is(name, L"pos")) {
    const RECT rc = ParseRectValue(v);
    // A negative left or top hands the position to the opposite edge. "10,20,110,60" gives
    // position (10, 20) and size 100 by 40; "-50,0,-10,30" gives x -10 and width 40.
    SetFixedXY(CUiSize(rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom));
    // Extents of extreme edges would overflow an int: clamp them (negative
    // extents are ignored by the setters).
    SetFixedWidth(ClampExtent(static_cast<long long>(rc.right) - rc.left));
    SetFixedHeight(ClampExtent(static_cast<long long>(rc.bottom) - rc.top));
  } else if (Is(name, L"float")) {
    // The comma tells the two forms apart: a single word switches floating on or off, while a list
    // sets the fractions and always switches it on.
    if (value.Find(L',') < 0) {
      SetFloat(ParseBoolValue(value));
    } else {
      double fractions[4] = {0, 0, 0, 0};
      ParseDoubleList(v, fractions, 4);
      FloatPercent percent;
      percent.left = fractions[0];
      percent.top = fractions[1];
      percent.right = fractions[2];
      percent.bottom = fractions[3];
      SetFloatPercent(percent);
      SetFloat(true);
    }
  } else if (Is(name, L"floatalign")) {
    // Starts from the current bits, so an axis not mentioned keeps its earlier alignment.
    SetFloatAlign(ApplyFloatAlignWords(floatAlign_, value));
  } else if (Is(name, L"padding")) {
    SetPadding(ParseRectValue(v));
  } else if (Is(name, L"gradient")) {
    SetGradient(value);
  } else if (Is(name, L"bkcolor") || Is(name, L"bkcolor1")) {
    SetBkColor(ParseColorValue(v));
  } else if (Is(name, L"bkcolor2")) {
    SetBkColor2(ParseColorValue(v));
  } else if (Is(name, L"bkcolor3")) {
    SetBkColor3(ParseColorValue(v));
  } else if (Is(name, L"forecolor")) {
    SetForeColor(ParseColorValue(v));
  } else if (Is(name, L"bordercolor")) {
    SetBorderColor(ParseColorValue(v, false));
  } else if (Is(name, L"focusbordercolor")) {
    SetFocusBorderColor(ParseColorValue(v, false));
  } else if (Is(name, L"colorhsl")) {
    SetColorHsl(ParseBoolValue(value));
  } else if (Is(name, L"bordersize")) {
    // One number stands for all four sides.
    if (value.Find(L',') < 0) {
      const int size = ParseIntValue(v);
      SetBorderSize(RECT{size, size, size, size});
    } else {
      SetBorderSize(ParseRectValue(v));
    }
  } else if (Is(name, L"borderstyle")) {
    SetBorderStyle(ParseIntValue(v));
  } else if (Is(name, L"borderround")) {
    int round[2] = {0, 0};
    ParseIntList(v, round, 2);
    SetBorderRound(round[0], round[1]);
  } else if (Is(name, L"bkimage")) {
    SetBkImage(value);
  } else if (Is(name, L"foreimage")) {
    SetForeImage(value);
  } else if (Is(name, L"width")) {
    SetFixedWidth(ParseIntValue(v));
  } else if (Is(name, L"height")) {
    SetFixedHeight(ParseIntValue(v));
  } else if (Is(name, L"minwidth")) {
    SetMinWidth(ParseIntValue(v));
  } else if (Is(name, L"minheight")) {
    SetMinHeight(ParseIntValue(v));
  } else if (Is(name, L"maxwidth")) {
    SetMaxWidth(ParseIntValue(v));
  } else if (Is(name, L"maxheight")) {
    SetMaxHeight(ParseIntValue(v));
  } else if (Is(name, L"name")) {
    SetName(value);
  } else if (Is(name, L"drag")) {
    SetDragEnabled(ParseBoolValue(value));
  } else if (Is(name, L"drop")) {
    SetDropEnabled(ParseBoolValue(value));
  } else if (Is(name, L"resourcetext")) {
    SetResourceText(ParseBoolValue(value));
  } else if (Is(name, L"text")) {
    SetText(value);
  } else if (Is(name, L"tooltip")) {
    SetToolTip(value);
  } else if (Is(name, L"userdata")) {
    SetUserData(value);
  } else if (Is(name, L"enabled")) {
    SetEnabled(ParseBoolValue(value));
  } else if (Is(name, L"mouse")) {
    SetMouseEnabled(ParseBoolValue(value));
  } else if (Is(name, L"keyboard")) {
    SetKeyboardEnabled(ParseBoolValue(value));
  } else if (Is(name, L"visible")) {
    SetVisible(ParseBoolValue(value));
  } else if (Is(name, L"shortcut")) {
    // An empty value removes the shortcut; otherwise only the first character counts.
    SetShortcut(value.IsEmpty() ? L'\0' : value.GetAt(0));
  } else if (Is(name, L"menu")) {
    SetContextMenuUsed(ParseBoolValue(value));
  } else if (Is(name, L"cursor")) {
    // An unknown word leaves the cursor as it was.
    for (const CursorWord& word : kCursorWords) {
      if (Is(value, word.word)) {
        SetCursor(word.cursor);
        break;
      }
    }
  } else if (Is(name, L"virtualwnd")) {
    SetVirtualWnd(value);
  } else if (Is(name, L"innerstyle")) {
    // The value has already been tried as a style above, so only pairs remain to be read.
    ApplyPairs(value);
  } else {
    AddCustomAttribute(name, value);
  }
}

CUiSize CControlUI::MeasureSize(SIZE /*available*/) { return CUiSize(GetFixedWidth(), GetFixedHeight()); }

// True also when nothing of the control lies in the painted area, so that a container goes on with
// the next child. The clipped rectangle is kept in paintRect_ for the steps of PaintContent.
bool CControlUI::Paint(HDC dc, const RECT& paint, CControlUI* stop) {
  if (stop == this) return false;
  if (!IntersectRect(&paintRect_, &paint, &itemRect_)) return true;
  return PaintContent(dc, paint, stop);
}

// Each step covers the ones before it, so the border ends up on top.
bool CControlUI::PaintContent(HDC dc, const RECT& /*paint*/, CControlUI* /*stop*/) {
  PaintBkColor(dc);
  PaintBkImage(dc);
  PaintStatusImage(dc);
  PaintForeColor(dc);
  PaintForeImage(dc);
  PaintText(dc);
  PaintBorder(dc);
  return true;
}

// The colours count in order: without the second, the third is ignored and the fill is plain.
// Gradients span the whole item and not just paintRect_, so that a partial repaint gives each
// point the same colour as a full one.
void CControlUI::PaintBkColor(HDC dc) {
  if (bkColor_ == 0) return;
  const bool vertical = gradient_.CompareNoCase(L"hor") != 0;
  if (bkColor2_ == 0) {
    // An opaque colour needs only the part being painted; a translucent one
    // is filled whole so that partial repaints blend the same.
    const bool translucent = (bkColor_ >> 24) < 0xFF;
    // 0xFF336699 has a top byte of 0xFF and fills paintRect_; 0x80336699 is translucent and fills
    // itemRect_.
    CDrawEngine::FillColor(dc, translucent ? itemRect_ : paintRect_, AdjustColorByHsl(bkColor_));
    return;
  }
  if (bkColor3_ == 0) {
    CDrawEngine::FillGradient(dc, itemRect_, AdjustColorByHsl(bkColor_), AdjustColorByHsl(bkColor2_),
                              vertical, 16);
    return;
  }
  CUiRect upper = itemRect_;
  CUiRect lower = itemRect_;
  // Both halves share the middle edge, so there is no gap: a top of 0 and a bottom of 101 give 0
  // to 50 and 50 to 101.
  upper.bottom = (itemRect_.top + itemRect_.bottom) / 2;
  lower.top = upper.bottom;
  CDrawEngine::FillGradient(dc, upper, AdjustColorByHsl(bkColor_), AdjustColorByHsl(bkColor2_), vertical, 8);
  CDrawEngine::FillGradient(dc, lower, AdjustColorByHsl(bkColor2_), AdjustColorByHsl(bkColor3_), vertical, 8);
}

void CControlUI::PaintBkImage(HDC dc) {
  if (!bkImage_.IsEmpty()) DrawImage(dc, bkImage_);
}

// Empty here, but PaintContent calls it, so an override paints between the background image and
// the foreground colour.
void CControlUI::PaintStatusImage(HDC /*dc*/) {}

void CControlUI::PaintForeColor(HDC dc) {
  // A colour of 0 would fill nothing: skip the GDI+ round trip.
  if (foreColor_ != 0) CDrawEngine::FillColor(dc, itemRect_, AdjustColorByHsl(foreColor_));
}

void CControlUI::PaintForeImage(HDC dc) {
  if (!foreImage_.IsEmpty()) DrawImage(dc, foreImage_);
}

void CControlUI::PaintText(HDC /*dc*/) {}

// The focus colour replaces the normal one and does not fall back to it: a focused control whose
// focus colour is 0 draws no border. A side of width zero is left out on its own.
void CControlUI::PaintBorder(HDC dc) {
  const DWORD color = focused_ ? focusBorderColor_ : borderColor_;
  if (color == 0) return;
  const CUiRect size = GetBorderSize();
  const DWORD adjusted = AdjustColorByHsl(color);
  const CUiRect& rc = itemRect_;
  if (size.left > 0)
    CDrawEngine::DrawLine(dc, RECT{rc.left, rc.top, rc.left, rc.bottom}, size.left, adjusted, borderStyle_);
  if (size.top > 0)
    CDrawEngine::DrawLine(dc, RECT{rc.left, rc.top, rc.right, rc.top}, size.top, adjusted, borderStyle_);
  if (size.right > 0)
    CDrawEngine::DrawLine(dc, RECT{rc.right, rc.top, rc.right, rc.bottom}, size.right, adjusted,
                          borderStyle_);
  if (size.bottom > 0)
    CDrawEngine::DrawLine(dc, RECT{rc.left, rc.bottom, rc.right, rc.bottom}, size.bottom, adjusted,
                          borderStyle_);
}

void CControlUI::PostPaint(HDC /*dc*/, const RECT& /*paint*/) {}

// An item from x 0 to 100 in a parent from 50 to 200 repaints 50 to 100. An empty overlap with any
// ancestor ends the walk, since nothing of the control can show.
void CControlUI::Invalidate() {
  if (!IsVisible()) return;
  CUiRect rc = itemRect_;
  for (CControlUI* parent = parent_; parent != nullptr; parent = parent->GetParent()) {
    const CUiRect parentRect = parent->GetPos();
    if (!IntersectRect(&rc, &rc, &parentRect)) return;
  }
  if (manager_ != nullptr) manager_->InvalidateArea(rc);
}

// The mark stays until SetPos places the control with a manager. A hidden control is not marked;
// SetVisible asks for layout when it is shown.
void CControlUI::RequestLayout() {
  if (!IsVisible()) return;
  updateNeeded_ = true;
  Invalidate();
  if (manager_ != nullptr) manager_->SetLayoutNeeded();
}

// The parent is asked because a changed child can shift its siblings.
void CControlUI::RequestParentLayout() {
  if (parent_ != nullptr) {
    parent_->RequestLayout();
    parent_->Invalidate();
  } else {
    RequestLayout();
  }
  // Repeated on purpose: RequestLayout returns early for a hidden parent, and the manager would
  // otherwise not hear of the change.
  if (manager_ != nullptr) manager_->SetLayoutNeeded();
}

// Relies on the paintRect_ left by the last Paint, so it belongs inside the painting steps.
bool CControlUI::DrawImage(HDC dc, const StringW& image, const StringW& modifier) {
  return CDrawEngine::DrawImageString(dc, manager_, itemRect_, paintRect_, image, modifier, resourceModule_);
}

// GetHsl is static, so the shift is shared by all managers and works without one.
DWORD CControlUI::AdjustColorByHsl(DWORD color) const {
  if (!colorHsl_) return color;
  short hue = 180;
  short saturation = 100;
  short lightness = 100;
  CPaintManagerUI::GetHsl(&hue, &saturation, &lightness);
  return CDrawEngine::AdjustColor(color, hue, saturation, lightness);
}

StringW CControlUI::GetVirtualWnd() const {
  if (!virtualWnd_.IsEmpty()) return virtualWnd_;
  if (parent_ != nullptr) return parent_->GetVirtualWnd();
  return StringW();
}

// Without a manager only the name is stored; virtual windows are then not switched on.
void CControlUI::SetVirtualWnd(const StringW& name) {
  virtualWnd_ = name;
  if (manager_ != nullptr) manager_->UseVirtualWindows(true);
}

// As in the colour setters below, an unchanged value returns early and costs no repaint.
void CControlUI::SetBkColor(DWORD color) {
  if (bkColor_ == color) return;
  bkColor_ = color;
  Invalidate();
}

void CControlUI::SetBkColor2(DWORD color) {
  if (bkColor2_ == color) return;
  bkColor2_ = color;
  Invalidate();
}

void CControlUI::SetBkColor3(DWORD color) {
  if (bkColor3_ == color) return;
  bkColor3_ = color;
  Invalidate();
}

void CControlUI::SetForeColor(DWORD color) {
  if (foreColor_ == color) return;
  foreColor_ = color;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD color) {
  if (borderColor_ == color) return;
  borderColor_ = color;
  Invalidate();
}

void CControlUI::SetFocusBorderColor(DWORD color) {
  if (focusBorderColor_ == color) return;
  focusBorderColor_ = color;
  Invalidate();
}

void CControlUI::SetColorHsl(bool hsl) {
  if (colorHsl_ == hsl) return;
  colorHsl_ = hsl;
  Invalidate();
}

CUiRect CControlUI::GetBorderSize() const { return ScaleRect(borderSize_); }

void CControlUI::SetBorderSize(const RECT& size) {
  // A width from a layout is cut to what a window can show.
  const auto clamp = [](LONG width) {
    // Negative widths become 0, which PaintBorder skips. The parentheses around std::max and
    // std::min keep the windows.h macros from expanding, and LONG{} gives both arguments the one
    // type that the templates need.
    return (std::max)(0L, (std::min)(width, LONG{CDrawEngine::kMaxLineWidth}));
  };
  borderSize_ = RECT{clamp(size.left), clamp(size.top), clamp(size.right), clamp(size.bottom)};
  Invalidate();
}

void CControlUI::SetBorderStyle(int style) {
  borderStyle_ = style;
  Invalidate();
}

CUiSize CControlUI::GetBorderRound() const { return ScaleSize(borderRound_); }

void CControlUI::SetBorderRound(int cx, int cy) {
  borderRound_ = CUiSize(cx, cy);
  Invalidate();
}

void CControlUI::SetBkImage(const StringW& image) {
  // Done before the comparison, so setting the same name again still drops the cached image,
  // though it asks for no repaint.
  if (manager_ != nullptr) manager_->RemoveImage(image, false);
  if (bkImage_ == image) return;
  bkImage_ = image;
  Invalidate();
}

void CControlUI::SetForeImage(const StringW& image) {
  if (foreImage_ == image) return;
  foreImage_ = image;
  Invalidate();
}

void CControlUI::SetGradient(const StringW& direction) {
  if (gradient_ == direction) return;
  gradient_ = direction;
  Invalidate();
}

// The duplicate check comes before the allocation: replacing an entry in the map would lose the
// only pointer to the old heap string.
void CControlUI::AddCustomAttribute(const StringW& name, const StringW& value) {
  if (name.IsEmpty() || value.IsEmpty()) return;
  if (customAttributes_.Find(name) != nullptr) return;
  customAttributes_.Set(name, new StringW(value));
}

// Empty values are never stored, so an empty answer always means that the attribute is absent.
StringW CControlUI::GetCustomAttribute(const StringW& name) const {
  const StringW* value = static_cast<const StringW*>(customAttributes_.Find(name));
  return value != nullptr ? *value : StringW();
}

// The map holds untyped pointers. Each is cast back to StringW* so that its destructor runs, and
// the entries are removed afterwards so that no dangling pointer stays.
void CControlUI::RemoveAllCustomAttributes() {
  for (const auto& entry : customAttributes_) delete static_cast<StringW*>(entry.second);
  customAttributes_.RemoveAll();
}

// The scaler is asked on each call and nothing scaled is stored here, so a new DPI scale needs no
// stored value to be updated.
int CControlUI::Scale(int value) const {
  if (manager_ == nullptr) return value;
  return manager_->GetDpiScaler()->Scale(value);
}

CUiRect CControlUI::ScaleRect(const RECT& rc) const {
  // Paddings and border widths are four lengths, scaled one by one.
  return CUiRect(Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom));
}

CUiSize CControlUI::ScaleSize(SIZE size) const { return CUiSize(Scale(size.cx), Scale(size.cy)); }

}  // namespace Dovra
