// The browser library tests' helpers: the loopback page server's addresses
// and journal, a framework window holding a child window as the browser's
// parent (as the launcher's placeholder does), an events sink that records
// what the library raises and on which engine thread, and waits that keep
// the test thread's messages flowing (the engine's UI thread sends messages
// to the parent window).
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "browser/src/ppx_cef.h"
#include "tests/support/browser_test_common.h"
#include "ui/core/WindowWnd.h"

namespace browser_test {

// "http://127.0.0.1:port" + path of the page server; /html?b=... for a page.
std::string ServerUrl(const std::string& path);
std::string HtmlUrl(const std::string& html);
// Every request the server saw.
using test_support::ServedRequest;
std::vector<ServedRequest> ServerJournal();

using test_support::PumpUntil;

// The engine log's lines since the last ClearLog (every severity).
std::vector<std::string> LogLines();
bool LogHas(const std::string& text);
void ClearLog();
void InstallLogHook();

// A framework window of the test thread with a child window to hold a
// browser.
class TestFrame : public Dovra::CWindowWnd {
 public:
  TestFrame(int width = 400, int height = 300);
  ~TestFrame() override;
  HWND holder() const { return holder_; }
  const wchar_t* WindowClassName() const override { return L"BrowserTestFrame"; }

 private:
  HWND holder_ = nullptr;
};

// "I4:7", "R8:1.5", "BOOL:1", "BSTR:text", "EMPTY", "VT:n".
std::string VariantText(const VARIANT& value);

using test_support::Event;

// Records every event of both interfaces.
class RecordingSink : public ppx::easy_cef::IPageEvents,
                      public ppx::easy_cef::IBrowserWindowEvents,
                      public test_support::EventRecord {
 public:
  // Answers; read on the event's thread.
  std::atomic<bool> popup_answer{true};
  std::map<std::string, std::string> headers_to_add;
  // While set, OnJSNotify with this name blocks its thread until |release|.
  std::string block_on_notify;
  HANDLE release = nullptr;

  RecordingSink();
  ~RecordingSink() override;

  // The id of the first OnBrowserCreated; -1 before.
  int browser_id();

  // IPageEvents
  void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) override;
  void OnLoadEnd(int browser_id, int frame_id, const std::string& frame_url) override;
  void OnLoadStart(int browser_id, int frame_id, const std::string& frame_url) override;
  void OnLoadError(int browser_id, int frame_id, int error_code, const std::string& error_text,
                   const std::string& failed_url) override;
  // IBrowserWindowEvents
  void OnBrowserCreated(int browser_id) override;
  void OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) override;
  void OnBrowserClosed(int browser_id) override;
  void OnAllBrowsersClosed() override;
  bool OnBeforePopup(int browser_id, const std::string& target_url) override;
  bool OnBeforeBrowse(int browser_id, const std::string& url) override;
  void OnAddressChange(const std::string& url) override;
  void OnResourceLoadComplete(int browser_id, const std::string& frame_url,
                              const ppx::easy_cef::HeaderMultimap& request_headers,
                              const ppx::easy_cef::HeaderMultimap& response_headers) override;
  void OnBeforeResourceLoad(int browser_id, const std::string& frame_url,
                            std::map<std::string, std::string>& headers_to_add) override;

  int last_frame_id = 0;  // of the last OnLoadEnd
};

// The registry tells the first browser-events sink it ever saw when the last
// browser went, for the rest of the process: this one, made the first by
// MakeFirstSink at start-up, lives as long as the process.
RecordingSink& FirstSink();
void MakeFirstSink();

// Creates a browser in |frame|'s holder and waits for its id (-1 when none
// came).
int OpenBrowser(TestFrame& frame, RecordingSink& sink, const std::string& url, int width = 300,
                int height = 200);

}  // namespace browser_test
