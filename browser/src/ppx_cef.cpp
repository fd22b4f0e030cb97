// The public browser operations: each resolves its browser id through the
// registry and acts on that root window's browser.
#include "browser/src/ppx_cef.h"

#include "browser/src/bridge_values.h"
#include "browser/src/desktop_composition.h"
#include "browser/src/main_context.h"
#include "browser/src/root_window.h"
#include "browser/src/root_window_manager.h"
#include "browser/src/root_window_win.h"
#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

std::atomic<bool> HttpDnsRewriteEnabled(true);

namespace {

// One null answer covers a missing manager, an id matching no root window and a root window
// without a browser, so callers test once. The returned reference keeps the browser object usable
// after the local root window reference is released.
CefRefPtr<CefBrowser> BrowserOf(int browser_id) {
  CefRefPtr<RootWindow> root_window = RootWindow::GetForBrowser(browser_id);
  return root_window.get() != nullptr ? root_window->GetBrowser() : nullptr;
}

// The browser window of the id's root window (alive while |root_window|
// holds the root window), or null.
BrowserWindow* BrowserWindowOf(int browser_id, CefRefPtr<RootWindow>* root_window) {
  *root_window = RootWindow::GetForBrowser(browser_id);
  if (root_window->get() == nullptr) return nullptr;
  // The downcast is unchecked. It relies on RootWindow::Create making RootWindowWin objects;
  // another subclass in the registry would make this pointer invalid.
  return static_cast<RootWindowWin*>(root_window->get())->browser_window();
}

}  // namespace

void CreateBrowser(HWND parent, int width, int height, const std::string& url,
                   IBrowserWindowEvents* browser_events, IPageEvents* page_events, bool off_screen,
                   const std::string& off_screen_image, int alpha, int red, int green, int blue) {
  LOG(INFO) << "ppx::easy_cef::CreateBrowser";
  MainContext* context = MainContext::Get();
  RootWindowConfig config;
  // A single -1 discards all four parts: alpha 255 with red -1 takes the whole default colour, not
  // a default red alone.
  if (alpha == -1 || red == -1 || green == -1 || blue == -1) {
    config.background_color = context->browser_background();
  } else {
    // Each part is cut to its low 8 bits and made unsigned before shifting, because an alpha of
    // 128 or more shifted by 24 would not fit a signed int. For example 255, 16, 32, 48 gives
    // 0xFF102030, while a part of 256 becomes 0.
    config.background_color = (static_cast<uint32_t>(alpha & 0xFF) << 24) |
                              (static_cast<uint32_t>(red & 0xFF) << 16) |
                              (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
  }
  config.parent_window = parent;
  config.bounds = RECT{0, 0, width, height};
  config.off_screen_image = off_screen_image;
  // Without desktop composition an off-screen request quietly becomes a windowed browser; the
  // caller gets no sign of the change.
  config.with_osr = off_screen && IsDesktopCompositionEnabled();
  config.url = url;
  config.browser_events = browser_events;
  config.page_events = page_events;
  context->CreateRootWindow(config);
}

bool CallJavascript(int browser_id, const std::string& function_name, const std::vector<VARIANT>& args) {
  CefRefPtr<CefBrowser> browser = BrowserOf(browser_id);
  if (browser.get() == nullptr) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kCppCallJsMessage);
  // This list belongs to the message, so filling it fills what is sent. The function name takes
  // slot 0.
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  list->SetString(0, function_name);
  VariantsToListValue(args, list);
  return browser->SendProcessMessage(PID_RENDERER, message);
}

void CloseBrowser(int browser_id) {
  LOG(INFO) << "ppx::easy_cef::CloseBrowser";
  // Closing goes through the manager rather than BrowserOf because the manager holds the event
  // that tells when the browser has gone. The call therefore blocks, unlike the other operations
  // here.
  RootWindowManager* manager = MainContext::Get()->GetRootWindowManager();
  if (manager != nullptr) manager->CloseBrowser(browser_id);
}

void GoBack(int browser_id) {
  LOG(INFO) << "ppx::easy_cef::GoBack";
  CefRefPtr<CefBrowser> browser = BrowserOf(browser_id);
  if (browser.get() != nullptr) browser->GoBack();
}

void LoadURL(int browser_id, const std::string& url) {
  LOG(INFO) << "ppx::easy_cef::LoadURL";
  CefRefPtr<CefBrowser> browser = BrowserOf(browser_id);
  if (browser.get() != nullptr) browser->GetMainFrame()->LoadURL(url);
}

void ShowDevTools(int browser_id) {
  LOG(INFO) << "ppx::easy_cef::ShowDevTools";
  if (!HasDevToolsResources()) return;
  CefRefPtr<RootWindow> root_window;
  BrowserWindow* window = BrowserWindowOf(browser_id, &root_window);
  if (window == nullptr) return;
  // The engine's threads may be closing this browser while the application's thread is here, so
  // handler and browser are each taken as a counted reference and tested, although the window was
  // found.
  CefRefPtr<ClientHandler> handler = window->GetClientHandler();
  CefRefPtr<CefBrowser> browser = window->GetBrowser();
  if (handler.get() != nullptr && browser.get() != nullptr) handler->ShowDevTools(browser, CefPoint());
}

void CloseDevTools(int browser_id) {
  LOG(INFO) << "ppx::easy_cef::CloseDevTools";
  CefRefPtr<RootWindow> root_window;
  BrowserWindow* window = BrowserWindowOf(browser_id, &root_window);
  if (window == nullptr) return;
  CefRefPtr<ClientHandler> handler = window->GetClientHandler();
  CefRefPtr<CefBrowser> browser = window->GetBrowser();
  if (handler.get() != nullptr && browser.get() != nullptr) handler->CloseDevTools(browser);
}

void SetBound(int browser_id, int width, int height) {
  LOG(INFO) << "ppx::easy_cef::SetBound";
  // Declared ahead of the lookup because the window pointer is not counted: this reference must
  // last until SetBounds has returned.
  CefRefPtr<RootWindow> root_window;
  if (BrowserWindow* window = BrowserWindowOf(browser_id, &root_window))
    window->SetBounds(0, 0, width, height);
}

void SetFocus(int browser_id) {
  LOG(INFO) << "ppx::easy_cef::SetFocus";
  CefRefPtr<RootWindow> root_window;
  if (BrowserWindow* window = BrowserWindowOf(browser_id, &root_window)) window->SetFocus(true);
}

bool AppendJavascript(int browser_id, int frame_id, const std::string& script) {
  LOG(INFO) << "ppx::easy_cef::AppendJavascript";
  CefRefPtr<CefBrowser> browser = BrowserOf(browser_id);
  if (browser.get() == nullptr) return false;
  CefRefPtr<CefFrame> frame = browser->GetFrame(static_cast<int64>(frame_id));
  if (frame.get() == nullptr) return false;
  // The frame's own URL is given as the script's source, for error reports. ExecuteJavaScript
  // reports no outcome, so the true below means that the script was handed over, not that it ran
  // without errors.
  frame->ExecuteJavaScript(script, frame->GetURL(), 0);
  return true;
}

void SetHostMapping(int browser_id, const std::string& ip, const std::string& host,
                    const std::vector<std::string>& domains) {
  CefRefPtr<RootWindow> root_window;
  BrowserWindow* window = BrowserWindowOf(browser_id, &root_window);
  if (window == nullptr) return;
  CefRefPtr<ClientHandler> handler = window->GetClientHandler();
  if (handler.get() != nullptr) handler->SetHostMapping(ip, host, domains);
}

std::string VariantToString(const VARIANT* value) {
  // A null BSTR is a legal empty string, so it yields empty text. The type must be exactly
  // VT_BSTR; a by-reference string (VT_BSTR | VT_BYREF) also gives empty text.
  if (value == nullptr || value->vt != VT_BSTR || value->bstrVal == nullptr) return std::string();
  // The length comes from SysStringLen, not from a terminator, so embedded null characters
  // survive: a BSTR holding 'a', null, 'b' gives three bytes.
  return CefString(std::wstring(value->bstrVal, SysStringLen(value->bstrVal))).ToString();
}

}  // namespace easy_cef
}  // namespace ppx
