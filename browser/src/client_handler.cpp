// The fixed browser policy and the events passed on to the browser window.
#include "browser/src/client_handler.h"

#include <shlobj.h>

#include <algorithm>

#include "base/scoped_variant.h"
#include "browser/src/bridge_values.h"
#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window.h"
#include "browser/src/root_window_manager.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace ppx {
namespace easy_cef {

namespace {

// The largest storage a page may ask for.
const int64 kMaxQuotaBytes = 20 * 1024 * 1024;

// A text shorter than the prefix is compared only as far as it goes, so "spot" against "spotify:"
// is unequal and gives false without an exception. Case counts here, and an empty prefix matches
// every text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string Lower(std::string text) {
  // Only the ASCII letters change. The bytes of multi-byte UTF-8 characters pass through
  // untouched, and the result does not depend on the process locale, as tolower would.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// A null browser gives the id 0, so the log lines and delegate calls below need no null test of
// their own.
int BrowserId(CefRefPtr<CefBrowser> browser) {
  return browser.get() != nullptr ? browser->GetIdentifier() : 0;
}

}  // namespace

// The resource manager is created with the handler, so the two request hooks below can use it
// without a null test. The delegate is only borrowed: its owner has to detach it before it goes
// away.
ClientHandler::ClientHandler(Delegate* delegate, bool off_screen, const std::string& startup_url)
    : off_screen_(off_screen),
      startup_url_(startup_url),
      resource_manager_(new CefResourceManager()),
      delegate_(delegate) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::ClientHandler";
}

ClientHandler::~ClientHandler() { LOG(INFO) << "ppx::easy_cef::ClientHandler::~ClientHandler"; }

// Turns the page bridge's two messages into delegate events; true tells the engine that the
// message was handled. A page call carries the function name at index 0 and the business name at
// index 1. A context message carries the frame's URL at index 0 and its id at index 1. A message
// with another name is left unhandled.
bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId /*source_process*/,
                                             CefRefPtr<CefProcessMessage> message) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnProcessMessageReceived";
  if (message.get() == nullptr) return false;
  const std::string name = message->GetName().ToString();
  LOG(INFO) << "msg_name=" << name;
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  if (name == kJsCallCppMessage) {
    // Both indexes read below must exist. A page call that is too short is still this handler's
    // own message, so it is dropped and reported as handled.
    if (list.get() == nullptr || list->GetSize() < 2) return true;
    if (list->GetString(0).ToString() != kJsNotifyFunction) return true;
    // The business name: a page call named by a number, null or an object
    // has no name to go by.
    if (list->GetType(1) != VTYPE_STRING) {
      LOG(ERROR) << "ppx::easy_cef::ClientHandler::OnProcessMessageReceived a page call whose name is not "
                    "a string (value type "
                 << list->GetType(1) << ") is dropped";
      return true;
    }
    // The holder owns the converted values and releases them when this function returns, after the
    // delegate's call. A delegate that needs an argument later has to copy it, strings included.
    base::ScopedVariantVector args;
    ListValueToVariants(list, &args.Get());
    // The pointer is loaded once into a local, here and in the other events, so that the null test
    // and the call see the same value even if DetachDelegate runs on another thread in between.
    if (Delegate* delegate = delegate_.load()) {
      delegate->OnJSNotify(BrowserId(browser), list->GetString(1).ToString(), args.Get());
    }
    return true;
  }
  if (name == kContextCreatedMessage) {
    if (list.get() != nullptr) {
      if (Delegate* delegate = delegate_.load()) {
        delegate->OnContextCreated(BrowserId(browser), list->GetInt(1), list->GetString(0).ToString());
      }
    }
    // Unlike a page call, this message is reported as not handled even after the delegate has
    // heard of it.
    return false;
  }
  return false;
}

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                        CefRefPtr<CefContextMenuParams> /*params*/,
                                        CefRefPtr<CefMenuModel> model) {
  // The engine shows no menu for an empty model, so clearing it is enough to suppress the context
  // menu.
  if (model.get() != nullptr) model->Clear();
}

void ClientHandler::OnAddressChange(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnAddressChange url=" << url;
  // Frames inside the page report address changes too. Passing them on would replace the page's
  // address with that of an embedded frame.
  if (frame.get() == nullptr || !frame->IsMain()) return;
  if (Delegate* delegate = delegate_.load()) delegate->OnAddressChanged(url.ToString());
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser> /*browser*/, const CefString& title) {
  if (Delegate* delegate = delegate_.load()) delegate->OnTitleChanged(title.ToString());
}

void ClientHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser> /*browser*/, bool fullscreen) {
  if (Delegate* delegate = delegate_.load()) delegate->OnFullscreenChanged(fullscreen);
}

// Joins the folder with a cleaned file name. For the folder "C:\Docs" and the name
// "..\x/report.txt. " the cut after the last separator leaves "report.txt. ", the trailing space
// and dot are dropped, and the result is "C:\Docs\report.txt". It only builds text: whether the
// file exists is not looked at.
std::wstring ClientHandler::DownloadPath(const std::wstring& folder, const std::wstring& suggested_name) {
  // The name comes from the server: only its last part is used, so that it
  // cannot lead out of the folder.
  std::wstring name = suggested_name;
  // The colon counts as a separator as well, because a drive prefix such as "C:name" would
  // otherwise survive the cut.
  size_t cut = name.find_last_of(L"\\/:");
  if (cut != std::wstring::npos) name = name.substr(cut + 1);
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  // A name that ends in a separator, or that is only dots and spaces such as "..", is empty by
  // now.
  if (name.empty()) name = L"download";
  std::wstring path = folder;
  // A drive root such as "C:\" already ends in a backslash and must not get a second one. An empty
  // folder gets none, so the result stays a bare name.
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + name;
}

void ClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser> /*browser*/,
                                     CefRefPtr<CefDownloadItem> /*download_item*/,
                                     const CefString& suggested_name,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  // The download goes ahead only through Continue, so each early return in this function drops it.
  if (callback.get() == nullptr) return;
  wchar_t documents[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              documents))) {
    LOG(ERROR) << "ppx::easy_cef::ClientHandler::OnBeforeDownload no documents folder; download dropped";
    return;
  }
  // The result is not tested because a folder that is already there, the usual case, is also
  // reported as an error code.
  SHCreateDirectoryExW(nullptr, documents, nullptr);
  // The true asks the engine for its save dialog, so the path is a proposal that the user can
  // still change.
  callback->Continue(DownloadPath(documents, suggested_name.ToWString()), true);
}

void ClientHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> /*browser*/,
                                      CefRefPtr<CefDownloadItem> download_item,
                                      CefRefPtr<CefDownloadItemCallback> /*callback*/) {
  // The engine calls this repeatedly while a download runs; only the completed state is logged.
  if (download_item.get() != nullptr && download_item->IsComplete()) {
    LOG(INFO) << download_item->GetFullPath() << " download completed";
  }
}

void ClientHandler::OnDraggableRegionsChanged(CefRefPtr<CefBrowser> /*browser*/,
                                              const std::vector<CefDraggableRegion>& regions) {
  if (Delegate* delegate = delegate_.load()) delegate->OnDraggableRegionsChanged(regions);
}

void ClientHandler::OnTakeFocus(CefRefPtr<CefBrowser> /*browser*/, bool next) {
  if (Delegate* delegate = delegate_.load()) delegate->OnTakeFocus(next);
}

bool ClientHandler::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                               CefEventHandle /*os_event*/) {
  // The engine puts lParam in native_key_code, so the virtual key is what
  // tells F12. Only the press counts: the release opening the tools again
  // would leave a root window that never gets a browser.
  const bool pressed = event.type == KEYEVENT_RAWKEYDOWN || event.type == KEYEVENT_KEYDOWN;
  // The flags are compared as a whole, so Num Lock alone is tolerated but any further flag is not:
  // Shift+F12 with Num Lock on equals neither value and stays with the page.
  const bool plain = event.modifiers == EVENTFLAG_NONE || event.modifiers == EVENTFLAG_NUM_LOCK_ON;
  if (event.windows_key_code != VK_F12 || !pressed || !plain || browser.get() == nullptr) return false;
  // What ppx::easy_cef::ShowDevTools does for this browser, without looking
  // the id up from the engine's thread.
  if (HasDevToolsResources()) ShowDevTools(browser, CefPoint());
  // The key is used up even when the tools' resources are absent and nothing was opened.
  return true;
}

// Every path returns true, which cancels the popup. The delegate's answer only decides whether the
// target is loaded into the asking frame instead. This runs on the engine's IO thread, so the
// delegate must not touch UI state here without care.
bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString& target_url, const CefString& /*target_frame_name*/,
                                  CefLifeSpanHandler::WindowOpenDisposition /*target_disposition*/,
                                  bool /*user_gesture*/, const CefPopupFeatures& /*popup_features*/,
                                  CefWindowInfo& /*window_info*/, CefRefPtr<CefClient>& /*client*/,
                                  CefBrowserSettings& /*settings*/, bool* /*no_javascript_access*/) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnBeforePopup url=" << target_url;
  Delegate* delegate = delegate_.load();
  if (delegate == nullptr) return true;
  const std::string url = target_url.ToString();
  // The delegate is asked first, so it hears of the attempt even when the URL is empty or there is
  // no frame to load it into.
  if (delegate->OnBeforePopup(BrowserId(browser), url) && !url.empty() && frame.get() != nullptr) {
    frame->LoadURL(url);
  }
  return true;
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnAfterCreated";
  // The delegate gets the browser before the font set-up is started. That set-up does not depend
  // on a delegate and runs without one too.
  if (Delegate* delegate = delegate_.load()) delegate->OnBrowserCreated(browser);
  SetupFontProvider();
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::DoClose";
  // The owner is told first, while the browser's window still exists. DestroyWindow below sends
  // its messages before it returns, so a later call would come after the window is gone.
  if (Delegate* delegate = delegate_.load()) delegate->OnBrowserClosing(browser);
  // An off-screen browser has no window of its own to destroy, so false leaves the close to the
  // engine. In the windowed case this method destroys the window itself and returns true to say
  // so.
  if (off_screen_) return false;
  HWND window = browser.get() != nullptr ? browser->GetHost()->GetWindowHandle() : nullptr;
  if (window != nullptr) DestroyWindow(window);
  return true;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnBeforeClose";
  LOG(INFO) << "browser [" << BrowserId(browser) << "] OnBeforeClose";
  // This is the engine's last call about the browser's life; references to it should be released
  // by the time it returns.
  if (Delegate* delegate = delegate_.load()) delegate->OnBrowserClosed(browser);
}

void ClientHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> /*browser*/, bool is_loading, bool can_go_back,
                                         bool can_go_forward) {
  if (Delegate* delegate = delegate_.load())
    delegate->OnLoadingStateChanged(is_loading, can_go_back, can_go_forward);
}

void ClientHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnLoadStart";
  if (Delegate* delegate = delegate_.load()) delegate->OnLoadStart(browser, frame);
}

// Raised for each frame that finishes, not only the main one, so the delegate has to look at the
// frame to tell when the page itself is done.
void ClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              int http_status_code) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnLoadEnd";
  if (Delegate* delegate = delegate_.load()) delegate->OnLoadEnd(browser, frame, http_status_code);
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                ErrorCode error_code, const CefString& error_text,
                                const CefString& failed_url) {
  // The engine also reports an aborted load when a navigation is cancelled or replaced by another,
  // which is no failure to show the user.
  if (error_code == ERR_ABORTED) return;
  // The engine cannot load this scheme itself; OnProtocolExecution hands it to the operating
  // system, so the error is expected and kept from the delegate.
  if (error_code == ERR_UNKNOWN_URL_SCHEME && frame.get() != nullptr &&
      StartsWith(frame->GetURL().ToString(), "spotify:")) {
    return;
  }
  if (Delegate* delegate = delegate_.load()) {
    delegate->OnLoadError(browser, frame, error_code, error_text.ToString(), failed_url.ToString());
  }
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, bool is_redirect) {
  // The answer is passed up, but the navigation always proceeds.
  if (Delegate* delegate = delegate_.load()) delegate->OnBeforeBrowse(browser, frame, request, is_redirect);
  return false;
}

// Runs on the IO thread in one of two modes. With the rewrite off, the delegate may edit the
// request. With it on, RewriteRequest takes over and may hold the request back for a lookup. A
// request that is not held back ends at the resource manager, whose answer is returned.
ClientHandler::ReturnValue ClientHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                               CefRefPtr<CefFrame> frame,
                                                               CefRefPtr<CefRequest> request,
                                                               CefRefPtr<CefRequestCallback> callback) {
  if (!HttpDnsRewriteEnabled.load()) {
    if (Delegate* delegate = delegate_.load()) {
      delegate->OnBeforeResourceLoad(browser, frame, request, callback);
      // This must follow the delegate's call, because it checks the Host headers the delegate may
      // just have set.
      KeepMappedHostNamesOnTheirAddresses(request);
    }
  } else if (RewriteRequest(browser, frame, request, callback)) {
    // From here on the request stands still until its callback is answered, and the resource
    // manager is not asked in this call.
    return RV_CONTINUE_ASYNC;  // the HTTP-DNS lookup's answer continues it
  }
  return resource_manager_->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
  // The manager found its handler for this request during OnBeforeResourceLoad, so that call has
  // to come first. A null result lets the engine load the resource as usual.
  return resource_manager_->GetResourceHandler(browser, frame, request);
}

void ClientHandler::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                           URLRequestStatus status, int64 /*received_content_length*/) {
  if (status != UR_SUCCESS || request.get() == nullptr || response.get() == nullptr) return;
  Delegate* delegate = delegate_.load();
  // Tested before the headers are read, which saves copying both maps when nobody listens.
  if (delegate == nullptr) return;
  // Both maps are multimaps, so a header that occurs several times, such as Set-Cookie, keeps one
  // entry for each occurrence. They are locals: the delegate's references end with the call.
  CefRequest::HeaderMap request_headers;
  CefResponse::HeaderMap response_headers;
  request->GetHeaderMap(request_headers);
  response->GetHeaderMap(response_headers);
  delegate->OnResourceLoadComplete(browser, frame, request_headers, response_headers);
}

bool ClientHandler::OnQuotaRequest(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*origin_url*/,
                                   int64 new_size, CefRefPtr<CefRequestCallback> callback) {
  // The limit itself is still granted: 20 * 1024 * 1024 is 20971520 bytes, and 20971521 is
  // refused. The size asked for is the new total, not an increase.
  if (callback.get() != nullptr) callback->Continue(new_size <= kMaxQuotaBytes);
  return true;
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser> /*browser*/, const CefString& url,
                                        bool& allow_os_execution) {
  // The flag is only ever raised here; for other schemes the engine's own value stands.
  if (StartsWith(url.ToString(), "spotify:")) allow_os_execution = true;
}

bool ClientHandler::OnCertificateError(CefRefPtr<CefBrowser> /*browser*/, cef_errorcode_t /*cert_error*/,
                                       const CefString& /*request_url*/, CefRefPtr<CefSSLInfo> /*ssl_info*/,
                                       CefRefPtr<CefRequestCallback> /*callback*/) {
  return false;  // cancels the request
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {
  LOG(INFO) << "ppx::easy_cef::ClientHandler::OnRenderProcessTerminated status=" << static_cast<int>(status);
  // The crash page kills its renderer on purpose, so loading it again would repeat the crash
  // without end.
  if (startup_url_.empty() || startup_url_ == "chrome://crash" || browser.get() == nullptr) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (frame.get() == nullptr) return;
  // Both sides are lowered because the engine may spell the host differently from the configured
  // text. The prefix test then also covers added queries: a start-up page ending in "/Home"
  // matches a current "/home?tab=2", so no reload follows.
  const std::string url = Lower(frame->GetURL().ToString());
  // A renderer that died on the start-up page itself is not reloaded: it
  // would likely die again.
  if (url.empty() || StartsWith(url, Lower(startup_url_))) return;
  // The original spelling is loaded, not the lowered one, since a server may tell paths apart by
  // case.
  frame->LoadURL(startup_url_);
}

void ClientHandler::ShowDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_at) {
  if (browser.get() == nullptr) return;
  if (!CefCurrentlyOn(TID_UI)) {
    // The bound task holds a reference to this handler and to the browser, so both live until it
    // runs, and it then passes the thread test above.
    CefPostTask(TID_UI, ::base::Bind(&ClientHandler::ShowDevTools, this, browser, inspect_at));
    return;
  }
  // These start out empty and are handed to the root window's creation to be set up; the engine
  // then gets the same objects. The root window must therefore exist before the engine's
  // ShowDevTools is called.
  CefWindowInfo window_info;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  CefPopupFeatures features;
  CefRefPtr<RootWindow> root =
      RootWindowManager::CreatePopupRootWindowOfCurrent(false, features, window_info, client, settings, true);
  if (root.get() == nullptr) return;
  browser->GetHost()->ShowDevTools(window_info, client, settings, inspect_at);
  // The engine only focuses tools that are open already: a root window that
  // got no browser by then is dropped.
  root->CheckBrowserCreated();
}

void ClientHandler::CloseDevTools(CefRefPtr<CefBrowser> browser) {
  if (browser.get() != nullptr) browser->GetHost()->CloseDevTools();
}

// Calls add up: a repeated address takes the newer host, while domains are merged. After {a} and
// then {a, b} the set holds a and b, and nothing is removed here.
void ClientHandler::SetHostMapping(const std::string& ip, const std::string& host,
                                   const std::vector<std::string>& domains) {
  // One lock covers both containers and the flag, so a reader that holds it on the IO thread sees
  // either none or all of this call's changes.
  std::lock_guard<std::mutex> hold(host_mapping_lock_);
  ip_to_host_[ip] = host;
  dns_domains_.insert(domains.begin(), domains.end());
  host_mapping_set_ = true;
}

}  // namespace easy_cef
}  // namespace ppx
