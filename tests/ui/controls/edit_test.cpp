/*
 * Exercises an edit control that keeps its own text and opens a native Win32 edit window over
 * itself while it is being edited. EditHost puts the edit and a second focusable control in a
 * shown host; focusing the edit opens the native window, and messages sent straight to that window
 * stand in for typing. The tests then compare three views of the same state: the control, the
 * native window and the notifications the host recorded. Closing is not expected to be finished
 * when a focus call returns, so the tests pump messages until the window is gone. Painting is
 * checked separately on an off-screen surface.
 */
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/scoped_gdi.h"
#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/EditUI.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/WindowMessages.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;
using test::Named;
using test::Narrow;
using test::PumpUntil;
using Notes = std::vector<std::string>;

// Sends one WM_CHAR per character with a repeat count of 1. SendMessage returns only after the
// window has handled the character, so callers can check the control's text without pumping.
void Type(HWND window, const std::wstring& text) {
  for (wchar_t ch : text) ::SendMessageW(window, WM_CHAR, ch, 1);
}

std::wstring WindowText(HWND window) {
  // GetWindowTextW cuts the text to 511 characters and a terminator. The zeroed buffer yields an
  // empty string if the call fails.
  wchar_t buffer[512] = {};
  ::GetWindowTextW(window, buffer, 512);
  return buffer;
}

// An edit (and a button to move the focus to) in a shown host.
struct EditHost {
  EditHost() {
    edit = host.Add(Named(new CEditUI, L"e"));
    other = host.Add(Named(new CButtonUI, L"b"));
    host.Show();
  }
  // Focuses the edit and answers its native window.
  HWND Open() {
    // The result is null if focusing opened no window, as with a disabled edit, so callers check
    // it before sending messages to it.
    edit->SetFocus();
    return edit->GetNativeWindow();
  }
  // Moves the focus away and waits for the native window to go.
  bool FocusAway() {
    other->SetFocus();
    // False means the native window was still there when the pumping gave up; callers assert on
    // the result.
    return PumpUntil([this] { return edit->GetNativeWindow() == nullptr; });
  }

  // The host's tree holds both controls, and the two pointers below only refer to them. After a
  // test removes one from the tree, its pointer must not be used again.
  ControlHost host;
  CEditUI* edit;
  CButtonUI* other;
};

TEST(Edit, NativeWindowOpensOverTheControlOnFocusAndGoesOnFocusLoss) {
  EditHost h;
  h.edit->SetText(L"hello");
  EXPECT_EQ(h.edit->GetNativeWindow(), nullptr);
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  EXPECT_TRUE(::IsWindowVisible(native));
  EXPECT_EQ(::GetParent(native), h.host.hwnd());
  EXPECT_EQ(::GetFocus(), native);
  EXPECT_EQ(WindowText(native), L"hello");
  // Inside the control's text area (padding 4,3,4,3), as high as the font.
  const RECT placed = h.host.manager().GetChildWindowRect(native);
  const RECT& item = h.edit->GetPos();
  // The 4 here and the 3 below are the left and top padding: a control whose left edge is at 10
  // has its native window start at 14.
  EXPECT_EQ(placed.left, item.left + 4);
  EXPECT_EQ(placed.right, item.right - 4);
  // Strictly inside the padding at top and bottom: a window stretched over the whole text area
  // would start at exactly item.top + 3 and fail.
  EXPECT_GT(placed.top, item.top + 3);
  EXPECT_LT(placed.bottom, item.bottom - 3);
  // The caret is at the end.
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(native, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Equal start and end mean a caret without a selection; 5 is the position after the last letter
  // of "hello".
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(end, 5u);

  ASSERT_TRUE(h.FocusAway());
  // Asks the system about the saved handle, because the control answering null would not prove
  // that the window was destroyed.
  EXPECT_FALSE(::IsWindow(native));
  EXPECT_EQ(Narrow(h.edit->GetText()), "hello");
}

// Stands between the system "Edit" class and its procedure for its life:
// windows created meanwhile that extend the class call the spy, which
// records the key-downs that reach the system edit's own procedure.
class SystemEditSpy {
 public:
  SystemEditSpy() {
    // A class procedure can only be changed through a window of that class, hence this hidden
    // probe. The probe itself keeps the old procedure, since the change affects only windows
    // created afterwards.
    probe_ = ::CreateWindowExW(0, L"Edit", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (probe_ == nullptr) return;
    original_ = reinterpret_cast<WNDPROC>(
        ::SetClassLongPtrW(probe_, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SystemEditSpy::Proc)));
  }
  ~SystemEditSpy() {
    // The class is restored while the probe still exists, because its handle is needed for the
    // call. Windows that run through Proc must be gone by now: Proc forwards to original_, which
    // is cleared below.
    if (original_ != nullptr) ::SetClassLongPtrW(probe_, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    if (probe_ != nullptr) ::DestroyWindow(probe_);
    original_ = nullptr;
    keys().clear();
  }
  bool ok() const { return original_ != nullptr; }
  // Shared by all instances, as is original_, so only one spy may exist at a time.
  static std::vector<WPARAM>& keys() {
    static std::vector<WPARAM> seen;
    return seen;
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The key is recorded and then still forwarded, so the edit behaves as it would without the
    // spy.
    if (message == WM_KEYDOWN) keys().push_back(wParam);
    return ::CallWindowProcW(original_, window, message, wParam, lParam);
  }

  HWND probe_ = nullptr;
  // Static because a window procedure receives no object pointer. Null means that the class was
  // not replaced, which is what ok() reports.
  static WNDPROC original_;
};

WNDPROC SystemEditSpy::original_ = nullptr;

// Return and Tab are the framework's: the system edit never sees them (in a
// window that is not layered Tab is answered without moving the focus);
// other keys are the system edit's.
TEST(Edit, ReturnAndTabDoNotReachTheSystemEdit) {
  // Declared before the host so that the class is already replaced when the native window is
  // created, and restored only after the host has been destroyed.
  SystemEditSpy spy;
  if (!spy.ok()) GTEST_SKIP() << "the system Edit class procedure cannot be replaced here";
  EditHost h;
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  struct Case {
    const char* name;
    WPARAM key;
    bool reachesSystemEdit;
  } cases[] = {{"Tab", VK_TAB, false}, {"Return", VK_RETURN, false}, {"Home", VK_HOME, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so a key recorded for an earlier row cannot count for this one.
    SystemEditSpy::keys().clear();
    ::SendMessageW(native, WM_KEYDOWN, c.key, 1);
    const bool reached = !SystemEditSpy::keys().empty() && SystemEditSpy::keys().back() == c.key;
    EXPECT_EQ(reached, c.reachesSystemEdit);
  }
  EXPECT_EQ(h.edit->GetNativeWindow(), native) << "the window stays open";
  EXPECT_EQ(h.host.manager().GetFocusControl(), h.edit)
      << "Tab moves no focus in a window that is not layered";
  // The list must match as a whole: of the three keys only Return is reported, and only once.
  EXPECT_EQ(h.host.notes(), Notes({"return:e:0"}));
  ASSERT_TRUE(h.FocusAway());
}

TEST(Edit, TypedTextIsCopiedIntoTheControlAndReported) {
  EditHost h;
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  Type(native, L"ab");
  EXPECT_EQ(Narrow(h.edit->GetText()), "ab");
  ::SendMessageW(native, WM_KEYDOWN, VK_BACK, 1);
  ::SendMessageW(native, WM_CHAR, VK_BACK, 1);
  EXPECT_EQ(Narrow(h.edit->GetText()), "a");
  // One report each for "a", "b" and the backspace. The backspace is sent as key-down plus
  // character, like a real key press, and still counts once.
  EXPECT_EQ(h.host.notes(), Notes({"textchanged:e:0", "textchanged:e:0", "textchanged:e:0"}));

  // Return is reported and the window stays open.
  h.host.notes().clear();
  ::SendMessageW(native, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(h.host.notes(), Notes({"return:e:0"}));
  EXPECT_EQ(h.edit->GetNativeWindow(), native);

  // A text set from outside goes into the open window, unchanged.
  h.edit->SetText(L"x{\\n}y");
  // The literal holds a backslash and an n, not a line break, so the same six characters must come
  // back from the window and the control.
  EXPECT_EQ(WindowText(native), L"x{\\n}y");
  EXPECT_EQ(Narrow(h.edit->GetText()), "x{\\n}y");
}

TEST(Edit, MaxCharLimitsTheNativeWindowAlsoWhenSetWhileOpen) {
  EditHost h;
  h.edit->SetAttribute(L"maxchar", L"10");
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  // Twelve characters are typed and the last two are refused.
  Type(native, L"0123456789AB");
  EXPECT_EQ(Narrow(h.edit->GetText()), "0123456789");

  // Empties the open window too. With the ten characters still in it, the new limit of 3 would
  // leave no room for typing.
  h.edit->SetText(L"");
  h.edit->SetMaxChar(3);
  Type(native, L"abcdef");
  EXPECT_EQ(Narrow(h.edit->GetText()), "abc");
}

TEST(Edit, ReadOnlyAndNumberOnlyRefuseTyping) {
  struct Case {
    const wchar_t* attribute;
    const wchar_t* typed;
    const wchar_t* kept;
    LONG_PTR style;
  } cases[] = {
      {L"readonly", L"12ab", L"", ES_READONLY},
      {L"numberonly", L"1a2b", L"12", ES_NUMBER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Narrow(c.attribute));
    EditHost h;
    h.edit->SetAttribute(c.attribute, L"true");
    HWND native = h.Open();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(::GetWindowLongPtrW(native, GWL_STYLE) & c.style, c.style);
    Type(native, c.typed);
    // The number-only edit drops the letters one by one, so "1a2b" leaves "12", while the
    // read-only edit refuses digits as well.
    EXPECT_EQ(h.edit->GetText(), StringW(c.kept));
  }
}

TEST(Edit, ReadOnlySetWhileOpenReachesTheWindow) {
  EditHost h;
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  h.edit->SetReadOnly(true);
  Type(native, L"ab");
  EXPECT_EQ(Narrow(h.edit->GetText()), "");
  h.edit->SetReadOnly(false);
  Type(native, L"ab");
  EXPECT_EQ(Narrow(h.edit->GetText()), "ab");
}

TEST(Edit, PasswordMasksTheNativeWindowAlsoWhenToggledWhileOpen) {
  EditHost h;
  h.edit->SetAttribute(L"password", L"true");
  h.edit->SetAttribute(L"passwordchar", L"#x");
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  // Only the first character of the "#x" attribute becomes the mask.
  EXPECT_EQ(::SendMessageW(native, EM_GETPASSWORDCHAR, 0, 0), L'#');
  ASSERT_TRUE(h.FocusAway());

  // Switched on and off while the window is open: the window's mask
  // follows, not only its style bit.
  h.edit->SetPassword(false);
  native = h.Open();
  ASSERT_NE(native, nullptr);
  // Zero means that the window shows its text unmasked.
  EXPECT_EQ(::SendMessageW(native, EM_GETPASSWORDCHAR, 0, 0), 0);
  h.edit->SetPassword(true);
  // The mask character set earlier survives the time the password mode was off.
  EXPECT_EQ(::SendMessageW(native, EM_GETPASSWORDCHAR, 0, 0), L'#');
  EXPECT_NE(::GetWindowLongPtrW(native, GWL_STYLE) & ES_PASSWORD, 0);
  h.edit->SetPassword(false);
  EXPECT_EQ(::SendMessageW(native, EM_GETPASSWORDCHAR, 0, 0), 0);
  EXPECT_EQ(::GetWindowLongPtrW(native, GWL_STYLE) & ES_PASSWORD, 0);
}

// What an edit paints over white, as the set of ink pixels' bounds and the
// count of pixels of one colour.
struct Painted {
  RECT ink;
  // Pixels inside the control's rectangle that have exactly the asked colour; blended edge pixels
  // of smoothed text do not count. The ink bounds cover the whole surface instead.
  int ofColour;
};

Painted PaintEdit(CEditUI* edit, DWORD colour) {
  DibSurface surface(300, 240, 0xFFFFFFFF);
  edit->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  const RECT& rc = edit->GetPos();
  const int total = (rc.right - rc.left) * (rc.bottom - rc.top);
  // Counted by subtraction: in a control of 100 by 30 pixels, 2990 pixels that differ from the
  // colour leave 10 that match. The control must lie within the 300 by 240 surface for this to
  // hold.
  return Painted{surface.InkBounds(0xFFFFFFFF), total - surface.CountNot(rc, colour)};
}

TEST(Edit, EmptyEditOrTheTipTextItselfPaintsTheTipInTheTipColour) {
  EditHost h;
  h.edit->SetAttribute(L"tipvalue", L"Search");
  h.edit->SetAttribute(L"tipvaluecolor", L"#FF00C000");
  h.edit->SetTextColor(0xFF0000C0);
  const Painted empty = PaintEdit(h.edit, 0xFF00C000);
  EXPECT_GT(empty.ofColour, 0);
  h.edit->SetText(L"Search");
  const Painted same = PaintEdit(h.edit, 0xFF00C000);
  // Typing the tip's own text must look the same as an empty edit, so the pixel counts are equal,
  // not merely both above zero.
  EXPECT_EQ(same.ofColour, empty.ofColour);
  h.edit->SetText(L"Other");
  EXPECT_EQ(PaintEdit(h.edit, 0xFF00C000).ofColour, 0);
  EXPECT_GT(PaintEdit(h.edit, 0xFF0000C0).ofColour, 0);
}

TEST(Edit, PasswordPaintsOneMaskCharacterPerCharacter) {
  EditHost h;
  h.edit->SetText(L"***");
  // Plain stars are the reference for the default mask. Colour 0 is a filler, as only the ink
  // bounds are used here.
  const RECT stars = PaintEdit(h.edit, 0).ink;
  h.edit->SetText(L"aWz");
  h.edit->SetPassword(true);
  const RECT masked = PaintEdit(h.edit, 0).ink;
  EXPECT_TRUE(::EqualRect(&stars, &masked));
  // Two empty rectangles would also be equal, so this makes sure that something was painted.
  EXPECT_FALSE(::IsRectEmpty(&masked));
}

TEST(Edit, OpaqueNativeBackgroundIsOneSolidBrushKeptAcrossPaints) {
  EditHost h;
  h.edit->SetAttribute(L"nativebkcolor", L"#FF102030");
  h.edit->SetTextColor(0xFF405060);
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  const ppx::base::ScopedGetDC owned_dc(native);
  const HDC dc = owned_dc.Get();
  // A native edit asks its parent for its colours with this message. Sending it to the host by
  // hand gives the brush and leaves the text colour and background mode set in dc for the checks
  // below.
  auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
      h.host.hwnd(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(native)));
  ASSERT_NE(brush, nullptr);
  LOGBRUSH info = {};
  ASSERT_EQ(::GetObjectW(brush, sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.lbStyle, UINT{BS_SOLID});
  EXPECT_EQ(info.lbColor, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(::GetTextColor(dc), RGB(0x40, 0x50, 0x60));
  EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
  // The second request must return the same handle, not just a brush of the same colour.
  EXPECT_EQ(
      reinterpret_cast<HBRUSH>(::SendMessageW(h.host.hwnd(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                              reinterpret_cast<LPARAM>(native))),
      brush);
}

TEST(Edit, TranslucentNativeBackgroundMakesAPatternBrushEachTimeAndFreesTheOld) {
  EditHost h;
  h.edit->SetAttribute(L"nativebkcolor", L"#80FFFFFF");
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  const ppx::base::ScopedGetDC owned_dc(native);
  const HDC dc = owned_dc.Get();
  auto ask = [&] {
    return reinterpret_cast<HBRUSH>(::SendMessageW(
        h.host.hwnd(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(native)));
  };
  HBRUSH first = ask();
  ASSERT_NE(first, nullptr);
  LOGBRUSH info = {};
  ASSERT_NE(::GetObjectW(first, sizeof(info), &info), 0);
  EXPECT_EQ(info.lbStyle, UINT{BS_PATTERN});
  HBRUSH second = ask();
  ASSERT_NE(second, nullptr);
  // GetObjectType answers 0 for a handle that is no longer a GDI object.
  EXPECT_EQ(::GetObjectType(first), 0u) << "the previous brush is deleted";

  // Nothing else may pile up: the bitmap each brush is made from is freed.
  // Each is a DIB section of the window's size (some 18 KB here), so a
  // leak shows in the process's memory.
  auto used = [] {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
  };
  // Warms up first, so that one-time allocations fall before the baseline.
  for (int i = 0; i < 20; ++i) ask();
  const SIZE_T before = used();
  for (int i = 0; i < 500; ++i) ask();
  const SIZE_T after = used();
  // Leaking 500 bitmaps of about 18 KB would add some 9 MB, well above the 3 MB left for unrelated
  // growth.
  EXPECT_LT(after, before + 3 * 1024 * 1024) << before << " -> " << after;
}

TEST(Edit, AutoSelectAllIsOnlyTheExactAttribute) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    bool on;
  } cases[] = {
      {L"autoselall", L"true", true},
      {L"autoselall", L"True", false},
      {L"AutoSelAll", L"true", false},
      {L"autoselall", L"1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Narrow(StringW(c.name) + L"=" + c.value));
    // No host is needed: the attribute only sets a flag, which is read back directly.
    CEditUI edit;
    edit.SetAttribute(c.name, c.value);
    EXPECT_EQ(edit.IsAutoSelAll(), c.on);
  }
}

TEST(Edit, AutoSelectAllSelectsTheWholeTextWhenOpening) {
  EditHost h;
  h.edit->SetAttribute(L"autoselall", L"true");
  h.edit->SetText(L"abcd");
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  // Both values start at 9, which is neither expected result, so a message that writes nothing
  // fails the test.
  DWORD start = 9;
  DWORD end = 9;
  ::SendMessageW(native, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 4u);
}

TEST(Edit, ClickIntoAFocusedEditWithoutWindowOpensItAndSelectsAll) {
  EditHost h;
  h.edit->SetText(L"abc");
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  // The native window closes on its own focus loss, while the control keeps
  // the manager's focus.
  ::SetFocus(h.host.hwnd());
  ASSERT_TRUE(PumpUntil([&] { return h.edit->GetNativeWindow() == nullptr; }));
  // This is the state under test: the control still counts as focused, so the click brings no
  // focus change that could open the window.
  ASSERT_TRUE(h.edit->IsFocused());

  h.host.Press(h.host.Center(h.edit));
  native = h.edit->GetNativeWindow();
  ASSERT_NE(native, nullptr);
  DWORD start = 9;
  DWORD end = 9;
  ::SendMessageW(native, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // The whole text is selected although "autoselall" was not set, whereas opening by focus alone
  // puts the caret at the end.
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u);
}

TEST(Edit, HidingTheEditOrItsParentWhileEditingClosesTheWindow) {
  for (bool parent : {false, true}) {
    SCOPED_TRACE(parent ? "parent" : "edit");
    EditHost h;
    ASSERT_NE(h.Open(), nullptr);
    if (parent) {
      h.host.root()->SetVisible(false);
    } else {
      h.edit->SetVisible(false);
    }
    // The manager drops the focus at once, while the native window may need further messages to
    // close.
    EXPECT_EQ(h.host.manager().GetFocusControl(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return h.edit->GetNativeWindow() == nullptr; }));
  }
}

TEST(Edit, DeletingTheEditWhileEditingLeavesNoWindowBehind) {
  EditHost h;
  HWND native = h.Open();
  ASSERT_NE(native, nullptr);
  // From here on only the saved window handle is used, not h.edit.
  h.host.root()->Remove(h.edit);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(native); }));
}

TEST(Edit, DisabledEditOpensNothingAndClearsItsState) {
  EditHost h;
  h.edit->SetEnabled(false);
  EXPECT_EQ(h.edit->GetControlFlags(), 0u);
  h.edit->SetFocus();
  EXPECT_EQ(h.edit->GetNativeWindow(), nullptr);
  EXPECT_EQ(h.edit->GetButtonState(), 0u);
}

TEST(Edit, MeasuresAsHighAsItsFontWithoutAFixedHeight) {
  EditHost h;
  CEditUI* edit = new CEditUI;
  // Added to the tree first so that the edit belongs to a manager, whose default font it measures
  // with.
  h.host.root()->Add(edit);
  const LONG font = h.host.manager().GetDefaultFontEntry()->metrics.tmHeight;
  // The 6 is the top and bottom padding of 3 each: a font 16 high gives 22. The 200 on offer is
  // not used up.
  EXPECT_EQ(edit->MeasureSize(SIZE{300, 200}).cy, font + 6);
  edit->SetFixedHeight(40);
  EXPECT_EQ(edit->MeasureSize(SIZE{300, 200}).cy, 40);
}

TEST(Edit, FactoryCreatesItByName) {
  CControlUI* control = CControlFactory::GetInstance()->CreateControl(L"CEditUI");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetClassName(), StringW(L"Edit"));
  EXPECT_NE(control->GetInterfaceByName(L"Label"), nullptr);
  // The control was never added to a container, so the test has to delete it.
  delete control;
}

}  // namespace
}  // namespace Dovra
