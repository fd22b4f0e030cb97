// The browsers' part of the browser process's start and end, and the
// routing of the renderer's messages to its browsers.
#include <curl/curl.h>  // before windows.h: it brings winsock2.h

#include <windows.h>

#include <shlobj.h>

#include <atomic>

#include "engine/page/scoped_win.h"
#include "engine/src/browser_host_impl.h"
#include "engine/src/browser_runtime_link.h"
#include "engine/src/request_fetcher.h"
#include "include/base/cef_bind.h"
#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

const char kDefaultUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/49.0.2623.110 "
    "Safari/537.36";

// How long the shut-down waits for the UI thread to close the browsers.
const DWORD kCloseWaitMs = 5000;

// Runs on the UI thread, as CloseNow requires. All() returns its own vector of references, so the
// loop stays valid and no browser is freed under it while they close.
void CloseAllBrowsers() {
  for (CefRefPtr<BrowserHostImpl>& browser : BrowserHostImpl::All()) browser->CloseNow();
}

}  // namespace

bool StartBrowserSide(const CefSettings& settings) {
  static std::atomic<bool> curl_ready{false};
  // The exchange lets just the first call initialise libcurl; a later start in the same process
  // skips it.
  if (!curl_ready.exchange(true)) curl_global_init(CURL_GLOBAL_ALL);

  FetcherConfig config;
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (command_line.get() != nullptr) {
    config.no_proxy_server = command_line->HasSwitch("no-proxy-server");
    // The bypass list counts only together with a proxy server; given alone, it is not read.
    if (command_line->HasSwitch("proxy-server")) {
      config.proxy_server = command_line->GetSwitchValue("proxy-server").ToString();
      config.proxy_bypass_list = command_line->GetSwitchValue("proxy-bypass-list").ToString();
    }
  }
  config.ignore_certificate_errors = settings.ignore_certificate_errors != 0;
  config.user_agent = CefString(&settings.user_agent).ToString();
  if (config.user_agent.empty()) config.user_agent = kDefaultUserAgent;
  config.accept_language = CefString(&settings.accept_language_list).ToString();
  config.persist_session_cookies = settings.persist_session_cookies != 0;
  std::wstring cache = CefString(&settings.cache_path).ToWString();
  // Trailing separators go first, so "D:\data\" gives "D:\data\Cookies". A folder that already
  // exists counts as success. When the folder cannot be made, cookie_file stays empty and the
  // start goes on.
  if (!cache.empty()) {
    while (!cache.empty() && (cache.back() == L'\\' || cache.back() == L'/')) cache.pop_back();
    int made = SHCreateDirectoryExW(nullptr, cache.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
      LOG(ERROR) << "Cache folder " << cache << " cannot be made (" << made << "); cookies stay in memory";
    } else {
      config.cookie_file = CefString(cache + L"\\Cookies").ToString();
    }
  }
  RequestFetcher::Get().Start(config);
  return true;
}

// Closes the browsers first and stops the fetcher last. On the UI thread the closing runs
// directly, because waiting there for a task posted to the same thread would block it until the
// time limit. From another thread it is posted and waited for, at most kCloseWaitMs.
void StopBrowserSide() {
  if (CefCurrentlyOn(TID_UI)) {
    CloseAllBrowsers();
  } else {
    // The event is manual-reset because it is waited on twice: an auto-reset event would be
    // cleared by the first successful wait, and the second would then take a finished task for a
    // late one. If the post failed, no task holds the handle and it is closed here as usual.
    page::ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (done) {
      bool posted = CefPostTask(TID_UI, base::Bind(
                                            [](HANDLE event) {
                                              CloseAllBrowsers();
                                              SetEvent(event);
                                            },
                                            done.get()));
      if (posted && WaitForSingleObject(done.get(), kCloseWaitMs) != WAIT_OBJECT_0) {
        LOG(WARNING) << "Browsers still open after " << kCloseWaitMs << " ms at shut-down";
      }
      // A late task may still set it: leave the handle to the process's end
      // when the wait ran out.
      if (posted && WaitForSingleObject(done.get(), 0) != WAIT_OBJECT_0) done.release();
    }
  }
  RequestFetcher::Get().Stop();
}

// The reference taken here keeps the browser alive through the call.
void OnMessageFromRenderer(int browser_id, CefRefPtr<CefProcessMessage> message) {
  if (message.get() == nullptr) return;
  CefRefPtr<BrowserHostImpl> browser = BrowserHostImpl::FromId(browser_id);
  if (browser.get() == nullptr) return;  // closed meanwhile
  browser->OnRendererMessage(message);
}

// Every open browser is told, with the generation that ended, since this function does not know
// which of them that renderer served.
void OnRendererGone(int generation, cef_termination_status_t status) {
  LOG(ERROR) << "Renderer process ended (status " << static_cast<int>(status) << ")";
  for (CefRefPtr<BrowserHostImpl>& browser : BrowserHostImpl::All())
    browser->OnRendererGone(generation, status);
}

}  // namespace engine
