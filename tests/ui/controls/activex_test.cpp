// The ActiveX host against the test control DLL: creation by CLSID, ProgID
// and module, in-place activation windowed and windowless, position,
// visibility, painting, focus and keys, release; and the site's COM answers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "activex_test_support.h"
#include "base/com_ptr.h"
#include "base/scoped_gdi.h"
#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/ActiveXSite.h"
#include "ui/controls/ActiveXUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace test {
namespace {

constexpr wchar_t kWindowedProgId[] = L"Vellomo.AxTest.Windowed";
constexpr wchar_t kNoOleObjectProgId[] = L"Vellomo.AxTest.NoOleObject";

using ActiveXHostTest = AxHostTest;
using ppx::base::ComPtr;

// Each row names the class in its own way and expects the same course: setting attributes makes
// nothing, and the first SetPos creates, initializes, sites and activates the object exactly once.
TEST_F(ActiveXHostTest, CreatesThroughClsidProgIdAndModule) {
  // Three of the four rows reach the class through COM and need this registration; the windowless
  // row does not.
  ScopedClassRegistration windowed(axtest::kWindowed, kWindowedProgId);
  ASSERT_TRUE(windowed.ok());
  if (!windowed.seenPerUser()) {
    std::printf(
        "note: Wine's COM does not read per-user classes; the test classes are also machine-registered\n");
  }
  struct Case {
    const char* name;
    std::wstring clsid;
    std::wstring module;
    bool windowless;
  } cases[] = {
      {"clsid", GuidText(axtest::kWindowed), L"", false},
      {"progid", kWindowedProgId, L"", false},
      // Never registered: only the module's class object can make it.
      {"modulename", GuidText(axtest::kWindowless), AxTestLibrary::Get().path(), true},
      // A module that cannot be loaded leaves the class to COM.
      {"missing module", GuidText(axtest::kWindowed), L"C:\\nowhere\\missing.dll", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The counters belong to the one shared library, so each row has to start them afresh for the
    // exact counts below to hold.
    AxTestLibrary::Get().Reset();
    HostWindow window;
    ASSERT_TRUE(window.Open(200, 100));
    NoteRecorder notes;
    auto* control = new CActiveXUI;
    if (!row.module.empty()) control->SetAttribute(L"modulename", row.module.c_str());
    control->SetAttribute(L"clsid", row.clsid.c_str());
    EXPECT_EQ(stats().created, 0) << "creation waits for the first position";
    window.manager.SetRootControl(control);
    control->SetPos(RECT{10, 20, 110, 70});

    EXPECT_TRUE(control->IsCreated());
    EXPECT_EQ(stats().created, 1);
    EXPECT_EQ(stats().initNew, 1);
    EXPECT_EQ(stats().setClientSite, 1);
    EXPECT_EQ(stats().objectSiteSet, 1);
    EXPECT_STREQ(stats().hostName, L"UIActiveX");
    EXPECT_EQ(stats().inPlaceActivations, 1);
    EXPECT_EQ(stats().windowless, row.windowless ? 1 : 0);
    {
      // The inner scope drops this reference before the window is destroyed, so the test does not
      // keep the object alive itself.
      ComPtr<IOleObject> object;
      EXPECT_EQ(control->GetControl(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    }
    // The extent follows the rectangle in HIMETRIC.
    const int dpiX = ::GetDeviceCaps(ppx::base::ScopedGetDC(nullptr).Get(), LOGPIXELSX);
    // An inch is 2540 HIMETRIC units and the control is 110 - 10 = 100 pixels wide, so at 96 dpi
    // the expected extent is 2540 * 100 / 96, rounded to 2646.
    EXPECT_EQ(stats().lastExtent.cx, ::MulDiv(2540, 100, dpiX));
    if (row.windowless) {
      // Without a window of its own the control shares the top-level window, and its rectangle is
      // in that window's coordinates.
      EXPECT_EQ(control->GetHostWindow(), window.GetHWND());
      EXPECT_EQ(RectText(stats().lastObjectRect), "10,20,110,70");
    } else {
      HWND host = control->GetHostWindow();
      ASSERT_NE(host, nullptr);
      EXPECT_EQ(ClassNameOf(host), L"ActiveXWnd");
      EXPECT_EQ(::GetParent(host), window.GetHWND());
      EXPECT_EQ(RectText(ChildRect(host)), "10,20,110,70");
      EXPECT_EQ(stats().parent, host) << "a windowed control lives in the host's own window";
      EXPECT_EQ(RectText(stats().lastObjectRect), "0,0,100,50") << "windowed rectangles start at the origin";
    }
    window.Destroy();
  }
}

TEST_F(ActiveXHostTest, ShowActiveXIsSentBeforeActivation) {
  auto* control = host_.Add(new CActiveXUI);
  // Stays at -1 if the notification never comes, so the 0 expected below shows both that it
  // arrived and that no activation had happened by then.
  LONG activationsWhenNotified = -1;
  struct Listener : INotifyUI {
    void Notify(Notification& msg) override {
      if (msg.type == StringW(L"showactivex")) *seen = AxTestLibrary::Get().stats().inPlaceActivations;
    }
    LONG* seen;
  } listener;
  listener.seen = &activationsWhenNotified;
  host_.manager().AddNotifyListener(&listener);
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kWindowed);
  host_.Show();
  // The manager outlives this function's locals, so the listener must be taken out before it goes
  // out of scope.
  host_.manager().RemoveNotifyListener(&listener);
  EXPECT_EQ(activationsWhenNotified, 0);
  EXPECT_EQ(stats().inPlaceActivations, 1);
}

TEST_F(ActiveXHostTest, DelayCreateDecidesWhenTheControlIsMade) {
  ScopedClassRegistration windowed(axtest::kWindowed, kWindowedProgId);
  ASSERT_TRUE(windowed.ok());
  auto* delayed = host_.Add(new CActiveXUI);
  delayed->SetAttribute(L"delaycreate", L"true");
  delayed->SetAttribute(L"clsid", kWindowedProgId);
  EXPECT_EQ(stats().created, 0);

  // Without delay the control is made at once: with no window to activate
  // in yet, its view object decides the result.
  auto* immediate = host_.Add(new CActiveXUI);
  // Set before clsid, because for a control that does not wait the class text is what triggers the
  // creation.
  immediate->SetAttribute(L"delaycreate", L"false");
  EXPECT_EQ(stats().created, 0) << "nothing to create without a class";
  immediate->SetAttribute(L"clsid", kWindowedProgId);
  EXPECT_EQ(stats().created, 1);
  EXPECT_EQ(stats().inPlaceActivations, 0);
  EXPECT_TRUE(immediate->IsCreated());

  host_.Show();
  EXPECT_EQ(stats().created, 2) << "the delayed control is made at its first position";
  EXPECT_TRUE(delayed->IsCreated());
}

// A refused text must leave the stored class at CLSID_NULL as well as return false. The second
// half goes through the attribute, which returns no result, so there the failure shows as no
// object made and no host window after the control has been positioned.
TEST_F(ActiveXHostTest, ClassTextThatNamesNoClassCreatesNothing) {
  const std::wstring longText(150, L'A');
  const wchar_t* const texts[] = {L"{not-a-clsid}", L"Vellomo.AxTest.NoSuchClass", L"", longText.c_str(),
                                  L"{00000000-0000-0000-0000-000000000000}"};
  for (const wchar_t* text : texts) {
    SCOPED_TRACE(Narrow(text));
    CActiveXUI control;
    EXPECT_FALSE(control.CreateControl(StringW(text)));
    EXPECT_TRUE(::IsEqualCLSID(control.GetClsid(), CLSID_NULL));
  }
  auto* control = host_.Add(new CActiveXUI);
  control->SetAttribute(L"clsid", L"{not-a-clsid}");
  host_.Show();
  EXPECT_EQ(stats().created, 0);
  EXPECT_EQ(control->GetHostWindow(), nullptr);
}

TEST_F(ActiveXHostTest, ObjectWithoutOleObjectFailsAndLeavesNoSite) {
  ScopedClassRegistration registration(axtest::kNoOleObject, kNoOleObjectProgId);
  ASSERT_TRUE(registration.ok());
  auto* control = host_.Add(new CActiveXUI);
  control->SetAttribute(L"clsid", kNoOleObjectProgId);
  host_.Show();
  EXPECT_EQ(stats().created, 1);
  // The explicit call tries again and makes a second object, which is why the count at the end is
  // 2; the later SetPos adds none.
  EXPECT_FALSE(control->DoCreateControl());
  EXPECT_EQ(stats().liveObjects, 0) << "the object is released at once";
  void* object = nullptr;
  // With no object held the answer is E_PENDING, whichever interface is asked for here, and not
  // E_NOINTERFACE.
  EXPECT_EQ(control->GetControl(IID_IUnknown, &object), E_PENDING);
  EXPECT_EQ(control->GetHostWindow(), nullptr);
  // Positioning again neither retries nor touches a site.
  control->SetPos(RECT{0, 0, 50, 50});
  EXPECT_EQ(stats().created, 2);
}

TEST_F(ActiveXHostTest, WindowedControlFollowsPositionAndVisibility) {
  auto* control = host_.Add(new CActiveXUI, 60);
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kWindowed);
  host_.Show();
  HWND host = control->GetHostWindow();
  ASSERT_NE(host, nullptr);
  // The 60 passed to Add comes back as the height, while the layout stretches the control over the
  // full width of 300.
  EXPECT_EQ(RectText(ChildRect(host)), "0,0,300,60");
  ASSERT_NE(stats().window, nullptr);
  EXPECT_EQ(::GetParent(stats().window), host);

  control->SetPos(RECT{20, 30, 120, 90});
  EXPECT_EQ(RectText(ChildRect(host)), "20,30,120,90");
  // Relative to the host window the object starts at the origin and measures 120 - 20 by 90 - 30.
  EXPECT_EQ(RectText(stats().lastObjectRect), "0,0,100,60");
  // The control's window paints itself inside the host window.
  ::UpdateWindow(host_.hwnd());
  ::UpdateWindow(stats().window);
  // The point (70, 60) is the centre of the rectangle 20,30,120,90, given in the coordinates of
  // the top-level window whose DC is read.
  const COLORREF shown = ::GetPixel(ppx::base::ScopedGetDC(host_.hwnd()).Get(), 70, 60);
  EXPECT_EQ(shown, axtest::kWindowedColor);

  control->SetVisible(false);
  EXPECT_FALSE(::IsWindowVisible(host));
  control->SetVisible(true);
  EXPECT_TRUE(::IsWindowVisible(host));
  host_.root()->SetVisible(false);
  EXPECT_FALSE(::IsWindowVisible(host)) << "hidden with its parent";
  host_.root()->SetVisible(true);
  EXPECT_TRUE(::IsWindowVisible(host));
}

TEST_F(ActiveXHostTest, WindowedControlIsPrintedIntoALayeredWindow) {
  HostWindow window;
  ASSERT_TRUE(window.Open(200, 100));
  window.manager.SetLayered(true);
  auto* control = new CActiveXUI;
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kWindowed);
  window.manager.SetRootControl(control);
  control->SetPos(RECT{0, 0, 200, 100});
  HWND host = control->GetHostWindow();
  ASSERT_NE(host, nullptr);

  // The layered image is composed from the control's view, printed through
  // its host window.
  const LONG draws = stats().draws;
  ::InvalidateRect(window.GetHWND(), nullptr, FALSE);
  ::UpdateWindow(window.GetHWND());
  // Compared with the count taken just before the repaint, since the steps before it may have
  // drawn already.
  EXPECT_GT(stats().draws, draws);
  EXPECT_EQ(RectText(stats().lastDrawBounds), "0,0,200,100");

  // A new root makes the manager give up the old one. The object may go only after further
  // messages have run, hence the bounded wait.
  window.manager.SetRootControl(new CControlUI);
  EXPECT_TRUE(PumpUntil([this] { return stats().liveObjects == 0; }, 30000));
  // The window behind this handle is gone, and the handle serves only as a key for the lookup;
  // false means that no entry was left.
  EXPECT_FALSE(window.manager.RemoveNativeWindow(host))
      << "the host window left the list when it was destroyed";
}

TEST_F(ActiveXHostTest, WindowlessControlIsDrawnByTheFramework) {
  auto* control = host_.Add(new CActiveXUI, 60);
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kWindowless);
  host_.Show();
  ASSERT_EQ(stats().windowless, 1);
  EXPECT_EQ(::FindWindowExW(host_.hwnd(), nullptr, L"ActiveXWnd", nullptr), nullptr);

  DibSurface surface(300, 240, 0xFFFFFFFF);
  control->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  EXPECT_EQ(RectText(stats().lastDrawBounds), "0,0,300,60");
  const COLORREF color = axtest::kWindowlessColor;
  // A COLORREF has red in its lowest byte, the surface's pixel has blue there, so the channels are
  // put together anew: RGB(1, 2, 3) is 0x030201 as a COLORREF and 0x010203 here.
  const DWORD expected = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
  // Row 30 lies inside the control, which is 60 high. Row 100 lies below it and must still show
  // the white that the surface began with.
  EXPECT_EQ(surface.Rgb(150, 30), expected);
  EXPECT_EQ(surface.Rgb(150, 100), 0xFFFFFFu) << "nothing drawn outside the control";

  const LONG draws = stats().draws;
  ::InvalidateRect(host_.hwnd(), nullptr, FALSE);
  ::UpdateWindow(host_.hwnd());
  EXPECT_GT(stats().draws, draws) << "the window's own paint draws the control";
}

// The steps build on each other: the control has no focus until the press inside it, and the
// second key is offered only because of that press. The counters run on through the test, so a
// message sent between two steps can shift the numbers expected later.
TEST_F(ActiveXHostTest, WindowlessControlTakesMessagesThroughTheFilter) {
  auto* control = host_.Add(new CActiveXUI, 60);
  auto* other = host_.Add(new CControlUI, 60);
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kWindowless);
  host_.Show();
  ASSERT_EQ(stats().windowless, 1);

  // Keys are not offered before the control has the focus.
  host_.Key('A');
  EXPECT_EQ(stats().keyDowns, 0);
  // A click outside is not offered; one inside is, and the control takes
  // the framework's focus through its site.
  host_.Press(host_.Center(other));
  host_.Release(host_.Center(other));
  EXPECT_EQ(stats().windowMessages, 0);
  host_.Press(host_.Center(control));
  EXPECT_EQ(stats().lastMessage, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(host_.manager().GetFocusControl(), control);
  host_.Release(host_.Center(control));

  host_.Key('B');
  EXPECT_EQ(stats().keyDowns, 1);
  EXPECT_EQ(stats().lastKey, static_cast<WPARAM>('B'));

  // Help and context menus are always offered, and left unhandled.
  const LONG before = stats().windowMessages;
  ::SendMessageW(host_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(host_.hwnd()), MAKELPARAM(-1, -1));
  // The message carried -1, -1, the position of a menu opened from the keyboard, so a hit test on
  // that point could not have let it through.
  EXPECT_EQ(stats().windowMessages, before + 1);

  // A control that is not mouse-enabled is offered no mouse messages.
  control->SetMouseEnabled(false);
  const LONG clicks = stats().windowMessages;
  host_.Press(host_.Center(control));
  host_.Release(host_.Center(control));
  EXPECT_EQ(stats().windowMessages, clicks);
}

// Counts the mouse moves its manager offers it through its filter.
class FilterCountingActiveX : public CActiveXUI {
 public:
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override {
    // Counted before the base decides, so an offer counts even when the control leaves the message
    // unhandled.
    if (message == WM_MOUSEMOVE) ++mouseMoves;
    return CActiveXUI::MessageHandler(message, wParam, lParam, handled);
  }
  int mouseMoves = 0;
};

// A second activation must not enter the control in the manager's filter list twice. The first row
// deactivates the object and activates it again by its verb; the second calls the site's
// OnInPlaceActivateEx once more while the object is still active. A double entry would show as two
// counted moves for one mouse move.
TEST_F(ActiveXHostTest, WindowlessControlThatActivatesAgainIsOneFilterUntilReleased) {
  struct Row {
    const char* name;
    bool deactivateFirst;
  } rows[] = {{"deactivated, then activated again", true}, {"activated twice by the control", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AxTestLibrary::Get().Reset();
    auto* control = host_.Add(new FilterCountingActiveX, 60);
    control->SetModuleName(AxTestLibrary::Get().path().c_str());
    control->CreateControl(axtest::kWindowless);
    // Only the first row finds no root yet. The next row adds its control to the window already
    // shown, and the SetPos below places it.
    if (host_.manager().GetRoot() == nullptr) host_.Show();
    host_.root()->SetPos(RECT{0, 0, 300, 240});
    ASSERT_EQ(stats().windowless, 1);

    {
      // The references taken in this scope are given back before ReleaseControl, so the test does
      // not keep the object alive during the release.
      ComPtr<IOleObject> ole;
      ASSERT_EQ(control->GetControl(IID_IOleObject, reinterpret_cast<void**>(ole.GetAddressOf())), S_OK);
      if (row.deactivateFirst) {
        {
          ComPtr<IOleInPlaceObject> inPlace;
          ASSERT_EQ(
              control->GetControl(IID_IOleInPlaceObject, reinterpret_cast<void**>(inPlace.GetAddressOf())),
              S_OK);
          inPlace->InPlaceDeactivate();
        }
        RECT rc = control->GetPos();
        EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host_.hwnd(), &rc), S_OK);
        // Up from 1, which shows that the object really was activated again without a window.
        EXPECT_EQ(stats().windowless, 2);
      } else {
        ComPtr<IOleClientSite> clientSite;
        // The site is fetched from the object, the same way the object itself reaches it.
        ole->GetClientSite(clientSite.GetAddressOf());
        ASSERT_NE(clientSite.Get(), nullptr);
        ComPtr<IOleInPlaceSiteWindowless> site;
        ASSERT_EQ(clientSite->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                             reinterpret_cast<void**>(site.GetAddressOf())),
                  S_OK);
        BOOL noRedraw = FALSE;
        EXPECT_EQ(site->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS), S_OK);
      }
    }

    const int before = control->mouseMoves;
    host_.Move(host_.Center(control), 0);
    EXPECT_EQ(control->mouseMoves, before + 1) << "one filter per control";

    // Released but not yet deleted: the manager no longer calls it, so
    // nothing calls it once it is deleted either.
    control->ReleaseControl();
    const int released = control->mouseMoves;
    host_.Move(host_.Center(control), 0);
    EXPECT_EQ(control->mouseMoves, released);

    host_.root()->Remove(control);
    // Pumps for 100 ms so that delayed work of the removal can run before the last move. That move
    // has no expectation of its own: with a filter entry left behind, it would call into the
    // removed control.
    PumpUntil([] { return false; }, 100);
    host_.Move(POINT{150, 30}, 0);
  }
}

TEST_F(ActiveXHostTest, WindowlessControlIsOfferedTheCursorWhereTheCursorIs) {
  auto* control = host_.Add(new CActiveXUI, 60);
  host_.Add(new CControlUI, 60);
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kWindowless);
  host_.Show();
  ASSERT_EQ(stats().windowless, 1);
  // WM_SETCURSOR carries a hit-test code, not a point: the hit test uses
  // where the cursor is.
  struct Row {
    // The control covers rows 0 to 60 and the plain one below it 60 to 120, so 30 hits the control
    // and 90 misses it.
    int y;
    bool offered;
  } rows[] = {{30, true}, {90, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.y);
    POINT screen = {150, row.y};
    ::ClientToScreen(host_.hwnd(), &screen);
    ::SetCursorPos(screen.x, screen.y);
    POINT now;
    ::GetCursorPos(&now);
    // The expectation rests on the real cursor position, so a display that refuses or shifts the
    // move can prove nothing either way.
    if (now.x != screen.x || now.y != screen.y) GTEST_SKIP() << "the cursor cannot be moved in this display";
    const LONG before = stats().windowMessages;
    ::SendMessageW(host_.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(host_.hwnd()),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(stats().windowMessages, before + (row.offered ? 1 : 0));
  }
}

TEST_F(ActiveXHostTest, WindowedControlIsUiActivatedWhenItsWindowTakesTheFocus) {
  auto* control = host_.Add(new CActiveXUI, 60);
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kWindowed);
  host_.Show();
  HWND host = control->GetHostWindow();
  ASSERT_NE(host, nullptr);
  ::SetFocus(host);
  EXPECT_EQ(stats().uiActivations, 1);
  EXPECT_EQ(::GetFocus(), stats().window) << "the control moves the focus into its own window";
  ::SendMessageW(::GetFocus(), WM_KEYDOWN, 'K', 1);
  // The key was sent straight to the focused window, so it did not pass through the manager's
  // message filter as keys for a windowless control do.
  EXPECT_EQ(stats().lastKey, static_cast<WPARAM>('K'));
  // Once UI-active, a focus change does not activate it again.
  ::SetFocus(host);
  EXPECT_EQ(stats().uiActivations, 1);
}

TEST_F(ActiveXHostTest, RemovalReleasesTheControl) {
  const CLSID kinds[] = {axtest::kWindowed, axtest::kWindowless};
  for (const CLSID& kind : kinds) {
    SCOPED_TRACE(Narrow(GuidText(kind).c_str()));
    AxTestLibrary::Get().Reset();
    auto* control = host_.Add(new CActiveXUI, 60);
    control->SetModuleName(AxTestLibrary::Get().path().c_str());
    control->CreateControl(kind);
    if (host_.manager().GetRoot() == nullptr) host_.Show();
    host_.root()->SetPos(RECT{0, 0, 300, 240});
    ASSERT_EQ(stats().inPlaceActivations, 1);
    EXPECT_EQ(stats().runningLocks, 1) << "locked running while in place";
    // For the windowless kind this is the top-level window itself, which has to survive the
    // removal; hence the comparison before IsWindow below.
    HWND host = control->GetHostWindow();

    // An assertion, because the counters below say nothing while the object is still waiting for
    // its release.
    ASSERT_TRUE(RemoveAndRelease(control));
    EXPECT_EQ(stats().runningLocks, 0);
    EXPECT_EQ(stats().close, 1);
    EXPECT_EQ(stats().clearClientSite, 1);
    EXPECT_EQ(stats().objectSiteCleared, 1);
    EXPECT_EQ(stats().window, nullptr);
    if (host != host_.hwnd()) {
      EXPECT_FALSE(::IsWindow(host)) << "the host window goes with the control";
    }
    // The filter is gone: window messages no longer reach a released site.
    host_.Key('A');
    host_.Press(POINT{150, 30});
    EXPECT_EQ(stats().keyDowns, 0);
  }
}

TEST_F(ActiveXHostTest, KeepOpenLeavesTheControlOpenAndUnplaced) {
  const bool keepOpen[] = {false, true};
  for (bool keep : keepOpen) {
    SCOPED_TRACE(keep ? "keep open" : "close");
    AxTestLibrary::Get().Reset();
    auto* control = host_.Add(new CActiveXUI, 60);
    control->SetKeepOpen(keep);
    control->SetModuleName(AxTestLibrary::Get().path().c_str());
    control->CreateControl(axtest::kWindowless);
    // Attached by hand, without showing the window, so that the SetPos below is the first
    // positioning and setObjectRects can be compared exactly.
    control->SetManager(&host_.manager(), host_.root(), false);
    control->SetPos(RECT{0, 0, 100, 60});
    ASSERT_EQ(stats().inPlaceActivations, 1);
    // Activation places the control only when it is not kept open; SetPos
    // always does.
    EXPECT_EQ(stats().setObjectRects, keep ? 1 : 2);
    // This extra reference outlives ReleaseControl, so the object still exists when the counters
    // are read, whether or not it was closed.
    ComPtr<IOleObject> object;
    ASSERT_EQ(control->GetControl(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    control->ReleaseControl();
    EXPECT_EQ(stats().close, keep ? 0 : 1);
    EXPECT_EQ(stats().clearClientSite, 1);
    // A control kept open is left to whoever else holds it.
    EXPECT_EQ(stats().liveObjects, 1);
    // Closes the object that was kept open. In the other row it is a second Close, made only after
    // the count of closes has been checked.
    object->Close(OLECLOSE_NOSAVE);
    object.Reset();  // The last reference: the count below checks that the object went with it.
    EXPECT_EQ(stats().liveObjects, 0);
    host_.root()->Remove(control);
  }
}

// An interface whose Release throws, and which looks at its owner while
// being released.
struct ThrowingRelease : IUnknown {
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // Nothing is deleted at 0, because the object lives on the test's stack and is looked at again
    // afterwards.
    --refs;
    ownerSeen = owner != nullptr ? owner->Get() : nullptr;
    // Thrown last, after the count and the owner's pointer have been recorded for the test to
    // check.
    throw std::runtime_error("the control throws from Release");
  }
  ULONG refs = 1;
  const ControlRef<IUnknown>* owner = nullptr;
  // Starts out non-null, so a null found later proves that Release ran and looked at its owner.
  IUnknown* ownerSeen = this;
};

TEST(ControlRef, ReleaseThatThrowsIsContainedAndSeesNoPointer) {
  ThrowingRelease object;
  {
    ControlRef<IUnknown> held(&object);
    object.owner = &held;
    held.Reset();
    // The owner took over the object's first reference without adding one, so a single release
    // brings the count from 1 to 0.
    EXPECT_EQ(object.refs, 0u);
    EXPECT_EQ(object.ownerSeen, nullptr) << "cleared before the release, for re-entrant calls";
    EXPECT_FALSE(held);
    // Brings the count back to 1 for the reference that Receive hands over. The end of the scope
    // must bring it to 0 again, this time with Release throwing while the owner is being
    // destroyed.
    object.AddRef();
    *held.Receive() = &object;  // An out-parameter's reference.
  }
  EXPECT_EQ(object.refs, 0u) << "released when the owner goes";
}

TEST_F(ActiveXHostTest, ExceptionThrownByTheControlIsCaught) {
  auto* control = host_.Add(new CActiveXUI, 60);
  control->SetModuleName(AxTestLibrary::Get().path().c_str());
  control->CreateControl(axtest::kThrows);
  // Showing the window positions the control and so activates the object, which throws; the
  // exception must not come out of this call.
  host_.Show();
  EXPECT_TRUE(control->IsCreated());
  EXPECT_EQ(stats().inPlaceActivations, 0);
  // The activation threw: the view object the control offers decides.
  EXPECT_TRUE(control->DoCreateControl());
  ASSERT_TRUE(RemoveAndRelease(control));
}

TEST_F(ActiveXHostTest, FactoryAndInterfaceNames) {
  CControlUI* control = CControlFactory::GetInstance()->CreateControl(L"CActiveXUI");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(Narrow(control->GetClassName()), "ActiveX");
  // Compared as a CActiveXUI pointer, since in a class with several bases the address of the
  // CControlUI part can differ.
  EXPECT_EQ(control->GetInterfaceByName(L"ActiveX"), static_cast<void*>(static_cast<CActiveXUI*>(control)));
  EXPECT_EQ(control->GetInterfaceByName(L"activex"), nullptr) << "matched with case";
  EXPECT_NE(control->GetInterfaceByName(L"Control"), nullptr);
  // The control was never given to a manager or a parent, so the test deletes it.
  delete control;
}

// The site's parts count their references: these tests release by hand, and
// check what each release leaves.
TEST(ActiveXSiteTest, SiteAnswersItsInterfacesAndNeedsItsOwner) {
  // The site starts with one reference, which the last line gives back, and has no owner. Calls
  // that need the owner must then fail with E_UNEXPECTED, while the focus state and the container
  // answer come from the site alone.
  auto* site = new CActiveXCtrl(nullptr);
  // The in-place interfaces and IOleWindow derive from one another and share this address. The
  // other rows cast to their own interface, because each further COM base of the site has a
  // different address.
  IUnknown* identity = static_cast<IOleInPlaceSiteWindowless*>(site);
  struct Row {
    const IID* iid;
    void* expected;
  } rows[] = {
      {&IID_IUnknown, identity},
      {&IID_IOleInPlaceSiteWindowless, identity},
      {&IID_IOleInPlaceSiteEx, identity},
      {&IID_IOleInPlaceSite, identity},
      {&IID_IOleWindow, identity},
      {&IID_IOleClientSite, static_cast<IOleClientSite*>(site)},
      {&IID_IOleControlSite, static_cast<IOleControlSite*>(site)},
      {&IID_IOleContainer, static_cast<IOleContainer*>(site)},
      {&IID_IObjectWithSite, static_cast<IObjectWithSite*>(site)},
      {&IID_IDispatch, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(GuidText(*row.iid).c_str()));
    // Starts non-null to show that a refused interface sets the pointer to null, as COM requires.
    void* object = reinterpret_cast<void*>(1);
    const HRESULT hr = identity->QueryInterface(*row.iid, &object);
    EXPECT_EQ(object, row.expected);
    EXPECT_EQ(hr, row.expected != nullptr ? S_OK : E_NOINTERFACE);
    // Gives back the reference that QueryInterface added; otherwise the site's last Release could
    // not return 0.
    if (object != nullptr) static_cast<IUnknown*>(object)->Release();
  }
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(site->GetWindow(&window), E_UNEXPECTED);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(site->SetFocus(TRUE), E_UNEXPECTED);
  EXPECT_EQ(site->ShowObject(), E_UNEXPECTED);
  IEnumUnknown* enumerator = nullptr;
  EXPECT_EQ(site->EnumObjects(OLECONTF_EMBEDDINGS, &enumerator), E_UNEXPECTED);
  EXPECT_EQ(site->GetFocus(), S_FALSE);
  EXPECT_EQ(site->OnFocus(TRUE), S_OK);
  EXPECT_EQ(site->GetFocus(), S_OK);
  IUnknown* other = nullptr;
  EXPECT_EQ(site->GetSite(IID_IUnknown, reinterpret_cast<void**>(&other)), E_FAIL);
  // GetContainer falls back to the site itself.
  IOleContainer* container = nullptr;
  EXPECT_EQ(site->GetContainer(&container), S_OK);
  EXPECT_EQ(container, static_cast<IOleContainer*>(site));
  // The fallback answer carries a reference of its own, which has to go before the final count is
  // checked.
  container->Release();
  EXPECT_EQ(identity->Release(), 0u);
}

TEST(ActiveXSiteTest, EnumeratorGivesTheOneObjectOnce) {
  auto* site = new CActiveXCtrl(nullptr);
  IUnknown* object = static_cast<IOleClientSite*>(site);
  auto* enumerator = new CActiveXEnum(object);
  IUnknown* got[2] = {nullptr, nullptr};
  // Starts at 9, so the 1 and the 0 expected below must have been written by Next.
  ULONG fetched = 9;
  EXPECT_EQ(enumerator->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], object);
  got[0]->Release();
  EXPECT_EQ(enumerator->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(enumerator->Skip(1), S_OK);
  // COM allows a null count pointer when just one element is asked for.
  EXPECT_EQ(enumerator->Next(1, got, nullptr), S_FALSE) << "skipped past the only object";
  EXPECT_EQ(enumerator->Reset(), S_OK);
  // S_FALSE does not mean that nothing came: one object was stored in got[0], and its reference
  // must still be released.
  EXPECT_EQ(enumerator->Next(2, got, &fetched), S_FALSE) << "fewer than asked for";
  EXPECT_EQ(fetched, 1u);
  got[0]->Release();
  IEnumUnknown* copy = reinterpret_cast<IEnumUnknown*>(1);
  EXPECT_EQ(enumerator->Clone(&copy), E_NOTIMPL);
  EXPECT_EQ(copy, nullptr);
  // The enumerator goes first, because it holds a reference to the site, and the site's count can
  // reach 0 only after that.
  EXPECT_EQ(enumerator->Release(), 0u);
  EXPECT_EQ(object->Release(), 0u) << "the enumerator let go of its object";
}

TEST(ActiveXSiteTest, FrameAnswers) {
  // Only a value to compare: the frame hands the handle back, and no real window is needed for it.
  HWND frameWindow = reinterpret_cast<HWND>(0x1234);
  auto* frame = new CActiveXFrameWnd(frameWindow);
  HWND window = nullptr;
  EXPECT_EQ(frame->GetWindow(&window), S_OK);
  EXPECT_EQ(window, frameWindow);
  EXPECT_EQ(frame->RequestBorderSpace(nullptr), INPLACE_E_NOTOOLSPACE);
  // S_FALSE tells the control that the frame did not use the key.
  EXPECT_EQ(frame->TranslateAccelerator(nullptr, 0), S_FALSE);
  EXPECT_EQ(frame->SetBorderSpace(nullptr), S_OK);
  const IID* answered[] = {&IID_IUnknown, &IID_IOleWindow, &IID_IOleInPlaceUIWindow, &IID_IOleInPlaceFrame};
  for (const IID* iid : answered) {
    void* object = nullptr;
    EXPECT_EQ(frame->QueryInterface(*iid, &object), S_OK);
    // Each successful query added a reference, and the frame's last Release returns 0 only when
    // all four are given back.
    static_cast<IUnknown*>(object)->Release();
  }
  void* object = nullptr;
  EXPECT_EQ(frame->QueryInterface(IID_IOleClientSite, &object), E_NOINTERFACE);
  EXPECT_EQ(frame->Release(), 0u);
}

}  // namespace
}  // namespace test
}  // namespace Dovra
