// libcurl first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include "tests/engine/browser/test_client.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "include/cef_cookie.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "tests/support/loopback_fetch.h"

namespace engine_test {

// An unset variable yields an empty string, because building a std::string from a null pointer is
// undefined. TestApp relies on the empty result to decide that no proxy switches are added.
std::string ServerAddress() {
  const char* address = getenv("VELLOMO_PAGE_SERVER");
  return address != nullptr ? address : "";
}

std::string ServerUrl(const std::string& path) { return "http://" + ServerAddress() + path; }

std::string SecureServerUrl(const std::string& path) {
  const char* address = getenv("VELLOMO_PAGE_SERVER_TLS");
  return "https://" + std::string(address != nullptr ? address : "") + path;
}

// Puts the markup itself into the query, percent-escaped so that characters such as &, # and
// spaces cannot end or split the parameter. For example, "<b>" becomes "/html?b=%3Cb%3E".
std::string HtmlUrl(const std::string& html) {
  CURL* curl = curl_easy_init();
  char* escaped = curl_easy_escape(curl, html.c_str(), static_cast<int>(html.size()));
  // The escaped text is copied into the string here, before curl_free releases the buffer it came
  // from. A null result is replaced by empty text.
  std::string url = ServerUrl("/html?b=" + std::string(escaped != nullptr ? escaped : ""));
  curl_free(escaped);
  curl_easy_cleanup(curl);
  return url;
}

std::vector<ServedRequest> ServerJournal() {
  return test_support::FetchServerJournal(ServerUrl("/__journal"));
}

void ResetServerJournal() { test_support::LoopbackFetch(ServerUrl("/__reset")); }

// The key goes into the query unescaped, so it must consist of characters that are valid there.
// ReleaseHeld has to be given the same key to address the same request.
std::string HeldUrl(const std::string& key) { return ServerUrl("/hold?key=" + key); }

void ReleaseHeld(const std::string& key) { test_support::LoopbackFetch(ServerUrl("/__release?key=" + key)); }

ParentWindow::ParentWindow(int width, int height) {
  // A window class name can be registered only once per process, so a second RegisterClassW with
  // this name would fail. The static flag lets any number of ParentWindow objects share the one
  // class.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = &DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"EngineTestParent";
    RegisterClassW(&window_class);
    registered = true;
  }
  // CreateWindowExW takes the outer size, frame and caption included, so the window is made larger
  // than the requested area: 800 by 600 gives 816 by 639. WS_CLIPCHILDREN keeps the parent from
  // painting over the browser placed inside it.
  hwnd_ = CreateWindowExW(0, L"EngineTestParent", L"engine test",
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, width + 16, height + 39,
                          nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Destroying the parent also destroys its child windows, the browser's among them, so a test that
// wants an orderly shutdown calls CloseAndWait first.
ParentWindow::~ParentWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

// Creation is asynchronous: CreateBrowser only queues the request, and the browser pointer exists
// once OnAfterCreated has run. The expectations do not stop the test, so after a failed one the
// result may be null. A client that has already opened a browser returns that first one, since
// browser() keeps the earliest.
CefRefPtr<CefBrowser> OpenWindowed(CefRefPtr<TestClient> client, HWND parent, const std::string& url,
                                   int width, int height) {
  CefWindowInfo info;
  info.SetAsChild(parent, RECT{0, 0, width, height});
  EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
  EXPECT_TRUE(client->WaitForEvent("OnAfterCreated"));
  return client->browser();
}

// Returns the number of cookies deleted, or -1 if the deletion could not be started or its
// callback had not run by the time pumping ended. Zero is a normal answer meaning that nothing
// matched.
int DeleteCookies(const std::string& url, const std::string& name) {
  // Starts at -1 so that a completed deletion of zero cookies can be told from one still pending.
  // The count is atomic because the callback may arrive on a different thread from the one that
  // polls it, and reference counting keeps the object alive for whichever side finishes last.
  class Deleted : public CefDeleteCookiesCallback {
   public:
    void OnComplete(int num_deleted) override { count = num_deleted; }
    std::atomic<int> count{-1};
    IMPLEMENT_REFCOUNTING(Deleted);
  };
  CefRefPtr<Deleted> deleted = new Deleted();
  if (!CefCookieManager::GetGlobalManager(nullptr)->DeleteCookies(url, name, deleted.get())) return -1;
  PumpUntil([&] { return deleted->count.load() >= 0; });
  return deleted->count.load();
}

// Asks the renderer with a "whoami" message and waits for the reply that TestApp sends under the
// same name. Returns 0 if the message cannot be sent or no reply arrives.
DWORD RendererProcessId(CefRefPtr<TestClient> client, CefRefPtr<CefBrowser> browser) {
  // Counted before sending, so that a reply to an earlier call does not satisfy the wait below.
  const size_t seen = client->Count("message:whoami");
  if (!browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("whoami"))) return 0;
  if (!PumpUntil([&] { return static_cast<size_t>(client->Count("message:whoami")) > seen; })) return 0;
  std::string answer;
  for (const Event& event : client->Events()) {
    // No break here: later events overwrite earlier ones, leaving the newest reply.
    if (event.name == "message:whoami") answer = event.detail;
  }
  // The reply is recorded as "browser id,process id". For "1,4242" the comma is at index 1, so
  // parsing starts at index 2 and gives 4242.
  return static_cast<DWORD>(std::strtoul(answer.substr(answer.find(',') + 1).c_str(), nullptr, 10));
}

// Does nothing when no browser was ever created. Passing true forces the close, so a page's
// beforeunload handler cannot hold it up. Only the client's first browser is closed; popups in
// browsers() need closing on their own.
void CloseAndWait(CefRefPtr<TestClient> client) {
  CefRefPtr<CefBrowser> browser = client->browser();
  if (browser.get() == nullptr) return;
  browser->GetHost()->CloseBrowser(true);
  EXPECT_TRUE(client->WaitForEvent("OnBeforeClose"));
}

// --- TestClient ------------------------------------------------------------------

TestClient::TestClient() {}

// Tags the event with the browser's identifier, or with 0 when there is no browser, so that events
// of several browsers sharing one client can be told apart.
void TestClient::Record(const std::string& name, const std::string& detail, CefRefPtr<CefBrowser> browser) {
  EventRecord::Record(name, detail, browser.get() != nullptr ? browser->GetIdentifier() : 0);
}

// Returns a copy made under the lock, so the caller can iterate while OnAfterCreated adds further
// browsers.
std::vector<CefRefPtr<CefBrowser>> TestClient::browsers() {
  std::lock_guard<std::mutex> hold(lock);
  return browsers_;
}

CefRefPtr<CefBrowser> TestClient::browser() {
  std::lock_guard<std::mutex> hold(lock);
  return browser_;
}

// Flattens a renderer message into one text event named "message:" plus the message name, with the
// arguments joined by commas. A "ping" carrying 1, "a" and true is recorded as "message:ping" with
// detail "1,a,true". Doubles go through std::to_string, so 1.5 reads "1.500000"; types without a
// case appear as "?".
bool TestClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId /*source_process*/,
                                          CefRefPtr<CefProcessMessage> message) {
  std::string detail;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i) {
    if (i > 0) detail += ",";
    switch (args->GetType(i)) {
      case VTYPE_INT:
        detail += std::to_string(args->GetInt(i));
        break;
      case VTYPE_STRING:
        detail += args->GetString(i).ToString();
        break;
      case VTYPE_BOOL:
        detail += args->GetBool(i) ? "true" : "false";
        break;
      case VTYPE_DOUBLE:
        detail += std::to_string(args->GetDouble(i));
        break;
      default:
        detail += "?";
        break;
    }
  }
  Record("message:" + message->GetName().ToString(), detail, browser);
  return true;
}

bool TestClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                               const CefString& target_url, const CefString& /*target_frame_name*/,
                               CefLifeSpanHandler::WindowOpenDisposition /*target_disposition*/,
                               bool /*user_gesture*/, const CefPopupFeatures& /*popupFeatures*/,
                               CefWindowInfo& /*windowInfo*/, CefRefPtr<CefClient>& /*client*/,
                               CefBrowserSettings& /*settings*/, bool* /*no_javascript_access*/) {
  Record("OnBeforePopup", target_url.ToString(), browser);
  // Returning true blocks the popup, so popups are refused unless the test installs a hook that
  // returns false.
  return before_popup ? before_popup(target_url.ToString()) : true;
}

void TestClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  {
    // The pointers are stored before the event is recorded, so a test released by waiting for
    // OnAfterCreated finds browser() already set. The first browser stays the main one; later
    // ones, such as popups, are only added to the list.
    std::lock_guard<std::mutex> hold(lock);
    if (browser_.get() == nullptr) browser_ = browser;
    browsers_.push_back(browser);
  }
  Record("OnAfterCreated", std::to_string(browser->GetIdentifier()), browser);
}

bool TestClient::DoClose(CefRefPtr<CefBrowser> browser) {
  Record("DoClose", "", browser);
  // False lets CEF carry on with its default close handling; a hook can return true to take the
  // close over.
  return do_close ? do_close(browser) : false;
}

void TestClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) { Record("OnBeforeClose", "", browser); }

void TestClient::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool /*canGoBack*/,
                                      bool /*canGoForward*/) {
  Record("OnLoadingStateChange", isLoading ? "true" : "false", browser);
}

void TestClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  Record("OnLoadStart", frame->GetURL().ToString(), browser);
}

void TestClient::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  Record("OnLoadEnd", frame->GetURL().ToString() + " " + std::to_string(httpStatusCode), browser);
}

void TestClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                             ErrorCode errorCode, const CefString& /*errorText*/,
                             const CefString& failedUrl) {
  Record("OnLoadError", std::to_string(static_cast<int>(errorCode)) + " " + failedUrl.ToString(), browser);
}

void TestClient::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                                 const CefString& url) {
  Record("OnAddressChange", url.ToString(), browser);
  if (address_change) address_change(browser, url.ToString());
}

void TestClient::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  {
    std::lock_guard<std::mutex> hold(lock);
    // Stored before the event is recorded, so whoever waits for OnTitleChange reads the new title.
    last_title = title.ToString();
  }
  Record("OnTitleChange", title.ToString(), browser);
}

bool TestClient::OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                  const CefString& /*source*/, int /*line*/) {
  Record("OnConsoleMessage", message.ToString(), browser);
  return false;
}

bool TestClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                                CefRefPtr<CefRequest> request, bool /*is_redirect*/) {
  Record("OnBeforeBrowse", request->GetURL().ToString(), browser);
  return false;
}

CefRequestHandler::ReturnValue TestClient::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> /*frame*/,
                                                                CefRefPtr<CefRequest> request,
                                                                CefRefPtr<CefRequestCallback> callback) {
  Record("OnBeforeResourceLoad", request->GetURL().ToString(), browser);
  // Without a hook the request goes on at once. A hook that returns RV_CONTINUE_ASYNC has to keep
  // the callback and answer it later, or the request stays suspended.
  return before_resource_load ? before_resource_load(request, callback) : RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> TestClient::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                             CefRefPtr<CefFrame> /*frame*/,
                                                             CefRefPtr<CefRequest> request) {
  Record("GetResourceHandler", request->GetURL().ToString(), browser);
  // Null means that the request is loaded in the ordinary way instead of being served by the test.
  return resource_handler ? resource_handler(request) : nullptr;
}

void TestClient::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                                        CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                        URLRequestStatus status, int64 received_content_length) {
  {
    // Both header lists are replaced on each completed load, so they describe only the latest one.
    // Header maps are multimaps, so a name that occurs several times, such as Set-Cookie, yields
    // several entries. The lists are filled before the event is recorded, so a waiter sees them in
    // place.
    std::lock_guard<std::mutex> hold(lock);
    CefRequest::HeaderMap sent;
    request->GetHeaderMap(sent);
    last_request_headers.clear();
    for (const auto& header : sent) last_request_headers.emplace_back(header.first, header.second);
    CefResponse::HeaderMap received;
    response->GetHeaderMap(received);
    last_response_headers.clear();
    for (const auto& header : received) last_response_headers.emplace_back(header.first, header.second);
  }
  std::ostringstream detail;
  detail << request->GetURL().ToString() << " status=" << static_cast<int>(status)
         << " http=" << response->GetStatus() << " bytes=" << received_content_length
         << " type=" << static_cast<int>(request->GetResourceType());
  Record("OnResourceLoadComplete", detail.str(), browser);
}

void TestClient::OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                     bool& allow_os_execution) {
  Record("OnProtocolExecution", url.ToString(), browser);
  // The parameter hides the member of the same name, so this-> is needed to read the test's
  // setting rather than assign the parameter to itself.
  allow_os_execution = this->allow_os_execution;
}

void TestClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {
  Record("OnRenderProcessTerminated", std::to_string(static_cast<int>(status)), browser);
}

// certificate_answer selects the outcome: negative returns false, which leaves CEF to reject the
// certificate; 0 takes the decision over and cancels; positive takes it over and continues despite
// the error.
bool TestClient::OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                                    const CefString& request_url, CefRefPtr<CefSSLInfo> /*ssl_info*/,
                                    CefRefPtr<CefRequestCallback> callback) {
  Record("OnCertificateError", std::to_string(static_cast<int>(cert_error)) + " " + request_url.ToString(),
         browser);
  if (certificate_answer < 0) return false;
  bool allow = certificate_answer > 0;
  // The answer comes from another thread, so it can arrive after this method has returned true.
  // The lambda copies the reference-counted callback and the flag, so neither depends on this
  // call's stack or on the client still existing.
  std::thread([callback, allow] {
    if (allow) {
      callback->Continue(true);
    } else {
      callback->Cancel();
    }
  }).detach();
  return true;
}

bool TestClient::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                               CefEventHandle /*os_event*/, bool* /*is_keyboard_shortcut*/) {
  Record("OnPreKeyEvent", std::to_string(event.type) + ":" + std::to_string(event.windows_key_code), browser);
  // False leaves the key unhandled, so it goes on to the page and OnKeyEvent can still see it if
  // the page does not consume it.
  return false;
}

bool TestClient::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                            CefEventHandle /*os_event*/) {
  Record("OnKeyEvent", std::to_string(event.type) + ":" + std::to_string(event.windows_key_code), browser);
  return false;
}

// Entries are joined without a separator, for example "drag(0,0,200,30)no-drag(170,0,30,30)". The
// structured list is kept as well, stored before the event is recorded.
void TestClient::OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                           const std::vector<CefDraggableRegion>& regions) {
  std::ostringstream detail;
  for (const auto& region : regions) {
    detail << (region.draggable ? "drag" : "no-drag") << "(" << region.bounds.x << "," << region.bounds.y
           << "," << region.bounds.width << "," << region.bounds.height << ")";
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    this->regions = regions;
  }
  Record("OnDraggableRegionsChanged", detail.str(), browser);
}

void TestClient::OnGotFocus(CefRefPtr<CefBrowser> browser) { Record("OnGotFocus", "", browser); }

bool TestClient::GetViewRect(CefRefPtr<CefBrowser> /*browser*/, CefRect& rect) {
  std::lock_guard<std::mutex> hold(lock);
  // Read under the lock, so that width and height are taken as a pair even if a test resizes the
  // view from another thread.
  rect = CefRect(0, 0, view_width, view_height);
  return true;
}

bool TestClient::GetScreenInfo(CefRefPtr<CefBrowser> /*browser*/, CefScreenInfo& screen_info) {
  std::lock_guard<std::mutex> hold(lock);
  // Only the scale factor is set; returning true tells CEF to use the structure.
  screen_info.device_scale_factor = scale;
  return true;
}

// Keeps a copy of the latest frame, since CEF's buffer is valid only during this call. Each pixel
// takes four bytes and is handled as one uint32_t. View and popup paints are stored alike, each
// replacing the one before.
void TestClient::OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType /*type*/, const RectList& dirtyRects,
                         const void* buffer, int width, int height) {
  {
    std::lock_guard<std::mutex> hold(lock);
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    // Widening width first makes the multiplication run in size_t rather than int.
    paint_pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    paint_width = width;
    paint_height = height;
    paint_dirty = dirtyRects;
    ++paint_count;
    // The last element is the bottom-right pixel of the frame. One is appended per non-empty
    // paint, giving a history that outlasts the replaced frames. The check is needed because
    // back() on an empty vector is undefined.
    if (width > 0 && height > 0) paint_corners.push_back(paint_pixels.back());
  }
  Record("OnPaint", std::to_string(width) + "x" + std::to_string(height), browser);
}

// --- The test application ---------------------------------------------------------

namespace {

// Ping(...) in the page: its arguments go to the browser process as "ping".
class PingHandler : public CefV8Handler {
 public:
  // Serves both native functions, told apart by name. Ping returns the number of arguments it was
  // given, so Ping(1, "a") returns 2. Arguments of a type not tested below are not copied into the
  // message but are still counted.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> /*object*/, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& /*exception*/) override {
    if (name == "Busy") return Busy(arguments);
    if (name != "Ping") return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ping");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (size_t i = 0; i < arguments.size(); ++i) {
      // Integers must be tested before doubles, because a whole number also passes IsDouble. In
      // the other order 3 would reach the browser process as a double and be recorded as
      // "3.000000".
      if (arguments[i]->IsInt()) {
        args->SetInt(i, arguments[i]->GetIntValue());
      } else if (arguments[i]->IsString()) {
        args->SetString(i, arguments[i]->GetStringValue());
      } else if (arguments[i]->IsBool()) {
        args->SetBool(i, arguments[i]->GetBoolValue());
      } else if (arguments[i]->IsDouble()) {
        args->SetDouble(i, arguments[i]->GetDoubleValue());
      }
    }
    context->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
    retval = CefV8Value::CreateInt(static_cast<int32>(arguments.size()));
    return true;
  }

 private:
  // Busy(ms) in the page: tells the browser process "busy" (with this
  // process's id), then holds the renderer's main thread for |ms|, as one
  // long built-in call would; its reader and the pipe go on.
  static bool Busy(const CefV8ValueList& arguments) {
    if (arguments.size() != 1 || !arguments[0]->IsInt()) return false;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("busy");
    message->GetArgumentList()->SetInt(0, static_cast<int>(GetCurrentProcessId()));
    // Sent before the sleep, so the browser process learns the process id while this thread is
    // still blocked and a test can act during that time.
    CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
    // A negative value is raised to 0 first; cast directly, -1 would become INFINITE and the
    // thread would never wake.
    Sleep(static_cast<DWORD>(std::max(0, arguments[0]->GetIntValue())));
    return true;
  }

  IMPLEMENT_REFCOUNTING(PingHandler);
};

// One class serves both sides: the command-line hook takes effect in the browser process, while
// the render handler methods run in renderer processes and report back through process messages,
// which TestClient records with the "message:" prefix.
class TestApp : public CefApp, public CefRenderProcessHandler {
 public:
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override {
    // An empty process type means the browser process; child processes are left alone.
    if (!process_type.empty() || ServerAddress().empty()) return;
    command_line->AppendSwitchWithValue("proxy-server", ServerAddress());
    command_line->AppendSwitchWithValue("proxy-bypass-list", "127.0.0.1");
  }

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnWebKitInitialized() override {
    // The extension's script runs in every new context and creates the EngineTest object. Each
    // native function is declared inside a wrapper, and its name is what Execute receives. Ping
    // forwards its arguments with apply, so it accepts any number of them, while Busy passes
    // exactly one.
    CefRegisterExtension(
        "v8/test",
        "var EngineTest = {};(function(){ EngineTest.Ping = function() {"
        " native function Ping(); return Ping.apply(this, arguments); };"
        " EngineTest.Busy = function(ms) { native function Busy(); return Busy(ms); }; })();",
        new PingHandler());
  }

  // Runs for each frame's context, subframes included, so one page can produce several
  // "context-created" messages; the URL in the message tells them apart.
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> /*context*/) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("context-created");
    message->GetArgumentList()->SetString(0, frame->GetURL());
    browser->SendProcessMessage(PID_BROWSER, message);
  }

  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                         CefRefPtr<CefV8Context> /*context*/) override {
    browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("context-released"));
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId /*source_process*/,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "whoami") {
      // The renderer's own id of the browser and its process.
      CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("whoami");
      // RendererProcessId depends on this order: it takes the number after the first comma as the
      // process id.
      answer->GetArgumentList()->SetInt(0, browser->GetIdentifier());
      answer->GetArgumentList()->SetInt(1, static_cast<int>(GetCurrentProcessId()));
      return browser->SendProcessMessage(PID_BROWSER, answer);
    }
    // A "call" message invokes the page's global onCall function in the main frame, passing each
    // list entry as a string. It returns false if there is no usable context, onCall is not a
    // function, or the call throws.
    if (message->GetName() != "call") return false;
    CefRefPtr<CefV8Context> context = browser->GetMainFrame()->GetV8Context();
    // V8 values can be created and functions run only inside an entered context. Each successful
    // Enter needs a matching Exit, so nothing between here and Exit may return early.
    if (context.get() == nullptr || !context->Enter()) return false;
    CefRefPtr<CefV8Value> function = context->GetGlobal()->GetValue("onCall");
    bool called = false;
    if (function.get() != nullptr && function->IsFunction()) {
      CefV8ValueList arguments;
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      for (size_t i = 0; i < list->GetSize(); ++i)
        arguments.push_back(CefV8Value::CreateString(list->GetString(i)));
      // ExecuteFunction gives a null pointer when the script throws; a function that returns
      // nothing still gives a value, undefined, and counts as called.
      called = function->ExecuteFunction(nullptr, arguments).get() != nullptr;
    }
    context->Exit();
    return called;
  }

  IMPLEMENT_REFCOUNTING(TestApp);
};

}  // namespace

// The new object starts without owners; the returned CefRefPtr takes the first reference, so the
// caller must hold it for as long as the app is needed.
CefRefPtr<CefApp> CreateTestApp() { return new TestApp(); }

}  // namespace engine_test
