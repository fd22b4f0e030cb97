// The HTTP-DNS lookup over WinHTTP, its process-wide cache and the lookup
// threads.
#include "browser/src/http_dns_resolver.h"

#include <windows.h>

#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Common/Utils/DNSUtils.h"
#include "Common/Utils/Ipv4Address.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/critical_section.h"
#include "base/encoding.h"
#include "include/base/cef_logging.h"
#include "include/cef_parser.h"
#include "include/cef_values.h"

namespace ppx {
namespace easy_cef {

namespace {

using Done = std::function<void(const std::string&)>;

// The cache and the lookups under way. Made before the program's entry
// function and never destroyed: a lookup thread may still finish while the
// process exits.
struct HostCache {
  base::CriticalSection lock;
  std::map<std::string, std::string> addresses;  // never removed or refreshed
  std::map<std::string, std::vector<Done>> pending;
};
HostCache* const g_cache = new HostCache;

// Closes a WinHTTP handle on every path out. Move-only.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() { Close(); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  InternetHandle(InternetHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  // Borrowed: still owned by this object.
  HINTERNET get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HINTERNET handle_ = nullptr;
};

// The first entry of the top-level "ips" list as a string; empty for
// anything else.
std::string FirstAddress(const std::string& body) {
  CefRefPtr<CefValue> root = CefParseJSON(body, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  if (root.get() == nullptr || root->GetType() != VTYPE_DICTIONARY) return std::string();
  CefRefPtr<CefDictionaryValue> object = root->GetDictionary();
  if (object.get() == nullptr || object->GetSize() == 0 || object->GetType("ips") != VTYPE_LIST) {
    return std::string();
  }
  CefRefPtr<CefListValue> ips = object->GetList("ips");
  if (ips.get() == nullptr || ips->GetSize() == 0 || ips->GetType(0) != VTYPE_STRING) return std::string();
  return ips->GetString(0).ToString();
}

// Stores a good answer, then hands it to everyone waiting for the host.
void FinishLookup(const std::string& host, const std::string& address) {
  std::vector<Done> waiting;
  {
    base::ScopedLock hold(&g_cache->lock);
    if (!address.empty()) g_cache->addresses[host] = address;
    auto it = g_cache->pending.find(host);
    if (it != g_cache->pending.end()) {
      waiting.swap(it->second);
      g_cache->pending.erase(it);
    }
  }
  for (Done& done : waiting) done(address);
}

void RunLookup(std::string host) { FinishLookup(host, HttpDnsQuery(host)); }

}  // namespace

bool IsAddressHost(const std::string& host) {
  // The same rule as every other place that tells an address from a name:
  // two rules would let "01.2.3.4" or port 0 be an address here and a name
  // there.
  return IsIpv4Address(host, true);
}

namespace {

// One exchange, shared by the thread that runs it and the caller that waits
// for it. Only the thread touches its WinHTTP handles: a handle closed by the
// caller could be handed out again at once (Wine does) while the thread is
// about to use it, and closing does not end a blocked call anyway.
struct Exchange {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;  // the caller gave up; the answer is dropped
  bool ok = false;
  std::string body;
};

bool Abandoned(Exchange* exchange) {
  std::lock_guard<std::mutex> hold(exchange->lock);
  return exchange->abandoned;
}

// Connect, send, headers and body of one GET (a thread of its own). The
// per-call time-outs bound none of it against a service that trickles: one
// read waits for a full buffer, and the wait for headers starts over with
// every byte. Only the caller's deadline bounds the whole; a thread given up
// stops at its next step.
void RunExchange(std::shared_ptr<Exchange> exchange, std::wstring host, INTERNET_PORT port,
                 std::wstring object) {
  bool ok = false;
  std::string received;
  InternetHandle session(
      WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  InternetHandle connection(session.get() != nullptr ? WinHttpConnect(session.get(), host.c_str(), port, 0)
                                                     : nullptr);
  InternetHandle request;
  if (connection.get() != nullptr) {
    // The defaults (a minute to connect, half a minute per read) would keep
    // the lookup waiting that long for a service that says nothing.
    WinHttpSetTimeouts(session.get(), kHttpDnsStepTimeoutMs, kHttpDnsStepTimeoutMs, kHttpDnsStepTimeoutMs,
                       kHttpDnsStepTimeoutMs);
    request = InternetHandle(WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), L"HTTP/1.1",
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                WINHTTP_FLAG_REFRESH));
  }
  if (request.get() != nullptr) {
    DWORD response_timeout = kHttpDnsStepTimeoutMs;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                     sizeof(response_timeout));
    ok = !Abandoned(exchange.get()) &&
         WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) &&
         !Abandoned(exchange.get()) && WinHttpReceiveResponse(request.get(), nullptr);
    while (ok && !Abandoned(exchange.get())) {
      char piece[128];
      DWORD read = 0;
      if (!WinHttpReadData(request.get(), piece, sizeof(piece), &read)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      received.append(piece, read);
      if (received.size() > static_cast<size_t>(kHttpDnsMaxBodyBytes)) {
        LOG(ERROR) << "ppx::easy_cef::WinHttpGet answer too long, dropped";
        ok = false;
      }
    }
  }
  request.Close();
  std::lock_guard<std::mutex> hold(exchange->lock);
  if (!exchange->abandoned) {
    exchange->ok = ok;
    exchange->body.swap(received);
  }
  exchange->done = true;
  exchange->finished.notify_all();
}

}  // namespace

bool WinHttpGet(const std::string& url, std::string* body) {
  body->clear();
  const std::wstring wide = base::AnsiToWide(base::StringA(url)).ToStdWString();
  if (wide.empty()) return false;
  wchar_t host[512] = {};
  wchar_t path[512] = {};
  wchar_t extra[512] = {};
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = ARRAYSIZE(host);
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = ARRAYSIZE(path);
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = ARRAYSIZE(extra);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), ICU_ESCAPE, &parts)) return false;

  std::shared_ptr<Exchange> exchange = std::make_shared<Exchange>();
  try {
    std::thread(RunExchange, exchange, std::wstring(host), parts.nPort, std::wstring(path) + extra).detach();
  } catch (const std::exception&) {
    LOG(ERROR) << "ppx::easy_cef::WinHttpGet cannot start its thread";
    return false;
  }
  std::unique_lock<std::mutex> hold(exchange->lock);
  if (exchange->finished.wait_for(hold, std::chrono::milliseconds(kHttpDnsTransferLimitMs),
                                  [&exchange] { return exchange->done; })) {
    if (!exchange->ok) return false;
    body->swap(exchange->body);
    return true;
  }
  // Past the deadline: the thread stops at its next step, or when its call
  // times out, and its answer is dropped.
  exchange->abandoned = true;
  LOG(ERROR) << "ppx::easy_cef::WinHttpGet no whole answer within " << kHttpDnsTransferLimitMs
             << " ms, dropped";
  return false;
}

std::string HttpDnsBuildUrl(const std::string& host) {
  srand(GetTickCount());
  return CDNSUtils::BuildHttpDnsUrl(host, rand() % ServiceAddresses::kHttpDnsCount);
}

std::string HttpDnsQuery(const std::string& host) {
  const std::string url = HttpDnsBuildUrl(host);
  if (url.empty()) return std::string();
  std::string body;
  for (int attempt = 1; attempt <= kHttpDnsAttempts; ++attempt) {
    if (WinHttpGet(url, &body)) break;
    LOG(INFO) << "ppx::easy_cef::HttpDnsQuery attempt " << attempt << " failed, host=" << host;
    // No pause after the last attempt: nothing follows it.
    if (attempt < kHttpDnsAttempts) Sleep(kHttpDnsRetryPauseMs);
  }
  const std::string address = FirstAddress(body);
  if (address.empty()) {
    LOG(INFO) << "ppx::easy_cef::HttpDnsQuery no address for host=" << host;
    return std::string();
  }
  // The address is spliced into request URLs: nothing but an address passes.
  if (!IsIpv4Address(address, true)) {
    LOG(ERROR) << "ppx::easy_cef::HttpDnsQuery refused the answer for host=" << host << ": not an address";
    return std::string();
  }
  // A request to these would go out with the page's Host header to no host
  // (or to every one on the network).
  if (!IsHostIpv4Address(address, true)) {
    LOG(ERROR) << "ppx::easy_cef::HttpDnsQuery refused the answer for host=" << host << ": " << address
               << " is no host's address";
    return std::string();
  }
  return address;
}

std::string HttpDnsCachedAddress(const std::string& host) {
  base::ScopedLock hold(&g_cache->lock);
  auto it = g_cache->addresses.find(host);
  return it != g_cache->addresses.end() ? it->second : std::string();
}

void HttpDnsResolveAsync(const std::string& host, Done done) {
  std::string cached;
  {
    base::ScopedLock hold(&g_cache->lock);
    auto it = g_cache->addresses.find(host);
    if (it != g_cache->addresses.end()) {
      cached = it->second;
    } else {
      std::vector<Done>& waiting = g_cache->pending[host];
      waiting.push_back(std::move(done));
      if (waiting.size() > 1) return;  // the lookup under way answers this one too
    }
  }
  if (!cached.empty()) {
    done(cached);  // not under the lock: |done| may ask the cache again
    return;
  }
  LOG(INFO) << "ppx::easy_cef::HttpDnsResolve looking up host=" << host;
  try {
    std::thread(RunLookup, host).detach();
  } catch (const std::exception&) {
    LOG(ERROR) << "ppx::easy_cef::HttpDnsResolve cannot start a lookup thread, host=" << host;
    FinishLookup(host, std::string());
  }
}

std::string HttpDnsResolve(const std::string& host) {
  struct Answer {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    std::string address;
  };
  std::shared_ptr<Answer> answer = std::make_shared<Answer>();
  HttpDnsResolveAsync(host, [answer](const std::string& address) {
    std::lock_guard<std::mutex> hold(answer->lock);
    answer->address = address;
    answer->done = true;
    answer->ready.notify_all();
  });
  std::unique_lock<std::mutex> hold(answer->lock);
  if (!answer->ready.wait_for(hold, std::chrono::milliseconds(kHttpDnsWaitLimitMs),
                              [&answer] { return answer->done; })) {
    LOG(ERROR) << "ppx::easy_cef::HttpDnsResolve gave up waiting, host=" << host;
    return std::string();
  }
  return answer->address;
}

}  // namespace easy_cef
}  // namespace ppx
