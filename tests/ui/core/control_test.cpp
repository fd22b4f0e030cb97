/*
 * Pins down the base control's behaviour: parsing of attribute strings and styles, text and
 * tooltip lookup, geometry and DPI scaling, delegates, events, focus, searching and painting. Most
 * tests build a bare control, attach it to a paint manager or a parent through SetManager where
 * the behaviour depends on one, and then read the result back through getters. Painting is judged
 * by pixels of an off-screen surface, and repainting by the update region of a real window. The
 * text test also sets a provider on the shared resource catalog and has to unset it again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"

namespace Dovra {
namespace {

using test::DibSurface;

// Gives the assertions a standard string, which compares by content and which the test framework
// can print.
std::wstring W(const StringW& s) { return s.ToStdWString(); }

// Records the notifications of a window.
class NotifyLog : public INotifyUI {
 public:
  // The three vectors grow together, so one index describes one notification across all of them.
  void Notify(Notification& msg) override {
    types.push_back(W(msg.type));
    wParams.push_back(msg.wParam);
    lParams.push_back(msg.lParam);
  }
  std::vector<std::wstring> types;
  std::vector<WPARAM> wParams;
  std::vector<LPARAM> lParams;
};

// A control that records what reaches its handler.
using RecordingControl = test::EventRecorder<CControlUI>;

// A delegate target counting its calls.
struct Counter {
  // Returns the configured answer, so the same function can act as a delegate that agrees or one
  // that refuses.
  bool Count(void* param) {
    ++calls;
    last = param;
    return answer;
  }
  // Has the signature of Count, so that a delegate can differ from another in its function alone.
  bool Other(void*) { return true; }
  int calls = 0;
  void* last = nullptr;
  bool answer = true;
};

// A shown top-level window whose update region tells what was invalidated
// (a hidden window keeps none).
class TestWindow {
 public:
  TestWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DovraControlTestWindow";
    // The result is not needed: if the class is already registered, this call fails and the window
    // is created from the existing class.
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                            wc.hInstance, nullptr);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  }
  ~TestWindow() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  bool HasUpdate() const {
    RECT rc;
    // Passing FALSE queries the region without erasing the background, and the region stays
    // pending until Validate clears it.
    return GetUpdateRect(hwnd_, &rc, FALSE) != FALSE;
  }
  void Validate() const { ValidateRect(hwnd_, nullptr); }

 private:
  HWND hwnd_ = nullptr;
};

TEST(ControlAttributes, GeometryValues) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    SIZE xy;
    int width;
    int height;
  };
  // Sizes are right minus left and bottom minus top: "-1,5,30,25" gives 30 - (-1) = 31 by 20. With
  // a negative left, the expected x is the right edge, here 30. "4,6" would give -4 by -6, so both
  // sizes stay 0. Names match in any letter case, and "x12" reads as 0.
  const Case cases[] = {
      {L"pos", L"10,20,110,70", {10, 20}, 100, 50},
      {L"pos", L"-1,5,30,25", {30, 5}, 31, 20},
      // A short list reads the missing numbers as 0: negative sizes are ignored.
      {L"pos", L"4,6", {4, 6}, 0, 0},
      {L"POS", L"0,0,8,9", {0, 0}, 8, 9},
      // Extents no layout can place are cut to the layout limit.
      {L"pos", L"-2147483648,0,2147483647,5", {kMaxLayoutValue, 0}, kMaxLayoutValue, 5},
      {L"width", L"120", {0, 0}, 120, 0},
      {L"height", L"x12", {0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name) + L"=" + c.value));
    // A new control for each row keeps values of an earlier row from satisfying a later one.
    CControlUI control;
    control.SetAttribute(c.name, c.value);
    EXPECT_EQ(control.GetFixedXY(), CUiSize(c.xy));
    EXPECT_EQ(control.GetFixedWidth(), c.width);
    EXPECT_EQ(control.GetFixedHeight(), c.height);
  }
}

TEST(ControlAttributes, RectanglesColoursAndFlags) {
  CControlUI control;
  // A single number sets all four sides, while four numbers set left, top, right and bottom
  // separately.
  control.SetAttribute(L"bordersize", L"2");
  EXPECT_EQ(control.GetBorderSize(), CUiRect(2, 2, 2, 2));
  control.SetAttribute(L"bordersize", L"1,0,1,0");
  EXPECT_EQ(control.GetBorderSize(), CUiRect(1, 0, 1, 0));
  control.SetAttribute(L"padding", L"1,2,3,4");
  EXPECT_EQ(control.GetPadding(), CUiRect(1, 2, 3, 4));
  control.SetAttribute(L"borderround", L"6,8");
  EXPECT_EQ(control.GetBorderRound(), CUiSize(6, 8));

  // Background colours accept leading blanks, and the next case shows that the # may be left out.
  // "bkcolor" and "bkcolor1" set the same colour.
  control.SetAttribute(L"bkcolor", L"  #FF102030");
  EXPECT_EQ(control.GetBkColor(), 0xFF102030u);
  control.SetAttribute(L"bkcolor1", L"FF405060");
  EXPECT_EQ(control.GetBkColor(), 0xFF405060u);
  control.SetAttribute(L"bkcolor2", L"#80000001");
  EXPECT_EQ(control.GetBkColor2(), 0x80000001u);
  control.SetAttribute(L"bordercolor", L" #FF102030");
  EXPECT_EQ(control.GetBorderColor(), 0u) << "border colours skip no blanks";
  control.SetAttribute(L"focusbordercolor", L"#FF00FF00");
  EXPECT_EQ(control.GetFocusBorderColor(), 0xFF00FF00u);

  control.SetAttribute(L"visible", L"TRUE");
  EXPECT_TRUE(control.IsVisible());
  control.SetAttribute(L"enabled", L"yes");
  EXPECT_FALSE(control.IsEnabled()) << "only \"true\" is true";
  control.SetAttribute(L"mouse", L"false");
  EXPECT_FALSE(control.IsMouseEnabled());
  control.SetAttribute(L"menu", L"true");
  EXPECT_TRUE(control.IsContextMenuUsed());
  // Just the first character of the value is kept, so "Alt" means the key A.
  control.SetAttribute(L"shortcut", L"Alt");
  EXPECT_EQ(control.GetShortcut(), L'A');
  control.SetAttribute(L"userdata", L"42");
  EXPECT_EQ(W(control.GetUserData()), L"42");
  control.SetAttribute(L"name", L"btn");
  EXPECT_EQ(W(control.GetName()), L"btn");
}

TEST(ControlAttributes, FloatAndFloatAlign) {
  CControlUI control;
  control.SetAttribute(L"float", L"true");
  EXPECT_TRUE(control.IsFloat());
  control.SetAttribute(L"float", L"false");
  EXPECT_FALSE(control.IsFloat());
  // Four numbers switch floating on and also store the percentages, whereas "true" and "false"
  // above only switch it.
  control.SetAttribute(L"float", L"0.5,0,1,0.25");
  EXPECT_TRUE(control.IsFloat());
  const FloatPercent percent = control.GetFloatPercent();
  EXPECT_DOUBLE_EQ(percent.left, 0.5);
  EXPECT_DOUBLE_EQ(percent.right, 1.0);
  EXPECT_DOUBLE_EQ(percent.bottom, 0.25);

  struct Case {
    const wchar_t* words;
    UINT expected;  // Starting from the previous row's result.
  };
  // A word replaces the flag of its own axis and keeps the other. "right" drops center but keeps
  // bottom. In "vcenter left", vcenter replaces bottom, and left clears the horizontal flag
  // without having one of its own. Unknown words are skipped, and "null" clears both axes. Rows
  // build on each other, so their order matters.
  const Case cases[] = {
      {L"center,bottom", kFloatAlignCenter | kFloatAlignBottom},
      {L"right", kFloatAlignRight | kFloatAlignBottom},
      {L"vcenter left", kFloatAlignVCenter},
      {L"top,unknown,right", kFloatAlignRight},
      {L"null", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.words)));
    control.SetAttribute(L"floatalign", c.words);
    EXPECT_EQ(control.GetFloatAlign(), c.expected);
  }
}

TEST(ControlAttributes, CursorWords) {
  CControlUI control;
  control.SetAttribute(L"cursor", L"HAND");
  EXPECT_EQ(control.GetCursor(), 32649);
  // The unknown word comes after a valid one, so that an unchanged cursor can be told from one
  // that was reset.
  control.SetAttribute(L"cursor", L"pointer");
  EXPECT_EQ(control.GetCursor(), 32649) << "an unknown word changes nothing";
  control.SetAttribute(L"cursor", L"sizens");
  EXPECT_EQ(control.GetCursor(), 32645);
}

TEST(ControlAttributes, UnknownNamesBecomeCustomAttributesFirstValueWins) {
  CControlUI control;
  control.SetAttribute(L"group", L"one");
  control.SetAttribute(L"group", L"two");
  // An empty value reads the same as a missing attribute, so the getter cannot tell the two apart.
  control.SetAttribute(L"empty", L"");
  EXPECT_EQ(W(control.GetCustomAttribute(L"group")), L"one");
  EXPECT_EQ(W(control.GetCustomAttribute(L"empty")), L"");
  control.RemoveAllCustomAttributes();
  EXPECT_EQ(W(control.GetCustomAttribute(L"group")), L"");
}

TEST(ControlAttributes, AttributeLists) {
  struct Case {
    const wchar_t* list;
    const wchar_t* text;
    const wchar_t* name;
  };
  // The rows with &quot; fit an entity being turned into a quote before the list is split. The
  // value then becomes text=""", which is an empty text followed by a stray quote, and that quote
  // ends the list like any other bad separator. Pairs before the point of failure stay applied.
  const Case cases[] = {
      {L"text=\"a\" name=\"b\"", L"a", L"b"},
      {L"text=\"a\",name=\"b\"", L"a", L"b"},
      {L"text=\"a\";name=\"b\"", L"a", L""},  // Any other separator ends the list.
      {L"text=a name=\"b\"", L"", L""},       // An unquoted value ends the list.
      {L"text=\"a\" name=\"b", L"a", L""},    // So does a missing closing quote.
      {L"text=\"&quot;\" name=\"b\"", L"", L""},
      {L"innerstyle=\"text=&quot;x&quot; name=&quot;y&quot;\"", L"", L""},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.list)));
    CControlUI control;
    control.ApplyAttributeList(c.list);
    EXPECT_EQ(W(control.GetText()), c.text);
    EXPECT_EQ(W(control.GetName()), c.name);
  }

  // "innerstyle" reads its own pairs from the value.
  CControlUI inner;
  // The inner quotes are plain here because SetAttribute receives the value directly, without an
  // outer list that they could end early.
  inner.SetAttribute(L"innerstyle", L"text=\"x\" name=\"y\"");
  EXPECT_EQ(W(inner.GetText()), L"x");
  EXPECT_EQ(W(inner.GetName()), L"y");
}

TEST(ControlAttributes, StylesReplaceValuesAndNeverRecurse) {
  CPaintManagerUI manager;
  manager.AddStyle(L"big", L"width=\"300\" height=\"40\"");
  manager.AddStyle(L"self", L"text=\"self\"");
  // "ping" and "pong" consist of nothing but each other's name, while "color1" and "color2" lead
  // to each other through an attribute value. Both kinds of cycle have to end.
  manager.AddStyle(L"ping", L"pong");
  manager.AddStyle(L"pong", L"ping");
  manager.AddStyle(L"color1", L"bkcolor=\"color2\"");
  manager.AddStyle(L"color2", L"bkcolor=\"color1\"");

  CControlUI control;
  control.SetManager(&manager, nullptr, false);
  control.SetAttribute(L"text", L"big");
  EXPECT_EQ(W(control.GetText()), L"") << "a value naming a style applies the style instead";
  EXPECT_EQ(control.GetFixedWidth(), 300);
  EXPECT_EQ(control.GetFixedHeight(), 40);

  // A list that is just a style name, without any pair, is looked up as a style too.
  control.ApplyAttributeList(L"big");
  EXPECT_EQ(control.GetFixedWidth(), 300);

  // A style that leads back to itself is applied once, its name then taken
  // as a plain value.
  control.SetAttribute(L"text", L"self");
  EXPECT_EQ(W(control.GetText()), L"self");
  // The check here is that the call returns at all, since neither style sets an attribute.
  control.ApplyAttributeList(L"ping");
  // color1 sets bkcolor to "color2", which applies color2, which sets bkcolor to "color1". That
  // style is already being applied, so the word is parsed as a colour: "c" is the hexadecimal
  // digit 12 and "o" stops the reading, giving 0xC.
  control.SetAttribute(L"bkcolor", L"color1");
  EXPECT_EQ(control.GetBkColor(), 0xCu) << "the literal \"color1\" read as hexadecimal";
}

TEST(ControlText, LineBreakEscapesAndToolTips) {
  CControlUI control;
  // Texts turn the {\n} escape into a bare line feed, while tooltips use <n> and get a carriage
  // return with it.
  control.SetText(L"a{\\n}b{\\n}");
  EXPECT_EQ(W(control.GetText()), L"a\nb\n");
  control.SetToolTip(L"one<n>two");
  EXPECT_EQ(W(control.GetToolTip()), L"one\r\ntwo");

  control.SetResourceText(true);
  control.SetText(L"IDS_TITLE");
  EXPECT_EQ(W(control.GetText()), L"IDS_TITLE") << "without a text provider the id reads as itself";

  struct Provider : IQueryControlText {
    const wchar_t* QueryControlText(const wchar_t* id, int) override {
      return std::wstring(id) == L"IDS_CONTROL_TEST_TIP" ? L"Close the window" : nullptr;
    }
  } provider;
  CResourceCatalog::GetInstance()->SetTextProvider(&provider);
  // The tooltip obeys the resource-text flag as well. The id itself is stored and translated on
  // reading, so clearing the flag below brings the raw id back without setting the tooltip again.
  control.SetToolTip(L"IDS_CONTROL_TEST_TIP");
  EXPECT_EQ(W(control.GetToolTip()), L"Close the window");
  control.SetResourceText(false);
  EXPECT_EQ(W(control.GetToolTip()), L"IDS_CONTROL_TEST_TIP");
  // The catalog outlives this test and the provider is a local, so leaving it set would give later
  // lookups a dangling pointer.
  CResourceCatalog::GetInstance()->SetTextProvider(nullptr);
}

TEST(ControlText, UnchangedTextDoesNotRepaint) {
  TestWindow window;
  CPaintManagerUI manager;
  manager.BindWindow(window.hwnd());
  CControlUI control;
  control.SetManager(&manager, nullptr, false);
  control.SetPos(CUiRect(0, 0, 50, 20), false);

  window.Validate();
  control.SetText(L"a{\\n}b");
  EXPECT_TRUE(window.HasUpdate());
  window.Validate();
  // The stored text is already converted to "a\nb". The comparison must use the converted form,
  // because the raw escape would differ from it each time and cause a needless repaint.
  control.SetText(L"a{\\n}b");
  EXPECT_FALSE(window.HasUpdate());

  // A hidden control neither repaints nor asks for a layout.
  control.SetVisible(false);
  // Hiding may itself invalidate the window, so the region is cleared first and only the two calls
  // below are measured.
  window.Validate();
  control.Invalidate();
  control.RequestLayout();
  EXPECT_FALSE(window.HasUpdate());
  EXPECT_FALSE(control.IsUpdateNeeded());
}

TEST(ControlGeometry, SetPosNormalisesAndRunsOnSizeOnce) {
  CPaintManagerUI manager;
  CControlUI control;
  // A right or bottom edge that lies before its opposite is moved up to it, so 10,10,5,4 becomes
  // an empty rectangle at 10,10.
  control.SetPos(CUiRect(10, 10, 5, 4));
  EXPECT_EQ(control.GetPos(), CUiRect(10, 10, 10, 10));
  EXPECT_TRUE(control.IsUpdateNeeded()) << "without a manager only the rectangle is stored";

  struct Resizer {
    bool OnSize(void* param) {
      ++calls;
      // A resize from inside the handler does not fire it again.
      static_cast<CControlUI*>(param)->SetPos(CUiRect(0, 0, 7, 7));
      return true;
    }
    int calls = 0;
  } resizer;
  control.SetManager(&manager, nullptr, false);
  control.OnSize.Add(MakeDelegate(&resizer, &Resizer::OnSize));
  // The outer call fires OnSize, whose handler stores 0,0,7,7 without firing again. The count
  // stays 1, the inner rectangle is the one that lasts, and with a manager attached the update
  // flag ends up cleared.
  control.SetPos(CUiRect(0, 0, 30, 30));
  EXPECT_EQ(resizer.calls, 1);
  EXPECT_EQ(control.GetPos(), CUiRect(0, 0, 7, 7));
  EXPECT_FALSE(control.IsUpdateNeeded());
}

TEST(ControlGeometry, RelativePosAndDpiScaledGetters) {
  CPaintManagerUI manager;
  CContainerUI parent;
  CControlUI* child = new CControlUI;
  parent.Add(child);
  parent.SetManager(&manager, nullptr, false);
  parent.SetPos(CUiRect(100, 50, 300, 150));
  child->SetPos(CUiRect(110, 70, 130, 80));
  // Each edge is taken relative to the parent's top left corner: 110 - 100, 70 - 50, 130 - 100 and
  // 80 - 50.
  EXPECT_EQ(child->GetRelativePos(), CUiRect(10, 20, 30, 30));
  EXPECT_EQ(parent.GetRelativePos(), CUiRect()) << "zero without a parent";

  child->SetFixedWidth(-5);
  child->SetFixedWidth(100);
  child->SetPadding(CUiRect(1, 2, 3, 4));
  child->SetMinHeight(10);
  child->SetBorderSize(CUiRect(1, 1, 1, 1));
  // The setters above received unscaled values, and the getters scale when read. 144 against 96 is
  // a factor of 1.5, so a padding of 1,2,3,4 becomes 1.5, 3, 4.5, 6 and rounds to 2,3,5,6. The
  // maximum width was never set: its default of 9999 gives 14998.5, which rounds to 14999.
  manager.GetDpiScaler()->SetDpi(144);
  EXPECT_EQ(child->GetFixedWidth(), 150);
  EXPECT_EQ(child->GetPadding(), CUiRect(2, 3, 5, 6)) << "each width scaled on its own, rounding half up";
  EXPECT_EQ(child->GetMinHeight(), 15);
  EXPECT_EQ(child->GetMaxWidth(), 14999);
  EXPECT_EQ(child->GetBorderSize(), CUiRect(2, 2, 2, 2));
  EXPECT_EQ(child->MeasureSize(CUiSize(0, 0)), CUiSize(150, 0));
  manager.GetDpiScaler()->SetDpi(96);
}

TEST(ControlDelegates, AddOnceInvokeAll) {
  Counter first;
  Counter second;
  second.answer = false;
  CDelegateList list;
  EXPECT_FALSE(list.HasDelegates());
  EXPECT_TRUE(list.Invoke(nullptr)) << "an empty list answers true";

  // Delegates are equal when both object and function match. Of these four additions three remain,
  // which is why first.calls is 1 after the invocation below.
  list.Add(MakeDelegate(&first, &Counter::Count));
  list.Add(MakeDelegate(&first, &Counter::Count));  // Equal: ignored.
  list.Add(MakeDelegate(&second, &Counter::Count));
  list.Add(MakeDelegate(&first, &Counter::Other));  // Same object, other function.
  EXPECT_TRUE(list.HasDelegates());

  int param = 0;
  EXPECT_FALSE(list.Invoke(&param)) << "one false answer makes the result false";
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1) << "every delegate runs in any case";
  EXPECT_EQ(first.last, &param);
}

TEST(ControlLifecycle, InitAndDestroySources) {
  Counter inits;
  Counter destroys;
  CControlUI parent;
  CControlUI* control = new CControlUI;
  control->OnInit.Add(MakeDelegate(&inits, &Counter::Count));
  control->OnDestroy.Add(MakeDelegate(&destroys, &Counter::Count));
  control->SetManager(nullptr, nullptr, true);
  EXPECT_EQ(inits.calls, 0) << "no initialisation without a parent";
  // The parent is what allows initialisation. The manager is still null here, and the handler
  // receives the control as its parameter.
  control->SetManager(nullptr, &parent, true);
  EXPECT_EQ(inits.calls, 1);
  EXPECT_EQ(inits.last, control);
  // Deletion fires OnDestroy with the control's address. Afterwards that address is only compared,
  // never followed.
  delete control;
  EXPECT_EQ(destroys.calls, 1);
  EXPECT_EQ(destroys.last, control);
}

TEST(ControlEvents, BaseHandling) {
  CPaintManagerUI manager;
  NotifyLog log;
  manager.AddNotifyListener(&log);
  RecordingControl parent;
  CControlUI child;
  // The parent link is set through SetManager alone, so the child can stay a local and the parent
  // need not be a container.
  child.SetManager(&manager, &parent, false);
  Counter onEvent;
  child.OnEvent.Add(MakeDelegate(&onEvent, &Counter::Count));

  ControlEvent event;
  event.sender = &child;
  event.type = kEventTimer;
  event.wParam = 7;
  event.lParam = 9;
  child.DispatchEvent(event);
  EXPECT_EQ(onEvent.calls, 1);
  // Handlers receive a pointer to the dispatched event itself, not to a copy.
  EXPECT_EQ(onEvent.last, &event);
  ASSERT_THAT(log.types, testing::ElementsAre(L"timer"));
  EXPECT_EQ(log.wParams[0], 7u);
  EXPECT_EQ(log.lParams[0], 9);

  // The context menu without the menu flag is neither notified nor passed on.
  event.type = kEventContextMenu;
  child.DispatchEvent(event);
  EXPECT_EQ(log.types.size(), 1u);
  EXPECT_TRUE(parent.types.empty());
  child.SetContextMenuUsed(true);
  child.DispatchEvent(event);
  EXPECT_THAT(log.types, testing::ElementsAre(L"timer", L"menu"));

  // Other kinds bubble to the parent.
  event.type = kEventButtonDown;
  child.DispatchEvent(event);
  // The exact list also shows that the earlier timer event and both context menu events were not
  // passed to the parent.
  EXPECT_THAT(parent.types, testing::ElementsAre(kEventButtonDown));

  event.type = kEventSetFocus;
  child.DispatchEvent(event);
  EXPECT_TRUE(child.IsFocused());
  event.type = kEventKillFocus;
  child.DispatchEvent(event);
  EXPECT_FALSE(child.IsFocused());
  // The log is destroyed before the manager, being declared after it, so it is removed to avoid
  // leaving a dangling listener.
  manager.RemoveNotifyListener(&log);
}

TEST(ControlVisibility, HidingTheFocusedControlClearsTheFocus) {
  CPaintManagerUI manager;
  CControlUI control;
  control.SetManager(&manager, nullptr, false);
  control.SetFocus();
  ASSERT_EQ(manager.GetFocusControl(), &control);
  EXPECT_TRUE(control.IsFocused());

  control.SetVisible(false);
  EXPECT_EQ(manager.GetFocusControl(), nullptr);
  EXPECT_FALSE(control.IsFocused());
  control.SetVisible(true);
  EXPECT_EQ(manager.GetFocusControl(), nullptr) << "showing again does not restore the focus";

  control.SetFocus();
  // The control's own visibility was switched on above, yet a hidden parent is enough to make
  // IsVisible false and to take the focus away.
  control.SetParentVisible(false);
  EXPECT_FALSE(control.IsVisible());
  EXPECT_EQ(manager.GetFocusControl(), nullptr);
}

TEST(ControlSearch, FindControlFlags) {
  CControlUI control;
  control.SetPos(CUiRect(10, 10, 20, 20));
  // Accepts whichever control it is offered, so a null result can come only from the search flags.
  const FindControlProc self = [](CControlUI* c, void*) { return c; };
  POINT inside = {15, 15};
  POINT outside = {25, 15};
  EXPECT_EQ(control.FindControl(self, &inside, kFindHitTest), &control);
  EXPECT_EQ(control.FindControl(self, &outside, kFindHitTest), nullptr);
  control.SetMouseEnabled(false);
  EXPECT_EQ(control.FindControl(self, &inside, kFindHitTest), nullptr);
  control.SetEnabled(false);
  EXPECT_EQ(control.FindControl(self, nullptr, kFindEnabled), nullptr);
  // Visibility is tested on its own: the control is disabled and ignores the mouse by now, and is
  // still found.
  EXPECT_EQ(control.FindControl(self, nullptr, kFindVisible), &control);
  control.SetVisible(false);
  EXPECT_EQ(control.FindControl(self, nullptr, kFindVisible), nullptr);
}

TEST(ControlMisc, VirtualWindowAndInterfaces) {
  CControlUI parent;
  CControlUI child;
  child.SetManager(nullptr, &parent, false);
  parent.SetVirtualWnd(L"page");
  // A control without a virtual window name reports its parent's, until it is given one of its
  // own.
  EXPECT_EQ(W(child.GetVirtualWnd()), L"page");
  child.SetVirtualWnd(L"own");
  EXPECT_EQ(W(child.GetVirtualWnd()), L"own");

  // The name is matched without regard to case, as GetClassName reports "Control".
  EXPECT_EQ(child.GetInterfaceByName(L"control"), &child);
  EXPECT_EQ(child.GetInterfaceByName(L"Button"), nullptr);
  EXPECT_EQ(W(child.GetClassName()), L"Control");
  EXPECT_TRUE(child.Activate());
  child.SetEnabled(false);
  EXPECT_FALSE(child.Activate());
}

// Painting into an off-screen surface: the parts in their fixed order.
class ControlPaint : public testing::Test {
 protected:
  CPaintManagerUI manager_;  // Starts GDI+ for the fills.
  // Starts as opaque black, so a colour value of 0 means that nothing was painted at that pixel.
  DibSurface surface_{40, 40, 0xFF000000};
};

TEST_F(ControlPaint, BackgroundForegroundAndBorder) {
  CControlUI control;
  control.SetManager(&manager_, nullptr, false);
  control.SetPos(CUiRect(10, 10, 30, 30));
  control.SetBkColor(0xFFFF0000);
  control.SetBorderColor(0xFF0000FF);
  control.SetBorderSize(CUiRect(2, 0, 0, 0));
  // The last argument is the control to stop at, and null means painting is not cut short.
  ASSERT_TRUE(control.Paint(surface_.dc(), CUiRect(0, 0, 40, 40), nullptr));
  EXPECT_EQ(surface_.Rgb(20, 20), 0xFF0000u);
  EXPECT_EQ(surface_.Rgb(5, 20), 0u) << "nothing outside the item";
  // The item starts at x = 10 and the left border is 2 wide, so it covers columns 10 and 11, and
  // column 12 already shows the background.
  EXPECT_EQ(surface_.Rgb(10, 20), 0x0000FFu) << "the left border over the background";
  EXPECT_EQ(surface_.Rgb(12, 20), 0xFF0000u);
  EXPECT_EQ(surface_.Rgb(20, 10), 0xFF0000u) << "no top border";

  // The foreground colour covers the background; the border stays on top.
  control.SetForeColor(0xFF00FF00);
  control.Paint(surface_.dc(), CUiRect(0, 0, 40, 40), nullptr);
  EXPECT_EQ(surface_.Rgb(20, 20), 0x00FF00u);
  EXPECT_EQ(surface_.Rgb(10, 20), 0x0000FFu);

  // The stop control paints nothing and tells the caller to stop.
  surface_.Fill(0xFF000000);
  EXPECT_FALSE(control.Paint(surface_.dc(), CUiRect(0, 0, 40, 40), &control));
  EXPECT_EQ(surface_.Rgb(20, 20), 0u);
  // A paint rectangle missing the item is done without painting.
  EXPECT_TRUE(control.Paint(surface_.dc(), CUiRect(0, 0, 5, 5), nullptr));
  EXPECT_EQ(surface_.Rgb(20, 20), 0u);
}

// A border millions of pixels wide from a layout is cut to what a window
// can show: painting returns at once and the border covers the item.
TEST_F(ControlPaint, AHugeBorderWidthIsCutAndFillsTheItem) {
  CControlUI control;
  control.SetManager(&manager_, nullptr, false);
  control.SetPos(CUiRect(10, 10, 30, 30));
  control.SetAttribute(L"bordersize", L"2147483");
  control.SetAttribute(L"bordercolor", L"#FF0000FF");
  EXPECT_EQ(control.GetBorderSize().left, CDrawEngine::kMaxLineWidth);
  ASSERT_TRUE(control.Paint(surface_.dc(), CUiRect(0, 0, 40, 40), nullptr));
  EXPECT_EQ(surface_.Rgb(20, 20), 0x0000FFu);
  // Each side is limited separately: -5 becomes 0, the largest integer is cut to the line limit,
  // and 0 and 1 pass unchanged.
  control.SetAttribute(L"bordersize", L"-5,2147483647,0,1");
  EXPECT_EQ(control.GetBorderSize(), CUiRect(0, CDrawEngine::kMaxLineWidth, 0, 1));
}

TEST_F(ControlPaint, FocusedBorderAndThreeColourGradient) {
  CControlUI control;
  control.SetManager(&manager_, nullptr, false);
  control.SetPos(CUiRect(0, 0, 40, 40));
  control.SetBorderSize(CUiRect(1, 1, 1, 1));
  control.SetBorderColor(0xFF0000FF);
  control.SetFocusBorderColor(0xFFFFFF00);
  // The focus is held by the manager, so the control must be attached before this call for the
  // focused border to be used.
  control.SetFocus();
  ASSERT_TRUE(control.IsFocused());
  control.SetBkColor(0xFFFF0000);
  control.SetBkColor2(0xFF00FF00);
  control.SetBkColor3(0xFF0000FF);
  control.Paint(surface_.dc(), CUiRect(0, 0, 40, 40), nullptr);

  EXPECT_EQ(surface_.Rgb(0, 20), 0xFFFF00u) << "a focused control draws the focused border";
  // Top half red to green, bottom half green to blue, split at the middle.
  EXPECT_TRUE(test::Near(surface_.Pixel(20, 2), 0xFFFF0000, 40)) << std::hex << surface_.Pixel(20, 2);
  EXPECT_TRUE(test::Near(surface_.Pixel(20, 19), 0xFF00FF00, 40)) << std::hex << surface_.Pixel(20, 19);
  EXPECT_TRUE(test::Near(surface_.Pixel(20, 37), 0xFF0000FF, 40)) << std::hex << surface_.Pixel(20, 37);

  // "hor" runs the gradient from left to right.
  control.SetBkColor3(0);
  control.SetGradient(L"HOR");
  control.Paint(surface_.dc(), CUiRect(0, 0, 40, 40), nullptr);
  EXPECT_TRUE(test::Near(surface_.Pixel(2, 20), 0xFFFF0000, 40)) << std::hex << surface_.Pixel(2, 20);
  EXPECT_TRUE(test::Near(surface_.Pixel(37, 20), 0xFF00FF00, 40)) << std::hex << surface_.Pixel(37, 20);
}

}  // namespace
}  // namespace Dovra
