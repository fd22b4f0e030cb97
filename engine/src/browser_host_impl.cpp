/*
 * Runs a browser in the browser process: creates it, loads its pages, shows what its renderer
 * draws and closes it. A load goes from Navigate through the main request, a scan for
 * sub-resources and their requests to Commit, which hands the document to the renderer; the
 * renderer's answer ends it in FinishLoad. Results from other threads return as UI thread tasks
 * with a navigation id, so that answers to a replaced load are dropped. Application handlers run
 * in the middle of these steps and may close the browser, hence the repeated checks of closed_.
 */
#include "engine/src/browser_host_impl.h"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "engine/src/browser_messages.h"
#include "engine/src/browser_runtime_link.h"
#include "engine/src/engine_log.h"
#include "engine/src/ipc_channel.h"
#include "engine/src/request_fetcher.h"
#include "engine/src/request_subresources.h"
#include "engine/src/request_url.h"
#include "engine/src/subresource_scan.h"
#include "engine/src/view_size.h"
#include "include/base/cef_bind.h"
#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

// Every browser from its creation to OnBeforeClose. The registry's reference
// keeps a browser alive whether or not the application holds one.
std::mutex g_registry_lock;
// The map is allocated once and never deleted, so no static destructor releases browsers while the
// process exits. Callers hold g_registry_lock around their use of it.
std::map<int, CefRefPtr<BrowserHostImpl>>& Registry() {
  static auto* registry = new std::map<int, CefRefPtr<BrowserHostImpl>>();
  return *registry;
}

int NextBrowserId() {
  static std::atomic<int> next{1};
  return next.fetch_add(1);
}

// Nothing is fetched for this address: Navigate recognises its scheme and supplies a built-in
// page.
const char kDevToolsUrl[] = "chrome-devtools://devtools/inspector.html";

// A document goes to the renderer in one message with its sub-resources, and
// the channel refuses a message above IpcChannel::kMaxFrame. A load whose
// bytes come to more than this (room is left for the message's own framing)
// cannot be delivered and fails.
const size_t kMaxDeliveredBytes = IpcChannel::kMaxFrame - 1024 * 1024;

// Lowers that bound to the switch's value (bytes) in this process: tests
// reach it without moving hundreds of megabytes.
const char kMaxPageBytesSwitch[] = "engine-max-page-bytes";

size_t MaxDeliveredBytes() {
  static const size_t bound = [] {
    CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
    const std::string value =
        line.get() != nullptr ? line->GetSwitchValue(kMaxPageBytesSwitch).ToString() : "";
    char* end = nullptr;
    const unsigned long long lowered = std::strtoull(value.c_str(), &end, 10);
    // The switch can only lower the bound. An empty value, trailing characters ("10k"), zero, or a
    // number at or above the built-in bound leaves that one in force. The result is worked out on
    // first use and kept, so the warning below is logged once.
    if (value.empty() || *end != '\0' || lowered == 0 || lowered >= kMaxDeliveredBytes)
      return kMaxDeliveredBytes;
    LOG(WARNING) << "A page and its resources may come to " << lowered << " bytes at most (--"
                 << kMaxPageBytesSwitch << ")";
    return static_cast<size_t>(lowered);
  }();
  return bound;
}

// What one text adds to the message: its UTF-16 form and its length.
size_t EncodedTextBytes(const std::string& text) { return 2 * text.size() + 8; }

// Makes fetched text fit to stand inside the <pre> that OnMainResponse builds. The input is walked
// once and the output is never read again, so the '&' of an inserted entity is not escaped a
// second time: "a<b" becomes "a&lt;b".
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Hands a URL to whatever the system has registered for its scheme, on a
// thread of its own: starting another program must not hold up the UI
// thread, and a scheme nobody handles fails without a dialog.
void OpenWithSystem(const std::string& url) {
  std::wstring wide = CefString(url).ToWString();
  // The thread is detached and outlives this call, so it takes its own copy of the string; lpFile
  // points into that copy until ShellExecuteExW returns.
  std::thread([wide] {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
      LOG(WARNING) << "No program took " << CefString(wide).ToString() << " (" << GetLastError() << ")";
    }
    // CoUninitialize has to balance a successful CoInitializeEx only; after a failed one there is
    // nothing to undo.
    if (SUCCEEDED(com)) CoUninitialize();
  }).detach();
}

CefRefPtr<CefBinaryValue> Binary(const std::string& bytes) {
  return CefBinaryValue::Create(bytes.data(), bytes.size());
}

}  // namespace

// One navigation of the main frame, from OnBeforeBrowse to load end.
struct BrowserHostImpl::Navigation {
  // Tasks that bring back results carry this number instead of a pointer, because the Navigation
  // may have been freed by the time they run.
  int id = 0;
  std::string url;
  std::string html_override;  // LoadString and engine pages: no request
  // True for a new address, which gets its own history entry; false for back, forward and reload.
  bool keep_history = false;
  // The stages are passed in this order. Handlers of late results compare the stage as well as the
  // id, so a message that does not fit the current step is ignored.
  enum class Stage { kRequest, kScan, kSubresources, kRenderer } stage = Stage::kRequest;
  CefRefPtr<RequestJob> main_job;
  std::vector<CefRefPtr<RequestJob>> jobs;
  // Sub-resources still without an answer. A failed one counts as answered too, and the document
  // is committed when this reaches zero.
  size_t pending = 0;
  int status = 0;
  std::string html;
  // While the document is scanned for its resources; cancelled with the
  // navigation.
  std::unique_ptr<SubresourceScan> scan;
  // Bodies by URL, as they go into the commit message; a URL that arrives twice keeps the later
  // body.
  std::map<std::string, std::string> resources;
  // The message that delivers the document, as far as it is known.
  size_t delivered_bytes = 0;
};

BrowserHostImpl::BrowserHostImpl(const CreateParams& params)
    : id_(NextBrowserId()),
      is_popup_(params.is_popup),
      is_devtools_(params.is_devtools),
      windowless_(params.window_info.windowless_rendering_enabled != 0),
      client_(params.client),
      request_context_(params.request_context),
      main_frame_(new BrowserFrameImpl(this, BrowserFrameImpl::NextIdentifier())),
      window_info_(params.window_info),
      settings_(params.settings),
      opener_(params.opener),
      startup_url_(params.url) {
  // Zero means that no colour was set: the browser's own setting comes first, then that of the
  // process, then white. The alpha byte is then forced to full, so 0x00336699 is used as
  // 0xFF336699.
  cef_color_t color = settings_.background_color;
  if (color == 0) color = BrowserSettingsOfProcess().background_color;
  if (color == 0) color = 0xFFFFFFFF;
  background_ = color | 0xFF000000u;  // the engine paints opaque pages
  if (request_context_.get() == nullptr) request_context_ = CefRequestContext::GetGlobalContext();
}

BrowserHostImpl::~BrowserHostImpl() {}

bool BrowserHostImpl::CreateAsync(const CreateParams& params) {
  // The parameters are copied into the task, so the caller's object may go away at once. The
  // result tells only whether the task was posted, not whether a browser came of it.
  return CefPostTask(TID_UI, base::Bind([](CreateParams copy) { CreateOnUI(copy); }, params));
}

// For the UI thread. When Init fails, the local reference is the last one and the object goes with
// it; on success the registry holds a reference too, so callers may drop the result, as
// CreateAsync does.
CefRefPtr<BrowserHostImpl> BrowserHostImpl::CreateOnUI(const CreateParams& params) {
  CefRefPtr<BrowserHostImpl> browser = new BrowserHostImpl(params);
  if (!browser->Init()) return nullptr;
  return browser;
}

CefRefPtr<BrowserHostImpl> BrowserHostImpl::FromId(int id) {
  std::lock_guard<std::mutex> hold(g_registry_lock);
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

std::vector<CefRefPtr<BrowserHostImpl>> BrowserHostImpl::All() {
  // The references are copied out under the lock, so a caller can walk the list and close browsers
  // without holding it; FinishClose takes the same lock to remove an entry.
  std::lock_guard<std::mutex> hold(g_registry_lock);
  std::vector<CefRefPtr<BrowserHostImpl>> all;
  for (auto& entry : Registry()) all.push_back(entry.second);
  return all;
}

bool BrowserHostImpl::Init() {
  if (windowless_) {
    // Refusing here is what lets UpdateOsrView use client_ without a check of its own.
    if (client_.get() == nullptr || client_->GetRenderHandler().get() == nullptr) {
      LOG(ERROR) << "An off-screen browser needs a render handler; browser not created";
      return false;
    }
    // The size is read before there is a renderer, so the resize message sent from inside goes
    // nowhere; EnsureInRenderer sends the size again once a renderer has taken the browser.
    UpdateOsrView();
  } else {
    view_.reset(new BrowserViewWindow());
    RECT bounds = {window_info_.x, window_info_.y, window_info_.x + window_info_.width,
                   window_info_.y + window_info_.height};
    // CW_USEDEFAULT is a marker and not a coordinate, so edges computed from it mean nothing; an
    // empty rectangle is passed instead.
    if (window_info_.x == CW_USEDEFAULT) bounds = RECT{0, 0, 0, 0};
    DWORD style = window_info_.style != 0
                      ? window_info_.style
                      : (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE);
    std::wstring title = CefString(&window_info_.window_name).ToWString();
    if (!view_->Create(this, window_info_.parent_window, style, window_info_.ex_style, bounds, title,
                       background_)) {
      view_.reset();
      return false;
    }
    host_window_.store(view_->host());
  }
  {
    std::lock_guard<std::mutex> hold(g_registry_lock);
    // Registered before OnAfterCreated, so that a handler looking the browser up by id during that
    // call finds it. The failures above return before this point and leave no entry behind.
    Registry()[id_] = this;
  }
  // The result is not needed here: without a renderer the browser still exists, and the next
  // navigation tries again and reports the failure as a load error.
  EnsureInRenderer();
  if (client_.get() != nullptr) {
    if (CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler()) handler->OnAfterCreated(this);
  }
  // The handler may have closed the browser already. It was created and announced all the same, so
  // this counts as success, but nothing is loaded into it.
  if (closed_) return true;
  if (is_devtools_) {
    Navigate(kDevToolsUrl, TT_EXPLICIT, std::string(), true);
  } else if (!startup_url_.empty()) {
    Navigate(startup_url_, TT_EXPLICIT, std::string(), true);
  }
  return true;
}

// --- Renderer side of the browser ------------------------------------------

bool BrowserHostImpl::EnsureInRenderer() {
  // A generation names one renderer process, and 0 stands for none. If the process held so far is
  // still running there is nothing to do; otherwise its number moves to left_generation_, by which
  // OnRendererGone recognises the late report of its end.
  const int held = renderer_generation_.load();
  if (held != 0) {
    if (RendererProcessRunning(held)) return true;
    // Its renderer ended and the report is still on its way.
    left_generation_ = held;
    renderer_generation_ = 0;
  }
  // A new renderer whose pipe refuses the message is given up, and a second
  // try starts another.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int generation = StartRendererProcess(id_);
    if (generation == 0) break;
    CefRefPtr<CefProcessMessage> create = CefProcessMessage::Create(kMsgCreate);
    create->GetArgumentList()->SetInt(0, static_cast<int>(main_frame_->GetIdentifier()));
    create->GetArgumentList()->SetBool(1, is_popup_);
    create->GetArgumentList()->SetInt(2, static_cast<int>(background_));
    if (SendToRendererOf(generation, id_, create)) {
      // Published only after the create message has been accepted. Other threads send scripts
      // through SendToRenderer, which refuses while this is 0, so nothing can reach the new
      // renderer ahead of the message that introduces the browser.
      renderer_generation_ = generation;
      SendViewSize();
      return true;
    }
    // The process started for this attempt did not take the browser, so it is given up before
    // another is started; renderer_generation_ never held its number.
    AbandonRenderer(generation);
  }
  LOG(ERROR) << "Browser " << id_ << ": no renderer process";
  return false;
}

bool BrowserHostImpl::SendToRenderer(CefRefPtr<CefProcessMessage> message) {
  // Never to a renderer that does not hold this browser: it would drop it.
  const int generation = renderer_generation_.load();
  return generation != 0 && SendToRendererOf(generation, id_, message);
}

void BrowserHostImpl::SendViewSize() {
  CefRefPtr<CefProcessMessage> resize = CefProcessMessage::Create(kMsgResize);
  resize->GetArgumentList()->SetInt(0, view_width_);
  resize->GetArgumentList()->SetInt(1, view_height_);
  SendToRenderer(resize);
}

bool BrowserHostImpl::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_RENDERER || message.get() == nullptr || !message->IsValid() || closed_)
    return false;
  // Names used by the engine's own protocol are refused, because the receiving side could not tell
  // an application's message from the engine's. OnRendererMessage applies the same test in the
  // other direction.
  if (IsEngineMessage(message->GetName().ToString())) return false;
  return SendToRenderer(message);
}

void BrowserHostImpl::ExecuteJavaScriptInPage(const std::string& code, const std::string& script_url,
                                              int start_line) {
  // May be called on any thread through the frame. The script is sent at once and the result of
  // sending is not looked at: with no renderer at the moment, the script is dropped and not kept
  // for later.
  if (closed_) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgExecute);
  message->GetArgumentList()->SetString(0, code);
  message->GetArgumentList()->SetString(1, script_url);
  message->GetArgumentList()->SetInt(2, start_line);
  SendToRenderer(message);
}

// --- Navigation -------------------------------------------------------------

void BrowserHostImpl::LoadURLFromAnyThread(const std::string& url) {
  // Off the UI thread the method posts itself and returns; the bound task holds a reference, so
  // the browser lives until it has run. On the UI thread the load starts before the call returns.
  // The other methods that test CefCurrentlyOn work the same way.
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::LoadURLFromAnyThread, this, url));
    return;
  }
  Navigate(url, TT_EXPLICIT, std::string(), true);
}

void BrowserHostImpl::LoadStringFromAnyThread(const std::string& html, const std::string& url) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::LoadStringFromAnyThread, this, html, url));
    return;
  }
  // Navigate takes an empty override to mean that the URL must be requested. An empty string from
  // the application is therefore replaced by a single space, which still shows as a blank page.
  Navigate(url, TT_EXPLICIT, html.empty() ? std::string(" ") : html, true);
}

bool BrowserHostImpl::CanGoBack() { return can_go_back_.load(); }
bool BrowserHostImpl::CanGoForward() { return can_go_forward_.load(); }

void BrowserHostImpl::GoBack() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::GoBack, this));
    return;
  }
  const int target = history_.BackIndex();
  if (target < 0) return;
  // The position in the history does not move yet: OnMainResponse applies this index when the
  // answer arrives, so a load that fails before then leaves the position alone. With entries A and
  // B, going back from B loads A and keeps B for going forward, since no new entry is pushed.
  pending_history_index_ = target;
  Navigate(history_.UrlAt(target), TT_EXPLICIT, std::string(), false);
}

void BrowserHostImpl::GoForward() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::GoForward, this));
    return;
  }
  const int target = history_.ForwardIndex();
  if (target < 0) return;
  pending_history_index_ = target;
  Navigate(history_.UrlAt(target), TT_EXPLICIT, std::string(), false);
}

void BrowserHostImpl::Reload() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::Reload, this));
    return;
  }
  // The address comes from the frame and not from the history. FailLoad also stores the address
  // there, so a reload after a failed load tries that address again. Before the first load it is
  // empty and there is nothing to do.
  std::string url = main_frame_->GetURL().ToString();
  if (url.empty()) return;
  pending_history_index_ = -1;  // the history stays as it is
  Navigate(url, TT_RELOAD, std::string(), false);
}

void BrowserHostImpl::StopLoad() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::StopLoad, this));
    return;
  }
  AbortNavigation(true);
}

// Gathers what a request job needs to call the application on behalf of this browser. The gate is
// the one that FinishClose shuts, which ties the hooks of the jobs to the life of the browser;
// without a client the handler stays null.
JobOwner BrowserHostImpl::MakeJobOwner() {
  JobOwner owner;
  owner.browser = this;
  owner.frame = main_frame_.get();
  if (client_.get() != nullptr) owner.handler = client_->GetRequestHandler();
  owner.gate = hook_gate_;
  return owner;
}

void BrowserHostImpl::RaiseLoadingState(bool loading) {
  // Handlers hear changes only, so callers may ask for a state without knowing the current one:
  // two calls with false in a row give at most one notification. The new state is stored before
  // the handler runs, so a call made from inside it compares against the right value.
  if (loading == loading_state_raised_ || closed_) return;
  loading_state_raised_ = loading;
  if (client_.get() == nullptr) return;
  if (CefRefPtr<CefLoadHandler> handler = client_->GetLoadHandler()) {
    handler->OnLoadingStateChange(this, loading, CanGoBack(), CanGoForward());
  }
}

void BrowserHostImpl::AbortNavigation(bool report) {
  if (!navigation_) return;
  // The navigation is taken out of the member before anything else happens. Code reached from the
  // handler below then finds no load under way, and a late answer of a cancelled job fails the id
  // check.
  std::unique_ptr<Navigation> navigation = std::move(navigation_);
  if (navigation->main_job.get() != nullptr) navigation->main_job->Cancel();
  for (auto& job : navigation->jobs) job->Cancel();
  if (report && !closed_ && client_.get() != nullptr) {
    if (CefRefPtr<CefLoadHandler> handler = client_->GetLoadHandler()) {
      handler->OnLoadError(this, main_frame_.get(), ERR_ABORTED, NetErrorName(ERR_ABORTED), navigation->url);
    }
  }
  loading_ = false;
}

// Takes the address by value because callers pass navigation_->url, and the first statement
// destroys the object that owns that string.
void BrowserHostImpl::FailLoad(int error, std::string url) {
  // Pointers to the navigation are invalid from here on, so callers return right after FailLoad
  // without touching theirs.
  navigation_.reset();
  // The frame shows the failed address from here on, as an error page
  // would; handlers look at it to tell which load failed.
  main_frame_->SetURL(url);
  // A load can fail before OnMainResponse has announced it. Raising the state first gives the
  // application a start and an end around the error; if it was raised already, this call does
  // nothing.
  RaiseLoadingState(true);
  if (!closed_ && client_.get() != nullptr) {
    if (CefRefPtr<CefLoadHandler> handler = client_->GetLoadHandler()) {
      handler->OnLoadError(this, main_frame_.get(), static_cast<cef_errorcode_t>(error), NetErrorName(error),
                           url);
    }
  }
  RaiseLoadingState(false);
  loading_ = false;
}

void BrowserHostImpl::Navigate(const std::string& url, CefRequest::TransitionType transition,
                               const std::string& html_override, bool keep_history) {
  if (closed_ || closing_) return;
  // A navigation under way ends here: its owner hears ERR_ABORTED.
  AbortNavigation(true);

  std::unique_ptr<Navigation> navigation(new Navigation());
  navigation->id = ++next_navigation_id_;
  navigation->url = url;
  navigation->html_override = html_override;
  navigation->keep_history = keep_history;

  CefRefPtr<RequestImpl> request = new RequestImpl();
  request->SetURL(url);
  request->SetMethod("GET");
  request->SetResourceType(RT_MAIN_FRAME);
  request->SetTransitionType(transition);
  request->SetFirstPartyForCookies(url);

  CefRefPtr<CefRequestHandler> handler;
  if (client_.get() != nullptr) handler = client_->GetRequestHandler();
  if (handler.get() != nullptr) {
    // The request is read-only while the handler looks at it, so OnBeforeBrowse can refuse the
    // navigation but not alter it. It is made writable again before it goes on to the request job.
    request->SetReadOnly(true);
    bool cancel = handler->OnBeforeBrowse(this, main_frame_.get(), request.get(), false);
    request->SetReadOnly(false);
    if (closed_) return;
    if (cancel) {
      // The load that this one replaced may have left the loading state raised, and no other load
      // follows to lower it.
      RaiseLoadingState(false);
      loading_ = false;
      return;
    }
  }
  loading_ = true;

  std::string scheme = UrlScheme(url);
  // The debugging addresses are the host's to load: a page that links to
  // them does not stop or crash its own renderer.
  const bool from_host = transition != TT_LINK;
  if (url == "chrome://hang" && from_host) {
    // The renderer stops answering until it is ended for it;
    // OnRenderProcessTerminated follows.
    if (EnsureInRenderer()) SendToRenderer(CefProcessMessage::Create(kMsgHang));
    loading_ = false;
    return;
  }
  if ((url == "chrome://crash" || url.rfind(kCrashFaultUrl, 0) == 0) && from_host) {
    // The renderer ends as if it had crashed, or really faults (for the
    // process's own crash handler); OnRenderProcessTerminated follows.
    CefRefPtr<CefProcessMessage> crash = CefProcessMessage::Create(kMsgCrash);
    crash->GetArgumentList()->SetBool(0, url != "chrome://crash");
    if (EnsureInRenderer()) SendToRenderer(crash);
    loading_ = false;
    return;
  }
  bool engine_page = !html_override.empty() || url == "about:blank" || scheme == "chrome-devtools";
  if (!engine_page && scheme != "http" && scheme != "https") {
    // A scheme the engine does not load: the system may take it.
    bool allow_os = false;
    if (handler.get() != nullptr) handler->OnProtocolExecution(this, url, allow_os);
    if (closed_) return;
    if (allow_os) OpenWithSystem(url);
    FailLoad(scheme.empty() ? ERR_INVALID_URL : ERR_UNKNOWN_URL_SCHEME, url);
    return;
  }
  // Checked before any request is made, so that nothing is fetched for a page that could not be
  // shown. Commit checks again, since the renderer may end while the requests run.
  if (!EnsureInRenderer()) {
    FailLoad(ERR_FAILED, url);
    return;
  }
  // From here on the load counts as under way and can be aborted. The special addresses and
  // failures above return earlier and leave navigation_ empty.
  navigation_ = std::move(navigation);
  Navigation* current = navigation_.get();
  if (engine_page) {
    // Documents the engine makes itself go straight to the renderer.
    current->status = 200;
    if (scheme == "chrome-devtools") {
      current->html =
          "<html><head><title>DevTools</title></head><body style=\"background-color:#F3F3F3\">"
          "<p>Developer tools</p></body></html>";
    } else if (url == "about:blank" && html_override.empty()) {
      current->html = "<html><body></body></html>";
    } else {
      current->html = html_override;
    }
    // A made-up answer without an error lets engine pages share the rest of the path with fetched
    // ones: size check, history, handlers and commit. The call is direct, so the load may have
    // moved on or be gone when it returns.
    JobResult result;
    result.final_url = url;
    result.response = new ResponseImpl();
    result.response->SetStatus(200);
    result.body = current->html;
    OnMainResponse(current->id, result);
    return;
  }
  int id = current->id;
  CefRefPtr<BrowserHostImpl> self(this);
  // The callback holds a reference to the browser and the id of the load, and does no more than
  // post to the UI thread. As this code runs on that thread, the answer cannot be handled before
  // main_job has been stored.
  current->main_job = RequestJob::Start(MakeJobOwner(), request, [self, id](const JobResult& result) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::OnMainResponse, self.get(), id, result));
  });
}

void BrowserHostImpl::OnMainResponse(int navigation_id, JobResult result) {
  if (closed_ || !navigation_ || navigation_->id != navigation_id) return;  // superseded
  Navigation* navigation = navigation_.get();
  navigation->main_job = nullptr;
  if (result.error != 0) {
    FailLoad(result.error, navigation->url);
    return;
  }
  // After redirects the final address replaces the requested one; the frame, the history and the
  // sub-resource requests use it from here on.
  navigation->url = result.final_url.empty() ? navigation->url : result.final_url;
  navigation->status = result.response.get() != nullptr ? result.response->GetStatus() : 200;
  std::string mime = result.response.get() != nullptr ? result.response->GetMimeType().ToString() : "";
  // Engine pages and LoadString have filled html already and keep it. For fetched documents the
  // type decides: HTML, or no type at all, is taken as it is; "text/plain" or JSON is escaped and
  // shown as preformatted text; anything else, such as "image/png", gives an empty page.
  if (navigation->html.empty()) {
    if (mime.empty() || mime == "text/html" || mime == "application/xhtml+xml") {
      navigation->html = result.body;
    } else if (mime.compare(0, 5, "text/") == 0 || mime == "application/json" ||
               mime == "application/javascript") {
      navigation->html = "<html><body><pre>" + HtmlEscape(result.body) + "</pre></body></html>";
    } else {
      navigation->html = "<html><body></body></html>";
    }
  }

  // The document travels as raw bytes while its address is counted as encoded text: 1000 bytes of
  // HTML with a 30-byte URL come to 1000 + 68 = 1068.
  navigation->delivered_bytes = navigation->html.size() + EncodedTextBytes(navigation->url);
  // On false the load has already been failed and the navigation freed, so nothing may follow but
  // the return.
  if (!WithinDeliveryBound(navigation)) return;

  main_frame_->SetURL(navigation->url);
  RaiseLoadingState(true);
  if (closed_) return;
  // The answer commits the navigation: its history entry exists before the
  // address change is told, so that going back from there leaves the page.
  if (navigation->keep_history) {
    history_.Push(navigation->url);
  } else if (pending_history_index_ >= 0) {
    // Back and forward arrive here with the index they stored. A reload has set the index to -1
    // and takes neither branch, so the history stays unchanged.
    history_.Revisit(pending_history_index_);
  }
  pending_history_index_ = -1;
  can_go_back_ = history_.CanGoBack();
  can_go_forward_ = history_.CanGoForward();
  if (client_.get() != nullptr) {
    if (CefRefPtr<CefDisplayHandler> display = client_->GetDisplayHandler()) {
      display->OnAddressChange(this, main_frame_.get(), navigation->url);
    }
    // The handler may have closed the browser or started another load. The member is tested by id,
    // because the local pointer may refer to a freed object by now.
    if (closed_ || !navigation_ || navigation_->id != navigation_id) return;
    if (CefRefPtr<CefLoadHandler> load = client_->GetLoadHandler())
      load->OnLoadStart(this, main_frame_.get());
  }
  if (closed_ || !navigation_ || navigation_->id != navigation_id) return;

  navigation->stage = Navigation::Stage::kScan;
  // Only web pages have sub-resources fetched for them. Others continue with an empty list, as if
  // a scan had found nothing, and are committed at once.
  if (UrlScheme(navigation->url) != "http" && UrlScheme(navigation->url) != "https") {
    OnSubresourcesFound(navigation_id, true, std::vector<Subresource>());
    return;
  }
  // The scan runs on a thread of its own, never on a thread every browser
  // shares, so that only this load waits for it; dropping the navigation
  // cancels it. The reference to the browser goes on with the answer, so the
  // browser is never let go on the scanning thread.
  struct Held {
    CefRefPtr<BrowserHostImpl> browser;
  };
  // The lambda's own captures are const, so the reference sits in a shared holder from which it
  // can be moved into the posted task.
  auto held = std::make_shared<Held>(Held{this});
  navigation->scan = SubresourceScan::Start(
      navigation->html, navigation->url, [held, navigation_id](bool scanned, std::vector<Subresource> found) {
        CefPostTask(TID_UI,
                    base::Bind(
                        [](BrowserHostImpl* browser, int id, bool ok, std::vector<Subresource>& list) {
                          browser->OnSubresourcesFound(id, ok, std::move(list));
                        },
                        std::move(held->browser), navigation_id, scanned, std::move(found)));
      });
  // No scan was started, so no callback will come to move the load on; it has to be failed here.
  if (!navigation->scan) {
    LOG(ERROR) << "Browser " << id_ << ": the document could not be scanned for its resources; load failed";
    FailLoad(ERR_FAILED, navigation->url);
  }
}

void BrowserHostImpl::OnSubresourcesFound(int navigation_id, bool scanned,
                                          std::vector<Subresource> subresources) {
  // A navigation superseded, stopped or closed meanwhile has no use for them.
  if (closed_ || !navigation_ || navigation_->id != navigation_id ||
      navigation_->stage != Navigation::Stage::kScan) {
    return;
  }
  Navigation* navigation = navigation_.get();
  navigation->scan.reset();
  if (!scanned) {
    LOG(ERROR) << "Browser " << id_ << ": the scan of the document for its resources was lost; load failed";
    FailLoad(ERR_FAILED, navigation->url);
    return;
  }
  navigation->stage = Navigation::Stage::kSubresources;
  // Set before the first request starts. The answers are posted to this thread and are handled
  // after the loop, so the count cannot reach zero while requests are still being started.
  navigation->pending = subresources.size();
  // With nothing to wait for, OnSubresource would never be called to commit the document.
  if (subresources.empty()) {
    Commit(navigation);
    return;
  }
  CefRefPtr<BrowserHostImpl> self(this);
  for (const Subresource& item : subresources) {
    CefRefPtr<RequestImpl> request = new RequestImpl();
    request->SetURL(item.url);
    request->SetMethod("GET");
    request->SetResourceType(static_cast<CefRequest::ResourceType>(item.type));
    request->SetTransitionType(TT_LINK);
    request->SetFirstPartyForCookies(navigation->url);
    CefRequest::HeaderMap headers;
    headers.emplace("Referer", navigation->url);
    request->SetHeaderMap(headers);
    // The callback outlives the list that item refers into, so it needs its own copy of the URL,
    // which also becomes the key under which the body is stored.
    std::string url = item.url;
    CefRefPtr<RequestJob> job =
        RequestJob::Start(MakeJobOwner(), request, [self, navigation_id, url](const JobResult& sub) {
          CefPostTask(TID_UI,
                      base::Bind(&BrowserHostImpl::OnSubresource, self.get(), navigation_id, url, sub));
        });
    if (job.get() != nullptr) navigation->jobs.push_back(job);
  }
}

void BrowserHostImpl::OnSubresource(int navigation_id, std::string url, JobResult result) {
  if (closed_ || !navigation_ || navigation_->id != navigation_id) return;
  Navigation* navigation = navigation_.get();
  // A sub-resource that failed or came back with a status of 400 or more is left out, and the page
  // loads without it; it still lowers the count below.
  if (result.error == 0 && result.response.get() != nullptr && result.response->GetStatus() < 400) {
    // The size is added before the next line moves the body away.
    navigation->delivered_bytes += result.body.size() + EncodedTextBytes(url);
    navigation->resources[url] = std::move(result.body);
    // This return has to come before the count is touched: when the bound is exceeded, the
    // navigation no longer exists.
    if (!WithinDeliveryBound(navigation)) return;
  }
  if (navigation->pending > 0) --navigation->pending;
  if (navigation->pending == 0 && navigation->stage == Navigation::Stage::kSubresources) Commit(navigation);
}

void BrowserHostImpl::Commit(Navigation* navigation) {
  navigation->stage = Navigation::Stage::kRenderer;
  navigation->jobs.clear();
  // The renderer may have ended while the requests ran. In that case a new one is started here and
  // gets the document, so the load survives the change.
  if (!EnsureInRenderer()) {
    FailLoad(ERR_FAILED, navigation->url);
    return;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgCommit);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // The renderer sends this id back in kMsgCommitted, and FinishLoad uses it to tell whether the
  // answer belongs to the current load.
  args->SetInt(0, navigation->id);
  args->SetString(1, navigation->url);
  // The document and the bodies go as binary values, so their bytes arrive unchanged whatever
  // their encoding, and they cost their plain size in the count checked by WithinDeliveryBound.
  args->SetBinary(2, Binary(navigation->html));
  CefRefPtr<CefDictionaryValue> resources = CefDictionaryValue::Create();
  for (const auto& resource : navigation->resources)
    resources->SetBinary(resource.first, Binary(resource.second));
  args->SetDictionary(3, resources);
  args->SetInt(4, view_width_);
  args->SetInt(5, view_height_);
  if (!SendToRenderer(message)) {
    // Its renderer refused it or went away; without the document the load
    // would never end.
    LOG(ERROR) << "Browser " << id_ << ": the document could not be handed to the renderer; load failed";
    FailLoad(ERR_FAILED, navigation->url);
    return;
  }
  has_document_ = true;
}

bool BrowserHostImpl::WithinDeliveryBound(Navigation* navigation) {
  // A total equal to the bound still passes. On false the load has been reported as failed and the
  // navigation is gone, so callers must return at once.
  if (navigation->delivered_bytes <= MaxDeliveredBytes()) return true;
  LOG(ERROR) << "Browser " << id_ << ": the document and its resources come to more than "
             << MaxDeliveredBytes() << " bytes, more than the renderer takes; load failed";
  // FailLoad drops the navigation without cancelling its jobs, so those still running are stopped
  // first.
  for (auto& job : navigation->jobs) job->Cancel();
  FailLoad(ERR_FILE_TOO_BIG, navigation->url);
  return false;
}

void BrowserHostImpl::FinishLoad(int navigation_id) {
  if (closed_ || !navigation_ || navigation_->id != navigation_id ||
      navigation_->stage != Navigation::Stage::kRenderer) {
    return;
  }
  // The navigation leaves the member before the handlers run. If OnLoadEnd starts another load,
  // navigation_ is set again, and the check after the call keeps this load from ending the loading
  // state of the new one.
  std::unique_ptr<Navigation> navigation = std::move(navigation_);
  // The document's picture is painted before its load ends.
  PaintScheduledOsr();
  if (closed_) return;
  if (client_.get() != nullptr) {
    if (CefRefPtr<CefLoadHandler> handler = client_->GetLoadHandler()) {
      handler->OnLoadEnd(this, main_frame_.get(), navigation->status);
    }
  }
  if (navigation_) return;  // OnLoadEnd started another navigation
  loading_ = false;
  RaiseLoadingState(false);
}

// --- Messages from the renderer ------------------------------------------------

void BrowserHostImpl::OnRendererMessage(CefRefPtr<CefProcessMessage> message) {
  if (closed_) return;
  std::string name = message->GetName().ToString();
  // Messages with other names belong to the application and go to its client untouched. The
  // engine's own are handled below and are not shown to it.
  if (!IsEngineMessage(name)) {
    if (client_.get() != nullptr) client_->OnProcessMessageReceived(this, PID_RENDERER, message);
    return;
  }
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == kMsgCommitted) {
    FinishLoad(args->GetInt(0));
  } else if (name == kMsgPaint) {
    CefRefPtr<CefBinaryValue> data = args->GetBinary(0);
    if (data.get() == nullptr) return;
    std::string bytes(data->GetSize(), '\0');
    if (!bytes.empty()) data->GetData(&bytes[0], bytes.size(), 0);
    page::DisplayList list;
    page::DisplayListParseResult parsed = page::ParseDisplayList(bytes.data(), bytes.size(), &list);
    // A picture that cannot be parsed is dropped whole, so the one shown before stays in place.
    if (!parsed) {
      LOG(ERROR) << "Browser " << id_ << ": bad picture from the renderer: " << parsed.Description() << " at "
                 << parsed.offset;
      return;
    }
    OnPicture(list);
  } else if (name == kMsgNavigate) {
    // Marked as a link because the request comes from the page; this is what makes Navigate refuse
    // the hang and crash addresses to it.
    Navigate(args->GetString(0).ToString(), TT_LINK, std::string(), true);
  } else if (name == kMsgOpen) {
    OnPopupRequest(args->GetString(0).ToString());
  } else if (name == kMsgTitle) {
    CefString title = args->GetString(0);
    if (view_) view_->SetTitle(title.ToWString());
    if (client_.get() != nullptr) {
      if (CefRefPtr<CefDisplayHandler> display = client_->GetDisplayHandler())
        display->OnTitleChange(this, title);
    }
  } else if (name == kMsgConsole) {
    bool handled = false;
    CefString text = args->GetString(1);
    CefString source = args->GetString(2);
    if (client_.get() != nullptr) {
      if (CefRefPtr<CefDisplayHandler> display = client_->GetDisplayHandler()) {
        handled = display->OnConsoleMessage(this, text, source, 0);
      }
    }
    if (!handled) {
      // Each browser's console has a budget of its own: one page's flood
      // must not hide another page's errors.
      int level = args->GetInt(0);
      // Level 2 and above is logged as an error, 1 as a warning and the rest as information.
      int severity = level >= 2 ? LOGSEVERITY_ERROR : (level == 1 ? LOGSEVERITY_WARNING : LOGSEVERITY_INFO);
      LogWithBudget(ConsoleLogBudget(), __FILE__, __LINE__, severity,
                    "Console: " + text.ToString() + " (" + source.ToString() + ")");
    }
  }
}

void BrowserHostImpl::OnPicture(const page::DisplayList& list) {
  // A copy is kept because the picture is needed again without a new one from the renderer: when a
  // hidden view is shown, when the scale changes and on Invalidate.
  picture_ = list;
  has_picture_ = true;
  if (view_) view_->SetDisplayList(list);
  if (windowless_) ScheduleOsrPaint();
  if (closed_) return;
  // The application is told about draggable regions only when they differ from the last report.
  // The first picture reports them in any case, even an empty list, which would otherwise look
  // unchanged.
  if (!regions_reported_ || list.regions != regions_) {
    regions_ = list.regions;
    regions_reported_ = true;
    if (client_.get() != nullptr) {
      if (CefRefPtr<CefDragHandler> drag = client_->GetDragHandler()) {
        std::vector<CefDraggableRegion> regions;
        for (const auto& region : list.regions) {
          regions.emplace_back(
              CefRect(region.bounds.x, region.bounds.y, region.bounds.width, region.bounds.height),
              region.draggable);
        }
        drag->OnDraggableRegionsChanged(this, regions);
      }
    }
  }
}

void BrowserHostImpl::OnRendererGone(int generation, cef_termination_status_t status) {
  if (closed_) return;
  if (generation == renderer_generation_.load()) {
    // With 0 stored, messages are refused until EnsureInRenderer has found a new process.
    renderer_generation_ = 0;
    // A document it was given is lost with it, and so is its load; one not
    // yet handed over goes to the next renderer.
    if (navigation_ && navigation_->stage == Navigation::Stage::kRenderer)
      FailLoad(ERR_FAILED, navigation_->url);
  } else if (generation != 0 && generation == left_generation_) {
    left_generation_ = 0;  // it lives in the next renderer already
  } else {
    return;  // never served by that renderer
  }
  if (closed_ || client_.get() == nullptr) return;
  if (CefRefPtr<CefRequestHandler> handler = client_->GetRequestHandler()) {
    handler->OnRenderProcessTerminated(this, status);
  }
}

// --- Popups and developer tools -----------------------------------------------

void BrowserHostImpl::OnPopupRequest(const std::string& url) {
  CefRefPtr<BrowserHostImpl> self(this);
  CefPostTask(TID_IO, base::Bind(
                          [](CefRefPtr<BrowserHostImpl> browser, std::string target) {
                            if (browser->IsClosed()) return;
                            CefPopupFeatures features;
                            CefWindowInfo window_info;
                            window_info.SetAsPopup(nullptr, CefString());
                            CefRefPtr<CefClient> client = browser->GetClient();
                            // The popup starts out with the settings and the client of its opener;
                            // OnBeforePopup receives both by reference and may replace them.
                            CefBrowserSettings settings = browser->settings_;
                            bool no_javascript_access = false;
                            bool cancel = false;
                            // While the scope is open, FinishClose waits in hook_gate_->Close(),
                            // so OnBeforeClose cannot run in the middle of OnBeforePopup. If the
                            // gate has been shut already, the request is dropped.
                            HookScope scope(browser->hook_gate_.get());
                            if (!scope.open()) return;
                            if (client.get() != nullptr) {
                              if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler()) {
                                cancel = handler->OnBeforePopup(browser.get(), browser->GetMainFrame(),
                                                                target, CefString(), WOD_NEW_FOREGROUND_TAB,
                                                                true, features, window_info, client, settings,
                                                                &no_javascript_access);
                              }
                            }
                            // The browser may have closed during the handler call; no popup is
                            // created for an opener that is gone.
                            if (cancel || browser->IsClosed()) return;
                            CreateParams params;
                            params.window_info = window_info;
                            params.client = client;
                            params.url = target;
                            params.settings = settings;
                            params.request_context = browser->GetRequestContext();
                            params.is_popup = true;
                            params.opener = browser->GetWindowHandle();
                            CreateAsync(params);
                          },
                          self, url));
}

void BrowserHostImpl::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefBrowserSettings& settings,
                                   const CefPoint& /*inspect_element_at*/) {
  CreateParams params;
  params.window_info = windowInfo;
  params.client = client;
  params.settings = settings;
  params.request_context = request_context_;
  params.is_popup = true;
  // This flag makes Init load the built-in tools page and ignore any start address.
  params.is_devtools = true;
  params.opener = GetWindowHandle();
  CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::ShowDevToolsOnUI, this, params));
}

void BrowserHostImpl::ShowDevToolsOnUI(CreateParams params) {
  if (closed_) return;
  // A browser has one tools window at a time: asking again brings the open one to the front and
  // ignores the new parameters. A closed one, or one whose creation failed, is replaced by a new
  // window.
  if (devtools_.get() != nullptr && !devtools_->IsClosed()) {
    devtools_->SetFocus(true);
    return;
  }
  devtools_ = CreateOnUI(params);
}

void BrowserHostImpl::CloseDevTools() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::CloseDevTools, this));
    return;
  }
  if (devtools_.get() != nullptr) devtools_->CloseBrowser(false);
  // Dropping the reference does not end the window; the registry keeps it alive until its own
  // close has finished.
  devtools_ = nullptr;
}

// --- Closing ----------------------------------------------------------------

void BrowserHostImpl::CloseBrowser(bool force_close) {
  // Posted even when called on the UI thread, so that DoClose and the destruction of the window
  // never run inside the caller, which may itself be a handler of this browser.
  CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::BeginClose, this, force_close));
}

void BrowserHostImpl::BeginClose(bool force) {
  if (closed_) return;
  if (closing_) {
    // Asked before and kept by the application: a forced close ends it now.
    if (force) {
      // Destroying the window leads to OnHostDestroyed, which posts FinishClose. Without a window
      // nothing would call back, so the close is finished directly.
      if (view_ && view_->host() != nullptr) {
        view_->Destroy();
      } else {
        FinishClose();
      }
    }
    return;
  }
  // Set before DoClose is called: from now on Navigate refuses new loads, and another close
  // request made by the handler takes the branch above and does not call DoClose again.
  closing_ = true;
  bool application_closes = false;
  if (client_.get() != nullptr) {
    if (CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler()) {
      application_closes = handler->DoClose(this);
    }
  }
  // After DoClose: the cancelled requests report their end on the IO thread,
  // and the application hears of the close first.
  AbortNavigation(false);
  if (closed_) return;
  if (view_ && view_->host() != nullptr) {
    // The application destroys the window itself, or leaves it to us; either
    // way the close finishes when the window has gone.
    if (!application_closes) view_->Destroy();
    return;
  }
  // An off-screen browser has no window to wait for, so it closes here whatever DoClose answered.
  FinishClose();
}

void BrowserHostImpl::OnHostDestroyed() {
  // SetWindowVisibility reads this handle on any thread and must not find a window that has gone.
  host_window_.store(nullptr);
  // After the message that destroys the window has been handled.
  CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::FinishClose, this));
}

// Closes within the call, without asking DoClose. The FinishClose task posted when the window goes
// arrives later, finds closed_ set and returns.
void BrowserHostImpl::CloseNow() {
  if (closed_) return;
  closing_ = true;
  AbortNavigation(false);
  if (view_ && view_->host() != nullptr) {
    view_->Destroy();
  }
  FinishClose();
}

void BrowserHostImpl::FinishClose() {
  // Several paths lead here, and some of them twice, such as CloseNow followed by the posted task.
  // The first one through does the work.
  if (closed_) return;
  CefRefPtr<BrowserHostImpl> keep(this);  // the registry may hold the last reference
  closing_ = true;
  AbortNavigation(false);
  if (devtools_.get() != nullptr) {
    devtools_->CloseBrowser(true);
    devtools_ = nullptr;
  }
  // Has to go out while renderer_generation_ still names the process; the exchange with 0 that
  // follows cuts the browser off from it.
  SendToRenderer(CefProcessMessage::Create(kMsgDestroy));
  // The renderer served this browser alone.
  ReleaseRendererProcess(renderer_generation_.exchange(0));
  {
    std::lock_guard<std::mutex> hold(g_registry_lock);
    // From here on FromId and All no longer return this browser, though it stays alive through the
    // local reference until the method ends.
    Registry().erase(id_);
  }
  hook_gate_->Close();  // waits for hooks under way on other threads
  if (client_.get() != nullptr) {
    if (CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler()) handler->OnBeforeClose(this);
  }
  // Set after OnBeforeClose, so that GetFrame still hands out the main frame during that call.
  // Tasks that arrive later stop at their check of this flag.
  closed_ = true;
  loading_ = false;
  // The application may keep its reference to the frame beyond this point. The frame holds a plain
  // pointer to the browser, which must be cleared before the browser is freed.
  main_frame_->Detach();
  view_.reset();
  EndLogBudget(ConsoleLogBudget());
}

std::string BrowserHostImpl::ConsoleLogBudget() const {
  // The id makes the name distinct for each browser. FinishClose passes the same name to
  // EndLogBudget when the browser ends.
  return "the console of browser " + std::to_string(id_);
}

// --- Windows, focus and input ---------------------------------------------------

void BrowserHostImpl::SetFocus(bool focus) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::SetFocus, this, focus));
    return;
  }
  if (closed_) return;
  // Taking the focus away from a windowed browser does nothing here. An off-screen one has no
  // window to receive focus, so both gain and loss are passed on directly.
  if (view_ && focus) view_->Focus();
  if (windowless_) SendFocusEvent(focus);
}

void BrowserHostImpl::SetWindowVisibility(bool visible) {
  // The handle is read once, as it can turn null on the UI thread between a test and its use.
  // SW_SHOWNA shows the window without activating it.
  HWND host = host_window_.load();
  if (host != nullptr) ShowWindow(host, visible ? SW_SHOWNA : SW_HIDE);
}

void BrowserHostImpl::OnViewResized(int width, int height) {
  width = ClampViewSide(width);
  height = ClampViewSide(height);
  // Compared after clamping, so growing a window beyond the bound sends no further resize messages
  // once the bound is reached.
  if (width == view_width_ && height == view_height_) return;
  view_width_ = width;
  view_height_ = height;
  SendViewSize();
}

void BrowserHostImpl::OnViewMouseButton(int x, int y, int button, bool up, int click_count,
                                        uint32_t /*modifiers*/) {
  // A click is sent when button 0 is released; presses and the other buttons are not passed to the
  // page. Off-screen clicks come through here as well, from SendMouseClickEvent.
  if (closed_ || button != 0 || !up) return;
  CefRefPtr<CefProcessMessage> click = CefProcessMessage::Create(kMsgClick);
  click->GetArgumentList()->SetInt(0, x);
  click->GetArgumentList()->SetInt(1, y);
  click->GetArgumentList()->SetInt(2, click_count);
  SendToRenderer(click);
}

void BrowserHostImpl::OnViewKey(UINT message, WPARAM wparam, LPARAM lparam) {
  if (closed_) return;
  CefKeyEvent event;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      event.type = KEYEVENT_RAWKEYDOWN;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      event.type = KEYEVENT_KEYUP;
      break;
    default:
      event.type = KEYEVENT_CHAR;
      break;
  }
  event.windows_key_code = static_cast<int>(wparam);
  event.native_key_code = static_cast<int>(lparam);
  event.is_system_key = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
  event.modifiers = KeyModifiers(wparam, lparam);
  // Only character messages carry a character in wparam; for key messages it is a virtual key
  // code. Pressing A gives a key-down with code 65 and then a character event with 97 for "a".
  if (event.type == KEYEVENT_CHAR) {
    event.character = static_cast<char16>(wparam);
    event.unmodified_character = static_cast<char16>(wparam);
  }
  MSG os_event = {};
  os_event.hwnd = view_ ? view_->view() : nullptr;
  os_event.message = message;
  os_event.wParam = wparam;
  os_event.lParam = lparam;
  os_event.time = GetMessageTime();
  if (client_.get() == nullptr) return;
  CefRefPtr<CefKeyboardHandler> handler = client_->GetKeyboardHandler();
  if (handler.get() == nullptr) return;
  bool shortcut = false;
  // True means that the application has used the key, and OnKeyEvent is then not called for it.
  if (handler->OnPreKeyEvent(this, event, &os_event, &shortcut)) return;
  if (closed_) return;
  // The page takes no keys of its own: every key comes back unhandled.
  handler->OnKeyEvent(this, event, &os_event);
}

void BrowserHostImpl::OnViewFocus(bool focused) {
  if (closed_) return;
  CefRefPtr<CefProcessMessage> focus = CefProcessMessage::Create(kMsgFocus);
  focus->GetArgumentList()->SetBool(0, focused);
  SendToRenderer(focus);
  // The renderer hears of both gain and loss, the application's focus handler of gain alone.
  if (!focused || client_.get() == nullptr) return;
  if (CefRefPtr<CefFocusHandler> handler = client_->GetFocusHandler()) handler->OnGotFocus(this);
}

// --- Off-screen -------------------------------------------------------------------

void BrowserHostImpl::UpdateOsrView() {
  CefRefPtr<CefRenderHandler> render = client_->GetRenderHandler();
  if (render.get() == nullptr) return;
  CefRect rect;
  // If the handler gives no rectangle, the view is empty instead of keeping its former size.
  if (!render->GetViewRect(this, rect)) rect = CefRect(0, 0, 0, 0);
  CefScreenInfo info;
  scale_ =
      render->GetScreenInfo(this, info) && info.device_scale_factor > 0.0f ? info.device_scale_factor : 1.0f;
  // A view larger than the bound is laid out at the bound.
  const int limit = MaxViewSideAtScale(scale_);
  // Negative sides become 0 before the upper limit is applied. That limit depends on the scale, so
  // scale_ has to be set first.
  const int width = std::min(std::max(0, rect.width), limit);
  const int height = std::min(std::max(0, rect.height), limit);
  if (width != view_width_ || height != view_height_) {
    view_width_ = width;
    view_height_ = height;
    SendViewSize();
  }
}

void BrowserHostImpl::ScheduleOsrPaint() {
  // Pictures that come in a burst (one per resize, per script change) are
  // painted once, with the latest: the paint goes after the messages that
  // are already waiting.
  if (osr_paint_pending_) return;
  osr_paint_pending_ = true;
  // If the task cannot be posted the flag is taken back; otherwise later pictures would wait for a
  // paint that never comes.
  if (!CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::PaintScheduledOsr, this))) osr_paint_pending_ = false;
}

void BrowserHostImpl::PaintScheduledOsr() {
  // Reached from the posted task and from FinishLoad. Whichever comes first paints and clears the
  // flag, and the other finds nothing to do.
  if (!osr_paint_pending_) return;
  osr_paint_pending_ = false;
  PaintOsr(false);
}

void BrowserHostImpl::PaintOsr(bool whole) {
  // While the view is hidden, pictures are stored but not painted; WasHidden(false) then paints
  // the latest one whole.
  if (!windowless_ || closed_ || hidden_ || !has_picture_ || client_.get() == nullptr) return;
  // A picture laid out for another size would be painted into this one
  // with the rest left blank; the renderer has this size (it went after
  // the picture was made) and its picture is on its way: that one is
  // painted, whole if this paint was to be.
  if (picture_.width != view_width_ || picture_.height != view_height_) {
    osr_whole_owed_ = osr_whole_owed_ || whole;
    return;
  }
  // A whole repaint that had to wait for a picture of the right size is made up for here, even if
  // this call asked for changes only.
  whole = whole || osr_whole_owed_;
  osr_whole_owed_ = false;
  CefRefPtr<CefRenderHandler> render = client_->GetRenderHandler();
  if (render.get() == nullptr) return;
  std::vector<CefRect> dirty;
  if (!osr_painter_.Paint(picture_, background_, view_width_, view_height_, scale_, whole, &dirty)) return;
  // The new picture may look the same as the last; the handler is not called when no rectangle
  // changed.
  if (dirty.empty()) return;
  render->OnPaint(this, PET_VIEW, dirty, osr_painter_.pixels(), osr_painter_.width(), osr_painter_.height());
}

void BrowserHostImpl::WasResized() {
  // A burst of calls asks the render handler once, for the latest size.
  if (resize_pending_.exchange(true)) return;
  // A refused post resets the flag, or each later call would take a resize to be on its way and do
  // nothing.
  if (!CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::ApplyResize, this))) resize_pending_ = false;
}

void BrowserHostImpl::ApplyResize() {
  resize_pending_ = false;  // before the size is read: a later call posts again
  if (!windowless_ || closed_) return;
  UpdateOsrView();
}

void BrowserHostImpl::WasHidden(bool hidden) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::WasHidden, this, hidden));
    return;
  }
  if (!windowless_ || closed_ || hidden == hidden_) return;
  hidden_ = hidden;
  // The application may have thrown its pixels away while hidden, so the whole view is painted and
  // not just what changed.
  if (!hidden_) PaintOsr(true);
}

void BrowserHostImpl::NotifyScreenInfoChanged() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::NotifyScreenInfoChanged, this));
    return;
  }
  if (!windowless_ || closed_) return;
  float old_scale = scale_;
  UpdateOsrView();
  // A new scale alone leaves the view size as it was, so the renderer is sent nothing and no new
  // picture comes; the stored one is painted again. If the size changed too, PaintOsr notes the
  // whole paint as owed until the matching picture arrives.
  if (scale_ != old_scale) PaintOsr(true);
}

void BrowserHostImpl::Invalidate(PaintElementType type) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::Invalidate, this, type));
    return;
  }
  if (type != PET_VIEW || closed_) return;
  // A windowed browser redraws through its window, and the PaintOsr call after it returns at once;
  // an off-screen one has no view_ and is painted there.
  if (view_) view_->Invalidate();
  PaintOsr(true);
}

void BrowserHostImpl::SendKeyEvent(const CefKeyEvent& event) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::SendKeyEvent, this, event));
    return;
  }
  if (closed_ || client_.get() == nullptr) return;
  CefRefPtr<CefKeyboardHandler> handler = client_->GetKeyboardHandler();
  if (handler.get() == nullptr) return;
  bool shortcut = false;
  // Follows the order of OnViewKey, with null for the system message because no window message
  // stands behind the event.
  if (handler->OnPreKeyEvent(this, event, nullptr, &shortcut)) return;
  if (closed_) return;
  handler->OnKeyEvent(this, event, nullptr);
}

void BrowserHostImpl::SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                                          int clickCount) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI,
                base::Bind(&BrowserHostImpl::SendMouseClickEvent, this, event, type, mouseUp, clickCount));
    return;
  }
  OnViewMouseButton(event.x, event.y, static_cast<int>(type), mouseUp, clickCount, event.modifiers);
}

void BrowserHostImpl::SendFocusEvent(bool setFocus) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&BrowserHostImpl::SendFocusEvent, this, setFocus));
    return;
  }
  OnViewFocus(setFocus);
}

// --- Frames -----------------------------------------------------------------------

bool BrowserHostImpl::IsSame(CefRefPtr<CefBrowser> that) {
  // Compared by id, so any CefBrowser object that stands for the same browser counts as the same.
  return that.get() != nullptr && that->GetIdentifier() == id_;
}

CefRefPtr<CefFrame> BrowserHostImpl::GetFrame(int64 identifier) {
  // The main frame is the only one, so any other id finds nothing, and neither does its own id
  // once the browser has closed.
  if (closed_ || identifier != main_frame_->GetIdentifier()) return nullptr;
  return main_frame_.get();
}

CefRefPtr<CefFrame> BrowserHostImpl::GetFrame(const CefString& name) {
  // The main frame has an empty name, so a lookup with an empty name returns it and a lookup with
  // any other name finds nothing.
  if (closed_ || !name.empty()) return nullptr;
  return main_frame_.get();
}

void BrowserHostImpl::GetFrameIdentifiers(std::vector<int64>& identifiers) {
  identifiers.assign(1, main_frame_->GetIdentifier());
}

void BrowserHostImpl::GetFrameNames(std::vector<CefString>& names) { names.assign(1, CefString()); }

}  // namespace engine

// --- Exported creation ----------------------------------------------------------------

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context) {
  engine::BrowserHostImpl::CreateParams params;
  params.window_info = windowInfo;
  params.client = client;
  params.url = url.ToString();
  params.settings = settings;
  params.request_context = request_context;
  // Can be called on any thread, as the work is posted. The application learns of the new browser
  // through OnAfterCreated.
  return engine::BrowserHostImpl::CreateAsync(params);
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                        CefRefPtr<CefClient> client, const CefString& url,
                                                        const CefBrowserSettings& settings,
                                                        CefRefPtr<CefRequestContext> request_context) {
  // The browser is built inside the call, which creates windows and runs handlers and is therefore
  // bound to the UI thread. When it returns a browser, OnAfterCreated has run and a start address
  // has been passed to Navigate.
  if (!CefCurrentlyOn(TID_UI)) {
    LOG(ERROR) << "CefBrowserHost::CreateBrowserSync is for the engine's UI thread";
    return nullptr;
  }
  engine::BrowserHostImpl::CreateParams params;
  params.window_info = windowInfo;
  params.client = client;
  params.url = url.ToString();
  params.settings = settings;
  params.request_context = request_context;
  return engine::BrowserHostImpl::CreateOnUI(params).get();
}
