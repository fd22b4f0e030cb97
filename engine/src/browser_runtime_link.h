// Where the browsers meet the runtime (threads, start-up, the renderer
// channel, the script contexts). Each function says which side provides it.
#pragma once

#include <functional>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace engine {

// ---- Provided by the runtime --------------------------------------------

// Browser process: starts a renderer of its own for browser |browser_id|
// (each browser has one, so that what its page does cannot reach the pages
// of the others). Any thread. The renderer's generation (a new one for each
// started renderer), 0 when it cannot be started.
int StartRendererProcess(int browser_id);
// Browser process: true while renderer |generation| runs (it has not ended,
// been ended for not answering, released or abandoned).
bool RendererProcessRunning(int generation);
// Browser process: renderer |generation| cannot be reached (its pipe broke):
// it is ended, and its end is still reported through OnRendererGone. Any
// thread.
void AbandonRenderer(int generation);
// Browser process: the browser of renderer |generation| has closed: the
// renderer is ended, without a report. Any thread.
void ReleaseRendererProcess(int generation);
// Browser process: sends |message| about browser |browser_id| to renderer
// |generation|; false when that renderer is no longer the running one.
bool SendToRendererOf(int generation, int browser_id, CefRefPtr<CefProcessMessage> message);

// Both processes: sends |message| about browser |browser_id| to the other
// process. Messages of one sender arrive in send order. Any thread. False
// when there is no peer.
bool SendToPeer(int browser_id, CefRefPtr<CefProcessMessage> message);

// Browser process: the settings CefInitialize was given, the application and
// the global command line after OnBeforeCommandLineProcessing.
const CefSettings& BrowserSettingsOfProcess();
CefRefPtr<CefApp> ApplicationOfProcess();

// Renderer: true once the channel to the browser process has closed. Any
// thread.
bool BrowserProcessChannelClosed();

// Renderer: the application's render-process handler, or null.
CefRefPtr<CefRenderProcessHandler> RenderProcessHandlerOfProcess();

// Renderer: a new script context for |frame|. |prepare| runs on the fresh
// Duktape context first (the page binds its document there); then the
// registered extensions run, then OnContextCreated. Renderer thread.
CefRefPtr<CefV8Context> CreateFrameContext(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           const std::function<void(duk_context*)>& prepare);
// The Duktape context behind a context made by CreateFrameContext.
duk_context* DukContextOf(CefRefPtr<CefV8Context> context);
// OnContextReleased, then the context becomes invalid and its heap goes.
void ReleaseFrameContext(CefRefPtr<CefV8Context> context);

// ---- Provided by the browsers ---------------------------------------------

// Browser process, inside CefInitialize once the threads run: starts the
// network side. False when the engine must not start (the test switch
// "engine-fail-initialize" on the process's command line).
bool StartBrowserSide(const CefSettings& settings);
// Browser process, inside CefShutdown before the threads stop: closes what
// is still open and saves cookies.
void StopBrowserSide();

// Browser process, engine UI thread: a message from the renderer.
void OnMessageFromRenderer(int browser_id, CefRefPtr<CefProcessMessage> message);
// Browser process, engine UI thread: renderer |generation| ended, or was
// ended because it stopped answering. Raised once per renderer, after it is
// no longer the running one.
void OnRendererGone(int generation, cef_termination_status_t status);

// Renderer thread: a message from the browser process.
void OnMessageFromBrowser(int browser_id, CefRefPtr<CefProcessMessage> message);
// Renderer thread: the browser process went away; the renderer is ending.
void OnBrowserProcessGone();

}  // namespace engine
