/*
 * Exercises the windowless rich edit inside a real shown window, so that focus, caret, mouse, IME
 * and scrolling are tested with live messages. RichHost builds the window, the control tree and a
 * notification log; tests then either send window messages, which are routed by focus and
 * position, or call TxSendMessage to reach the text services directly. Results are read back
 * through the control, the log or the character formats of the text services. Most tests skip when
 * those services are unavailable. NotifySpy listens at the window itself for what the control
 * hands on.
 */
#include <windows.h>

#include <imm.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/RichEditUI.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace {

using test::DibSurface;
using test::EventLog;
using test::HostWindow;
using test::LogListener;
using test::Narrow;
using test::ProbeControl;
using test::PumpMessages;
using Attributes = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// A shown window with a rich edit (and a tab stop after it) as its layout.
class RichHost {
 public:
  // Attributes are set before the edit joins the tree, so they are already in place when the text
  // services are created. Building the tree can produce notifications of its own, which is why
  // tests that count them call ClearLog first.
  explicit RichHost(const Attributes& attributes = {}) : listener_(&log_) {
    EXPECT_TRUE(window_.Open(300, 200));
    root_ = new CVerticalLayoutUI;
    edit = new CRichEditUI;
    edit->SetName(L"rich");
    for (const auto& attribute : attributes) edit->SetAttribute(attribute.first, attribute.second);
    root_->Add(edit);
    next = new ProbeControl(&log_, L"next", kControlFlagTabStop);
    next->SetFixedHeight(30);
    root_->Add(next);
    manager().SetRootControl(root_);
    manager().AddNotifyListener(&listener_);
    root_->SetPos(RECT{0, 0, 300, 200});
    PumpMessages(50);  // The first paint: layout, "windowinit", the first Tab.
  }
  // The listener is a member and dies before window_, whose manager would be left with a dangling
  // pointer, so it is taken off first.
  ~RichHost() { manager().RemoveNotifyListener(&listener_); }

  bool Ready() const { return edit->HasTextServices(); }
  CPaintManagerUI& manager() { return window_.manager; }
  HWND hwnd() const { return window_.GetHWND(); }
  // Messages go to the window and not to the control, so routing by focus and mouse position is
  // part of what is tested.
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(hwnd(), message, wParam, lParam);
  }
  void Type(const std::wstring& text) {
    for (wchar_t ch : text) Send(WM_CHAR, ch, 1);
  }
  void Key(WPARAM key) {
    Send(WM_KEYDOWN, key, 1);
    Send(WM_KEYUP, key, 0xC0000001);
  }
  // The notifications of one type sent so far.
  size_t Count(const char* type) const { return log_.With(std::string("notify:") + type + ":rich").size(); }
  void ClearLog() { log_.Clear(); }

  CRichEditUI* edit;
  ProbeControl* next;

 private:
  // The order matters: listener_ is built with the address of log_, and window_ comes first so
  // that it is destroyed last, after the listener and the log.
  HostWindow window_;
  CVerticalLayoutUI* root_;
  EventLog log_;
  LogListener listener_;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave the test running. Use it directly in a test body, after the host is built.
#define REQUIRE_TEXT_SERVICES(host) \
  if (!(host).Ready()) GTEST_SKIP() << "Msftedit.dll gives no text services here"

TEST(RichEdit, TextGoesInAndComesOutAndTypingIsReported) {
  RichHost host;
  REQUIRE_TEXT_SERVICES(host);
  host.edit->SetText(L"hello");
  EXPECT_EQ(Narrow(host.edit->GetText()), "hello");
  EXPECT_EQ(host.edit->GetTextLength(), 5);

  host.edit->SetFocus();
  host.edit->SetSel(5, 5);
  // Drops what SetText and SetFocus reported, so the count below is one textchanged for each of
  // the four typed characters, the space included.
  host.ClearLog();
  host.Type(L" you");
  EXPECT_EQ(Narrow(host.edit->GetText()), "hello you");
  EXPECT_EQ(host.Count("textchanged"), 4u);

  // Set again, the whole text is replaced.
  host.edit->SetText(L"x");
  EXPECT_EQ(Narrow(host.edit->GetText()), "x");
}

TEST(RichEdit, DefaultFormatComesFromTheFontAndTextColourAndTextKeepsItsOwn) {
  RichHost host(Attributes{{L"textcolor", L"#FF102030"}});
  REQUIRE_TEXT_SERVICES(host);
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  host.edit->TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format), nullptr);
  // The attribute is written as AARRGGBB and COLORREF holds no alpha, so #FF102030 comes back as
  // red 0x10, green 0x20 and blue 0x30.
  EXPECT_EQ(format.crTextColor, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(Narrow(format.szFaceName), Narrow(host.manager().GetDefaultFontEntry()->faceName));
  EXPECT_GT(format.yHeight, 0);

  // Formatted content: RTF in, plain text and the formatting out.
  SETTEXTEX set = {ST_DEFAULT, CP_ACP};
  host.edit->TxSendMessage(EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set),
                           reinterpret_cast<LPARAM>("{\\rtf1 {\\b bold} plain}"), nullptr);
  EXPECT_EQ(Narrow(host.edit->GetText()), "bold plain");
  // Selects the range and asks for its format. The text services set CFM_BOLD in dwMask only when
  // the whole selection agrees, so both bits are needed: a half-bold range counts as not bold. The
  // call moves the selection as a side effect.
  auto bold = [&](long start, long end) {
    host.edit->SetSel(start, end);
    CHARFORMAT2W selected = {};
    selected.cbSize = sizeof(selected);
    host.edit->TxSendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&selected), nullptr);
    return (selected.dwMask & CFM_BOLD) != 0 && (selected.dwEffects & CFE_BOLD) != 0;
  };
  EXPECT_TRUE(bold(0, 4));
  EXPECT_FALSE(bold(5, 10));
}

TEST(RichEdit, SelectionReplaceAndUndo) {
  RichHost host;
  REQUIRE_TEXT_SERVICES(host);
  host.edit->SetText(L"abcdef");
  host.edit->SetSel(1, 3);
  CHARRANGE range = host.edit->GetSel();
  EXPECT_EQ(range.cpMin, 1);
  EXPECT_EQ(range.cpMax, 3);
  EXPECT_EQ(host.edit->GetSelectionType() & SEL_TEXT, SEL_TEXT);
  // Characters 1 and 2, "bc", give way to "XY". The second argument makes the step undoable, which
  // the Undo below depends on.
  host.edit->ReplaceSel(L"XY", true);
  EXPECT_EQ(Narrow(host.edit->GetText()), "aXYdef");
  EXPECT_TRUE(host.edit->CanUndo());
  EXPECT_TRUE(host.edit->Undo());
  EXPECT_EQ(Narrow(host.edit->GetText()), "abcdef");
  EXPECT_TRUE(host.edit->CanRedo());
  host.edit->SetSelAll();
  range = host.edit->GetSel();
  EXPECT_EQ(range.cpMin, 0);
  EXPECT_GE(range.cpMax, 6);  // The final paragraph mark may be counted.
  EXPECT_EQ(host.edit->GetSelectionType(), SEL_TEXT | SEL_MULTICHAR);
}

TEST(RichEdit, ContextMenuCommandsRunOnlyWhileFocused) {
  RichHost host;
  REQUIRE_TEXT_SERVICES(host);
  host.edit->SetText(L"abc");
  host.edit->SetSel(1, 1);
  host.Send(WM_COMMAND, 106, 0);  // Select all.
  // Had the command run, the end would be at 3 or beyond; the caret is still at 1.
  EXPECT_EQ(host.edit->GetSel().cpMax, 1);
  host.edit->SetFocus();
  host.Send(WM_COMMAND, 106, 0);
  EXPECT_EQ(host.edit->GetSel().cpMin, 0);
  EXPECT_GE(host.edit->GetSel().cpMax, 3);
  host.Send(WM_COMMAND, 105, 0);  // Clear.
  EXPECT_EQ(Narrow(host.edit->GetText()), "");
  host.Send(WM_COMMAND, 101, 0);  // Undo.
  EXPECT_EQ(Narrow(host.edit->GetText()), "abc");
}

TEST(RichEdit, LimitAndReadOnlyStopTyping) {
  // kept is what remains after typing 1234567: a limit of 5 drops the last two characters, and
  // read-only drops all seven.
  struct Case {
    const char* name;
    Attributes attributes;
    const wchar_t* kept;
  } cases[] = {
      {"maxchar", {{L"maxchar", L"5"}}, L"12345"},
      {"readonly", {{L"readonly", L"true"}}, L""},
      // Only "true" itself switches read-only on.
      {"readonly True", {{L"readonly", L"True"}}, L"1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichHost host(c.attributes);
    REQUIRE_TEXT_SERVICES(host);
    host.edit->SetFocus();
    host.Type(L"1234567");
    EXPECT_EQ(Narrow(host.edit->GetText()), Narrow(c.kept));
  }
  // A limit set after creation reaches the text services too.
  RichHost host;
  // This host has no readiness check of its own: the loop would already have skipped the whole
  // test had the text services been lacking.
  host.edit->SetFocus();
  host.edit->SetLimitText(2);
  host.Type(L"abc");
  EXPECT_EQ(Narrow(host.edit->GetText()), "ab");
}

TEST(RichEdit, ReturnIsReportedInsteadOfTypedWhenNotWanted) {
  // The two attributes act separately: wantreturn governs Enter alone and wantctrlreturn governs
  // Ctrl+Enter, as the last row shows by keeping a plain Enter while Ctrl+Enter is not wanted.
  struct Case {
    const char* name;
    Attributes attributes;
    bool ctrl;
    bool reported;
  } cases[] = {
      {"wanted", {}, false, false},
      {"not wanted", {{L"wantreturn", L"false"}}, false, true},
      {"ctrl wanted", {}, true, false},
      {"ctrl not wanted", {{L"wantctrlreturn", L"false"}}, true, true},
      {"plain with ctrl-return not wanted", {{L"wantctrlreturn", L"false"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichHost host(c.attributes);
    REQUIRE_TEXT_SERVICES(host);
    host.edit->SetFocus();
    host.Type(L"ab");
    host.ClearLog();
    test::SetKeyDown(VK_CONTROL, c.ctrl);
    host.Send(WM_KEYDOWN, VK_RETURN, 1);
    // Released before the checks, so the simulated Ctrl can't leak into the next case.
    test::SetKeyDown(VK_CONTROL, false);
    if (c.reported) {
      EXPECT_EQ(host.Count("return"), 1u);
    } else {
      EXPECT_EQ(host.Count("return"), 0u);
    }
    // "ab" has length 2, so a longer text means the break was inserted. Exactly one of two things
    // must happen: a notification or a break.
    EXPECT_EQ(host.edit->GetTextLength() > 2, !c.reported) << Narrow(host.edit->GetText());
  }
}

TEST(RichEdit, KeysWaitForTheFocusAndAClickInsideGivesIt) {
  RichHost host;
  REQUIRE_TEXT_SERVICES(host);
  host.edit->SetText(L"abcdef");
  host.next->SetFocus();
  host.Type(L"xy");
  EXPECT_EQ(Narrow(host.edit->GetText()), "abcdef");

  // A click outside the text area is not the text services'.
  const RECT text = host.edit->GetTextRect();
  host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(text.left + 2, host.next->GetPos().top + 2));
  host.Send(WM_LBUTTONUP, 0, MAKELPARAM(text.left + 2, host.next->GetPos().top + 2));
  EXPECT_EQ(host.manager().GetFocusControl(), host.next);

  // A click before the first character focuses the edit and puts the
  // caret there.
  host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(text.left, text.top + 3));
  host.Send(WM_LBUTTONUP, 0, MAKELPARAM(text.left, text.top + 3));
  EXPECT_EQ(host.manager().GetFocusControl(), host.edit);
  // The edit has no window of its own, so the Win32 focus is on the host window while the manager
  // tracks which control has it.
  EXPECT_EQ(::GetFocus(), host.hwnd());
  host.Type(L"xy");
  EXPECT_EQ(Narrow(host.edit->GetText()), "xyabcdef");

  // Hidden, it takes nothing.
  host.edit->SetVisible(false);
  // Bypasses the manager and hands the focus message straight to the hidden edit; even then the
  // typing below must not change the text.
  host.edit->TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
  host.Type(L"z");
  EXPECT_EQ(Narrow(host.edit->GetText()), "xyabcdef");
}

TEST(RichEdit, CaretFollowsTheTypingInsideTheTextArea) {
  RichHost host(Attributes{{L"textpadding", L"6,4,6,4"}});
  REQUIRE_TEXT_SERVICES(host);
  host.edit->SetFocus();
  POINT start = {0, 0};
  // GetCaretPos reports the real Win32 caret in client coordinates, the same space as the
  // rectangle of the text, so the two can be compared.
  ASSERT_TRUE(::GetCaretPos(&start));
  const RECT text = host.edit->GetTextRect();
  EXPECT_EQ(text.left, host.edit->GetPos().left + 6);
  EXPECT_TRUE(::PtInRect(&text, start)) << start.x << "," << start.y;
  host.Type(L"WWW");
  POINT after = {0, 0};
  ASSERT_TRUE(::GetCaretPos(&after));
  EXPECT_GT(after.x, start.x);
}

TEST(RichEdit, LongTextScrollsWithTheFrameworksScrollBar) {
  RichHost host(Attributes{{L"vscrollbar", L"true"}, {L"autovscroll", L"true"}});
  REQUIRE_TEXT_SERVICES(host);
  std::wstring lines;
  // A carriage return alone ends a paragraph in rich edit text. Forty lines are taller than the
  // 200 pixel window, so there is something to scroll.
  for (int i = 0; i < 40; ++i) lines += L"line " + std::to_wstring(i) + L"\r";
  host.edit->SetText(lines);
  PumpMessages(100);  // The bar coming changes the layout: a paint lays it out again.
  CScrollBarUI* bar = host.edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  const int range = bar->GetScrollRange();
  EXPECT_GT(range, 100);
  // The caret went to the end with the text, and the view with it.
  EXPECT_EQ(bar->GetScrollPos(), range);
  host.edit->HomeUp();
  EXPECT_EQ(bar->GetScrollPos(), 0);
  // The text leaves room for the bar.
  EXPECT_LE(host.edit->GetTextRect().right, bar->GetPos().left);

  host.edit->LineDown();
  // One step from the top measures a line in scroll units. It serves as the tolerance below, where
  // the view may settle on a nearby line.
  const int line = bar->GetScrollPos();
  EXPECT_GT(line, 0);
  host.edit->SetScrollPos(0, range / 2);
  EXPECT_NEAR(bar->GetScrollPos(), range / 2, line);
  host.edit->EndDown();
  EXPECT_NEAR(bar->GetScrollPos(), range, 2);
  host.edit->HomeUp();
  EXPECT_EQ(bar->GetScrollPos(), 0);

  // The wheel without Ctrl scrolls through the container.
  const RECT& rc = host.edit->GetPos();
  // WM_MOUSEWHEEL carries screen coordinates, unlike the button messages, so the middle of the
  // edit is converted first.
  POINT screen = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ::ClientToScreen(host.hwnd(), &screen);
  host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  EXPECT_GT(bar->GetScrollPos(), 0);
}

TEST(RichEdit, PaintsItsTextIntoTheOffscreenBitmapAndTheTipWhenEmpty) {
  RichHost host(Attributes{{L"textcolor", L"#FFFF0000"},
                           {L"tipvalue", L"Type here"},
                           {L"tipvaluecolor", L"#FF0000FF"},
                           {L"bkcolor", L"#FFFFFFFF"}});
  REQUIRE_TEXT_SERVICES(host);
  // Paints the edit onto a fresh white bitmap at each call and counts the pixels near the colour
  // inside the control's rectangle. The allowance of 60 admits slightly blended glyph pixels,
  // while red, blue and white are much further apart than that.
  auto count = [&](DWORD colour) {
    DibSurface surface(300, 200, 0xFFFFFFFF);
    host.edit->Paint(surface.dc(), RECT{0, 0, 300, 200}, nullptr);
    int matching = 0;
    const RECT& rc = host.edit->GetPos();
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) {
        // GDI text output doesn't keep the alpha byte, so it is forced to opaque before the
        // comparison.
        if (test::Near(surface.Pixel(x, y) | 0xFF000000, colour, 60)) ++matching;
      }
    }
    return matching;
  };
  EXPECT_GT(count(0xFF0000FF), 0) << "tip";
  EXPECT_EQ(count(0xFFFF0000), 0);
  host.edit->SetText(L"Red text");
  EXPECT_GT(count(0xFFFF0000), 0) << "text";
  EXPECT_EQ(count(0xFF0000FF), 0) << "no tip over text";
}

TEST(RichEdit, TheCompositionWindowFollowsTheCaretAndImeCharactersAreTyped) {
  RichHost host;
  REQUIRE_TEXT_SERVICES(host);
  host.edit->SetFocus();
  host.Type(L"ab");

  HIMC context = ::ImmGetContext(host.hwnd());
  if (context != nullptr) {
    host.Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    COMPOSITIONFORM form = {};
    // The result is kept and the context released before the ASSERT, which returns from the test
    // on failure and would leave the context held.
    const bool read = ::ImmGetCompositionWindow(context, &form) != FALSE;
    ::ImmReleaseContext(host.hwnd(), context);
    ASSERT_TRUE(read);
    POINT caret = {0, 0};
    ::GetCaretPos(&caret);
    EXPECT_EQ(form.ptCurrentPos.x, caret.x);
    EXPECT_EQ(form.ptCurrentPos.y, caret.y);
    EXPECT_GT(caret.x, host.edit->GetTextRect().left);
  }

  host.Send(WM_IME_CHAR, 0x4E2D, 1);
  // The length is still 2 when the character was not added. The message is then given straight to
  // the text services: if they ignore it as well, routing is not the cause and the test is
  // skipped; if they take it, the text check below goes ahead.
  if (host.edit->GetTextLength() == 2) {
    host.edit->TxSendMessage(WM_IME_CHAR, 0x4E2D, 1, nullptr);
    if (host.edit->GetTextLength() == 2) GTEST_SKIP() << "Wine's text services ignore WM_IME_CHAR";
  }
  EXPECT_EQ(host.edit->GetText(), StringW(L"ab\x4E2D"));
  if (context == nullptr) GTEST_SKIP() << "no input context for the window under Wine";
}

TEST(RichEdit, TabStaysInARichEditThatWantsItAndMovesOnOtherwise) {
  for (bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "wanted" : "not wanted");
    RichHost host(Attributes{{L"wanttab", wanted ? L"true" : L"false"}});
    host.edit->SetFocus();
    // The manager returns true when it takes the Tab for moving the focus, so it must do so
    // exactly when the edit doesn't want the key.
    const bool consumed = host.manager().PreMessageHandler(WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(consumed, !wanted);
    PumpMessages(100);  // A Tab during a pending layout moves after it.
    EXPECT_EQ(host.manager().GetFocusControl(), wanted ? static_cast<CControlUI*>(host.edit) : host.next);
  }
}

// Records the WM_NOTIFY codes that reach a window, then lets the window
// handle them as before.
class NotifySpy {
 public:
  // self_ has to be set before the procedure is swapped, since Proc reads it for messages that
  // arrive from then on.
  explicit NotifySpy(HWND window) : window_(window) {
    self_ = this;
    original_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotifySpy::Proc)));
  }
  // The window gets its own procedure back first; only then can self_ go, or a message in between
  // would reach Proc with a null pointer.
  ~NotifySpy() {
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    self_ = nullptr;
  }
  std::vector<UINT> codes;
  std::vector<HWND> senders;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && lParam != 0) {
      // The header belongs to the sender and is good just for the duration of the call, so the
      // code and the sender are copied out.
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      self_->codes.push_back(header->code);
      self_->senders.push_back(header->hwndFrom);
    }
    return ::CallWindowProcW(self_->original_, window, message, wParam, lParam);
  }

  HWND window_;
  WNDPROC original_ = nullptr;
  // Static because a window procedure gets no object pointer, which limits the class to one live
  // spy at a time.
  static NotifySpy* self_;
};

NotifySpy* NotifySpy::self_ = nullptr;

// Selection changes and links under the mouse are the window's to hear: the
// rich edit hands them on as WM_NOTIFY from the host window.
TEST(RichEdit, SelectionChangesAndLinksReachTheWindowAsNotify) {
  RichHost host;
  REQUIRE_TEXT_SERVICES(host);
  host.edit->SetText(L"http://example.com/a/long/link");
  LRESULT mask = 0;
  host.edit->TxSendMessage(EM_GETEVENTMASK, 0, 0, &mask);
  // Adds to the mask already set instead of replacing it, so events asked for earlier keep coming.
  host.edit->TxSendMessage(EM_SETEVENTMASK, 0, mask | ENM_SELCHANGE | ENM_LINK, nullptr);
  // Declared after host, so it is destroyed first and restores the procedure while the window
  // still exists.
  NotifySpy spy(host.hwnd());
  // A code counts only when the same entry names the host window as sender. Proc fills both
  // vectors together, so one index fits both.
  auto seen = [&](UINT code) {
    for (size_t i = 0; i < spy.codes.size(); ++i) {
      if (spy.codes[i] == code && spy.senders[i] == host.hwnd()) return true;
    }
    return false;
  };

  host.edit->SetSel(2, 5);
  EXPECT_TRUE(seen(EN_SELCHANGE));

  host.edit->SetSelAll();
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  // The link is made by formatting, so the test doesn't depend on the detection of addresses in
  // the text.
  format.dwMask = CFM_LINK;
  format.dwEffects = CFE_LINK;
  host.edit->TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format), nullptr);
  host.edit->SetSel(0, 0);
  POINTL at = {};
  host.edit->TxSendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 3, nullptr);
  const LPARAM point = MAKELPARAM(at.x + 2, at.y + 4);
  host.Send(WM_MOUSEMOVE, 0, point);
  host.Send(WM_LBUTTONDOWN, MK_LBUTTON, point);
  host.Send(WM_LBUTTONUP, 0, point);
  EXPECT_TRUE(seen(EN_LINK)) << "the mouse was at " << at.x + 2 << "," << at.y + 4;
}

TEST(RichEdit, DpiChangeRebuildsTheTextServicesFont) {
  RichHost host;
  REQUIRE_TEXT_SERVICES(host);
  auto height = [&] {
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    host.edit->TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format), nullptr);
    return format.yHeight;
  };
  const LONG before = height();
  ASSERT_GT(before, 0) << Narrow(host.manager().GetDefaultFontEntry()->faceName);
  host.manager().ChangeDpi(192);
  // 192 DPI is twice the standard 96, so the height should double. yHeight is in twips, and the
  // allowance of 40, which is 2 points, absorbs the rounding of the font size.
  EXPECT_NEAR(height(), 2 * before, 40);
}

TEST(RichEdit, AttributesSetTheStyleAndFlags) {
  CRichEditUI edit;
  EXPECT_EQ(edit.GetWinStyle(), ES_MULTILINE);
  edit.SetAttribute(L"multiline", L"false");
  edit.SetAttribute(L"autohscroll", L"true");
  edit.SetAttribute(L"password", L"true");
  edit.SetAttribute(L"align", L"right");
  // Compared whole, so the check also proves that turning multiline off removed ES_MULTILINE.
  EXPECT_EQ(edit.GetWinStyle(), ES_AUTOHSCROLL | ES_PASSWORD | ES_RIGHT);
  edit.SetAttribute(L"hscrollbar", L"true");
  EXPECT_EQ(edit.GetWinStyle() & (WS_HSCROLL | ES_DISABLENOSCROLL), WS_HSCROLL | ES_DISABLENOSCROLL);
  EXPECT_NE(edit.GetHorizontalScrollBar(), nullptr);
  // Case matters for these names and for "true".
  edit.SetAttribute(L"WantTab", L"false");
  EXPECT_TRUE(edit.IsWantTab());
  edit.SetAttribute(L"wanttab", L"TRUE");
  EXPECT_FALSE(edit.IsWantTab());
  // Unlike WantTab, this name works in mixed case as well as in the lower case used by the typing
  // limit test.
  edit.SetAttribute(L"MaxChar", L"12");
  EXPECT_EQ(edit.GetLimitText(), 12);
  edit.SetAttribute(L"tipvaluealign", L"center");
  EXPECT_EQ(edit.GetTipValueStyle(), UINT{DT_SINGLELINE | DT_CENTER});
  // Without text services (never initialised) text is only stored.
  edit.SetText(L"kept");
  EXPECT_EQ(Narrow(edit.GetText()), "kept");
  EXPECT_EQ(edit.TxSendMessage(WM_CHAR, 'a', 0, nullptr), S_FALSE);
  EXPECT_FALSE(edit.CanUndo());

  CControlUI* built = CControlFactory::GetInstance()->CreateControl(L"CRichEditUI");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->GetClassName(), StringW(L"RichEdit"));
  EXPECT_EQ(built->GetInterfaceByName(L"richedit"), nullptr);
  EXPECT_NE(built->GetInterfaceByName(L"RichEdit"), nullptr);
  // The control was not added to a tree, so the test still owns it and has to delete it.
  delete built;
}

}  // namespace
}  // namespace Dovra
