/*
 * Checks the date, IP address and hot key controls against a real host window. The date and hot
 * key controls open a native child window while they have the focus; tests talk to that child,
 * send the host the messages it would send, and read the control's text back. The IP address
 * control opens no such window and edits a current octet from keys sent to the host. The closing
 * tests create the controls from layouts and by factory name, and give some of them focus without
 * a host window.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/DateTimeUI.h"
#include "ui/controls/EditUI.h"
#include "ui/controls/HotKeyUI.h"
#include "ui/controls/IPAddressUI.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/RichEditUI.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;
using test::Named;
using test::Narrow;
using test::PumpUntil;
using test::SetKeyDown;
using Notes = std::vector<std::string>;

// The buffer starts zeroed, so a failed call gives an empty name, which matches no expected class.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// A control of one kind (and a button to move the focus to) in a shown host.
template <typename Control>
struct Host {
  // The names appear in the recorded notes, as in "textchanged:c:0". Show comes last because
  // controls are added before it.
  Host() {
    control = host.Add(Named(new Control, L"c"));
    other = host.Add(Named(new CButtonUI, L"b"));
    host.Show();
  }
  // The native window closes after the focus change, not during it, so messages are pumped until
  // the control reports none.
  bool FocusAway() {
    other->SetFocus();
    return PumpUntil([this] { return control->GetNativeWindow() == nullptr; });
  }

  ControlHost host;
  Control* control;
  CButtonUI* other;
};

// The remaining fields stay zero: the time is midnight and the day of the week is not worked out.
SYSTEMTIME Date(WORD year, WORD month, WORD day) {
  SYSTEMTIME date = {};
  date.wYear = year;
  date.wMonth = month;
  date.wDay = day;
  return date;
}

// What the picker tells its parent when the user changes the date in it.
void PickerChanged(HWND host, HWND picker, UINT code) {
  // The date is read from the picker itself, so the notification agrees with what it shows.
  // DTN_DROPDOWN and DTN_CLOSEUP carry only an NMHDR; as that is the first member here, one
  // structure serves all the codes.
  NMDATETIMECHANGE change = {};
  change.nmhdr.hwndFrom = picker;
  change.nmhdr.idFrom = 0;
  change.nmhdr.code = code;
  change.dwFlags = GDT_VALID;
  ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&change.st));
  ::SendMessageW(host, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
}

TEST(DateTime, ShowsItsDateWithTheYearPaddedWithSpaces) {
  CDateTimeUI control;
  SYSTEMTIME today = {};
  ::GetLocalTime(&today);
  wchar_t expected[32] = {};
  // The year is padded with spaces to four places, month and day with zeros, so 987-1-5 reads "
  // 987-01-05".
  wsprintfW(expected, L"%4d-%02d-%02d", today.wYear, today.wMonth, today.wDay);
  EXPECT_EQ(control.GetText(), StringW(expected));

  struct Case {
    SYSTEMTIME date;
    const wchar_t* text;
  } cases[] = {
      {Date(2024, 2, 29), L"2024-02-29"},
      {Date(987, 1, 5), L" 987-01-05"},
      {Date(7, 12, 31), L"   7-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    control.SetTime(c.date);
    EXPECT_EQ(control.GetText(), StringW(c.text));
  }
  // The request only marks what to do; UpdateText then carries it out and leaves the text empty.
  control.SetUpdateRequest(kDateTimeClearText);
  control.UpdateText();
  EXPECT_EQ(Narrow(control.GetText()), "");
}

// A date that is not one is refused: the date and its text stay, and the
// picker opens on the date kept, not on today.
TEST(DateTime, DateThatIsNotOneIsRefused) {
  Host<CDateTimeUI> h;
  // The known date against which each refusal below is measured.
  ASSERT_TRUE(h.control->SetTime(Date(2020, 6, 15)));
  SYSTEMTIME lateHour = Date(2020, 1, 1);
  // The date is valid and only the hour is past 23, so the time is checked as well.
  lateHour.wHour = 24;
  struct Case {
    const char* name;
    SYSTEMTIME date;
  } cases[] = {
      {"month 13, day 40", Date(2024, 13, 40)},
      {"month 0", Date(2024, 0, 10)},
      {"day 0", Date(2024, 5, 0)},
      {"31 April", Date(2024, 4, 31)},
      {"30 February", Date(2024, 2, 30)},
      {"29 February of a common year", Date(2023, 2, 29)},
      {"29 February of 1900", Date(1900, 2, 29)},
      {"year 0", Date(0, 1, 1)},
      {"year 10000", Date(10000, 1, 1)},
      {"hour 24", lateHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(h.control->SetTime(c.date));
    EXPECT_EQ(Narrow(h.control->GetText()), "2020-06-15");
    EXPECT_EQ(h.control->GetTime().wMonth, 6);
    EXPECT_EQ(h.control->GetTime().wDay, 15);
  }
  // 2000 divides by 400 and is a leap year, while 1900 divides only by 100 and is refused above.
  EXPECT_TRUE(h.control->SetTime(Date(2000, 2, 29))) << "a leap day of a leap century";
  // Puts the kept date back, since the picker is expected to open on it.
  EXPECT_TRUE(h.control->SetTime(Date(2020, 6, 15)));

  h.control->SetFocus();
  HWND picker = h.control->GetNativeWindow();
  ASSERT_NE(picker, nullptr);
  SYSTEMTIME shown = {};
  ASSERT_EQ(::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), GDT_VALID);
  EXPECT_EQ(shown.wYear, 2020);
  EXPECT_EQ(shown.wMonth, 6);
  EXPECT_EQ(shown.wDay, 15);
  // A notification without a real change reads the same date back and must leave the text as it
  // was.
  PickerChanged(h.host.hwnd(), picker, DTN_DATETIMECHANGE);
  EXPECT_EQ(Narrow(h.control->GetText()), "2020-06-15");
  ASSERT_TRUE(h.FocusAway());
}

TEST(DateTime, PickerOpensOnFocusWithTheDateAndTheChosenDateIsReadBack) {
  Host<CDateTimeUI> h;
  h.control->SetTime(Date(2020, 6, 15));
  h.control->SetFocus();
  HWND picker = h.control->GetNativeWindow();
  ASSERT_NE(picker, nullptr);
  // The window has a class of the control's own, not the system's SysDateTimePick32.
  EXPECT_EQ(ClassOf(picker), L"DateTimeWnd");
  EXPECT_EQ(::GetParent(picker), h.host.hwnd());
  EXPECT_TRUE(::IsWindowVisible(picker));
  SYSTEMTIME shown = {};
  ASSERT_EQ(::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), GDT_VALID);
  EXPECT_EQ(shown.wYear, 2020);
  EXPECT_EQ(shown.wMonth, 6);
  EXPECT_EQ(shown.wDay, 15);

  // The new date is put into the picker first, and the host is then told of it, as after a choice
  // by the user.
  SYSTEMTIME chosen = Date(2021, 7, 4);
  ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&chosen));
  PickerChanged(h.host.hwnd(), picker, DTN_DATETIMECHANGE);
  EXPECT_EQ(Narrow(h.control->GetText()), "2021-07-04");
  EXPECT_EQ(h.control->GetTime().wDay, 4);

  ASSERT_TRUE(h.FocusAway());
  // Closing the picker must keep the chosen date.
  EXPECT_EQ(Narrow(h.control->GetText()), "2021-07-04");
}

TEST(DateTime, EscapeRestoresTheDateShownBeforeThePickerOpened) {
  Host<CDateTimeUI> h;
  h.control->SetTime(Date(2020, 6, 15));
  h.control->SetFocus();
  HWND picker = h.control->GetNativeWindow();
  ASSERT_NE(picker, nullptr);
  SYSTEMTIME chosen = Date(2030, 1, 1);
  ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&chosen));
  PickerChanged(h.host.hwnd(), picker, DTN_DATETIMECHANGE);
  // Makes sure the date really changed, or the restoring below would prove nothing.
  ASSERT_EQ(Narrow(h.control->GetText()), "2030-01-01");

  ::SendMessageW(picker, WM_KEYDOWN, VK_ESCAPE, 1);
  // The date is back as soon as the key has been handled; the window itself may take a few more
  // messages to go.
  EXPECT_EQ(Narrow(h.control->GetText()), "2020-06-15");
  EXPECT_EQ(h.control->GetTime().wYear, 2020);
  EXPECT_TRUE(PumpUntil([&] { return h.control->GetNativeWindow() == nullptr; }));
}

TEST(DateTime, OpenCalendarKeepsThePickerAcrossAFocusLossUntilItCloses) {
  Host<CDateTimeUI> h;
  h.control->SetFocus();
  HWND picker = h.control->GetNativeWindow();
  ASSERT_NE(picker, nullptr);
  // Tells the control that the calendar is open. From here on a focus loss must not close the
  // picker, as the calendar belongs to it.
  PickerChanged(h.host.hwnd(), picker, DTN_DROPDOWN);
  ::SetFocus(h.host.hwnd());
  // Gives a delayed close the chance to arrive, so that the check below does not pass merely by
  // being early.
  test::PumpMessages(100);
  EXPECT_EQ(h.control->GetNativeWindow(), picker);

  SYSTEMTIME chosen = Date(2019, 3, 9);
  ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&chosen));
  // Closing the calendar does two things: the date is read back, and the picker goes because the
  // focus had already left.
  PickerChanged(h.host.hwnd(), picker, DTN_CLOSEUP);
  EXPECT_EQ(Narrow(h.control->GetText()), "2019-03-09");
  EXPECT_TRUE(PumpUntil([&] { return h.control->GetNativeWindow() == nullptr; }));
}

TEST(DateTime, AnEmptyTextOpensOnToday) {
  Host<CDateTimeUI> h;
  // An old date is stored first, so that today's date cannot be a leftover from construction.
  h.control->SetTime(Date(2001, 2, 3));
  h.control->SetText(L"");
  h.control->SetFocus();
  ASSERT_NE(h.control->GetNativeWindow(), nullptr);
  SYSTEMTIME today = {};
  ::GetLocalTime(&today);
  EXPECT_EQ(h.control->GetTime().wYear, today.wYear);
  EXPECT_EQ(h.control->GetTime().wDay, today.wDay);
}

// ---- IP address ----

struct IpHost : Host<CIPAddressUI> {
  // A press in the middle of octet n (1 to 4).
  void PressOctet(int n) {
    const RECT& rc = control->GetPos();
    // Each octet takes a quarter of the width. In a control 300 px wide starting at 0, q is 75 and
    // octet 2 is pressed at 75 + 37 = 112.
    const int q = (rc.right - rc.left) / 4;
    host.Press(POINT{rc.left + (n - 1) * q + q / 2, (rc.top + rc.bottom) / 2});
    host.Release(POINT{rc.left + (n - 1) * q + q / 2, (rc.top + rc.bottom) / 2});
  }
  void Keys(const std::vector<WPARAM>& keys) {
    for (WPARAM key : keys) host.Key(key);
  }
};

TEST(IPAddress, TypingFillsOctetsAndMovesOnAfterThreeDigits) {
  IpHost h;
  EXPECT_EQ(Narrow(h.control->GetText()), "0.0.0.0");
  h.PressOctet(1);
  EXPECT_EQ(h.control->GetCurrentOctet(), 1);
  // The third digit completes octet 1 and moves on to octet 2 without a period.
  h.Keys({'1', '9', '2'});
  EXPECT_EQ(h.control->GetCurrentOctet(), 2);
  // Number-pad digits count like the others, so octet 2 becomes 168. Then 300 is held to 255 in
  // octet 3, and the 7 lands in octet 4.
  h.Keys({VK_NUMPAD1, '6', '8', '3', '0', '0', '7'});
  EXPECT_EQ(Narrow(h.control->GetText()), "192.168.255.7");
  EXPECT_EQ(h.control->GetCurrentOctet(), 4);
  // The last octet takes three digits and no more.
  h.PressOctet(4);
  // There is no octet to move on to, so the 4 is ignored and 123 stays.
  h.Keys({'1', '2', '3', '4'});
  EXPECT_EQ(h.control->GetOctet(4), 123);
}

TEST(IPAddress, ArrowsPeriodDeleteAndTheWheelEditTheCurrentOctet) {
  IpHost h;
  h.control->SetText(L"10.20.30.40");
  h.PressOctet(3);
  // Delete sets the whole octet to 0 rather than removing one digit.
  h.Keys({VK_DELETE});
  EXPECT_EQ(Narrow(h.control->GetText()), "10.20.0.40");
  // Left goes from octet 3 to 2, and two Ups turn 20 into 22.
  h.Keys({VK_LEFT, VK_UP, VK_UP});
  EXPECT_EQ(Narrow(h.control->GetText()), "10.22.0.40");
  // The second Left has nowhere to go and stays at octet 1, where Down turns 10 into 9.
  h.Keys({VK_LEFT, VK_LEFT, VK_DOWN});
  EXPECT_EQ(h.control->GetCurrentOctet(), 1);
  EXPECT_EQ(Narrow(h.control->GetText()), "9.22.0.40");
  // Both period keys move on like Right: 1 to 2, 2 to 3, then 3 to 4. The last Right stays at 4,
  // and Backspace clears its 40 to 0.
  h.Keys({VK_OEM_PERIOD, VK_DECIMAL, VK_RIGHT, VK_RIGHT, VK_BACK});
  EXPECT_EQ(h.control->GetCurrentOctet(), 4);
  EXPECT_EQ(Narrow(h.control->GetText()), "9.22.0.0");
  // Down at 0 stays at 0 and does not wrap to 255.
  h.Keys({VK_DOWN});
  EXPECT_EQ(h.control->GetOctet(4), 0);

  // Wheel up adds one, down takes one, within 0..255.
  const POINT at = h.host.Center(h.control);
  h.control->SetText(L"1.2.3.255");
  ::SendMessageW(h.host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(at.x + 40, at.y + 40));
  EXPECT_EQ(h.control->GetOctet(4), 255);
  ::SendMessageW(h.host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(at.x + 40, at.y + 40));
  EXPECT_EQ(h.control->GetOctet(4), 254);
}

TEST(IPAddress, KeysWithoutACurrentOctetChangeNothing) {
  IpHost h;
  h.control->SetText(L"1.2.3.4");
  // Focused by keyboard: no octet is chosen yet.
  h.control->SetFocus();
  // Octets count from 1, and 0 means that none is current.
  ASSERT_EQ(h.control->GetCurrentOctet(), 0);
  h.Keys({VK_DELETE, VK_BACK, VK_UP, VK_DOWN, '7', VK_RIGHT, VK_LEFT, VK_OEM_PERIOD, '8'});
  EXPECT_EQ(Narrow(h.control->GetText()), "1.2.3.4");
  EXPECT_EQ(h.control->GetCurrentOctet(), 0);

  // Leaving ends the current octet and drops the digits typed into it.
  h.PressOctet(2);
  h.Keys({'5'});
  h.other->SetFocus();
  EXPECT_EQ(h.control->GetCurrentOctet(), 0);
  EXPECT_EQ(Narrow(h.control->GetText()), "1.5.3.4");
}

TEST(IPAddress, TextWrittenAsAnAddressSetsTheOctetsAndOtherTextIsRefused) {
  CIPAddressUI control;
  control.SetText(L"10.0.255.1");
  EXPECT_EQ(Narrow(control.GetText()), "10.0.255.1");
  EXPECT_EQ(control.GetOctet(3), 255);
  // Each text breaks one rule: too few or too many parts, a value over 255, letters, an empty
  // part, four digits in a part, or a trailing space. The address set before must survive them
  // all.
  for (const wchar_t* bad :
       {L"1.2.3", L"1.2.3.4.5", L"256.1.1.1", L"a.b.c.d", L"1..2.3", L"0001.2.3.4", L"1.2.3.4 "}) {
    SCOPED_TRACE(Narrow(bad));
    control.SetText(bad);
    EXPECT_EQ(Narrow(control.GetText()), "10.0.255.1");
  }
  CControlUI* built = CControlFactory::GetInstance()->CreateControl(L"CIPAddressUI");
  ASSERT_NE(built, nullptr);
  built->SetAttribute(L"text", L"127.0.0.1");
  EXPECT_EQ(Narrow(built->GetText()), "127.0.0.1");
  EXPECT_NE(built->GetInterfaceByName(L"Edit"), nullptr);
  // The lower-case name finds nothing, though the control does answer to "Edit".
  EXPECT_EQ(built->GetInterfaceByName(L"ipaddress"), nullptr);
  delete built;
}

// An empty text is the control's empty state: no address is shown and no
// octet is current, until a press writes the octets again.
TEST(IPAddress, EmptyTextClearsTheAddress) {
  IpHost h;
  h.control->SetText(L"192.168.1.20");
  h.PressOctet(3);
  h.Keys({'7'});
  // The first digit after a press starts the octet afresh, so 1 becomes 7 and not 17. An octet is
  // thus in the middle of being typed when the text is cleared.
  ASSERT_EQ(Narrow(h.control->GetText()), "192.168.7.20");
  h.control->SetText(L"");
  EXPECT_EQ(Narrow(h.control->GetText()), "");
  EXPECT_EQ(h.control->GetCurrentOctet(), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(h.control->GetOctet(i), 0) << "octet " << i;
  // Nothing is drawn for the empty state: not even the dots.
  DibSurface surface(300, 240, 0xFFFFFFFF);
  h.control->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  // Counts the pixels that are no longer the white the surface started with.
  EXPECT_EQ(surface.CountNot(h.control->GetPos(), 0xFFFFFFFF), 0);
  // Digits typed without a current octet change nothing; a press starts
  // again from 0.0.0.0.
  h.Keys({'5'});
  EXPECT_EQ(Narrow(h.control->GetText()), "");
  h.PressOctet(2);
  h.Keys({'9'});
  EXPECT_EQ(Narrow(h.control->GetText()), "0.9.0.0");
}

TEST(IPAddress, NeverOpensANativeWindowAndHighlightsTheCurrentOctet) {
  IpHost h;
  h.control->SetText(L"111.111.111.111");
  h.PressOctet(2);
  EXPECT_EQ(h.control->GetNativeWindow(), nullptr);
  // A COLORREF holds blue in the high byte, while the surface is compared as ARGB, so the channels
  // are swapped below and give 0xFF3399FF.
  const COLORREF highlight = 0xFF9933;  // Blue 0xFF, green 0x99, red 0x33.
  const DWORD highlightArgb =
      0xFF000000 | (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
  // Paints afresh on white and returns how many pixels of one octet's quarter have the highlight
  // colour: its area less the pixels of other colours.
  auto highlighted = [&](int octet) {
    DibSurface surface(300, 240, 0xFFFFFFFF);
    h.control->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
    const RECT& rc = h.control->GetPos();
    const int q = (rc.right - rc.left) / 4;
    const RECT part = {rc.left + (octet - 1) * q, rc.top, rc.left + octet * q, rc.bottom};
    const int area = (part.right - part.left) * (part.bottom - part.top);
    return area - surface.CountNot(part, highlightArgb);
  };
  EXPECT_GT(highlighted(2), 0);
  EXPECT_EQ(highlighted(1), 0);
  h.other->SetFocus();
  EXPECT_EQ(highlighted(2), 0);
}

// ---- Hot key ----

std::wstring KeyNameOf(UINT key, bool extended = false) {
  // Key names depend on the keyboard layout and language, so the expected text is asked from the
  // system and not written out.
  LONG scan = static_cast<LONG>(::MapVirtualKeyExW(key, MAPVK_VK_TO_VSC, ::GetKeyboardLayout(0)));
  // After the shift by 16 this becomes bit 24, the extended-key flag that GetKeyNameTextW reads.
  if (extended) scan |= 0x100;
  wchar_t name[260] = {};
  ::GetKeyNameTextW(scan << 16, name, 260);
  return name;
}

TEST(HotKey, CapturesACombinationAndShowsItsKeyNames) {
  Host<CHotKeyUI> h;
  h.control->SetFocus();
  HWND native = h.control->GetNativeWindow();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(ClassOf(native), L"HotKeyClass");
  EXPECT_EQ(::GetFocus(), native);

  // The modifiers as the keyboard sends them: held down before the key.
  SetKeyDown(VK_CONTROL, true);
  ::SendMessageW(native, WM_KEYDOWN, VK_CONTROL, 1);
  SetKeyDown(VK_SHIFT, true);
  ::SendMessageW(native, WM_KEYDOWN, VK_SHIFT, 1);
  ::SendMessageW(native, WM_KEYDOWN, VK_F5, 1);
  SetKeyDown(VK_CONTROL, false);
  ::SendMessageW(native, WM_KEYUP, VK_CONTROL, 0xC0000001);
  SetKeyDown(VK_SHIFT, false);
  ::SendMessageW(native, WM_KEYUP, VK_SHIFT, 0xC0000001);
  EXPECT_EQ(h.control->GetHotKey(), VK_F5);
  // The modifiers belong to the captured combination and remain after the keys are released.
  EXPECT_EQ(h.control->GetModifiers(), HOTKEYF_CONTROL | HOTKEYF_SHIFT);
  const std::wstring ctrl = KeyNameOf(VK_CONTROL);
  const std::wstring shift = KeyNameOf(VK_SHIFT);
  const std::wstring f5 = KeyNameOf(VK_F5);
  ASSERT_FALSE(ctrl.empty() || shift.empty() || f5.empty());
  // The order is Ctrl, Shift, then the key, joined by " + ".
  EXPECT_EQ(Narrow(h.control->GetText()), Narrow(ctrl + L" + " + shift + L" + " + f5));
  ASSERT_FALSE(h.host.notes().empty());
  // Only the last note is compared, because the modifier keys may have reported changes of their
  // own before it.
  EXPECT_EQ(h.host.notes().back(), "textchanged:c:0");

  // Arrows and the other keys of the navigation block are named as the
  // extended keys they are, not as their number-pad twins.
  ::SendMessageW(native, WM_KEYDOWN, VK_DELETE, 1);
  ::SendMessageW(native, WM_KEYDOWN, VK_HOME, 1);
  ASSERT_EQ(h.control->GetHotKey(), VK_HOME);
  EXPECT_EQ(Narrow(h.control->GetText()), Narrow(KeyNameOf(VK_HOME, true)));

  h.host.notes().clear();
  ::SendMessageW(native, WM_KEYDOWN, VK_RETURN, 1);
  // Return is reported and not captured: a new combination would have added a "textchanged" note.
  EXPECT_EQ(h.host.notes(), Notes({"return:c:0"}));
}

TEST(HotKey, AClearedCombinationReadsNoneAndIsReported) {
  Host<CHotKeyUI> h;
  h.control->SetHotKey('K', HOTKEYF_ALT);
  h.control->SetFocus();
  HWND native = h.control->GetNativeWindow();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(Narrow(h.control->GetText()), Narrow(KeyNameOf(VK_MENU) + L" + " + KeyNameOf('K')));
  // Setting the combination and taking the focus may leave notes, so the list is emptied to count
  // the clearing alone.
  h.host.notes().clear();
  ::SendMessageW(native, HKM_SETHOTKEY, 0, 0);
  ::SendMessageW(h.host.hwnd(), WM_COMMAND, MAKEWPARAM(0, EN_CHANGE), reinterpret_cast<LPARAM>(native));
  // Without a key the control shows a fixed word and not an empty text.
  EXPECT_EQ(Narrow(h.control->GetText()), "无");
  EXPECT_EQ(h.control->GetModifiers(), 0);
  EXPECT_EQ(h.host.notes(), Notes({"textchanged:c:0"}));
}

TEST(HotKey, FocusLossClosesTheWindowLaterNotInsideItsOwnFocusChange) {
  Host<CHotKeyUI> h;
  h.control->SetFocus();
  HWND native = h.control->GetNativeWindow();
  ASSERT_NE(native, nullptr);
  h.other->SetFocus();
  // Still alive directly after the focus moved; it goes only once further messages are handled.
  EXPECT_TRUE(::IsWindow(native)) << "closed inside WM_KILLFOCUS";
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(native); }));
  EXPECT_EQ(h.control->GetNativeWindow(), nullptr);
  // And opens again on the next focus.
  h.control->SetFocus();
  EXPECT_NE(h.control->GetNativeWindow(), nullptr);
}

TEST(HotKey, ImageAttributesAreMatchedWithCase) {
  struct Case {
    const wchar_t* name;
    bool taken;
  } cases[] = {
      {L"normalimage", true},  {L"NormalImage", false},  {L"hotImage", false},
      {L"focusedimage", true}, {L"disabledimage", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    // A new control for each name, so that an image taken by an earlier case cannot be mistaken
    // for this one's.
    CHotKeyUI control;
    control.SetAttribute(c.name, L"x.png");
    // Looks at all four images, so a name in the wrong case must not have set a different one
    // either.
    const bool taken =
        control.GetNormalImage() == StringW(L"x.png") || control.GetHotImage() == StringW(L"x.png") ||
        control.GetFocusedImage() == StringW(L"x.png") || control.GetDisabledImage() == StringW(L"x.png");
    EXPECT_EQ(taken, c.taken);
  }
  CHotKeyUI control;
  control.SetAttribute(L"nativebkcolor", L"#FF112233");
  EXPECT_EQ(control.GetNativeBkColor(), 0xFF112233u);
}

TEST(InputControls, LayoutElementsCreateThemWithTheirAttributes) {
  ControlHost host;
  CLayoutBuilder builder;
  CControlUI* layout = builder.Create(
      L"<Window><VerticalLayout>"
      L"<Edit name=\"e\" maxchar=\"4\" tipvalue=\"tip\" height=\"30\"/>"
      L"<DateTime name=\"d\" height=\"30\"/>"
      L"<IPAddress name=\"i\" text=\"10.0.0.1\" height=\"30\"/>"
      L"<HotKey name=\"h\" nativebkcolor=\"#FF010203\" height=\"30\"/>"
      L"<RichEdit name=\"r\" wanttab=\"false\" text=\"rich\" height=\"60\"/>"
      L"</VerticalLayout></Window>",
      nullptr, nullptr, &host.manager());
  ASSERT_NE(layout, nullptr);
  // The built layout becomes a child of the host's root, and its controls are then found by name
  // through the manager.
  host.Add(layout, 200);
  host.Show();
  struct Case {
    const wchar_t* name;
    const wchar_t* className;
  } cases[] = {
      {L"e", L"Edit"}, {L"d", L"DateTime"}, {L"i", L"IPAddress"}, {L"h", L"HotKey"}, {L"r", L"RichEdit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    CControlUI* control = host.manager().FindControlByName(c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Narrow(control->GetClassName()), Narrow(c.className));
  }
  // From here one attribute per control is read back, which shows that the builder passed it to
  // the control itself. The date control has none beyond its name and height.
  EXPECT_EQ(static_cast<CEditUI*>(host.manager().FindControlByName(L"e"))->GetMaxChar(), 4u);
  EXPECT_EQ(static_cast<CIPAddressUI*>(host.manager().FindControlByName(L"i"))->GetOctet(4), 1);
  EXPECT_EQ(static_cast<CHotKeyUI*>(host.manager().FindControlByName(L"h"))->GetNativeBkColor(), 0xFF010203u);
  auto* rich = static_cast<CRichEditUI*>(host.manager().FindControlByName(L"r"));
  EXPECT_FALSE(rich->IsWantTab());
  EXPECT_EQ(Narrow(rich->GetText()), "rich");
}

TEST(InputControls, NoHostWindowOpensNothing) {
  CPaintManagerUI unbound;  // No window to put a native window in.
  std::vector<CControlUI*> controls = {new CEditUI, new CDateTimeUI, new CHotKeyUI};
  for (CControlUI* control : controls) {
    SCOPED_TRACE(Narrow(control->GetClassName()));
    control->SetManager(&unbound, nullptr, false);
    // Focus and a mouse press are both tried, since either might open the native window.
    for (int kind : {kEventSetFocus, kEventButtonDown}) {
      ControlEvent event;
      event.type = kind;
      event.sender = control;
      control->HandleEvent(event);
    }
    HWND native = nullptr;
    // The getter is reached through each concrete type. One cast at most succeeds, and the others
    // leave the handle as it is.
    if (auto* edit = dynamic_cast<CEditUI*>(control)) native = edit->GetNativeWindow();
    if (auto* date = dynamic_cast<CDateTimeUI*>(control)) native = date->GetNativeWindow();
    if (auto* hotKey = dynamic_cast<CHotKeyUI*>(control)) native = hotKey->GetNativeWindow();
    EXPECT_EQ(native, nullptr);
    // The control is taken off the manager before it is deleted, as it was never part of a layout
    // that would do so.
    control->SetManager(nullptr, nullptr, false);
    delete control;
  }
}

TEST(InputControls, FactoryCreatesThemByElementName) {
  for (const wchar_t* name : {L"CDateTimeUI", L"CIPAddressUI", L"CHotKeyUI"}) {
    SCOPED_TRACE(Narrow(name));
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(name);
    ASSERT_NE(control, nullptr);
    // The factory takes the full class name, while the control reports the short one: "DateTime"
    // becomes "CDateTimeUI" again.
    EXPECT_EQ(L"C" + control->GetClassName().ToStdWString() + L"UI", std::wstring(name));
    // The factory hands the control over to the caller, who must free it.
    delete control;
  }
}

}  // namespace
}  // namespace Dovra
