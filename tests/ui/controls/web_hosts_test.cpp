// The web-browser and Flash hosts. Under Wine the system web browser loads
// nothing and no Flash player is registered, so the test control DLL stands
// in for both: a browser whose Navigate2 raises the navigation events, and a
// player with the Flash event connection point.
#include <gtest/gtest.h>

#include <mshtml.h>

#include <memory>
#include <string>
#include <vector>

#include "activex_test_support.h"
#include "base/scoped_variant.h"
#include "controls_test_support.h"
#include "ui/controls/FlashUI.h"
#include "ui/controls/WebBrowserUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace test {
namespace {

// Tests both hosts against a control DLL that counts what is asked of it; the counters come back
// through stats(). The usual path is attributes first, then a layout, which makes the COM object
// and subscribes to its events, then checks on the counters and on the strings a RecordingHandler
// collected. Other tests skip the COM object and call Invoke, QueryInterface or the document-host
// methods straight on a local host control. Counters add up until Reset, so tests that loop reset
// them each round. Releasing is checked as carefully as creating: subscriptions, closes and live
// objects must balance.
constexpr GUID kDocHostCommandHandler = {
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
constexpr IID kSecurityManager = {
    0x79EAC9EE, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr IID kWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
constexpr IID kShockwaveFlash = {
    0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID kShockwaveFlashEvents = {
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr CLSID kFlashClsid = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Unwraps at most one VT_VARIANT | VT_BYREF level, the shape in which the browser events carry
// their URL. A null pointer gives "null"; an inner null or a type other than BSTR gives "?", so a
// badly passed argument shows up as a wrong event string instead of a crash.
std::string UrlOf(const VARIANT* url) {
  if (url == nullptr) return "null";
  if (url->vt == (VT_VARIANT | VT_BYREF)) url = url->pvarVal;
  return url != nullptr && url->vt == VT_BSTR ? Narrow(url->bstrVal) : "?";
}

// Turns each event callback into one "kind:detail" string, kept in arrival order, so a test can
// compare a whole sequence at once. The two methods that return values give answers that differ
// from the control's own, which shows who answered.
class RecordingHandler : public BrowserHostHandler {
 public:
  void BeforeNavigate2(CWebBrowserUI*, IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                       VARIANT_BOOL*) override {
    events.push_back("before:" + UrlOf(url));
  }
  void NavigateComplete2(CWebBrowserUI*, IDispatch*, VARIANT* url) override {
    events.push_back("complete:" + UrlOf(url));
  }
  void DocumentComplete(CWebBrowserUI*, IDispatch*, VARIANT* url) override {
    events.push_back("document:" + UrlOf(url));
  }
  void NavigateError(CWebBrowserUI*, IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT_BOOL*) override {
    events.push_back("error:" + UrlOf(url));
  }
  // Flags print as a decimal DWORD: an argument of 6 becomes "newwindow:6:" followed by the last
  // string argument. The string before it is not recorded.
  void NewWindow3(CWebBrowserUI*, IDispatch**, VARIANT_BOOL*, DWORD flags, BSTR, BSTR url) override {
    events.push_back("newwindow:" + std::to_string(flags) + ":" + Narrow(url));
  }
  // VARIANT_TRUE is -1, so enabling command 1 is recorded as "command:1:-1".
  void CommandStateChange(CWebBrowserUI*, LONG command, VARIANT_BOOL enable) override {
    events.push_back("command:" + std::to_string(command) + ":" + std::to_string(enable));
  }
  void TitleChange(CWebBrowserUI*, BSTR text) override { events.push_back("title:" + Narrow(text)); }
  // Without a handler the control answers S_FALSE, so S_OK proves that the handler was asked.
  HRESULT ShowContextMenu(CWebBrowserUI*, DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
  LRESULT Forward(CWebBrowserUI*, UINT code, WPARAM, LPARAM, void*, void*, void*, void*,
                  void* fifth) override {
    // The sum shows that the first and the last argument both arrive: code 4 with pointer value 3
    // gives 7. The pointer is only used as a number and never followed.
    return static_cast<LRESULT>(code) + reinterpret_cast<LRESULT>(fifth);
  }

  std::vector<std::string> events;
};

class WebHostTest : public AxHostTest {
 protected:
  // A host of the given kind over the test control's class.
  template <typename Host>
  Host* AddHost(const CLSID& clsid, Host* control = new Host) {
    // Both attributes go on before the control joins the layout, since the COM object is made from
    // them as soon as the control gets a position.
    control->SetAttribute(L"modulename", AxTestLibrary::Get().path().c_str());
    control->SetAttribute(L"clsid", GuidText(clsid).c_str());
    return host_.Add(control, 100);
  }
};

// Runs the same home page with AutoNavi "true", "false" and not set. The subscription is expected
// in all three rounds, the navigation in the first only.
TEST_F(WebHostTest, HomePageOpensOnlyWithAutoNavigation) {
  const wchar_t* const autonavi[] = {L"true", L"false", nullptr};
  for (const wchar_t* value : autonavi) {
    SCOPED_TRACE(value != nullptr ? Narrow(value) : "absent");
    AxTestLibrary::Get().Reset();
    // Declared outside the inner block so that it outlives the window and the browser, which holds
    // a plain pointer to it.
    RecordingHandler handler;
    {
      // A window of its own, not the fixture's, so that the end of this block tears everything
      // down and the counts after it can be checked within the round.
      HostWindow window;
      ASSERT_TRUE(window.Open(200, 100));
      auto* browser = new CWebBrowserUI;
      browser->SetHostHandler(&handler);
      browser->SetAttribute(L"modulename", AxTestLibrary::Get().path().c_str());
      browser->SetAttribute(L"clsid", GuidText(axtest::kBrowser).c_str());
      browser->SetAttribute(L"HomePage", L"http://127.0.0.1/home");
      if (value != nullptr) browser->SetAttribute(L"AutoNavi", value);
      // All attributes have to be set by now: joining the manager and getting a position is what
      // leads to the COM object, and the home page opens along with it.
      window.manager.SetRootControl(browser);
      browser->SetPos(RECT{0, 0, 200, 100});

      ASSERT_NE(browser->GetWebBrowser2(), nullptr);
      EXPECT_EQ(stats().advised, 1);
      // Wrapped in StringW to compare the text; comparing the two pointers would only compare
      // addresses.
      if (value != nullptr && StringW(value) == StringW(L"true")) {
        EXPECT_EQ(stats().navigations, 1);
        EXPECT_STREQ(stats().lastUrl, L"http://127.0.0.1/home");
        // Subscribed before the page opens: the first BeforeNavigate2 is seen.
        EXPECT_EQ(handler.events,
                  (std::vector<std::string>{"before:http://127.0.0.1/home", "complete:http://127.0.0.1/home",
                                            "document:http://127.0.0.1/home"}));
        // NavigateComplete2 gives the document the control as its UI handler.
        EXPECT_EQ(stats().uiHandler, static_cast<IUnknown*>(static_cast<IDocHostUIHandler*>(browser)));
      } else {
        EXPECT_EQ(stats().navigations, 0);
        EXPECT_TRUE(handler.events.empty());
      }
    }
    // The window is gone here. A live object would mean a reference that was never given back, and
    // the single unadvise pairs with the single advise whether or not a page was opened.
    EXPECT_EQ(stats().liveObjects, 0);
    EXPECT_EQ(stats().unadvised, 1);
  }
}

TEST_F(WebHostTest, NavigateAndReleaseReachTheBrowser) {
  RecordingHandler handler;
  auto* browser = AddHost<CWebBrowserUI>(axtest::kBrowser);
  browser->SetHostHandler(&handler);
  // A navigation asked for before the browser exists is dropped, not kept for later: the count is
  // still 0 after the window is shown.
  browser->Navigate2(L"http://127.0.0.1/early");
  host_.Show();
  EXPECT_EQ(stats().navigations, 0) << "nothing to navigate before the browser exists";
  // An empty URL is not passed on, even with a browser present.
  browser->Navigate2(L"");
  EXPECT_EQ(stats().navigations, 0);
  browser->Navigate2(L"http://127.0.0.1/next");
  EXPECT_EQ(stats().navigations, 1);
  // One navigation raises three events, before, complete and document, so the handler's count and
  // the control's own count must both be 3.
  EXPECT_EQ(handler.events.size(), 3u);
  EXPECT_EQ(stats().eventsFired, 3);

  // Releasing stops the events and lets the whole control go, not only the
  // browser interface.
  browser->ReleaseControl();
  // ReleaseControl has to undo each step once: end the subscription, close the object, clear its
  // client site and drop the last reference. The cached browser pointer must be null afterwards.
  EXPECT_EQ(stats().unadvised, 1);
  EXPECT_EQ(stats().close, 1);
  EXPECT_EQ(stats().clearClientSite, 1);
  EXPECT_EQ(stats().liveObjects, 0);
  EXPECT_EQ(browser->GetWebBrowser2(), nullptr);
  // The next position makes a new browser.
  browser->SetPos(browser->GetPos());
  // Both counters are totals for the test, so 2 stands for the released browser plus the new one.
  // The rectangle was the same as before, so a change of size is not needed to make it.
  EXPECT_EQ(stats().created, 2);
  EXPECT_EQ(stats().advised, 2);
  // The handler is a local while the host window belongs to the fixture, so the control must be
  // gone before the test returns.
  ASSERT_TRUE(RemoveAndRelease(browser));
  EXPECT_EQ(stats().unadvised, 2);
}

// Builds DISPPARAMS from arguments given first to last.
struct Params {
  // IDispatch expects rgvarg in reverse, last argument first, hence the reverse iterators:
  // {dispatch, url} is stored as rgvarg[0] = url and rgvarg[1] = dispatch.
  explicit Params(std::vector<VARIANTARG> first_to_last)
      : args(first_to_last.rbegin(), first_to_last.rend()) {
    // Points into this object's own vector. A copied Params would still point at the original's
    // storage, so the cases refer to these objects by address.
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
  }
  std::vector<VARIANTARG> args;
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
};

// Sets the type and the pointer member of the union. The default null also gives a null dispatch
// pointer for VT_DISPATCH and the value 0 for VT_UI4. Nothing is allocated or owned here.
VARIANTARG Arg(VARTYPE type, void* pointer = nullptr) {
  VARIANTARG arg;
  ::VariantInit(&arg);
  arg.vt = type;
  arg.byref = pointer;
  return arg;
}

VARIANTARG IntArg(LONG value) {
  VARIANTARG arg = Arg(VT_I4);
  arg.lVal = value;
  return arg;
}

VARIANTARG BoolArg(VARIANT_BOOL value) {
  VARIANTARG arg = Arg(VT_BOOL);
  arg.boolVal = value;
  return arg;
}

// Feeds Invoke one hand-made event per row, on a control that has no browser. A refused event must
// leave the handler untouched, and an accepted one must reach it once with the right values.
TEST_F(WebHostTest, EventArgumentsAreCheckedBeforeUse) {
  RecordingHandler handler;
  CWebBrowserUI browser;
  browser.SetHostHandler(&handler);
  // The two strings belong to the variants that hold them.
  ppx::base::ScopedVariant titleValue;
  titleValue->vt = VT_BSTR;
  titleValue->bstrVal = ::SysAllocString(L"Title");
  ppx::base::ScopedVariant urlValue;
  urlValue->vt = VT_BSTR;
  urlValue->bstrVal = ::SysAllocString(L"http://127.0.0.1/page");
  // Borrowed handles: the argument variants below carry these same strings and are never cleared,
  // so each string has a single owner.
  const BSTR title = titleValue->bstrVal;
  const BSTR url = urlValue->bstrVal;
  VARIANT empty;
  ::VariantInit(&empty);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  IDispatch* dispatch = nullptr;
  VARIANTARG titleArg = Arg(VT_BSTR);
  titleArg.bstrVal = title;
  VARIANTARG urlArg = Arg(VT_BSTR);
  urlArg.bstrVal = url;
  // By-reference variants point at locals of this test, so urlValue, empty and cancel must stay
  // alive through the loop at the end.
  const VARIANTARG urlRef = Arg(VT_VARIANT | VT_BYREF, urlValue.Get());
  const VARIANTARG emptyRef = Arg(VT_VARIANT | VT_BYREF, &empty);
  const VARIANTARG cancelRef = Arg(VT_BOOL | VT_BYREF, &cancel);

  // One Invoke call and what it should lead to. The riid and the parameters are held by pointer,
  // so a row can share them with others or, for the parameters, have none.
  struct Case {
    const char* name;
    DISPID id;
    const IID* riid;
    Params* params;  // Null: no DISPPARAMS at all.
    HRESULT expected;
    const char* event;  // What the handler saw, or "" for nothing.
  };
  Params none({});
  Params titleOk({titleArg});
  Params titleWrongType({IntArg(5)});
  Params commandOk({IntArg(1), BoolArg(VARIANT_TRUE)});
  // Serves two rows. Two arguments are too few for event 250, which takes seven, but exactly what
  // event 252 takes.
  Params beforeShort({Arg(VT_DISPATCH), urlRef});
  // Differs from beforeOk only in the last argument: the type is right but the pointer is null, so
  // nothing but the pointer check can refuse it.
  Params beforeNullCancel(
      {Arg(VT_DISPATCH), urlRef, emptyRef, emptyRef, emptyRef, emptyRef, Arg(VT_BOOL | VT_BYREF)});
  Params beforeOk({Arg(VT_DISPATCH), urlRef, emptyRef, emptyRef, emptyRef, emptyRef, cancelRef});
  Params errorOk({Arg(VT_DISPATCH), urlRef, emptyRef, emptyRef, cancelRef});
  Params newWindowOk({Arg(VT_DISPATCH | VT_BYREF, &dispatch), cancelRef, IntArg(6), urlArg, urlArg});
  // The flags come as VT_UI4 instead of VT_I4, and both types must be accepted. Arg leaves the
  // value at 0, hence "newwindow:0:".
  Params newWindowUnsigned({Arg(VT_DISPATCH | VT_BYREF, &dispatch), cancelRef, Arg(VT_UI4), urlArg, urlArg});
  // Each refused row is wrong in one respect. The first, for example, passes a good title event
  // with a riid other than IID_NULL, so E_INVALIDARG can only come from the riid.
  const Case cases[] = {
      {"riid not null", 113, &IID_IDispatch, &titleOk, E_INVALIDARG, ""},
      {"unknown id", 999, &IID_NULL, &none, DISP_E_MEMBERNOTFOUND, ""},
      {"status text needs nothing", 102, &IID_NULL, nullptr, S_OK, ""},
      {"no params", 250, &IID_NULL, nullptr, E_INVALIDARG, ""},
      {"too few", 250, &IID_NULL, &beforeShort, DISP_E_BADPARAMCOUNT, ""},
      {"wrong type", 113, &IID_NULL, &titleWrongType, DISP_E_TYPEMISMATCH, ""},
      {"null by-reference", 250, &IID_NULL, &beforeNullCancel, E_INVALIDARG, ""},
      {"title", 113, &IID_NULL, &titleOk, S_OK, "title:Title"},
      {"command state", 105, &IID_NULL, &commandOk, S_OK, "command:1:-1"},
      {"before navigate", 250, &IID_NULL, &beforeOk, S_OK, "before:http://127.0.0.1/page"},
      {"navigate error", 271, &IID_NULL, &errorOk, S_OK, "error:http://127.0.0.1/page"},
      {"new window", 273, &IID_NULL, &newWindowOk, S_OK, "newwindow:6:http://127.0.0.1/page"},
      {"new window, unsigned flags", 273, &IID_NULL, &newWindowUnsigned, S_OK,
       "newwindow:0:http://127.0.0.1/page"},
      // No browser yet: the document cannot be asked, the handler still is.
      {"navigate complete", 252, &IID_NULL, &beforeShort, S_OK, "complete:http://127.0.0.1/page"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Cleared per row, so that the list holds this row's event alone and an unexpected second one
    // would fail the comparison.
    handler.events.clear();
    DISPPARAMS* params = row.params != nullptr ? &row.params->params : nullptr;
    // The result, exception and argument-error pointers are null in each call, so Invoke has to
    // work without them, on failure too.
    EXPECT_EQ(browser.Invoke(row.id, *row.riid, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr,
                             nullptr, nullptr),
              row.expected);
    if (*row.event == '\0') {
      EXPECT_TRUE(handler.events.empty());
    } else {
      EXPECT_EQ(handler.events, std::vector<std::string>{row.event});
    }
  }
}

// Questions a local control through its COM interfaces, first with no handler to get the built-in
// answers, then with one to see them replaced.
TEST_F(WebHostTest, DocumentHostAnswers) {
  CWebBrowserUI browser;
  // Taken through IDocHostUIHandler because a query for IUnknown must give the same pointer each
  // time, and this is the base the control uses for it.
  IUnknown* identity = static_cast<IDocHostUIHandler*>(&browser);
  // Every COM part, IUnknown included, and the events interface.
  const struct {
    const IID* iid;
    void* expected;
  } parts[] = {
      {&IID_IUnknown, identity},
      {&IID_IDocHostUIHandler, static_cast<IDocHostUIHandler*>(&browser)},
      {&IID_IDispatch, static_cast<IDispatch*>(&browser)},
      {&kWebBrowserEvents2, static_cast<IDispatch*>(&browser)},
      {&IID_IServiceProvider, static_cast<IServiceProvider*>(&browser)},
      {&kSecurityManager, static_cast<IInternetSecurityManager*>(&browser)},
      {&IID_IOleCommandTarget, static_cast<IOleCommandTarget*>(&browser)},
      {&IID_IOleObject, nullptr},
  };
  for (const auto& part : parts) {
    SCOPED_TRACE(Narrow(GuidText(*part.iid).c_str()));
    // Starts as a non-null marker, so that a refused query is seen to write null and not merely to
    // leave the variable alone.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(identity->QueryInterface(*part.iid, &object), part.expected != nullptr ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(object, part.expected);
    // A successful query adds a reference, which is given back here.
    if (object != nullptr) static_cast<IUnknown*>(object)->Release();
  }
  EXPECT_EQ(identity->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  void* service = reinterpret_cast<void*>(1);
  EXPECT_EQ(browser.QueryService(kSecurityManager, kSecurityManager, &service), S_OK);
  EXPECT_EQ(service, static_cast<IInternetSecurityManager*>(&browser));
  static_cast<IUnknown*>(service)->Release();
  // Service and interface must both name the security manager. The pointer is still set from the
  // successful call above, so null proves that a refusal clears it.
  EXPECT_EQ(browser.QueryService(kSecurityManager, IID_IUnknown, &service), E_NOINTERFACE);
  EXPECT_EQ(service, nullptr);
  EXPECT_EQ(browser.QueryService(IID_IUnknown, kSecurityManager, &service), E_NOINTERFACE);

  // The security manager decides nothing and says so; pointer outputs are
  // left empty rather than unwritten.
  IInternetSecurityMgrSite* site = reinterpret_cast<IInternetSecurityMgrSite*>(1);
  // INET_E_DEFAULT_ACTION tells the caller to fall back on the default security manager's
  // decision.
  EXPECT_EQ(browser.GetSecuritySite(&site), INET_E_DEFAULT_ACTION);
  EXPECT_EQ(site, nullptr);
  DWORD zone = 77;
  EXPECT_EQ(browser.MapUrlToZone(L"http://127.0.0.1/", &zone, 0), INET_E_DEFAULT_ACTION);
  BYTE policy[4] = {};
  EXPECT_EQ(browser.ProcessUrlAction(L"http://127.0.0.1/", URLACTION_SCRIPT_RUN, policy, sizeof(policy),
                                     nullptr, 0, 0, 0),
            INET_E_DEFAULT_ACTION);
  BYTE* customPolicy = policy;
  DWORD customSize = 9;
  EXPECT_EQ(browser.QueryCustomPolicy(L"http://127.0.0.1/", IID_IUnknown, &customPolicy, &customSize, nullptr,
                                      0, 0),
            INET_E_DEFAULT_ACTION);
  EXPECT_EQ(customPolicy, nullptr);
  EXPECT_EQ(customSize, 0u);
  IEnumString* mappings = reinterpret_cast<IEnumString*>(1);
  EXPECT_EQ(browser.GetZoneMappings(URLZONE_INTERNET, &mappings, 0), INET_E_DEFAULT_ACTION);
  EXPECT_EQ(mappings, nullptr);

  // Command target: script errors of the document host's group only.
  const GUID other = IID_IUnknown;
  VARIANT out;
  ::VariantInit(&out);
  // The group is checked before the command: a null or foreign group gives UNKNOWNGROUP even with
  // the supported command. The right group with another command gives NOTSUPPORTED and leaves the
  // output variant empty.
  EXPECT_EQ(browser.Exec(nullptr, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_EQ(browser.Exec(&other, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_EQ(browser.Exec(&kDocHostCommandHandler, OLECMDID_PRINT, 0, nullptr, &out),
            OLECMDERR_E_NOTSUPPORTED);
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_EQ(browser.Exec(&kDocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BOOL);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE) << "scripts go on without the error dialog";
  // The output variant is optional; without one the command still succeeds.
  EXPECT_EQ(browser.Exec(&kDocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(browser.QueryStatus(&kDocHostCommandHandler, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);

  // The document host's own answers without a handler.
  DOCHOSTUIINFO info = {};
  info.cbSize = sizeof(info);
  // A flag set beforehand shows that the control adds its bits and does not overwrite: 0x1
  // combined with 0x200004 gives 0x200005.
  info.dwFlags = DOCHOSTUIFLAG_DIALOG;
  EXPECT_EQ(browser.GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_DIALOG | 0x200004));
  EXPECT_EQ(browser.ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(browser.ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(browser.EnableModeless(TRUE), E_NOTIMPL);
  EXPECT_EQ(browser.TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
  // Marker values again, here and for the next two outputs: each must be nulled although the call
  // does not succeed.
  IDispatch* external = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(browser.GetExternal(&external), S_FALSE);
  EXPECT_EQ(external, nullptr);
  LPWSTR translated = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(browser.TranslateUrl(0, const_cast<LPWSTR>(L"http://127.0.0.1/"), &translated), E_NOTIMPL);
  EXPECT_EQ(translated, nullptr);
  IDataObject* filtered = reinterpret_cast<IDataObject*>(1);
  EXPECT_EQ(browser.FilterDataObject(nullptr, &filtered), E_NOTIMPL);
  EXPECT_EQ(filtered, nullptr);
  // With no handler a forwarded call yields 0, which the 7 from the handler below cannot be
  // mistaken for.
  EXPECT_EQ(browser.ForwardToHandler(4, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  // A handler's answers replace them.
  RecordingHandler handler;
  browser.SetHostHandler(&handler);
  EXPECT_EQ(browser.ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(browser.ForwardToHandler(4, 0, 0, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(3)),
            7);
}

// Runs the keyboard path for both hosts: the focus inside the control, then outside it, then no
// control at all.
TEST_F(WebHostTest, AcceleratorsReachTheControlWhileTheFocusIsInside) {
  struct Row {
    const char* name;
    const CLSID* clsid;
  } rows[] = {{"web browser", &axtest::kBrowser}, {"flash", &axtest::kFlash}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AxTestLibrary::Get().Reset();
    // Comparing the addresses is enough, because each row points at one of these two constants.
    // The cast gives both branches the common base type.
    CActiveXUI* control = row.clsid == &axtest::kBrowser
                              ? static_cast<CActiveXUI*>(AddHost<CWebBrowserUI>(*row.clsid))
                              : AddHost<CFlashUI>(*row.clsid);
    // The interface is not reachable from CActiveXUI at compile time, so it is looked up at run
    // time.
    auto* translator = dynamic_cast<ITranslateAccelerator*>(control);
    ASSERT_NE(translator, nullptr);
    // Only the first round shows the window. In the second it is already up, and the new layout
    // below gives the added control its position and so its COM object.
    if (host_.manager().GetRoot() == nullptr) host_.Show();
    host_.root()->SetPos(RECT{0, 0, 300, 240});
    ASSERT_NE(stats().window, nullptr);

    // The message loop's path: the framework window's manager offers the
    // key to its translators, the control passes it to the player.
    ::SetFocus(stats().window);
    ASSERT_EQ(::GetFocus(), stats().window);
    MSG key = {stats().window, WM_KEYDOWN, 'C', 0, 0, {0, 0}};
    EXPECT_TRUE(CPaintManagerUI::PreDispatchMessage(&key));
    EXPECT_EQ(stats().accelerators, 1);
    EXPECT_EQ(stats().lastAcceleratorKey, static_cast<WPARAM>('C'));
    // Not a key message, so it is turned down with S_FALSE; the accelerator count checked further
    // down is still 1.
    MSG move = {stats().window, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    EXPECT_EQ(translator->TranslateAccelerator(&move), S_FALSE);

    // With the focus outside the control nothing is passed.
    ::SetFocus(host_.hwnd());
    key.hwnd = host_.hwnd();
    EXPECT_EQ(translator->TranslateAccelerator(&key), S_FALSE);
    EXPECT_EQ(stats().accelerators, 1);

    // Takes the control out before the next round resets the counters, so that its release is not
    // counted there.
    ASSERT_TRUE(RemoveAndRelease(control));
    EXPECT_EQ(stats().unadvised, 1);
  }
  // Without a control there is nothing to translate with.
  CWebBrowserUI browser;
  CFlashUI flash;
  MSG key = {host_.hwnd(), WM_KEYDOWN, 'C', 0, 0, {0, 0}};
  // E_NOTIMPL separates a missing control from S_FALSE, which means that a control exists but did
  // not take the message.
  EXPECT_EQ(browser.TranslateAccelerator(&key), E_NOTIMPL);
  EXPECT_EQ(flash.TranslateAccelerator(&key), E_NOTIMPL);
}

TEST_F(WebHostTest, FlashPlayerIsSubscribedAndReleased) {
  // Static because a local class cannot use the function's automatic variables; the lambda at the
  // end reads it without a capture as well.
  static bool handlerDeleted = false;
  struct Handler : FlashHostHandler {
    ~Handler() override { handlerDeleted = true; }
  };
  auto* flash = AddHost<CFlashUI>(axtest::kFlash);
  // Ownership moves to the control, unlike the browser's handler, which is only pointed to.
  flash->SetHandler(std::make_unique<Handler>());
  host_.Show();
  ASSERT_NE(flash->GetShockwaveFlash(), nullptr);
  IUnknown* player = nullptr;
  // GetControl hands out a reference of its own, so the pointer is released after the comparison.
  ASSERT_EQ(flash->GetControl(kShockwaveFlash, reinterpret_cast<void**>(&player)), S_OK);
  EXPECT_EQ(player, flash->GetShockwaveFlash());
  player->Release();
  EXPECT_EQ(stats().advised, 1);

  // The events part: IUnknown, IDispatch and the Flash events; every event
  // is accepted and ignored.
  IUnknown* events = static_cast<IDispatch*>(flash);
  const IID* answered[] = {&IID_IUnknown, &IID_IDispatch, &kShockwaveFlashEvents};
  for (const IID* iid : answered) {
    void* object = nullptr;
    EXPECT_EQ(events->QueryInterface(*iid, &object), S_OK);
    EXPECT_EQ(object, static_cast<void*>(static_cast<IDispatch*>(flash)));
    static_cast<IUnknown*>(object)->Release();
  }
  void* object = nullptr;
  // The player's own interface belongs to the player; the host's event part must not claim it.
  EXPECT_EQ(events->QueryInterface(kShockwaveFlash, &object), E_NOINTERFACE);
  EXPECT_EQ(flash->Invoke(1958, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(flash->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);

  flash->ReleaseControl();
  EXPECT_EQ(stats().unadvised, 1);
  EXPECT_EQ(stats().close, 1);
  EXPECT_EQ(stats().liveObjects, 0) << "the ActiveX host's release runs too";
  EXPECT_EQ(flash->GetShockwaveFlash(), nullptr);
  EXPECT_FALSE(handlerDeleted) << "the handler lives as long as the control";
  // Removal need not delete the control at once, so messages are pumped until the handler's
  // destructor has run.
  host_.root()->Remove(flash);
  EXPECT_TRUE(PumpUntil([] { return handlerDeleted; }, 30000));
}

// Creates each host by its factory name and checks the names it answers to. The browser's
// interface name matches in either case, the Flash one only as written.
TEST_F(WebHostTest, HostsKeepTheirFixedClassesAndNames) {
  const struct {
    const wchar_t* factoryName;
    const char* className;
    const wchar_t* interfaceName;
    const wchar_t* otherCase;  // Answered only when the name is matched without case.
    bool anyCase;
  } rows[] = {
      {L"CWebBrowserUI", "WebBrowser", L"WebBrowser", L"webbrowser", true},
      {L"CFlashUI", "Flash", L"Flash", L"flash", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(row.factoryName);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Narrow(control->GetClassName()), row.className);
    EXPECT_NE(control->GetInterfaceByName(row.interfaceName), nullptr);
    EXPECT_EQ(control->GetInterfaceByName(row.otherCase) != nullptr, row.anyCase);
    EXPECT_NE(control->GetInterfaceByName(L"ActiveX"), nullptr);
    // The control never joined a window, so nobody else owns it and the test deletes it.
    delete control;
  }
  CWebBrowserUI browser;
  EXPECT_EQ(GuidText(browser.GetClsid()), L"{8856F961-340A-11D0-A96B-00C04FD705A2}");
  CFlashUI flash;
  EXPECT_TRUE(::IsEqualCLSID(flash.GetClsid(), kFlashClsid));
}

TEST_F(WebHostTest, SystemHostsUnderWine) {
  // Made from their fixed CLSIDs without any attribute.
  auto* browser = host_.Add(new CWebBrowserUI, 100);
  auto* flash = host_.Add(new CFlashUI, 100);
  host_.Show();
  // IsCreated is expected even where no COM object could be made, which is why the interface
  // pointers are checked separately.
  EXPECT_TRUE(browser->IsCreated());
  EXPECT_TRUE(flash->IsCreated());
  // A missing player is only noted, since nothing below needs it. A missing browser skips the
  // rest, which looks at its host window.
  if (flash->GetShockwaveFlash() == nullptr) {
    std::printf("note: no Flash player is registered here\n");
  }
  if (browser->GetWebBrowser2() == nullptr) {
    GTEST_SKIP() << "the system's WebBrowser control could not be made here";
  }
  HWND host = browser->GetHostWindow();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(ClassNameOf(host), L"ActiveXWnd");
}

}  // namespace
}  // namespace test
}  // namespace Dovra
