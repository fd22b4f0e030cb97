// The window base and the dialog base on real windows: class registration,
// superclasses, centring, layout loading, caption and size-box hit testing,
// notification maps, default keys and the window region.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/scoped_gdi.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/WindowImplBase.h"

namespace Dovra {
namespace test {
namespace {

using ::testing::ElementsAre;

// Sets the module instance only when there is none, so a value already set in this process is
// kept. It must run before a window is created, because the tests look the window class up under
// this instance.
void UseThisModule() {
  if (CPaintManagerUI::GetModuleInstance() == nullptr)
    CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
}

// The smallest window over CWindowWnd. It counts WM_SETTEXT on the way to the base procedure,
// which shows whether messages pass through the object, and it remembers the handle it was told
// was destroyed.
class PlainWindow : public CWindowWnd {
 public:
  explicit PlainWindow(const wchar_t* className, const wchar_t* superclass = nullptr)
      : className_(className), superclass_(superclass) {}
  const wchar_t* WindowClassName() const override { return className_; }
  const wchar_t* SuperclassName() const override { return superclass_; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETTEXT) ++setTexts;
    return CWindowWnd::ProcessMessage(message, wParam, lParam);
  }
  void OnWindowDestroyed(HWND window) override { destroyedWindow = window; }

  int setTexts = 0;
  HWND destroyedWindow = nullptr;

 private:
  // Both names are kept as bare pointers, so the caller's strings must outlive the object; the
  // tests pass literals.
  const wchar_t* className_;
  const wchar_t* superclass_;
};

TEST(WindowWndTest, OneClassServesEveryWindowOfItsName) {
  UseThisModule();
  PlainWindow first(L"DovraTestPlain");
  PlainWindow second(L"DovraTestPlain");
  ASSERT_NE(first.Create(nullptr, L"one", WS_POPUP, 0, 0, 0, 50, 50), nullptr);
  // The class is registered by the first window, so this call succeeds only if an existing
  // registration is accepted.
  ASSERT_NE(second.Create(nullptr, L"two", WS_POPUP, 0, 0, 0, 50, 50), nullptr);
  WNDCLASSEXW info = {};
  info.cbSize = sizeof(info);
  EXPECT_TRUE(::GetClassInfoExW(CPaintManagerUI::GetModuleInstance(), L"DovraTestPlain", &info));
  EXPECT_EQ(info.style, 0u);
  // The handle is saved because GetHWND() is null once the window has been destroyed, and the
  // notification is compared with it.
  HWND window = first.GetHWND();
  ::DestroyWindow(window);
  EXPECT_EQ(first.destroyedWindow, window);
  EXPECT_EQ(first.GetHWND(), nullptr);
  ::DestroyWindow(second.GetHWND());
}

TEST(WindowWndTest, SuperclassRoutesMessagesThroughTheObject) {
  UseThisModule();
  PlainWindow edit(L"DovraTestEdit", L"Edit");
  HWND window = edit.Create(nullptr, L"start", WS_POPUP, 0, 0, 0, 80, 20);
  ASSERT_NE(window, nullptr);
  // A superclassed window is tied to its object by a window property. The cast to CWindowWnd comes
  // first because the property holds the base class pointer, which need not equal the derived one.
  EXPECT_EQ(::GetPropW(window, L"WndX"), static_cast<HANDLE>(static_cast<CWindowWnd*>(&edit)));
  // Creation may already have set the text, so only the increase from here on is checked.
  const int before = edit.setTexts;
  ::SetWindowTextW(window, L"typed");
  EXPECT_EQ(edit.setTexts, before + 1);
  wchar_t text[16] = {};
  ::GetWindowTextW(window, text, 16);
  EXPECT_STREQ(text, L"typed") << "the edit class's own procedure still runs";
  ::DestroyWindow(window);
  EXPECT_EQ(edit.destroyedWindow, window);
  EXPECT_EQ(edit.GetHWND(), nullptr);

  // With an unknown superclass there is no procedure to build on, and Create reports that with a
  // null handle.
  PlainWindow missing(L"DovraTestNoBase", L"NoSuchClassAnywhere");
  EXPECT_EQ(missing.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
}

// The inner block ends both objects while their windows live on. Their destructors must cut the
// link from window to object, or the next message would be sent through a dangling pointer.
TEST(WindowWndTest, AWindowOutlivingItsObjectFallsBackToTheDefaultProcedure) {
  UseThisModule();
  HWND own = nullptr;
  HWND superclassed = nullptr;
  {
    PlainWindow plain(L"DovraTestOrphan");
    PlainWindow edit(L"DovraTestOrphanEdit", L"Edit");
    own = plain.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 20, 20);
    superclassed = edit.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 20, 20);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(superclassed, nullptr);
  }
  // The link is checked in two places: the user data for a window of its own class, the property
  // for a superclassed one.
  EXPECT_EQ(::GetWindowLongPtrW(own, GWLP_USERDATA), 0);
  EXPECT_EQ(::GetPropW(superclassed, L"WndX"), nullptr);
  ::SetWindowTextW(own, L"still answers");
  ::SetWindowTextW(superclassed, L"still answers");
  // Destroying a window sends it messages too, so this also runs without the object.
  EXPECT_TRUE(::DestroyWindow(own));
  EXPECT_TRUE(::DestroyWindow(superclassed));
}

TEST(WindowWndTest, CenterOnOwnerStaysInsideTheWorkArea) {
  UseThisModule();
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  // The cases are written relative to the work area, whose edges depend on where the taskbar sits.
  const RECT work = monitor.rcWork;
  struct Case {
    const char* name;
    RECT owner;  // Empty: no owner.
    SIZE size;
    POINT expected;
  };
  // In the first case the owner is 400 by 300 and its centre is at +300,+250, so a 200 by 100
  // dialog starts at +200,+200. In the second the centre is at +50,+150: a width of 300 would
  // start at -100 and is moved to the work area's left, while the top stays at 150 - 25 = 125.
  const Case cases[] = {
      {"centred on the owner",
       {work.left + 100, work.top + 100, work.left + 500, work.top + 400},
       {200, 100},
       {work.left + 200, work.top + 200}},
      {"pushed right of the work area's left",
       {work.left, work.top + 100, work.left + 100, work.top + 200},
       {300, 50},
       {work.left, work.top + 125}},
      {"no owner: the work area",
       {0, 0, 0, 0},
       {100, 60},
       {(work.left + work.right) / 2 - 50, (work.top + work.bottom) / 2 - 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainWindow owner(L"DovraTestOwner");
    HWND ownerWindow = nullptr;
    if (!::IsRectEmpty(&c.owner)) {
      ownerWindow = owner.Create(nullptr, L"owner", WS_POPUP, 0, c.owner.left, c.owner.top,
                                 c.owner.right - c.owner.left, c.owner.bottom - c.owner.top);
      ASSERT_NE(ownerWindow, nullptr);
    }
    PlainWindow dialog(L"DovraTestOwned");
    ASSERT_NE(dialog.Create(ownerWindow, L"dialog", WS_POPUP, 0, 0, 0, c.size.cx, c.size.cy), nullptr);
    dialog.CenterOnOwner();
    RECT rc = {};
    ::GetWindowRect(dialog.GetHWND(), &rc);
    EXPECT_EQ(rc.left, c.expected.x);
    EXPECT_EQ(rc.top, c.expected.y);
    EXPECT_EQ(rc.right - rc.left, c.size.cx);
    ::DestroyWindow(dialog.GetHWND());
    // The owner goes last, because destroying it would also destroy the windows it owns.
    if (ownerWindow != nullptr) ::DestroyWindow(ownerWindow);
  }
}

// A dialog built from layout text. "Probe" elements become ProbeControls
// posing as buttons; everything else comes from the control factory.
class TestDialog : public WindowImplBase {
 public:
  explicit TestDialog(std::wstring layout) : layout_(std::move(layout)) {}

  const wchar_t* WindowClassName() const override { return L"DovraTestDialog"; }
  // Most tests pass the markup itself here. ResourceDialog passes a resource id, and the failure
  // test passes a file name that cannot be loaded.
  StringW GetLayoutFile() const override { return StringW(layout_.c_str()); }
  CControlUI* CreateControl(const wchar_t* className) override {
    if (::lstrcmpW(className, L"Probe") != 0) return nullptr;
    // The control tree takes ownership of the probe; the last test counts its destruction when the
    // dialog object goes.
    return new ProbeControl(&log, L"", kControlFlagTabStop, L"Button");
  }
  // Takes the root as it is at this moment, so a test can tell that it was already installed. It
  // stays null when the base never calls this.
  void OnUiReady() override { rootAtReady = paintManager_.GetRoot(); }
  void OnClick(Notification& msg) override { log.Add("click:" + Narrow(msg.sender->GetName())); }
  // The key is logged and then handled by the base as usual, so the probe does not change what the
  // dialog does.
  bool HandleDefaultKey(WPARAM key) override {
    log.Add("defaultkey:" + std::to_string(key));
    return WindowImplBase::HandleDefaultKey(key);
  }
  void OnWindowDestroyed(HWND window) override {
    WindowImplBase::OnWindowDestroyed(window);
    log.Add("destroyed");
  }

  // Creates the dialog at 600 by 400, a size the layout's own size attribute replaces. It is shown
  // without being activated, and UpdateWindow has any pending paint done before the test goes on.
  bool Open() {
    UseThisModule();
    if (Create(nullptr, L"dialog", WS_POPUP, 0, 30, 30, 600, 400) == nullptr) return false;
    ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(GetHWND());
    return true;
  }
  // The hit-test answer for a client point.
  LRESULT HitTest(int x, int y) {
    POINT pt = {x, y};
    ::ClientToScreen(GetHWND(), &pt);
    // WM_NCHITTEST carries screen coordinates, hence the conversion from the client point above.
    return ::SendMessageW(GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  }

  EventLog log;
  CControlUI* rootAtReady = nullptr;

 private:
  std::wstring layout_;
};

// The row on top is 50 high: the spacer covers x 0 to 99, the button 100 to 159, and the rest of
// the row is empty. The body fills the space below. The hit-test points depend on these numbers.
std::wstring DialogLayout(const wchar_t* windowAttributes) {
  return std::wstring(L"<Window ") + windowAttributes +
         L"><VerticalLayout>"
         L"<HorizontalLayout height=\"50\"><Control name=\"spacer\" width=\"100\"/>"
         L"<Probe name=\"btn\" width=\"60\"/></HorizontalLayout>"
         L"<Control name=\"body\"/>"
         L"</VerticalLayout></Window>";
}

TEST(WindowImplBaseTest, BuildsTheLayoutAtCreation) {
  TestDialog dialog(DialogLayout(L"size=\"300,200\" mininfo=\"200,100\" maxinfo=\"800,600\""));
  ASSERT_TRUE(dialog.Open());
  CPaintManagerUI& manager = dialog.GetPaintManager();
  ASSERT_NE(manager.GetRoot(), nullptr);
  EXPECT_EQ(dialog.rootAtReady, manager.GetRoot()) << "OnUiReady runs after the root is installed";
  RECT rc = {};
  ::GetWindowRect(dialog.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_EQ(rc.bottom - rc.top, 200);
  // Open asks for WS_POPUP alone, so this style was added by the dialog base.
  EXPECT_NE(::GetWindowLongPtrW(dialog.GetHWND(), GWL_STYLE) & WS_CLIPCHILDREN, 0);
  EXPECT_NE(manager.FindControlByName(L"btn"), nullptr);

  // The structure starts as zeros, so the limits read below come from the window's answer.
  MINMAXINFO info = {};
  ::SendMessageW(dialog.GetHWND(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 200);
  EXPECT_EQ(info.ptMinTrackSize.y, 100);
  EXPECT_EQ(info.ptMaxTrackSize.x, 800);
  EXPECT_EQ(info.ptMaxTrackSize.y, 600);
  ::DestroyWindow(dialog.GetHWND());
}

// A layout kept as a module resource: the file name is the resource id.
class ResourceDialog : public TestDialog {
 public:
  ResourceDialog() : TestDialog(L"301") {}
  StringW GetLayoutResourceType() const override { return L"LAYOUTXML"; }
};

// Needs a resource with id 301 and type LAYOUTXML in the test module, whose root is named
// from_resource, whose window is 240 wide and whose caption covers the point 100,10.
TEST(WindowImplBaseTest, BuildsALayoutFromAModuleResource) {
  ResourceDialog dialog;
  ASSERT_TRUE(dialog.Open());
  ASSERT_NE(dialog.GetPaintManager().GetRoot(), nullptr);
  EXPECT_EQ(dialog.GetPaintManager().GetRoot()->GetName(), StringW(L"from_resource"));
  RECT rc = {};
  ::GetWindowRect(dialog.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 240);
  EXPECT_EQ(dialog.HitTest(100, 10), HTCAPTION);
  ::DestroyWindow(dialog.GetHWND());
}

TEST(WindowImplBaseTest, HitTestingOfSizeBoxAndCaption) {
  TestDialog dialog(DialogLayout(L"size=\"300,200\" caption=\"0,0,0,50\" sizebox=\"4,4,6,6\""));
  ASSERT_TRUE(dialog.Open());
  struct Case {
    int x, y;
    LRESULT expected;
  };
  // The size box is 4 pixels wide on the left and top and 6 on the right and bottom, so in a 300
  // by 200 window the right band starts at 294 and the bottom one at 194. It wins over the
  // caption, as 150,2 shows, and two bands meeting give a corner. In the caption, 130,20 lies on
  // the button and stays a client point so that it can be clicked, while the spacer at 50 and the
  // empty part at 200 drag the window.
  const Case cases[] = {
      {2, 2, HTTOPLEFT},   {150, 2, HTTOP},        {297, 2, HTTOPRIGHT}, {2, 100, HTLEFT},
      {296, 100, HTRIGHT}, {2, 197, HTBOTTOMLEFT}, {150, 197, HTBOTTOM}, {298, 198, HTBOTTOMRIGHT},
      {50, 20, HTCAPTION}, {200, 20, HTCAPTION},   {130, 20, HTCLIENT},  {150, 100, HTCLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(dialog.HitTest(c.x, c.y), c.expected);
  }
  ::ShowWindow(dialog.GetHWND(), SW_MAXIMIZE);
  if (!::IsZoomed(dialog.GetHWND())) GTEST_SKIP() << "the window cannot be maximised here";
  // The same point gave HTTOPLEFT before; without the size box it falls through to the caption.
  EXPECT_EQ(dialog.HitTest(2, 2), HTCAPTION) << "a maximised window has no size box";
  ::DestroyWindow(dialog.GetHWND());
}

// Answering the frame's activation keeps the default frame from being drawn;
// there is no non-client area.
TEST(WindowImplBaseTest, NonClientMessagesAreAnsweredByTheBase) {
  TestDialog dialog(DialogLayout(L"size=\"300,200\""));
  ASSERT_TRUE(dialog.Open());
  // The answer is the inverse of the new state: TRUE lets a deactivation go ahead.
  EXPECT_EQ(::SendMessageW(dialog.GetHWND(), WM_NCACTIVATE, FALSE, 0), TRUE);
  EXPECT_EQ(::SendMessageW(dialog.GetHWND(), WM_NCACTIVATE, TRUE, 0), FALSE);
  // With 0 and an unchanged rectangle the client area is the whole window, which is why the layout
  // sizes and the window sizes in these tests agree.
  EXPECT_EQ(::SendMessageW(dialog.GetHWND(), WM_NCCALCSIZE, FALSE, 0), 0);
  ::DestroyWindow(dialog.GetHWND());
}

TEST(WindowImplBaseTest, AnEmptyCaptionNeverDrags) {
  TestDialog dialog(DialogLayout(L"size=\"300,200\" caption=\"0,0,0,0\""));
  ASSERT_TRUE(dialog.Open());
  // Row 0 lies on the edge of the zero-height caption, so a comparison that included the bottom
  // edge would fail here.
  EXPECT_EQ(dialog.HitTest(50, 0), HTCLIENT);
  EXPECT_EQ(dialog.HitTest(50, 20), HTCLIENT);
  ::DestroyWindow(dialog.GetHWND());
}

// A caption bottom of -1 reaches the client bottom at any scale; scaled it
// reads -2 at 150 %, which must not end the caption above the window.
TEST(WindowImplBaseTest, CaptionDownToTheBottomAtOneHundredFiftyPercent) {
  TestDialog dialog(DialogLayout(L"dpi=\"144\" size=\"200,140\" caption=\"0,0,0,-1\""));
  ASSERT_TRUE(dialog.Open());
  ASSERT_EQ(dialog.GetPaintManager().GetDpiScaler()->GetScale(), 150);
  RECT client = {};
  ::GetClientRect(dialog.GetHWND(), &client);
  // 144 dpi is 150 % of 96, so the height of 140 becomes 210.
  EXPECT_EQ(client.bottom, 210);
  EXPECT_EQ(dialog.HitTest(20, client.bottom - 5), HTCAPTION);
  ::DestroyWindow(dialog.GetHWND());
}

TEST(WindowImplBaseTest, ClickReachesOnClickAndDefaultKeysReachTheFocusedControl) {
  TestDialog dialog(DialogLayout(L"size=\"300,200\""));
  ASSERT_TRUE(dialog.Open());
  CPaintManagerUI& manager = dialog.GetPaintManager();
  // The cast holds because CreateControl makes a ProbeControl for each "Probe" element, and "btn"
  // is one.
  ProbeControl* button = static_cast<ProbeControl*>(manager.FindControlByName(L"btn"));
  ASSERT_NE(button, nullptr);
  manager.SendNotification(button, L"click");
  EXPECT_THAT(dialog.log.With("click"), ElementsAre("click:btn"));

  button->SetFocus();
  // Taking the focus can send events of its own; they are cleared so that just the two key presses
  // are compared below.
  button->ClearEvents();
  for (WPARAM key : {static_cast<WPARAM>(VK_ESCAPE), static_cast<WPARAM>(VK_RETURN)}) {
    MSG msg = {dialog.GetHWND(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    // A false result leaves the message with the caller, so the test goes on to dispatch it as a
    // message loop would.
    EXPECT_FALSE(CPaintManagerUI::PreDispatchMessage(&msg)) << "the key is not consumed";
    ::DispatchMessageW(&msg);
  }
  // VK_ESCAPE is 27 and VK_RETURN is 13. The dialog's handler and the focused control must both
  // see each key.
  EXPECT_THAT(dialog.log.With("defaultkey"), ElementsAre("defaultkey:27", "defaultkey:13"));
  EXPECT_THAT(button->EventKinds(), ElementsAre(kEventKeyDown, kEventKeyDown));
  ::DestroyWindow(dialog.GetHWND());
}

// Closes the next message box of this thread and keeps its caption and text.
class MessageBoxCatcher {
 public:
  // Must be made before the box opens and on the same thread, since the hook is set for this
  // thread alone. Use one at a time: current_ has room for a single catcher.
  MessageBoxCatcher() {
    current_ = this;
    hook_ = ::SetWindowsHookExW(WH_CBT, &MessageBoxCatcher::Hook, nullptr, ::GetCurrentThreadId());
  }
  ~MessageBoxCatcher() {
    ::UnhookWindowsHookEx(hook_);
    // A timer that fires after this finds null and returns without touching the dead object.
    current_ = nullptr;
  }
  std::wstring caption;
  std::wstring text;

 private:
  // The box's texts are filled after it is activated: read them from a timer
  // that runs inside the box's own message loop.
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    // Takes the first window activated on this thread to be the box, so no other window may be
    // activated in between. Later activations are ignored because box_ is already set.
    if (code == HCBT_ACTIVATE && current_ != nullptr && current_->box_ == nullptr) {
      current_->box_ = reinterpret_cast<HWND>(wParam);
      ::SetTimer(nullptr, 0, 20, &MessageBoxCatcher::Read);
    }
    // Passing on the next hook's result lets the activation go ahead; a nonzero result would block
    // it.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }
  // The timer repeats until killed, so it is stopped first. Once both strings are copied, a posted
  // OK command closes the box, and the MessageBox call that was blocking the test returns.
  static void CALLBACK Read(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (current_ == nullptr || current_->box_ == nullptr) return;
    wchar_t buffer[256] = {};
    ::GetWindowTextW(current_->box_, buffer, 256);
    current_->caption = buffer;
    ::GetDlgItemTextW(current_->box_, 0xFFFF, buffer, 256);
    current_->text = buffer;
    ::PostMessageW(current_->box_, WM_COMMAND, IDOK, 0);
  }
  HWND box_ = nullptr;
  // Static because neither the hook procedure nor the timer procedure is given a pointer to the
  // catcher.
  static MessageBoxCatcher* current_;
  HHOOK hook_;
};

MessageBoxCatcher* MessageBoxCatcher::current_ = nullptr;

TEST(WindowImplBaseTest, AnUnreadableLayoutIsReportedAndTheWindowStaysEmpty) {
  // The error box opens inside Open() and blocks it, so without the catcher in place the test
  // would wait for a user.
  MessageBoxCatcher catcher;
  TestDialog dialog(L"no_such_layout.xml");
  ASSERT_TRUE(dialog.Open());
  EXPECT_EQ(catcher.caption, L"Dovra");
  // The escape is a full-width colon. It ends before the file name because 'n' is not a
  // hexadecimal digit; a name starting with a to f would be read as part of it.
  EXPECT_EQ(catcher.text, L"Load Resource XML Failed\xFF1Ano_such_layout.xml");
  EXPECT_NE(dialog.GetHWND(), nullptr);
  EXPECT_EQ(dialog.GetPaintManager().GetRoot(), nullptr);
  EXPECT_EQ(dialog.rootAtReady, nullptr) << "OnUiReady is not called";
  ::DestroyWindow(dialog.GetHWND());
}

// A dialog with its own map: per-control and any-control entries of both
// handler kinds, over the base's "click".
class MappedDialog : public TestDialog {
 public:
  using TestDialog::TestDialog;
  // A handler takes either the whole notification or only its two parameters; NotifyEntry accepts
  // both forms.
  void OnButtonTimer(Notification& msg) { log.Add("buttontimer:" + std::to_string(msg.wParam)); }
  void OnAnyTimer(WPARAM wParam, LPARAM lParam) {
    log.Add("anytimer:" + std::to_string(wParam) + ":" + std::to_string(lParam));
  }
  const NotifyMap* GetMessageMap() const override { return &kMap; }
  static const NotifyMapEntry kEntries[];
  static const NotifyMap kMap;
};

// The map holds a bare pointer to this table and no length, so the end entry must stay last.
const NotifyMapEntry MappedDialog::kEntries[] = {
    NotifyEntry(L"timer", L"btn", &MappedDialog::OnButtonTimer),
    NotifyEntry(L"timer", L"", &MappedDialog::OnAnyTimer),
    NotifyMapEnd(),
};
// The first member links to the base's map, which is how a "click" that has no entry here still
// reaches OnClick.
const NotifyMap MappedDialog::kMap = {&WindowImplBase::kNotifyMap, MappedDialog::kEntries};

// A sub-dispatcher for the notifications of one virtual window.
class PanelPump : public CNotifyPump {
 public:
  // The pump borrows the dialog's log, so both write to one list and the test can see which of
  // them handled a notification. The log must outlive the pump.
  explicit PanelPump(EventLog* log) : log_(log) {}
  void OnPanelClick(Notification& msg) { log_->Add("panelclick:" + Narrow(msg.sender->GetName())); }
  const NotifyMap* GetMessageMap() const override { return &kMap; }
  static const NotifyMapEntry kEntries[];
  static const NotifyMap kMap;

 private:
  EventLog* log_;
};

const NotifyMapEntry PanelPump::kEntries[] = {
    NotifyEntry(L"click", L"", &PanelPump::OnPanelClick),
    NotifyMapEnd(),
};
const NotifyMap PanelPump::kMap = {&CNotifyPump::kNotifyMap, PanelPump::kEntries};

TEST(NotifyPumpTest, MapsPickTheControlsEntryThenAnyControlThenTheBase) {
  MappedDialog dialog(DialogLayout(L"size=\"300,200\""));
  ASSERT_TRUE(dialog.Open());
  CPaintManagerUI& manager = dialog.GetPaintManager();
  CControlUI* button = manager.FindControlByName(L"btn");
  CControlUI* body = manager.FindControlByName(L"body");
  // Drops whatever opening the dialog logged, so the list compared below holds only these
  // notifications.
  dialog.log.Clear();
  manager.SendNotification(button, L"timer", 3, 4);
  manager.SendNotification(body, L"timer", 5, 6);
  manager.SendNotification(body, L"click");
  manager.SendNotification(body, L"unmapped");
  // One handler runs for each notification: the button's timer does not reach the any-control
  // entry as well. The body's timer does, its click comes from the base map, and the unmapped name
  // logs nothing.
  EXPECT_THAT(dialog.log.entries(), ElementsAre("buttontimer:3", "anytimer:5:6", "click:body"));

  // Notifications of a virtual window go to its pump first, in any case.
  PanelPump panel(&dialog.log);
  ASSERT_TRUE(dialog.AddVirtualWnd(L"Panel", &panel));
  body->SetVirtualWnd(L"panel");
  dialog.log.Clear();
  manager.SendNotification(body, L"click");
  // The button was given no virtual window, so its click passes the panel by and reaches the
  // dialog.
  manager.SendNotification(button, L"click");
  EXPECT_THAT(dialog.log.entries(), ElementsAre("panelclick:body", "click:btn"));
  ::DestroyWindow(dialog.GetHWND());
}

// The region is made one pixel larger to the right and below, because a
// rounded-rectangle region leaves out its right and bottom edges: it covers
// the whole window.
TEST(WindowImplBaseTest, SizeSetsARegionCoveringTheWholeWindow) {
  TestDialog dialog(DialogLayout(L"size=\"300,200\""));
  ASSERT_TRUE(dialog.Open());
  // GetWindowRgn copies into a region that already exists, so an empty one is made to receive it.
  // ERROR would mean that the window has no region.
  const ppx::base::ScopedRegion region(::CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(::GetWindowRgn(dialog.GetHWND(), region.Get()), ERROR);
  RECT box = {};
  ::GetRgnBox(region.Get(), &box);
  // Only the bounding box is compared, so the shape of the corners is not checked here.
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 300);
  EXPECT_EQ(box.bottom, 200);
  ::DestroyWindow(dialog.GetHWND());
}

TEST(WindowImplBaseTest, SystemCloseDestroysTheWindowAndTheObjectLives) {
  // The counter is shared by all tests in the process, so only its change is meaningful.
  const int before = ProbeControl::destroyed;
  {
    TestDialog dialog(DialogLayout(L"size=\"300,200\""));
    ASSERT_TRUE(dialog.Open());
    HWND window = dialog.GetHWND();
    ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_THAT(dialog.log.With("destroyed"), ElementsAre("destroyed"));
    EXPECT_EQ(dialog.GetHWND(), nullptr);
    EXPECT_EQ(ProbeControl::destroyed, before) << "the tree lives with the object";
  }
  // The layout contains one Probe element, so the count rises by exactly one when the dialog
  // object goes.
  EXPECT_EQ(ProbeControl::destroyed, before + 1);
}

}  // namespace
}  // namespace test
}  // namespace Dovra
