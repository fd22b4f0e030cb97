// The browser library's face toward the application: start-up and shutdown
// (through MainContext, main_context.h, and ppx::easy_cef::Shutdown), the
// browser operations addressed by browser id, and the two event interfaces an
// application window implements and hands over when it creates a browser.
//
// A browser id is the engine's identifier of a browser; the application
// learns it from IBrowserWindowEvents::OnBrowserCreated and keeps -1 for
// none. An id that names no live browser makes an operation do nothing (and
// return false where it returns a value). Text arguments and event texts are
// UTF-8, except inside VARIANTs (BSTR).
//
// The application calls the operations on its UI thread. The events arrive on
// the engine's threads, never on the application's UI thread:
// - engine UI thread: IPageEvents (all), OnBrowserCreated, OnContextCreated,
//   OnBrowserClosed, OnBeforeBrowse, OnAddressChange;
// - engine IO thread: OnBeforePopup, OnResourceLoadComplete,
//   OnBeforeResourceLoad;
// - OnAllBrowsersClosed: the thread on which the last browser went.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace ppx {
namespace easy_cef {

// What happens inside the page. The library never owns or deletes it.
class IPageEvents {
 public:
  // The page called WenroApp.JSNotifyCppFunc(name, args...). Arguments are
  // VT_I4, VT_R8, VT_BOOL, VT_BSTR or VT_EMPTY (null, undefined, objects);
  // the library frees the BSTRs after the call returns.
  virtual void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) = 0;
  // Every frame, main and sub-frames; frame id is the low 32 bits of the
  // engine's frame identifier.
  virtual void OnLoadEnd(int browser_id, int frame_id, const std::string& frame_url) = 0;
  virtual void OnLoadStart(int browser_id, int frame_id, const std::string& frame_url) {
    (void)browser_id, (void)frame_id, (void)frame_url;
  }
  // Never for -3 (aborted), nor -302 on a frame showing a "spotify:" URL.
  virtual void OnLoadError(int browser_id, int frame_id, int error_code, const std::string& error_text,
                           const std::string& failed_url) {
    (void)browser_id, (void)frame_id, (void)error_code, (void)error_text, (void)failed_url;
  }
  virtual ~IPageEvents() {}
};

// Request and response headers of a finished resource, name to value.
typedef std::multimap<std::string, std::string> HeaderMultimap;

// What happens to the browser. The library never owns or deletes it.
class IBrowserWindowEvents {
 public:
  virtual void OnBrowserCreated(int browser_id) = 0;
  // A script context was created in a frame of the page.
  virtual void OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) {
    (void)browser_id, (void)frame_id, (void)frame_url;
  }
  virtual void OnBrowserClosed(int browser_id) = 0;
  // The last browser of the library has gone; raised on the events of the
  // first browser created with an events sink, every time the count of
  // browsers falls to none.
  virtual void OnAllBrowsersClosed() {}
  // The page asks for a new window. Popups are always refused; true loads
  // |target_url| into the frame that asked.
  virtual bool OnBeforePopup(int browser_id, const std::string& target_url) {
    (void)browser_id, (void)target_url;
    return true;
  }
  // The navigation proceeds whatever the answer.
  virtual bool OnBeforeBrowse(int browser_id, const std::string& url) {
    (void)browser_id, (void)url;
    return false;
  }
  // The main frame's address changed.
  virtual void OnAddressChange(const std::string& url) { (void)url; }
  // A resource finished loading successfully.
  virtual void OnResourceLoadComplete(int browser_id, const std::string& frame_url,
                                      const HeaderMultimap& request_headers,
                                      const HeaderMultimap& response_headers) {
    (void)browser_id, (void)frame_url, (void)request_headers, (void)response_headers;
  }
  // Before each request while the library's own HTTP-DNS rewrite is off;
  // headers put into |headers_to_add| are added to the request.
  virtual void OnBeforeResourceLoad(int browser_id, const std::string& frame_url,
                                    std::map<std::string, std::string>& headers_to_add) {
    (void)browser_id, (void)frame_url, (void)headers_to_add;
  }
  virtual ~IBrowserWindowEvents() {}
};

// Creates a browser inside |parent| at (0, 0, width, height), loading |url|.
// The id arrives later through |browser_events|->OnBrowserCreated. Any colour
// part of -1 takes the library's default background (opaque white).
// Off-screen is used only when requested and the desktop composes windows;
// otherwise the browser is windowed.
void CreateBrowser(HWND parent, int width, int height, const std::string& url,
                   IBrowserWindowEvents* browser_events, IPageEvents* page_events, bool off_screen,
                   const std::string& off_screen_image, int alpha, int red, int green, int blue);

// Calls the page function registered under |function_name| with
// WenroApp.RegisterCppNotifyCppFunc. True once the message was handed to the
// engine (whether or not the page registered the name). VARIANT types other
// than VT_I4, VT_INT, VT_UINT, VT_R8, VT_BSTR and VT_BOOL arrive as null.
bool CallJavascript(int browser_id, const std::string& function_name, const std::vector<VARIANT>& args);

// Closes the browser (the page's unload handling runs) and returns when it
// has gone, serving the calling thread's messages meanwhile; after about 10 s
// it forces the close and stops waiting.
void CloseBrowser(int browser_id);

void GoBack(int browser_id);
void LoadURL(int browser_id, const std::string& url);

// Opens the engine's developer tools for the browser in a window of their
// own; only when "devtools_resources.pak" lies beside the engine library.
void ShowDevTools(int browser_id);
void CloseDevTools(int browser_id);

// Places the browser at (0, 0, width, height) inside its parent.
void SetBound(int browser_id, int width, int height);
void SetFocus(int browser_id);

// Runs |script| in the frame |frame_id| (low 32 bits of the engine's frame
// identifier, as the events give it). False when the frame is not there.
bool AppendJavascript(int browser_id, int frame_id, const std::string& script);

// Requests to |ip| carry "Host: |host|", and requests to hosts in |domains|
// go to addresses from the HTTP-DNS service; only while the library's own
// rewrite is on (HttpDnsRewriteEnabled).
void SetHostMapping(int browser_id, const std::string& ip, const std::string& host,
                    const std::vector<std::string>& domains);

// Closes down the library and the engine: the browser registry, the engine,
// GDI+. Called once, after the application's message loop has ended.
void Shutdown();

// The UTF-8 text of a VT_BSTR; empty for anything else or null.
std::string VariantToString(const VARIANT* value);

// Process-wide switches, written by the application before the engine starts.
// True (the default): the library rewrites requests through HTTP-DNS itself;
// false: IBrowserWindowEvents::OnBeforeResourceLoad is asked instead.
extern std::atomic<bool> HttpDnsRewriteEnabled;
// True: dragging a draggable page region uses the system's move loop; false
// (the default): the library moves the window itself.
extern std::atomic<bool> DragBySystemMove;

}  // namespace easy_cef
}  // namespace ppx
