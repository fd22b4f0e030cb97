// The engine's network transfers: one worker thread that runs every libcurl
// transfer at once (a slow server holds up no other request) and keeps the
// cookie store that all of them share; cookie operations run there in the
// order they were asked for. Callers hand in a request and a completion; the completion runs on
// the worker thread, so callers post its result to their own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Network error codes the engine reports (the values pages and handlers see).
enum NetError : int {
  kNetOk = 0,
  kNetFailed = -2,
  kNetAborted = -3,
  kNetTimedOut = -7,
  kNetFileTooBig = -8,
  kNetConnectionReset = -101,
  kNetConnectionRefused = -102,
  kNetNameNotResolved = -105,
  kNetProxyConnectionFailed = -130,
  kNetCertCommonNameInvalid = -200,
  kNetCertAuthorityInvalid = -202,
  kNetInvalidUrl = -300,
  kNetUnknownUrlScheme = -302,
  kNetTooManyRedirects = -310,
  kNetEmptyResponse = -324,
};

// Text of a network error as pages show it ("ERR_ABORTED").
const char* NetErrorName(int error);

struct FetchRequest {
  std::string url;
  std::string method = "GET";
  HeaderList headers;
  std::string body;  // sent with POST and PUT
  std::string referrer;
  long timeout_ms = 30000;                 // whole transfer
  bool ignore_certificate_errors = false;  // the application accepted the certificate
};

struct FetchResult {
  int error = kNetOk;  // NetError
  long status = 0;     // HTTP status of the last answer
  std::string status_text;
  std::string final_url;  // after redirects
  std::string mime_type;  // Content-Type without parameters
  std::string charset;
  HeaderList request_headers;   // what was sent (as given, plus Cookie)
  HeaderList response_headers;  // of the last answer
  std::string body;
};

// One cookie as the store keeps it.
struct CookieRecord {
  std::string name;
  std::string value;
  std::string domain;  // a leading "." matches sub-domains
  std::string path = "/";
  bool secure = false;
  bool httponly = false;
  int64_t expires = 0;  // Unix seconds; 0 is a session cookie
};

// Settings every transfer uses; fixed at start.
struct FetcherConfig {
  std::string proxy_server;  // empty: none configured
  std::string proxy_bypass_list;
  bool no_proxy_server = false;  // ignore proxies from the environment too
  bool ignore_certificate_errors = false;
  std::string user_agent;
  std::string accept_language;
  std::string cookie_file;  // empty: cookies live in memory only
  bool persist_session_cookies = false;
};

class RequestFetcher {
 public:
  using Completion = std::function<void(FetchResult)>;
  using Task = std::function<void()>;

  // The process's fetcher; Start before the first Fetch.
  static RequestFetcher& Get();

  // Starts the worker; loads the cookie file when one is set. A second call
  // only replaces the configuration.
  void Start(const FetcherConfig& config);
  // Saves cookies, stops the worker after the queued work; pending
  // completions still run (with kNetAborted when the transfer had not begun).
  void Stop();
  bool Running() const;

  // Queues a transfer; done runs on the worker thread. Without a running
  // worker done runs at once on the caller with kNetFailed.
  void Fetch(FetchRequest request, Completion done);

  // Cookie store operations, each queued on the worker (done there).
  void SetCookie(const std::string& url, const CookieRecord& cookie, std::function<void(bool)> done);
  // Empty url: every cookie; otherwise those that url would send.
  void GetCookies(const std::string& url, bool include_http_only,
                  std::function<void(std::vector<CookieRecord>)> done);
  // Empty url deletes every cookie; an empty name every cookie of the url.
  void DeleteCookies(const std::string& url, const std::string& name, std::function<void(int)> done);
  void FlushCookies(std::function<void()> done);

 private:
  RequestFetcher() = default;
  void Post(Task task);
  FetcherConfig Config() const;
  void Run();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::thread worker_;
  bool running_ = false;
  bool stopping_ = false;
  FetcherConfig config_;
};

// Helpers shared with the tests.
bool CookieMatchesUrl(const CookieRecord& cookie, const std::string& url, bool include_http_only);
// Netscape cookie-file line of a cookie, and back; false for a line that is
// not a cookie.
std::string CookieToLine(const CookieRecord& cookie);
bool CookieFromLine(const std::string& line, CookieRecord* cookie);

}  // namespace engine
