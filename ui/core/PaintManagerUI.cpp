// The paint manager's window side: binding, the control tree, invalidation,
// focus and Tab order, timers, capture, filters, window attributes, layered
// windows, message handling and the UI message loop. Painting is in
// PaintManagerPaint.cpp.
#include "ui/core/PaintManagerUI.h"

#include <windowsx.h>

#include <gdiplus.h>

#include "ui/core/ControlLifeGuard.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DispatchScope.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerInternal.h"
#include "ui/core/ShadowUI.h"
#include "ui/core/UiTask.h"

namespace Dovra {

namespace {

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// The address is looked up on the first call and kept in the static, a null result included, so a
// caller has to test for null as SetOpacity does.
SetLayeredWindowAttributesFn SetLayeredWindowAttributesProc() {
  static SetLayeredWindowAttributesFn fn =
      reinterpret_cast<SetLayeredWindowAttributesFn>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"User32.dll"), "SetLayeredWindowAttributes")));
  return fn;
}

// MK_ bits of the current keyboard and mouse state.
WORD CurrentKeyState() {
  // GetKeyState is negative while the key is down, and it reports the state as of the message
  // being handled, not of this instant. Left button with Ctrl gives MK_LBUTTON | MK_CONTROL,
  // 0x0001 | 0x0008 = 0x0009.
  WORD state = 0;
  if (::GetKeyState(VK_LBUTTON) < 0) state |= MK_LBUTTON;
  if (::GetKeyState(VK_RBUTTON) < 0) state |= MK_RBUTTON;
  if (::GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
  if (::GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
  if (::GetKeyState(VK_MENU) < 0) state |= MK_ALT;
  return state;
}

// The GET_X and GET_Y macros sign-extend each half. A captured mouse left of the window sends
// 0xFFFF, which must become -1; LOWORD would make it 65535.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// The screen point of lParam in window's client coordinates.
POINT ClientPointFromScreen(HWND window, LPARAM lParam) {
  POINT pt = PointOf(lParam);
  ::ScreenToClient(window, &pt);
  return pt;
}

// A substring test: a match at index 0 counts, and so does any longer class name that contains the
// text.
bool ClassContains(CControlUI* control, const wchar_t* text) {
  return control->GetClassName().Find(text) >= 0;
}

// Accepts whatever control it is offered. Which control that is depends on the flags and the point
// that FindControlAt hands to the walk.
CControlUI* FindControlFromPoint(CControlUI* control, void* /*data*/) { return control; }

struct NameRegistration {
  CNamedPtrMap* names;
};

// Returning null keeps the walk going, so the whole subtree is registered. Unnamed controls are
// passed over, as they would otherwise all share the empty key.
CControlUI* RegisterControlName(CControlUI* control, void* data) {
  StringW name = control->GetName();
  if (!name.IsEmpty()) static_cast<NameRegistration*>(data)->names->Set(name, control);
  return nullptr;
}

struct ClassSearch {
  CPointerArray* found;
  // Points at the caller's string, so the search must not outlive the call that made it.
  const StringW* className;
};

// The name must be equal here, not merely contained as in ClassContains; "*" takes every class.
// Null is returned even on a match, so that the walk collects the rest as well.
CControlUI* CollectByClass(CControlUI* control, void* data) {
  ClassSearch* search = static_cast<ClassSearch*>(data);
  if (*search->className == L"*" || control->GetClassName() == *search->className)
    search->found->Add(control);
  return nullptr;
}

// State carried from control to control during one walk. Each search starts with a fresh one,
// because last and nextIsIt hold what that walk has passed so far.
struct TabSearch {
  CControlUI* focus;
  // The latest tab stop passed, not counting the focus itself. After a backward walk that found
  // nothing it is the last stop of the tree.
  CControlUI* last;
  bool forward;
  bool nextIsIt;
};

// With tab stops A, B, C and the focus on B, a forward walk sets nextIsIt at B and returns C; a
// backward walk returns A, the last stop seen when it reaches B. With the focus on A, a backward
// walk has nothing to return there, runs on to the end and leaves C in last for the wrap.
CControlUI* FindNextTabStop(CControlUI* control, void* data) {
  TabSearch* search = static_cast<TabSearch*>(data);
  // Tested before the tab stop flag, so a focus control that is no tab stop itself still marks the
  // place to go on from.
  if (control == search->focus) {
    if (search->forward) {
      search->nextIsIt = true;
      return nullptr;
    }
    return search->last;
  }
  if ((control->GetControlFlags() & kControlFlagTabStop) == 0) return nullptr;
  search->last = control;
  // Without a focus to look for, the first tab stop of the walk is the answer, in either
  // direction.
  if (search->nextIsIt || search->focus == nullptr) return control;
  return nullptr;
}

struct ShortcutSearch {
  wchar_t ch;
  // Set once a label has matched; from then on the walk takes the next visible control that is not
  // a label.
  bool pickNext;
};

// Example: Alt+N on a label with shortcut 'n'. Both sides compare as 'N', the label sets pickNext,
// and the next visible control that is not a label is returned, whatever its own shortcut is.
CControlUI* FindShortcut(CControlUI* control, void* data) {
  ShortcutSearch* search = static_cast<ShortcutSearch*>(data);
  // A hidden control neither matches nor receives the mnemonic of the label before it.
  if (!control->IsVisible()) return nullptr;
  const bool label = ClassContains(control, L"Label");
  if (search->pickNext) return label ? nullptr : control;
  // Zero means that the control has no shortcut. The search character was put in upper case by
  // PreMessageHandler, so the case of the key does not matter.
  if (control->GetShortcut() == 0 || static_cast<wchar_t>(::towupper(control->GetShortcut())) != search->ch) {
    return nullptr;
  }
  if (label) {
    // A label's mnemonic goes to the control that follows it.
    search->pickNext = true;
    return nullptr;
  }
  return control;
}

}  // namespace

// One state for all managers, holding the default tables and the list of bound managers. It is
// built on first use and not deleted, so a manager destroyed late in the shutdown can still take
// itself off the list.
SharedState& Shared() {
  static SharedState* state = new SharedState();  // Lives for the process.
  return *state;
}

// Looked up once and kept, null included. SetLayered refuses to change the mode when it is null.
UpdateLayeredWindowFn UpdateLayeredWindowProc() {
  static UpdateLayeredWindowFn fn = reinterpret_cast<UpdateLayeredWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"User32.dll"), "UpdateLayeredWindow")));
  return fn;
}

// ---- Construction ----

CPaintManagerUI::CPaintManagerUI() : lists_(new Lists()), shadow_(new CShadowUI()) {
  SharedState& shared = Shared();
  if (!shared.initialized) {
    // The first manager built does the setup for the whole process; later ones go straight to
    // copying the colours.
    shared.initialized = true;
    // The face name stands for the whole table: if a default font has been set beforehand, the
    // colours below are left as they are too.
    if (shared.tables.defaultFont.faceName.IsEmpty()) {
      shared.tables.colors[kColorDisabledText] = 0xFFA7A6AA;
      shared.tables.colors[kColorText] = 0xFF000000;
      shared.tables.colors[kColorLink] = 0xFF0000FF;
      shared.tables.colors[kColorLinkHover] = 0xFFD3215F;
      shared.tables.colors[kColorSelectedBk] = 0xFFBAE4FF;
      LOGFONTW lf = {};
      ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
      // The stock font's own character set is replaced, so that the font is chosen by face and
      // size for the current locale.
      lf.lfCharSet = DEFAULT_CHARSET;
      FontEntry& font = shared.tables.defaultFont;
      font.font.Reset(::CreateFontIndirectW(&lf));
      font.faceName = lf.lfFaceName;
      // A negative lfHeight is a character height, so -11 is stored as size 11.
      font.size = -lf.lfHeight;
      font.bold = lf.lfWeight >= FW_BOLD;
      font.underline = lf.lfUnderline != 0;
      font.italic = lf.lfItalic != 0;
    }
    shared.dirtyPen.Reset(::CreatePen(PS_SOLID, 1, RGB(0xDC, 0, 0)));
    ::InitCommonControls();
    ::LoadLibraryW(L"msimg32.dll");
  }
  // Each manager works on its own copy, so a colour changed for one window leaves the others and
  // the shared defaults alone.
  for (int i = 0; i < kColorCount; ++i) lists_->tables.colors[i] = shared.tables.colors[i];

  Gdiplus::GdiplusStartupInput input;
  // Every successful startup has to be paired with a shutdown of its own token. Zero records a
  // failure, and the destructor then skips the shutdown.
  if (Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr) != Gdiplus::Ok) gdiplusToken_ = 0;
  CShadowUI::Initialize(GetModuleInstance());
}

// The order matters: first the flag that the guards read, then the controls, while the lists they
// reach back into still exist, then the resources, and GDI+ as the last step of the body.
CPaintManagerUI::~CPaintManagerUI() {
  // Callers up the stack (a notification loop, a sender, a drag) see from
  // here on that the manager is gone.
  *alive_ = false;
  // Controls waiting for deletion and queued notifications first: deleting
  // controls reaches back into the lists through ForgetControl.
  CPointerArray doomed(lists_->delayedDelete);
  // The loop runs over the copy, so a control's destructor that touches the delayed list cannot
  // shift entries under the index.
  lists_->delayedDelete.Clear();
  for (int i = 0; i < doomed.GetSize(); ++i) delete static_cast<CControlUI*>(doomed[i]);
  CDispatchScope::DeleteControlsOf(this);
  // Notifications still queued here are dropped without being delivered; the queue owns them, so
  // they are deleted.
  for (int i = 0; i < lists_->asyncNotifications.GetSize(); ++i) {
    delete static_cast<Notification*>(lists_->asyncNotifications[i]);
  }
  lists_->asyncNotifications.Clear();
  lists_->names.RemoveAll();
  CControlUI* root = root_;
  // Cleared before the delete, so that code reached from the controls' destructors finds no root
  // and turns back, as FindControlAt does.
  root_ = nullptr;
  delete root;

  RemoveAllFonts(false);
  RemoveAllImages(false);
  RemoveAllDefaultAttributeLists(false);
  RemoveAllStyles(false);
  RemoveAllWindowCustomAttributes();
  RemoveAllOptionGroups();
  RemoveAllTimers();
  RemoveAllImageSpecs();

  if (tooltip_ != nullptr) ::DestroyWindow(tooltip_);
  for (HANDLE font : lists_->fontResources) ::RemoveFontMemResourceEx(font);
  DeleteOffscreen();
  windowDc_.reset();
  // From here on PreDispatchMessage no longer finds this manager. One that was never bound to a
  // window is not in the list, so a negative index is normal.
  int index = Shared().managers.IndexOf(this);
  if (index >= 0) Shared().managers.RemoveAt(index);
  dragBitmap_.Reset();
  ReleaseDropTarget();
  if (gdiplusToken_ != 0) Gdiplus::GdiplusShutdown(gdiplusToken_);
  // shadow_ goes with the object; its window went with the host window.
}

// ---- Binding and the control tree ----

bool CPaintManagerUI::BindWindow(HWND window, const StringW& name) {
  // Every call empties the manager's own tables and timers, even when the window stays the same.
  // Whatever a window needs in them has to be set up after binding.
  RemoveAllFonts(false);
  RemoveAllImages(false);
  RemoveAllStyles(false);
  RemoveAllDefaultAttributeLists(false);
  RemoveAllWindowCustomAttributes();
  RemoveAllOptionGroups();
  RemoveAllTimers();
  name_ = name;
  if (window != window_) {
    // The old window's DC goes back to the old window.
    windowDc_.reset();
    window_ = window;
    windowDc_.emplace(window);
    // Listed once at most: a second entry would make PreDispatchMessage offer the same child
    // window message to this manager twice.
    if (Shared().managers.IndexOf(this) < 0) Shared().managers.Add(this);
  }
  // The result tells how the drop target registration went. The window is bound by now, even when
  // this is false.
  return RegisterDropTarget();
}

bool CPaintManagerUI::SetRootControl(CControlUI* root) {
  DOVRA_DCHECK_UI_THREAD(window_);
  // Goes first, while the old tree is still in place: the old focus control gets its kill focus
  // event and notification. The key, hover and click controls are then forgotten without any
  // event.
  SetFocusControl(nullptr);
  keyTarget_ = nullptr;
  hover_ = nullptr;
  click_ = nullptr;
  if (root_ != nullptr) {
    // These pointers lead into the old tree, which is about to go.
    lists_->afterPaint.Clear();
    // Not deleted on the spot, since the call may come from a handler of a control in that very
    // tree.
    ScheduleDelete(root_);
  }
  root_ = root;
  updateNeeded_ = true;
  firstLayout_ = true;
  // Leaves the choice of a focus until after the coming layout, when the positions are known.
  focusNeeded_ = true;
  // A null root is allowed: it empties the manager, and false is the answer for that.
  if (root_ == nullptr) return false;
  shadow_->Create(this);
  AttachControl(root_, nullptr);
  // The root has no parent to initialise it on attachment.
  root_->Initialize();
  return true;
}

bool CPaintManagerUI::AttachControl(CControlUI* control, CControlUI* parent) {
  DOVRA_DCHECK_UI_THREAD(window_);
  if (control == nullptr) return false;
  // Without a parent argument the control keeps the parent it already has.
  control->SetManager(this, parent != nullptr ? parent : control->GetParent(), true);
  NameRegistration registration = {&lists_->names};
  // The walk starts with the control itself and goes through its descendants, so a ready-made
  // subtree needs one call for all its names.
  control->FindControl(&RegisterControlName, &registration, kFindMeFirst);
  return true;
}

CControlUI* CPaintManagerUI::FindControlByName(const StringW& name) const {
  DOVRA_DCHECK_UI_THREAD(window_);
  return static_cast<CControlUI*>(lists_->names.Find(name));
}

CControlUI* CPaintManagerUI::FindControlAt(POINT point) const {
  if (root_ == nullptr) return nullptr;
  // The point goes in as the walk's data, where the hit test reads it; the callback ignores it.
  // Searching from the top gives the uppermost of overlapping controls.
  return root_->FindControl(&FindControlFromPoint, &point, kFindVisible | kFindHitTest | kFindTopFirst);
}

// For mouse handling: a hit on a control that belongs to another manager counts as no hit, so it
// does not become this manager's hover or click control.
CControlUI* CPaintManagerUI::ControlOfThisManagerAt(POINT point) const {
  CControlUI* control = FindControlAt(point);
  if (control != nullptr && control->GetManager() != this) return nullptr;
  return control;
}

// Expects a control, not null. The lists are asked for the topmost ancestor, because a subtree is
// put there by its top alone: a button inside a removed panel is found through the panel.
bool CPaintManagerUI::IsWaitingForDeletion(const CControlUI* control) const {
  const CControlUI* top = control;
  while (top->GetParent() != nullptr) top = top->GetParent();
  return lists_->delayedDelete.IndexOf(const_cast<CControlUI*>(top)) >= 0 ||
         CDispatchScope::IsDeletionPending(top);
}

// The array belongs to the manager and is refilled by each call, so copy what is needed before
// searching again. A null parent means the root; without a root the array comes back empty, not
// null.
CPointerArray* CPaintManagerUI::FindControlsByClass(CControlUI* parent, const StringW& className) {
  lists_->foundControls.Clear();
  CControlUI* from = parent != nullptr ? parent : root_;
  if (from != nullptr) {
    ClassSearch search = {&lists_->foundControls, &className};
    from->FindControl(&CollectByClass, &search, kFindMeFirst);
  }
  return &lists_->foundControls;
}

// The two corners of the rectangle are mapped as two points. With the host's client origin at
// (100, 200) on the screen, a child at (110, 220) gives (10, 20).
RECT CPaintManagerUI::GetChildWindowRect(HWND child) const {
  RECT rc = {0, 0, 0, 0};
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// ---- Invalidation and layout ----

void CPaintManagerUI::InvalidateArea(const RECT& rect) {
  DOVRA_DCHECK_UI_THREAD(window_);
  // Clamped to non-negative coordinates and a non-negative size. {-5, -5, -2, 20} becomes {0, 0,
  // 0, 20}, an empty rectangle, which UnionRect leaves out. The area is gathered in layeredUpdate_
  // beside the window's own update region, even while there is no window.
  RECT rc = rect;
  if (rc.left < 0) rc.left = 0;
  if (rc.top < 0) rc.top = 0;
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  ::UnionRect(&layeredUpdate_, &layeredUpdate_, &rc);
  if (window_ != nullptr) ::InvalidateRect(window_, &rc, FALSE);
}

void CPaintManagerUI::InvalidateAll() {
  DOVRA_DCHECK_UI_THREAD(window_);
  if (window_ == nullptr) return;
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window_, &client);
  ::UnionRect(&layeredUpdate_, &layeredUpdate_, &client);
  ::InvalidateRect(window_, nullptr, FALSE);
}

void CPaintManagerUI::SetLayoutNeeded() {
  DOVRA_DCHECK_UI_THREAD(window_);
  // Sets the flag and nothing else. Code that wants the layout done soon also invalidates, as
  // SetLayered does.
  updateNeeded_ = true;
}

// ---- Focus and Tab order ----

void CPaintManagerUI::SetFocusControl(CControlUI* control) {
  DOVRA_DCHECK_UI_THREAD(window_);
  // The window has to hold the keyboard focus for its control to get any keys. Asking for the
  // control that already is the focus leaves the window focus alone.
  if (window_ != nullptr && ::GetFocus() != window_ && control != focus_) ::SetFocus(window_);
  if (control == focus_) return;
  // The old focus's handlers may delete the control to be focused.
  ControlLifeGuard target(control);
  if (focus_ != nullptr) {
    CControlUI* old = focus_;
    ControlEvent event;
    event.type = kEventKillFocus;
    // The sender is the control that gains the focus, or null when the focus is just dropped. Send
    // would name the receiver instead, so the event is filled in by hand.
    event.sender = control;
    event.timestamp = ::GetTickCount();
    event.mouse = lastMousePos_;
    ManagerLifeGuard guard(this);
    old->DispatchEvent(event);
    // Once the manager is gone no member may be touched, so the guard is asked after each step
    // that runs handlers.
    if (!guard.IsAlive()) return;
    SendNotification(old, L"killfocus");
    if (!guard.IsAlive()) return;
    // A handler may have focused another control meanwhile: only the old
    // focus is cleared.
    if (focus_ == old) focus_ = nullptr;
    if (!target.IsAlive()) return;
  }
  // Those handlers may also have taken it out of the tree: a control waiting
  // for its deletion (its list perhaps gone already) takes no focus.
  if (control == nullptr || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled() ||
      IsWaitingForDeletion(control)) {
    return;
  }
  // Set before the event, so that handlers already find the new focus here and a change they make
  // can be noticed afterwards.
  focus_ = control;
  ManagerLifeGuard guard(this);
  Send(control, kEventSetFocus, lastMousePos_, 0);
  // If the handler moved the focus on, the notification for this control would be out of date and
  // is left out.
  if (!guard.IsAlive() || focus_ != control) return;
  SendNotification(control, L"setfocus");
}

// Needs a root. The result is null at either end of the tab order; lastSeen then lets a backward
// caller wrap round to the last stop.
CControlUI* CPaintManagerUI::SearchTabStop(CControlUI* focus, bool forward, CControlUI** lastSeen) {
  TabSearch search = {focus, nullptr, forward, false};
  CControlUI* found =
      root_->FindControl(&FindNextTabStop, &search, kFindVisible | kFindEnabled | kFindMeFirst);
  if (lastSeen != nullptr) *lastSeen = search.last;
  return found;
}

bool CPaintManagerUI::TabToNextControl(bool forward) {
  if (updateNeeded_ && forward) {
    // Tab after the pending layout, so that the positions are known.
    focusNeeded_ = true;
    InvalidateAll();
    return true;
  }
  if (root_ != nullptr) {
    CControlUI* last = nullptr;
    CControlUI* found = SearchTabStop(focus_, forward, &last);
    // Wraps at the ends. With stops A, B, C and the focus on C, going forward finds nothing, and
    // the second search, without a focus, returns A. Going backward from A uses the last stop
    // seen, C.
    if (found == nullptr) found = forward ? SearchTabStop(nullptr, true, nullptr) : last;
    if (found != nullptr) {
      ManagerLifeGuard guard(this);
      SetFocusControl(found);
      if (!guard.IsAlive()) return true;
    }
  }
  // The request counts as served even when there was no tab stop to go to.
  focusNeeded_ = false;
  return true;
}

void CPaintManagerUI::RequestFocus(CControlUI* control) {
  if (window_ != nullptr) ::SetFocus(window_);
  // With no control the call gives the window the keyboard focus and leaves the control focus as
  // it is.
  if (control == nullptr) return;
  if (focus_ != nullptr) {
    CControlUI* old = focus_;
    ManagerLifeGuard guard(this);
    Send(old, kEventKillFocus, lastMousePos_, 0);
    if (!guard.IsAlive()) return;
    SendNotification(old, L"killfocus");
    if (!guard.IsAlive()) return;
    focus_ = nullptr;
  }
  if (root_ == nullptr) return;
  // Park the focus on the tab stop before the control, quietly: the Tab
  // after the next layout lands on the control itself.
  CControlUI* before = nullptr;
  // With stops A, B, C and a request for B, the focus is parked on A and the Tab after the layout
  // moves on to B. For A itself nothing comes before it: the focus stays null, and a Tab without a
  // focus takes the first stop, A again.
  TabSearch search = {control, nullptr, false, false};
  before = root_->FindControl(&FindNextTabStop, &search, kFindVisible | kFindEnabled | kFindMeFirst);
  focus_ = before;
  focusNeeded_ = true;
  root_->RequestLayout();
  SetLayoutNeeded();
}

// ---- Timers ----

bool CPaintManagerUI::StartTimer(CControlUI* control, UINT id, UINT elapse) {
  DOVRA_DCHECK_UI_THREAD(window_);
  // Without a window SetTimer makes a thread timer under an id of its own
  // choosing, which no KillTimer here would ever stop.
  if (window_ == nullptr || !::IsWindow(window_)) return false;
  CPointerArray& timers = lists_->timers;
  for (int i = 0; i < timers.GetSize(); ++i) {
    TimerEntry* entry = static_cast<TimerEntry*>(timers[i]);
    // Control, window and the control's own id together name a timer, so two controls may use the
    // same id.
    if (entry->control == control && entry->window == window_ && entry->localId == id) {
      // A running timer is left as it is, with its old interval. To change the interval, stop it
      // first.
      if (!entry->stopped) return false;
      // A restart uses the Windows id the entry kept, so no new id has to be found.
      if (::SetTimer(window_, entry->windowsId, elapse, nullptr) == 0) return false;
      entry->stopped = false;
      return true;
    }
  }
  // Windows timer ids cycle through 0..239. An id still held by an entry
  // (running, or stopped and kept for a restart) is skipped: two entries on
  // one id would fire each other's timers.
  UINT windowsId = 0;
  bool free = false;
  for (int attempt = 0; attempt < 240 && !free; ++attempt) {
    // Goes on from the last id given out and wraps: after 239 comes (239 + 1) % 240 = 0. The 240
    // attempts try each id once.
    timerCounter_ = (timerCounter_ + 1) % 240;
    windowsId = timerCounter_;
    free = true;
    for (int i = 0; i < timers.GetSize(); ++i) {
      TimerEntry* entry = static_cast<TimerEntry*>(timers[i]);
      if (entry->window == window_ && entry->windowsId == windowsId) {
        free = false;
        break;
      }
    }
  }
  // All 240 ids of this window are held, stopped entries counted. StopAllTimers gives ids back;
  // StopTimer does not.
  if (!free) return false;
  if (::SetTimer(window_, windowsId, elapse, nullptr) == 0) return false;
  TimerEntry* entry = new TimerEntry();
  entry->control = control;
  entry->localId = id;
  entry->window = window_;
  entry->windowsId = windowsId;
  // Without an entry the ticks could not be led to a control, so the Windows timer is taken back
  // as well.
  if (!timers.Add(entry)) {
    ::KillTimer(window_, windowsId);
    delete entry;
    return false;
  }
  return true;
}

bool CPaintManagerUI::StopTimer(CControlUI* control, UINT id) {
  DOVRA_DCHECK_UI_THREAD(window_);
  CPointerArray& timers = lists_->timers;
  for (int i = 0; i < timers.GetSize(); ++i) {
    TimerEntry* entry = static_cast<TimerEntry*>(timers[i]);
    if (entry->control == control && entry->window == window_ && entry->localId == id && !entry->stopped) {
      if (::IsWindow(window_)) ::KillTimer(entry->window, entry->windowsId);
      // The entry stays, for a restart on the same id. KillTimer does not take back a WM_TIMER
      // already in the queue; the flag makes HandleTimer ignore it.
      entry->stopped = true;
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::StopAllTimers(CControlUI* control) {
  CPointerArray& timers = lists_->timers;
  // Backwards, because RemoveAt moves the later entries down. Unlike StopTimer this deletes the
  // entries, which hold bare pointers to the control.
  for (int i = timers.GetSize() - 1; i >= 0; --i) {
    TimerEntry* entry = static_cast<TimerEntry*>(timers[i]);
    if (entry->control == control && entry->window == window_) {
      if (!entry->stopped && ::IsWindow(entry->window)) ::KillTimer(entry->window, entry->windowsId);
      timers.RemoveAt(i);
      delete entry;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  CPointerArray& timers = lists_->timers;
  for (int i = 0; i < timers.GetSize(); ++i) {
    TimerEntry* entry = static_cast<TimerEntry*>(timers[i]);
    // Uses the window stored in the entry, not window_, so timers started on an earlier window are
    // killed there.
    if (!entry->stopped && ::IsWindow(entry->window)) ::KillTimer(entry->window, entry->windowsId);
    delete entry;
  }
  timers.Clear();
}

// ---- Mouse capture ----

void CPaintManagerUI::CaptureMouse() {
  ::SetCapture(window_);
  // While this is set, mouse moves do not change the hover control and HandleSetCursor keeps the
  // cursor as it is.
  mouseCaptured_ = true;
}

void CPaintManagerUI::ReleaseMouseCapture() {
  ::ReleaseCapture();
  mouseCaptured_ = false;
  // The end of the capture also ends a press that had not yet turned into a drag.
  dragArmed_ = false;
}

// ---- Filters and lists ----

namespace {

// Takes out one occurrence and reports false when there is none, so an item that is in the list
// twice stays in it once.
bool RemoveFirst(CPointerArray& list, void* item) {
  int index = list.IndexOf(item);
  if (index < 0) return false;
  return list.RemoveAt(index);
}

}  // namespace

// These filters see each message that reaches HandleWindowMessage, sent ones included, before the
// manager does. The list holds bare pointers that the destructor does not delete, so a filter must
// be removed before it goes.
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  return lists_->messageFilters.Add(filter);
}
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  return RemoveFirst(lists_->messageFilters, filter);
}
// Called from PreMessageHandler, which the message loop runs before dispatch; messages sent
// straight to the window do not pass here.
bool CPaintManagerUI::AddPreTranslateFilter(IMessageFilterUI* filter) {
  return lists_->preTranslateFilters.Add(filter);
}
bool CPaintManagerUI::RemovePreTranslateFilter(IMessageFilterUI* filter) {
  return RemoveFirst(lists_->preTranslateFilters, filter);
}
// Asked in list order, ahead of the pre-translate filters; the first to answer S_OK ends the
// search.
bool CPaintManagerUI::AddAcceleratorTranslator(ITranslateAccelerator* translator) {
  return lists_->accelerators.Add(translator);
}
bool CPaintManagerUI::RemoveAcceleratorTranslator(ITranslateAccelerator* translator) {
  return RemoveFirst(lists_->accelerators, translator);
}
bool CPaintManagerUI::AddAfterPaintControl(CControlUI* control) { return lists_->afterPaint.Add(control); }
bool CPaintManagerUI::RemoveAfterPaintControl(CControlUI* control) {
  return RemoveFirst(lists_->afterPaint, control);
}

// nativeWindows and nativeControls run in parallel: the same index is one pair. A window can be
// entered once, while a control may have several windows.
bool CPaintManagerUI::AddNativeWindow(CControlUI* control, HWND window) {
  if (control == nullptr || window == nullptr || lists_->nativeWindows.IndexOf(window) >= 0) return false;
  if (!lists_->nativeWindows.Add(window)) return false;
  if (!lists_->nativeControls.Add(control)) {
    // Takes the window out again, or the two lists would differ in length and every later pair
    // would be out of step.
    lists_->nativeWindows.RemoveAt(lists_->nativeWindows.GetSize() - 1);
    return false;
  }
  return true;
}

bool CPaintManagerUI::RemoveNativeWindow(HWND window) {
  int index = lists_->nativeWindows.IndexOf(window);
  if (index < 0) return false;
  lists_->nativeWindows.RemoveAt(index);
  lists_->nativeControls.RemoveAt(index);
  return true;
}

// ---- Window attributes ----

void CPaintManagerUI::SetInitSize(int cx, int cy, bool scale) {
  initSize_ = SIZE{cx, cy};
  // The window is resized just while there is no root. Later calls store the size and leave the
  // window alone. The stored size is the unscaled one.
  if (root_ == nullptr && window_ != nullptr) {
    int width = scale ? GetDpiScaler()->Scale(cx) : cx;
    int height = scale ? GetDpiScaler()->Scale(cy) : cy;
    ::SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

void CPaintManagerUI::SetMinInfo(int cx, int cy) { minInfo_ = SIZE{cx, cy}; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { maxInfo_ = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return GetDpiScaler()->ScaleSize(minInfo_); }
SIZE CPaintManagerUI::GetMaxInfo() const { return GetDpiScaler()->ScaleSize(maxInfo_); }
void CPaintManagerUI::SetSizeBox(const RECT& sizeBox) { sizeBox_ = sizeBox; }
void CPaintManagerUI::SetCaptionRect(const RECT& caption) { caption_ = caption; }
// The rectangle is kept unscaled and scaled on each reading, so the stored value does not depend
// on the DPI.
RECT CPaintManagerUI::GetCaptionRect() const { return GetDpiScaler()->ScaleRect(caption_); }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { roundCorner_ = SIZE{cx, cy}; }

// ---- Layered windows and opacity ----

void CPaintManagerUI::SetLayered(bool layered) {
  // Without a window the call is lost, not remembered, so bind first.
  if (window_ == nullptr || layered == layered_) return;
  if ((::GetWindowLongPtrW(window_, GWL_STYLE) & WS_CHILD) != 0) return;
  if (UpdateLayeredWindowProc() == nullptr) return;
  layered_ = layered;
  if (!layered_) {
    // Back to ordinary painting: a window left with WS_EX_LAYERED and no
    // UpdateLayeredWindow would never show what is blitted to it.
    LONG_PTR exStyle = ::GetWindowLongPtrW(window_, GWL_EXSTYLE);
    // Takes out the one bit and keeps the other extended styles.
    if ((exStyle & WS_EX_LAYERED) != 0) ::SetWindowLongPtrW(window_, GWL_EXSTYLE, exStyle & ~WS_EX_LAYERED);
  }
  // The two modes differ in the non-client area as well, see HandleLayeredNonClient, so the
  // content is laid out and painted anew.
  if (root_ != nullptr) root_->RequestLayout();
  SetLayoutNeeded();
  InvalidateAll();
}

void CPaintManagerUI::SetLayeredImage(const StringW& image) {
  // Emptied first, so that no setting of the previous image survives where the new text does not
  // mention it.
  layeredImage_.Clear();
  layeredImage_.Parse(this, image, StringW());
  if (!layeredImage_.name.IsEmpty()) {
    // The result is not used: the call has the image loaded before the next paint asks for it. An
    // empty name means no image.
    GetOrLoadImage(layeredImage_.name,
                   layeredImage_.resType.IsEmpty() ? nullptr : layeredImage_.resType.GetData(),
                   layeredImage_.mask, layeredImage_.hsl);
  }
  layeredChanged_ = true;
  InvalidateAll();
}

// Stores the value for the next layered paint and touches no window attribute, unlike SetOpacity,
// which sets the alpha of the whole window at once.
void CPaintManagerUI::SetLayeredOpacity(BYTE opacity) {
  opacity_ = opacity;
  layeredChanged_ = true;
  InvalidateAll();
}

void CPaintManagerUI::SetOpacity(BYTE opacity) {
  opacity_ = opacity;
  if (window_ == nullptr) return;
  SetLayeredWindowAttributesFn setAttributes = SetLayeredWindowAttributesProc();
  if (setAttributes == nullptr) return;
  LONG_PTR exStyle = ::GetWindowLongPtrW(window_, GWL_EXSTYLE);
  // The attribute call fails on a window without WS_EX_LAYERED, so the style goes on first.
  if ((exStyle & WS_EX_LAYERED) == 0) ::SetWindowLongPtrW(window_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  // LWA_ALPHA alone makes Windows ignore the colour key argument, 0. Opacity 255 is solid, 0 is
  // invisible.
  setAttributes(window_, 0, opacity, LWA_ALPHA);
}

// ---- Events ----

void CPaintManagerUI::Send(CControlUI* control, int kind, POINT point, WORD keyState, WPARAM wParam,
                           LPARAM lParam, wchar_t key) {
  // The event names its receiver as the sender. Handlers run inside the call and may delete the
  // control or the manager, so callers that go on afterwards check a guard first.
  ControlEvent event;
  event.type = kind;
  event.sender = control;
  event.timestamp = ::GetTickCount();
  event.mouse = point;
  event.key = key;
  event.keyState = keyState;
  event.wParam = wParam;
  event.lParam = lParam;
  control->DispatchEvent(event);
}

// ---- Message handling ----

bool CPaintManagerUI::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // True means that result is the answer to the message; false lets the window procedure carry on
  // with its default handling, even when controls have already had their events.
  if (window_ == nullptr) return false;
  CDispatchScope scope;
  // Filters come before everything else, so they can also replace the layered handling and the
  // manager's own. They may destroy the manager; then true is returned and no member is read
  // again.
  if (RunMessageFilters(message, wParam, lParam, result)) return true;
  if (layered_ && HandleLayeredNonClient(message, wParam, result)) return true;

  switch (message) {
    case WM_PAINT: {
      return HandlePaint(result);
    }
    case WM_PRINTCLIENT: {
      HandlePrintClient(reinterpret_cast<HDC>(wParam), lParam);
      return false;
    }
    case WM_SIZE: {
      HandleSize(wParam, lParam);
      result = 0;
      return true;
    }
    // Claims the background as erased, which avoids a flash of it before the paint.
    case WM_ERASEBKGND: {
      result = 1;
      return true;
    }
    case WM_SETFOCUS: {
      HandleSetFocus(wParam, lParam);
      return false;
    }
    // The capture ends with the keyboard focus, but focus_ stays, so that HandleSetFocus can give
    // the focus back to the same control.
    case WM_KILLFOCUS: {
      if (mouseCaptured_) ReleaseMouseCapture();
      return false;
    }
    case WM_CLOSE: {
      HandleClose();
      return false;
    }
    // The drop target has to be revoked while the window handle is still valid.
    case WM_DESTROY: {
      RevokeDropTarget();
      return false;
    }
    case WM_SETCURSOR: {
      return HandleSetCursor(wParam, lParam, result);
    }
    case WM_GETMINMAXINFO: {
      HandleGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return false;
    }
    case WM_NOTIFY: {
      return ReflectNotify(wParam, lParam, result);
    }
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      return ReflectToChild(message, wParam, lParam, result);
    }
    case WM_KEYDOWN: {
      HandleKeyDown(wParam, lParam);
      return false;
    }
    case WM_KEYUP: {
      HandleKeyUp(wParam, lParam);
      return false;
    }
    case WM_CHAR: {
      HandleChar(wParam, lParam);
      return false;
    }
    case WM_TIMER: {
      HandleTimer(wParam, lParam);
      return false;
    }
    // False is returned for all of these, so default handling still follows. It matters for the
    // right button: DefWindowProc turns WM_RBUTTONUP into the WM_CONTEXTMENU that
    // HandleContextMenu waits for.
    case WM_CONTEXTMENU:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: {
      HandleMouse(message, wParam, lParam);
      return false;
    }
    case WM_MOUSEHOVER: {
      HandleMouseHover(wParam, lParam);
      result = 0;
      return true;
    }
    case WM_MOUSELEAVE: {
      HandleMouseLeave();
      return false;
    }
    case WM_ASYNC_NOTIFY: {
      HandleAsyncNotify();
      return false;
    }
    default:
      return false;
  }
}

bool CPaintManagerUI::RunMessageFilters(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  ManagerLifeGuard guard(this);
  for (int i = 0; i < lists_->messageFilters.GetSize(); ++i) {
    bool handled = false;
    LRESULT answer = static_cast<IMessageFilterUI*>(lists_->messageFilters[i])
                         ->MessageHandler(message, wParam, lParam, handled);
    if (!guard.IsAlive()) {
      // The filter closed the window and its object went with it.
      result = answer;
      return true;
    }
    if (!handled) continue;
    // A filtered mouse message still moves the manager's idea of the mouse.
    switch (message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK: {
        // These messages carry client coordinates; the two below carry screen coordinates and have
        // to be converted.
        lastMousePos_ = PointOf(lParam);
        break;
      }
      case WM_CONTEXTMENU:
      case WM_MOUSEWHEEL: {
        lastMousePos_ = ClientPointFromScreen(window_, lParam);
        break;
      }
      default:
        break;
    }
    result = answer;
    return true;
  }
  return false;
}

bool CPaintManagerUI::HandleLayeredNonClient(UINT message, WPARAM wParam, LRESULT& result) {
  switch (message) {
    // Zero for WM_NCCALCSIZE makes the client area fill the whole window, so there is no frame
    // left, and WM_NCPAINT has nothing to draw.
    case WM_NCCALCSIZE:
    case WM_NCPAINT: {
      result = 0;
      return true;
    }
    case WM_NCACTIVATE: {
      if (::IsIconic(window_)) return false;
      // On deactivation (wParam 0) TRUE lets the change go ahead; on activation Windows ignores
      // the answer. Not passing the message on keeps DefWindowProc from drawing a title bar over
      // the content.
      result = wParam == 0 ? TRUE : FALSE;
      return true;
    }
    default:
      return false;
  }
}

void CPaintManagerUI::HandleSize(WPARAM wParam, LPARAM lParam) {
  if (focus_ != nullptr) {
    ManagerLifeGuard guard(this);
    Send(focus_, kEventWindowSize, lastMousePos_, 0, wParam, lParam);
    // The focus control's handler may close the window; root_ must not be read after that.
    if (!guard.IsAlive()) return;
  }
  if (root_ != nullptr) root_->RequestLayout();
}

void CPaintManagerUI::HandleSetFocus(WPARAM wParam, LPARAM lParam) {
  // The window has the keyboard focus again: the control that kept the focus meanwhile hears of
  // it, without a setfocus notification.
  if (focus_ != nullptr) Send(focus_, kEventSetFocus, lastMousePos_, 0, wParam, lParam);
}

void CPaintManagerUI::HandleGetMinMaxInfo(MINMAXINFO* info) const {
  if (info == nullptr) return;
  // Zero means no limit: the value Windows put into the structure then stands.
  if (minInfo_.cx > 0) info->ptMinTrackSize.x = minInfo_.cx;
  if (minInfo_.cy > 0) info->ptMinTrackSize.y = minInfo_.cy;
  if (maxInfo_.cx > 0) info->ptMaxTrackSize.x = info->ptMaxSize.x = maxInfo_.cx;
  if (maxInfo_.cy > 0) info->ptMaxTrackSize.y = info->ptMaxSize.y = maxInfo_.cy;
}

bool CPaintManagerUI::ReflectNotify(WPARAM wParam, LPARAM lParam, LRESULT& result) {
  NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) return false;
  // The notification goes back to the child window that sent it, and that window's answer is
  // returned whatever it is, zero included.
  result = ::SendMessageW(header->hwndFrom, WM_REFLECT_NOTIFY, wParam, lParam);
  return true;
}

bool CPaintManagerUI::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // A WM_COMMAND from a menu or an accelerator has no child window in lParam, so there is nobody
  // to send it back to.
  if (lParam == 0) return false;
  LRESULT answer = ::SendMessageW(reinterpret_cast<HWND>(lParam), message + WM_REFLECT_BASE, wParam, lParam);
  // Zero counts as not handled and leaves the message to default handling. For the two colour
  // messages a real answer is a brush handle and so not zero.
  if (answer == 0) return false;
  result = answer;
  return true;
}

// ---- Keys and timers ----

void CPaintManagerUI::HandleKeyDown(WPARAM wParam, LPARAM lParam) {
  if (root_ == nullptr || focus_ == nullptr) return;
  // The key up goes to the control that saw the key go down, even when the
  // focus has moved on in between.
  keyTarget_ = focus_;
  Send(keyTarget_, kEventKeyDown, lastMousePos_, CurrentKeyState(), wParam, lParam,
       static_cast<wchar_t>(wParam));
}

void CPaintManagerUI::HandleKeyUp(WPARAM wParam, LPARAM lParam) {
  if (root_ == nullptr || keyTarget_ == nullptr) return;
  CControlUI* target = keyTarget_;
  // Cleared before the event, as the handler may delete the control. A key up whose key down went
  // elsewhere finds null and is dropped.
  keyTarget_ = nullptr;
  Send(target, kEventKeyUp, lastMousePos_, CurrentKeyState(), wParam, lParam, static_cast<wchar_t>(wParam));
}

void CPaintManagerUI::HandleChar(WPARAM wParam, LPARAM lParam) {
  if (root_ == nullptr || focus_ == nullptr) return;
  Send(focus_, kEventChar, lastMousePos_, CurrentKeyState(), wParam, lParam, static_cast<wchar_t>(wParam));
}

void CPaintManagerUI::HandleTimer(WPARAM windowsId, LPARAM lParam) {
  for (int i = 0; i < lists_->timers.GetSize(); ++i) {
    TimerEntry* entry = static_cast<TimerEntry*>(lists_->timers[i]);
    // Skips a tick that was still in the queue when its timer was stopped.
    if (entry->window == window_ && entry->windowsId == windowsId && !entry->stopped) {
      // The control gets the id it chose itself, not the Windows one. Return at once: the handler
      // may have changed the list or destroyed the manager.
      Send(entry->control, kEventTimer, lastMousePos_, CurrentKeyState(), entry->localId, lParam);
      return;
    }
  }
}

void CPaintManagerUI::HandleClose() {
  ManagerLifeGuard guard(this);
  if (hover_ != nullptr) {
    CControlUI* hover = hover_;
    // Each pointer is cleared before its event goes out, so a handler that closes the window again
    // does not cause a second leave or button up.
    hover_ = nullptr;
    Send(hover, kEventMouseLeave, lastMousePos_, CurrentKeyState());
    if (!guard.IsAlive()) return;
  }
  if (click_ != nullptr) {
    CControlUI* click = click_;
    click_ = nullptr;
    Send(click, kEventButtonUp, lastMousePos_, 0);
    if (!guard.IsAlive()) return;
  }
  SetFocusControl(nullptr);
  if (!guard.IsAlive()) return;
  if (::GetActiveWindow() == window_) {
    HWND owner = ::GetWindow(window_, GW_OWNER);
    // Gives the focus to the owner while this window is still the active one, so that the
    // activation passes to it and not to some other window.
    if (owner != nullptr) ::SetFocus(owner);
  }
  if (tooltip_ != nullptr) {
    ::DestroyWindow(tooltip_);
    // Cleared so that the destructor does not destroy it again.
    tooltip_ = nullptr;
  }
}

bool CPaintManagerUI::HandleSetCursor(WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (root_ == nullptr || LOWORD(lParam) != HTCLIENT) return false;
  // During a capture the cursor stays what it was when the button went down, whatever control the
  // mouse passes over.
  if (mouseCaptured_) {
    result = TRUE;
    return true;
  }
  // WM_SETCURSOR carries a hit test code but no position, so the cursor is asked for it.
  POINT pt = {0, 0};
  ::GetCursorPos(&pt);
  ::ScreenToClient(window_, &pt);
  CControlUI* control = FindControlAt(pt);
  // A control without the flag leaves the cursor to default handling.
  if (control == nullptr || (control->GetControlFlags() & kControlFlagSetCursor) == 0) return false;
  Send(control, kEventSetCursor, pt, CurrentKeyState(), wParam, lParam);
  result = TRUE;
  return true;
}

// ---- Mouse ----

void CPaintManagerUI::HandleMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  if (root_ == nullptr) return;
  switch (message) {
    case WM_MOUSEMOVE: {
      HandleMouseMove(wParam, lParam);
      return;
    }
    case WM_LBUTTONDOWN: {
      HandleLeftButtonDown(wParam, lParam);
      return;
    }
    case WM_LBUTTONUP: {
      HandleLeftButtonUp(wParam, lParam);
      return;
    }
    case WM_LBUTTONDBLCLK: {
      HandleDoubleClick(wParam, lParam);
      return;
    }
    case WM_RBUTTONDOWN: {
      HandleOtherButtonDown(kEventRButtonDown, wParam, lParam);
      return;
    }
    case WM_MBUTTONDOWN: {
      HandleOtherButtonDown(kEventMButtonDown, wParam, lParam);
      return;
    }
    case WM_RBUTTONUP: {
      HandleOtherButtonUp(kEventRButtonUp, wParam, lParam);
      return;
    }
    case WM_MBUTTONUP: {
      HandleOtherButtonUp(kEventMButtonUp, wParam, lParam);
      return;
    }
    case WM_CONTEXTMENU: {
      HandleContextMenu(wParam, lParam);
      return;
    }
    case WM_MOUSEWHEEL: {
      HandleMouseWheel(wParam, lParam);
      return;
    }
    default:
      return;
  }
}

void CPaintManagerUI::TrackMouse() {
  // A tracking request is used up when it fires. The hover and leave handlers clear the flag, and
  // the next move asks again; asking on each move would restart the hover time.
  if (mouseTracking_) return;
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_HOVER | TME_LEAVE;
  track.hwndTrack = window_;
  // Once the tooltip window exists its own initial delay sets the hover time; until then
  // hoverTime_ does.
  track.dwHoverTime = tooltip_ != nullptr
                          ? static_cast<DWORD>(::SendMessageW(tooltip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0))
                          : static_cast<DWORD>(hoverTime_);
  ::TrackMouseEvent(&track);
  mouseTracking_ = true;
}

// False means that the manager is gone and the caller must return without touching a member. Leave
// goes out before enter, and hover_ is null in between.
bool CPaintManagerUI::MoveHover(CControlUI* control, POINT pt, WPARAM wParam, LPARAM lParam) {
  ManagerLifeGuard guard(this);
  if (control != hover_ && hover_ != nullptr) {
    CControlUI* old = hover_;
    hover_ = nullptr;
    Send(old, kEventMouseLeave, pt, CurrentKeyState(), wParam, lParam);
    if (!guard.IsAlive()) return false;
    // The leave's handler may have changed the tree under the mouse.
    if (control != nullptr) control = ControlOfThisManagerAt(pt);
    if (tooltip_ != nullptr)
      ::SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&toolInfo_));
  }
  if (control != hover_ && control != nullptr) {
    // Set before the event, so that a handler that removes the control finds it here to be
    // cleared.
    hover_ = control;
    Send(control, kEventMouseEnter, pt, CurrentKeyState(), wParam, lParam);
    if (!guard.IsAlive()) return false;
  }
  return true;
}

void CPaintManagerUI::HandleMouseMove(WPARAM wParam, LPARAM lParam) {
  TrackMouse();
  const POINT pt = PointOf(lParam);
  // Windows also sends moves without any movement, and this class sends some itself; those must
  // not start a drag.
  const bool moved = pt.x != lastMousePos_.x || pt.y != lastMousePos_.y;
  lastMousePos_ = pt;
  // Equality, not a bit test: with Shift held wParam is 0x0001 | 0x0004 = 0x0005, and no drag
  // starts.
  if (moved && dragArmed_ && wParam == MK_LBUTTON) {
    StartControlDrag();
    return;
  }
  CControlUI* control = ControlOfThisManagerAt(pt);
  if (!mouseCaptured_) {
    if (!MoveHover(control, pt, wParam, lParam)) return;
    // Enter and leave handlers may have changed the tree under the mouse.
    control = ControlOfThisManagerAt(pt);
  }
  // A pressed control goes on getting the moves when the mouse has left it.
  CControlUI* target = click_ != nullptr ? click_ : control;
  if (target != nullptr) Send(target, kEventMouseMove, pt, CurrentKeyState(), wParam, lParam);
}

void CPaintManagerUI::HandleLeftButtonDown(WPARAM wParam, LPARAM lParam) {
  if (!noActivate_) ::SetFocus(window_);
  const POINT pt = PointOf(lParam);
  lastMousePos_ = pt;
  CControlUI* control = ControlOfThisManagerAt(pt);
  if (control == nullptr) return;
  if (control->IsDragEnabled()) {
    dragArmed_ = true;
    // The picture is taken at the press, before any handler has seen it; the drag itself waits for
    // the first move.
    dragBitmap_.Reset(CDrawEngine::GenerateControlBitmap(this, control, control->GetPos()));
  }
  // Captured so that the button up arrives here even when the mouse has left the window.
  CaptureMouse();
  click_ = control;
  ManagerLifeGuard guard(this);
  control->SetFocus();
  // Focus handlers may close the window or remove the pressed control
  // (which clears the click control).
  if (!guard.IsAlive() || click_ != control) return;
  Send(control, kEventButtonDown, pt, static_cast<WORD>(wParam), wParam, lParam);
}

void CPaintManagerUI::HandleLeftButtonUp(WPARAM wParam, LPARAM lParam) {
  const POINT pt = PointOf(lParam);
  lastMousePos_ = pt;
  // A button up without a press that hit a control here is ignored.
  if (click_ == nullptr) return;
  ReleaseMouseCapture();
  CControlUI* control = click_;
  // Cleared before the event, since the handler may delete the control. The event goes to the
  // pressed control wherever the mouse is now; pt lets it tell.
  click_ = nullptr;
  Send(control, kEventButtonUp, pt, static_cast<WORD>(wParam), wParam, lParam);
}

void CPaintManagerUI::HandleDoubleClick(WPARAM wParam, LPARAM lParam) {
  if (!noActivate_) ::SetFocus(window_);
  const POINT pt = PointOf(lParam);
  lastMousePos_ = pt;
  CControlUI* control = ControlOfThisManagerAt(pt);
  if (control == nullptr) return;
  // A double click arrives as down, up, double click, up: this message takes the place of the
  // second down, so capture and click control are set here for the up that follows.
  CaptureMouse();
  // The click control is set before the event, so that a handler that
  // deletes the control at once also clears it (ForgetControl).
  click_ = control;
  Send(control, kEventDblClick, pt, static_cast<WORD>(wParam), wParam, lParam);
}

void CPaintManagerUI::HandleOtherButtonDown(int kind, WPARAM wParam, LPARAM lParam) {
  if (!noActivate_) ::SetFocus(window_);
  const POINT pt = PointOf(lParam);
  lastMousePos_ = pt;
  CControlUI* control = ControlOfThisManagerAt(pt);
  if (control == nullptr) return;
  // Set before anything reaches handlers, as for the double click.
  click_ = control;
  ManagerLifeGuard guard(this);
  control->SetFocus();
  if (!guard.IsAlive() || click_ != control) return;
  // Captured after the focus handlers have run, so the early return above leaves no capture
  // behind.
  CaptureMouse();
  Send(control, kind, pt, static_cast<WORD>(wParam), wParam, lParam);
}

void CPaintManagerUI::HandleOtherButtonUp(int kind, WPARAM wParam, LPARAM lParam) {
  const POINT pt = PointOf(lParam);
  lastMousePos_ = pt;
  // Stays the click control until the next left button up.
  click_ = ControlOfThisManagerAt(pt);
  if (click_ == nullptr) return;
  ReleaseMouseCapture();
  Send(click_, kind, pt, static_cast<WORD>(wParam), wParam, lParam);
}

void CPaintManagerUI::HandleContextMenu(WPARAM wParam, LPARAM lParam) {
  const POINT pt = ClientPointFromScreen(window_, lParam);
  lastMousePos_ = pt;
  // Needs the click control a button message left behind; without one the request goes to no
  // control.
  if (click_ == nullptr) return;
  ReleaseMouseCapture();
  CControlUI* control = click_;
  click_ = nullptr;
  // lParam carries the control itself in place of the screen position; the position is in the
  // event's mouse point.
  Send(control, kEventContextMenu, pt, static_cast<WORD>(wParam), wParam, reinterpret_cast<LPARAM>(control));
}

void CPaintManagerUI::HandleMouseWheel(WPARAM wParam, LPARAM lParam) {
  const POINT pt = ClientPointFromScreen(window_, lParam);
  lastMousePos_ = pt;
  CControlUI* control = ControlOfThisManagerAt(pt);
  if (control == nullptr) return;
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  ManagerLifeGuard guard(this);
  // wParam is the direction alone: 0 for up, 1 for down. A delta of -120 and one of -360 both give
  // 1.
  Send(control, kEventScrollWheel, pt, CurrentKeyState(), delta < 0 ? 1 : 0, lParam);
  if (!guard.IsAlive()) return;
  // Hover follows the content that scrolled under the mouse.
  ::SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(lastMousePos_.x, lastMousePos_.y));
}

void CPaintManagerUI::HandleMouseHover(WPARAM wParam, LPARAM lParam) {
  // The request has been used up; the next mouse move asks for a new one.
  mouseTracking_ = false;
  POINT pt = PointOf(lParam);
  CControlUI* control = ControlOfThisManagerAt(pt);
  if (control == nullptr) return;
  if (hover_ != nullptr) {
    ManagerLifeGuard guard(this);
    Send(hover_, kEventMouseHover, pt, CurrentKeyState(), wParam, lParam);
    if (!guard.IsAlive()) return;
    // The hover's handler may have removed the control under the mouse.
    control = ControlOfThisManagerAt(pt);
    if (control == nullptr) return;
  }
  StringW tip = control->GetToolTip();
  if (tip.IsEmpty()) return;
  // toolInfo_ points into this copy and is used again after this call, when MoveHover or
  // HandleMouseLeave hides the tip, so the local string would not last long enough.
  lists_->toolTipText = tip;
  toolInfo_ = TOOLINFOW{};
  toolInfo_.cbSize = sizeof(TOOLINFOW);
  // The tool is the whole host window, named by its handle in uId. One tool so serves all
  // controls, and its text is exchanged before each showing.
  toolInfo_.uFlags = TTF_IDISHWND;
  toolInfo_.hwnd = window_;
  toolInfo_.uId = reinterpret_cast<UINT_PTR>(window_);
  toolInfo_.hinst = GetModuleInstance();
  toolInfo_.lpszText = const_cast<wchar_t*>(lists_->toolTipText.GetData());
  toolInfo_.rect = control->GetPos();
  // Made for the first tip and then kept. If that fails there is no tip this time, and the next
  // hover tries again.
  if (tooltip_ == nullptr) {
    tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                 GetModuleInstance(), nullptr);
    if (tooltip_ == nullptr) return;
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&toolInfo_));
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
  }
  // A tip on show is left alone; MoveHover hides it when the hover control changes.
  if (!::IsWindowVisible(tooltip_)) {
    ::SendMessageW(tooltip_, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&toolInfo_));
    ::SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&toolInfo_));
  }
}

void CPaintManagerUI::HandleMouseLeave() {
  if (tooltip_ != nullptr)
    ::SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&toolInfo_));
  if (mouseTracking_) {
    ManagerLifeGuard guard(this);
    POINT pt = {0, 0};
    ::GetCursorPos(&pt);
    RECT windowRect = {0, 0, 0, 0};
    ::GetWindowRect(window_, &windowRect);
    // A leave may come although the pointer is still over the client area. If the hit test
    // confirms that, a move at the real position keeps the hover right. Otherwise lParam -1 is
    // read by PointOf as (-1, -1).
    if (!::IsIconic(window_) && ::GetActiveWindow() == window_ && ::PtInRect(&windowRect, pt) &&
        ::SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) == HTCLIENT) {
      ::ScreenToClient(window_, &pt);
      ::SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    } else {
      // A point outside every control: the hover control gets its leave.
      ::SendMessageW(window_, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
    }
    // The move's handlers may have closed the window, manager and all.
    if (!guard.IsAlive()) return;
  }
  // Cleared at the end, not before: the moves sent above pass through TrackMouse, which asks for
  // nothing while the flag is set.
  mouseTracking_ = false;
}

// ---- Keyboard pre-translation and the message loop ----

bool CPaintManagerUI::PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam) {
  // True tells the loop not to dispatch the message. The filters come first and may take any key,
  // Tab included.
  ManagerLifeGuard guard(this);
  for (int i = 0; i < lists_->preTranslateFilters.GetSize(); ++i) {
    bool handled = false;
    static_cast<IMessageFilterUI*>(lists_->preTranslateFilters[i])
        ->MessageHandler(message, wParam, lParam, handled);
    // A default key (Escape) may close the window, manager and all: the
    // key has then been dealt with.
    if (!guard.IsAlive()) return true;
    if (handled) return true;
  }
  switch (message) {
    case WM_KEYDOWN: {
      if (wParam != VK_TAB) return false;
      // A focus control that is hidden or disabled cannot claim the Tab, so the focus moves on
      // from it.
      if (focus_ != nullptr && focus_->IsVisible() && focus_->IsEnabled()) {
        // A rich edit that wants Tab characters takes them itself; an
        // embedded web view handles its own Tab.
        if (ClassContains(focus_, L"RichEdit") && RichEditWantsTab(focus_)) return false;
        if (ClassContains(focus_, L"Webkit")) return false;
      }
      // GetKeyState is not negative while Shift is up, which means forward; Shift+Tab goes
      // backward.
      TabToNextControl(::GetKeyState(VK_SHIFT) >= 0);
      return true;
    }
    case WM_SYSKEYDOWN:
      if (focus_ != nullptr) {
        Send(focus_, kEventSysKey, lastMousePos_, CurrentKeyState(), wParam, lParam,
             static_cast<wchar_t>(wParam));
      }
      // Not consumed: the system still needs the key for its Alt combinations and for the
      // WM_SYSCHAR that follows.
      return false;
    case WM_SYSCHAR: {
      if (root_ == nullptr) return false;
      // Put in upper case to match FindShortcut, so Alt+n and Alt+N reach the same control.
      ShortcutSearch search = {static_cast<wchar_t>(::towupper(static_cast<wint_t>(wParam))), false};
      // Document order, so that a label's mnemonic picks the control after it.
      CControlUI* control = root_->FindControl(&FindShortcut, &search, kFindEnabled | kFindMeFirst);
      // No control has this mnemonic, so the key goes on to the window, where a menu may use it.
      if (control == nullptr) return false;
      ControlLifeGuard controlGuard(control);
      control->SetFocus();
      // The focus handlers may have closed the window or removed the control.
      if (!guard.IsAlive() || !controlGuard.IsAlive()) return true;
      control->Activate();
      return true;
    }
    default:
      return false;
  }
}

bool CPaintManagerUI::TranslateAccelerator(MSG* msg) {
  ManagerLifeGuard guard(this);
  for (int i = 0; i < lists_->accelerators.GetSize(); ++i) {
    if (static_cast<ITranslateAccelerator*>(lists_->accelerators[i])->TranslateAccelerator(msg) == S_OK) {
      return true;
    }
    // A translator that closed the window consumed the message.
    if (!guard.IsAlive()) return true;
  }
  return false;
}

bool CPaintManagerUI::PreDispatchMessage(MSG* msg) {
  CPointerArray& managers = Shared().managers;
  // A message posted to the thread has no window and so no manager.
  if (msg->hwnd == nullptr) return false;
  // A native child, an edit field for instance, gets its keys directly. Every manager whose host
  // window is the child or one of its ancestors is offered them, so Tab and mnemonics work from
  // inside the child too.
  if ((::GetWindowLongPtrW(msg->hwnd, GWL_STYLE) & WS_CHILD) != 0) {
    for (int i = 0; i < managers.GetSize(); ++i) {
      CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(managers[i]);
      for (HWND ancestor = ::GetParent(msg->hwnd); ancestor != nullptr; ancestor = ::GetParent(ancestor)) {
        if (manager->GetHostWindow() != msg->hwnd && manager->GetHostWindow() != ancestor) continue;
        if (manager->TranslateAccelerator(msg)) return true;
        // The answer is not used: the child still gets the message, unlike below, where true keeps
        // it from the window.
        manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam);
        // Once per manager: a second pass would, for one thing, move the
        // focus a second step for the same Tab.
        break;
      }
    }
    return false;
  }
  for (int i = 0; i < managers.GetSize(); ++i) {
    CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(managers[i]);
    if (manager->GetHostWindow() != msg->hwnd) continue;
    if (manager->TranslateAccelerator(msg)) return true;
    return manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam);
  }
  return false;
}

void CPaintManagerUI::RunMessageLoop() {
  // Records the UI thread; at the end, deletes the tasks the loop left.
  UiTaskLoopScope tasks;
  MSG msg = {};
  // Tasks that modal loops take from the queue run there, not lost.
  UiTaskHookScope hook(&msg);
  // GetMessageW answers -1 on failure: that ends the loop as well.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A task, the pre-translation and the window's own procedure are one
    // dispatch: what they take away goes once they are done.
    CDispatchScope scope;
    if (RunUiTaskMessage(msg)) continue;
    // True skips both calls, so a Tab that moved the focus produces no WM_CHAR for the control it
    // landed on.
    if (!PreDispatchMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

}  // namespace Dovra
