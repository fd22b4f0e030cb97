/*
 * Holds the renderer's half of each browser, in a registry by browser id that is used on the
 * renderer thread. OnMessageFromBrowser creates, drives and destroys the entries; a commit loads
 * the HTML into a page, makes its script context, runs the scripts and sends back a picture, then
 * the committed message. What the page wants in return, such as navigation, console output or a
 * title, leaves through the callbacks of MakeHost as messages. Layouts and timers are posted
 * tasks, and a generation number raised with each released document makes those of the old one do
 * nothing.
 */
#include "engine/src/browser_renderer.h"

#include <windows.h>

#include "engine/page/display_list.h"
#include "engine/src/browser_messages.h"
#include "engine/src/browser_runtime_link.h"
#include "engine/src/view_size.h"
#include "include/base/cef_bind.h"
#include "include/base/cef_logging.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_request.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

// The renderer's browsers by id; renderer thread only.
std::map<int, CefRefPtr<RendererBrowser>>& Browsers() {
  // Allocated once and never freed, so no static destructor releases browsers while the process
  // exits.
  static std::map<int, CefRefPtr<RendererBrowser>>* browsers =
      new std::map<int, CefRefPtr<RendererBrowser>>();
  return *browsers;
}

// Copies the bytes by length, so text with embedded zeros survives. A missing value gives an empty
// string, the same as an empty one.
std::string BinaryText(CefRefPtr<CefBinaryValue> value) {
  if (value.get() == nullptr) return std::string();
  std::string bytes(value->GetSize(), '\0');
  if (!bytes.empty()) value->GetData(&bytes[0], bytes.size(), 0);
  return bytes;
}

}  // namespace

// --- RendererFrame -------------------------------------------------------------

RendererFrame::RendererFrame(RendererBrowser* browser, int64 identifier)
    : identifier_(identifier), browser_(browser) {}

// Turns false once the browser is destroyed and has called Detach; an application may hold the
// frame longer than that.
bool RendererFrame::IsValid() {
  std::lock_guard<std::mutex> hold(lock_);
  return browser_ != nullptr;
}

void RendererFrame::LoadRequest(CefRefPtr<CefRequest> request) {
  if (request.get() != nullptr) LoadURL(request->GetURL());
}

// Nothing loads here: the browser process is asked to navigate. The browser is copied under the
// lock and used after it is released, so the send does not run with the lock held and the browser
// cannot be freed in between. After Detach the call does nothing.
void RendererFrame::LoadURL(const CefString& url) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgNavigate);
  message->GetArgumentList()->SetString(0, url);
  CefRefPtr<RendererBrowser> browser;
  {
    std::lock_guard<std::mutex> hold(lock_);
    browser = browser_;
  }
  if (browser.get() != nullptr) SendToPeer(browser->GetIdentifier(), message);
}

void RendererFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                      int /*start_line*/) {
  CefRefPtr<RendererBrowser> browser;
  {
    std::lock_guard<std::mutex> hold(lock_);
    browser = browser_;
  }
  if (browser.get() == nullptr) return;
  std::string text = code.ToString();
  std::string url = script_url.ToString();
  // Script must run on the renderer thread: a caller already there has it run before this returns,
  // any other caller has it posted.
  if (CefCurrentlyOn(TID_RENDERER)) {
    browser->Execute(text, url);
  } else {
    CefPostTask(TID_RENDERER, base::Bind(&RendererBrowser::Execute, browser.get(), text, url));
  }
}

CefString RendererFrame::GetURL() {
  std::lock_guard<std::mutex> hold(lock_);
  return url_;
}

CefRefPtr<CefBrowser> RendererFrame::GetBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  return browser_;
}

CefRefPtr<CefV8Context> RendererFrame::GetV8Context() {
  CefRefPtr<RendererBrowser> browser;
  {
    std::lock_guard<std::mutex> hold(lock_);
    browser = browser_;
  }
  // A script context is usable only on the renderer thread, so callers on other threads get null,
  // as do callers after Detach.
  if (browser.get() == nullptr || !CefCurrentlyOn(TID_RENDERER)) return nullptr;
  return browser->context();
}

void RendererFrame::SetURL(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  url_ = url;
}

void RendererFrame::Detach() {
  std::lock_guard<std::mutex> hold(lock_);
  browser_ = nullptr;
}

// --- RendererBrowser ---------------------------------------------------------------

RendererBrowser::RendererBrowser(int id, int64 frame_id, bool is_popup, uint32_t background)
    : id_(id), is_popup_(is_popup), background_(background), frame_(new RendererFrame(this, frame_id)) {}

// Browsers are compared by id, so two different objects for the same browser count as the same.
bool RendererBrowser::IsSame(CefRefPtr<CefBrowser> that) {
  return that.get() != nullptr && that->GetIdentifier() == id_;
}

// The URL is first set by Commit, so an empty one means that no document has arrived yet.
bool RendererBrowser::HasDocument() { return !frame_->GetURL().empty(); }

CefRefPtr<CefFrame> RendererBrowser::GetFrame(int64 identifier) {
  return identifier == frame_->GetIdentifier() && !destroyed_ ? frame_.get() : nullptr;
}

// The single frame has no name, so only the empty name finds it.
CefRefPtr<CefFrame> RendererBrowser::GetFrame(const CefString& name) {
  return name.empty() && !destroyed_ ? frame_.get() : nullptr;
}

void RendererBrowser::GetFrameIdentifiers(std::vector<int64>& identifiers) {
  identifiers.assign(1, frame_->GetIdentifier());
}

void RendererBrowser::GetFrameNames(std::vector<CefString>& names) { names.assign(1, CefString()); }

bool RendererBrowser::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_BROWSER || message.get() == nullptr || !message->IsValid() || destroyed_)
    return false;
  // Names with the engine's prefix are refused, so that an application's message is not taken for
  // one of the engine's own, which leave through Send.
  if (IsEngineMessage(message->GetName().ToString())) return false;
  return SendToPeer(id_, message);
}

// Drops the message once the browser is destroyed, so a posted send that runs late has no effect.
void RendererBrowser::Send(CefRefPtr<CefProcessMessage> message) {
  if (!destroyed_) SendToPeer(id_, message);
}

// Called once, for the first page, and the callbacks then serve every later document. They
// therefore read the current URL and resources through self when called, instead of capturing
// values that the next commit would make stale.
page::PageHost RendererBrowser::MakeHost() {
  page::PageHost host;
  RendererBrowser* self = this;  // the page belongs to this browser and dies before it
  host.console = [self](page::ConsoleLevel level, const std::string& text) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgConsole);
    message->GetArgumentList()->SetInt(0, static_cast<int>(level));
    message->GetArgumentList()->SetString(1, text);
    message->GetArgumentList()->SetString(2, self->frame_->GetURL());
    self->Send(message);
  };
  // Answers only from the sub-resources that came with the commit and never goes to the network.
  // An unknown URL gives false and leaves body untouched.
  host.fetch = [self](const std::string& url, std::string* body) {
    auto it = self->resources_.find(url);
    if (it == self->resources_.end()) return false;
    *body = it->second;
    return true;
  };
  host.navigate = [self](const std::string& url) {
    // After the current script: the document's load ends first.
    CefPostTask(TID_RENDERER, base::Bind(&RendererBrowser::RequestNavigation, self, url));
  };
  // Posted like navigate, so a script that asks for both has them carried out in the order it
  // asked.
  host.open_window = [self](const std::string& url) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgOpen);
    message->GetArgumentList()->SetString(0, url);
    CefPostTask(TID_RENDERER, base::Bind(&RendererBrowser::Send, self, message));
  };
  host.set_timer = [self](int id, int delay_ms, bool repeat) { self->SetTimer(id, delay_ms, repeat); };
  // Only the id is removed; the task already posted finds it missing in RunTimer and ends there.
  host.clear_timer = [self](int id) { self->timers_.erase(id); };
  host.invalidate = [self]() { self->ScheduleLayout(); };
  host.title_changed = [self](const std::string& title) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgTitle);
    message->GetArgumentList()->SetString(0, title);
    self->Send(message);
  };
  return host;
}

// Runs as a posted task, so the browser may be gone by now. The application's handler is asked
// first and cancels the navigation by returning true.
void RendererBrowser::RequestNavigation(const std::string& url) {
  if (destroyed_) return;
  if (CefRefPtr<CefRenderProcessHandler> handler = RenderProcessHandlerOfProcess()) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    if (handler->OnBeforeNavigation(this, frame_.get(), request, NAVIGATION_LINK_CLICKED, false)) return;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgNavigate);
  message->GetArgumentList()->SetString(0, url);
  Send(message);
}

// Ends the current document. Raising the generation disarms the layout and timer tasks still
// queued. The page lets go of the script context before that is released, and context_ is already
// null while ReleaseFrameContext runs.
void RendererBrowser::ReleaseDocument() {
  ++generation_;
  timers_.clear();
  if (page_) page_->Detach();
  if (context_.get() != nullptr) {
    CefRefPtr<CefV8Context> old = context_;
    context_ = nullptr;
    ReleaseFrameContext(old);
  }
}

void RendererBrowser::Commit(int navigation_id, const std::string& url, const std::string& html,
                             std::map<std::string, std::string> resources, int width, int height) {
  if (destroyed_) return;
  ReleaseDocument();
  width_ = ClampViewSide(width);
  height_ = ClampViewSide(height);
  resources_ = std::move(resources);
  // Set before any script can run, because console messages and script without a URL of its own
  // take the frame's URL.
  frame_->SetURL(url);
  if (!page_) {
    page_.reset(new page::Page(MakeHost()));
    page_->set_default_background(background_);
  }
  page_->Load(html, url);
  page::Page* page = page_.get();
  // The document is loaded before this, so Attach meets the new one. Without a context the failure
  // is logged and the commit still goes on to its picture and committed message.
  context_ = CreateFrameContext(this, frame_.get(), [page](duk_context* ctx) { page->Attach(ctx); });
  if (context_.get() == nullptr) LOG(ERROR) << "Browser " << id_ << ": no script context for " << url;
  // Destroy resets page_, so going on after the browser was destroyed during one of these steps
  // would use a null page.
  if (destroyed_) return;
  page_->RunScripts();
  if (destroyed_) return;
  // The layout below covers whatever the scripts invalidated. Clearing the flag makes a task they
  // posted return without a second layout, and also drops a flag left by the previous document,
  // which would otherwise block ScheduleLayout for good.
  layout_pending_ = false;
  LayoutAndSend();
  CefRefPtr<CefProcessMessage> committed = CefProcessMessage::Create(kMsgCommitted);
  committed->GetArgumentList()->SetInt(0, navigation_id);
  Send(committed);
}

// Clamped before the comparison because the stored sides are clamped too; otherwise an
// out-of-range size would look new each time.
void RendererBrowser::Resize(int width, int height) {
  width = ClampViewSide(width);
  height = ClampViewSide(height);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // After the messages already waiting: a burst of resizes is laid out once,
  // at the latest size.
  if (page_) ScheduleLayout();
}

void RendererBrowser::Click(int x, int y, int click_count) {
  if (page_ && !destroyed_) page_->Click(x, y, click_count);
}

void RendererBrowser::Focus(bool focused) {
  if (page_ && !destroyed_) page_->Focus(focused);
}

void RendererBrowser::Execute(const std::string& code, const std::string& script_url) {
  if (!page_ || destroyed_) return;
  page_->Execute(code, script_url.empty() ? frame_->GetURL().ToString() : script_url);
}

// Many calls make one layout: of three invalidations in one script, the first posts the task and
// the other two return at the flag. The bound reference keeps the browser alive until the task
// runs.
void RendererBrowser::ScheduleLayout() {
  if (layout_pending_ || destroyed_) return;
  layout_pending_ = true;
  int generation = generation_;
  CefRefPtr<RendererBrowser> self(this);
  CefPostTask(TID_RENDERER, base::Bind(
                                [](CefRefPtr<RendererBrowser> browser, int generation) {
                                  // A task from generation 3 that runs after a commit made it 4
                                  // must leave the flag alone, since it may now belong to the new
                                  // document's task.
                                  if (browser->generation_ != generation || !browser->layout_pending_) return;
                                  browser->layout_pending_ = false;
                                  browser->LayoutAndSend();
                                },
                                self, generation));
}

// A view without area gives no picture; after a commit the committed message is sent all the same.
void RendererBrowser::LayoutAndSend() {
  if (!page_ || destroyed_ || width_ <= 0 || height_ <= 0) return;
  page::DisplayList list = page_->Layout(width_, height_);
  std::string bytes = page::SerializeDisplayList(list);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMsgPaint);
  message->GetArgumentList()->SetBinary(0, CefBinaryValue::Create(bytes.data(), bytes.size()));
  Send(message);
}

// timers_ holds the ids still wanted, and the task carries the generation so that it cannot fire
// into a later document. A negative delay counts as 0.
void RendererBrowser::SetTimer(int id, int delay_ms, bool repeat) {
  timers_.insert(id);
  int generation = generation_;
  CefPostDelayedTask(TID_RENDERER,
                     base::Bind(&RendererBrowser::RunTimer, this, generation, id, delay_ms, repeat),
                     delay_ms < 0 ? 0 : delay_ms);
}

void RendererBrowser::RunTimer(int generation, int id, int delay_ms, bool repeat) {
  if (destroyed_ || generation != generation_ || timers_.count(id) == 0 || !page_) return;
  // Erased before the callback, so that the same id set again inside it is not lost.
  if (!repeat) timers_.erase(id);
  page_->RunTimer(id);
  // Checked again because the callback may have cleared its own timer. The next run is posted only
  // after this one ends, so runs do not pile up: with a delay of 1 ms the first comes after 1 ms
  // and later ones at least 4 ms apart.
  if (repeat && generation == generation_ && timers_.count(id) != 0) {
    // Repeating timers wait at least a little, so that they cannot starve the thread.
    CefPostDelayedTask(TID_RENDERER,
                       base::Bind(&RendererBrowser::RunTimer, this, generation, id, delay_ms, repeat),
                       delay_ms < 4 ? 4 : delay_ms);
  }
}

// Repeated calls do nothing. The document is released while page_ still exists, since it must be
// detached, and before destroyed_ is set, so messages sent during the release still go out. The
// frame loses its browser last.
void RendererBrowser::Destroy() {
  if (destroyed_) return;
  ReleaseDocument();
  page_.reset();
  destroyed_ = true;
  frame_->Detach();
}

// --- Messages from the browser process --------------------------------------------

void OnMessageFromBrowser(int browser_id, CefRefPtr<CefProcessMessage> message) {
  std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  CefRefPtr<CefRenderProcessHandler> handler = RenderProcessHandlerOfProcess();
  auto it = Browsers().find(browser_id);
  // This reference outlives the erase on destroy, so the handler can still be given the browser
  // afterwards.
  CefRefPtr<RendererBrowser> browser = it == Browsers().end() ? nullptr : it->second;

  // A second create for the same id is ignored, so the handler hears of a browser once. The colour
  // travels as a signed int and is cast back: opaque white, 0xFFFFFFFF, arrives as -1.
  if (name == kMsgCreate) {
    if (browser.get() != nullptr) return;
    browser = new RendererBrowser(browser_id, args->GetInt(0), args->GetBool(1),
                                  static_cast<uint32_t>(args->GetInt(2)));
    Browsers()[browser_id] = browser;
    if (handler.get() != nullptr) handler->OnBrowserCreated(browser.get());
    return;
  }
  // Crash and hang concern the whole process, so they are handled before the check for an unknown
  // browser.
  if (name == kMsgCrash) {
    LOG(ERROR) << "Renderer ends on request (chrome://crash)";
    // The volatile write keeps the compiler from removing the fault. TerminateProcess, in the
    // other case, ends the process without running the unhandled-exception filter, but with the
    // exit code of an access violation.
    if (args->GetBool(0)) *static_cast<volatile int*>(nullptr) = 0;
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
    return;
  }
  if (name == kMsgHang) {
    LOG(ERROR) << "Renderer stops answering on request (chrome://hang)";
    // Bounded by the browser process: it ends a silent renderer, and a
    // renderer whose browser process went away must not stay behind.
    while (!BrowserProcessChannelClosed()) Sleep(100);
    return;
  }
  if (browser.get() == nullptr) {
    LOG(WARNING) << "Renderer: message " << name << " for unknown browser " << browser_id;
    return;
  }
  // Names without the engine's prefix belong to the application and go to its handler unchanged.
  if (!IsEngineMessage(name)) {
    if (handler.get() != nullptr) handler->OnProcessMessageReceived(browser.get(), PID_BROWSER, message);
    return;
  }
  // The browser is already destroyed and out of the registry when the handler is told.
  if (name == kMsgDestroy) {
    browser->Destroy();
    Browsers().erase(browser_id);
    if (handler.get() != nullptr) handler->OnBrowserDestroyed(browser.get());
  } else if (name == kMsgCommit) {
    // Without a dictionary the map stays empty, and each fetch by the page then fails.
    std::map<std::string, std::string> resources;
    if (CefRefPtr<CefDictionaryValue> dictionary = args->GetDictionary(3)) {
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      for (const CefString& key : keys) resources[key.ToString()] = BinaryText(dictionary->GetBinary(key));
    }
    browser->Commit(args->GetInt(0), args->GetString(1).ToString(), BinaryText(args->GetBinary(2)),
                    std::move(resources), args->GetInt(4), args->GetInt(5));
  } else if (name == kMsgResize) {
    browser->Resize(args->GetInt(0), args->GetInt(1));
  } else if (name == kMsgClick) {
    browser->Click(args->GetInt(0), args->GetInt(1), args->GetInt(2));
  } else if (name == kMsgFocus) {
    browser->Focus(args->GetBool(0));
  } else if (name == kMsgExecute) {
    browser->Execute(args->GetString(0).ToString(), args->GetString(1).ToString());
  }
}

// The registry is emptied by the swap before any browser is destroyed, so a change to it from a
// handler cannot disturb the loop. Each browser is destroyed before its handler call, as with a
// destroy message.
void OnBrowserProcessGone() {
  std::map<int, CefRefPtr<RendererBrowser>> browsers;
  browsers.swap(Browsers());
  CefRefPtr<CefRenderProcessHandler> handler = RenderProcessHandlerOfProcess();
  for (auto& entry : browsers) {
    entry.second->Destroy();
    if (handler.get() != nullptr) handler->OnBrowserDestroyed(entry.second.get());
  }
}

}  // namespace engine
