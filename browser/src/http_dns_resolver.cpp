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
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "Common/Utils/DNSUtils.h"
#include "Common/Utils/Ipv4Address.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/critical_section.h"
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

// Closes a WinHTTP handle on every path out.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

std::wstring FromCodePage(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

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
  // The program's one pattern is this core between two look-aheads,
  // "(?=(\b|\D))", that hold at both ends of any whole match (and that
  // libstdc++ gets wrong at the end of the text): the core alone decides.
  static const std::regex kIpv4(
      "(((\\d{1,2})|(1\\d{1,2})|(2[0-4]\\d)|(25[0-5]))\\.){3}((\\d{1,2})|(1\\d{1,2})|(2[0-4]\\d)|(25[0-5]))",
      std::regex::ECMAScript);
  // An address with a port is still an address.
  std::string address = host;
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    address = host.substr(0, colon);
  }
  return std::regex_match(address, kIpv4);
}

bool WinHttpGet(const std::string& url, std::string* body) {
  body->clear();
  const std::wstring wide = FromCodePage(url);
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

  const ULONGLONG started = GetTickCount64();
  InternetHandle session(
      WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.get() == nullptr) return false;
  // The defaults (a minute to connect, half a minute per read) would keep
  // every request for the host waiting that long.
  WinHttpSetTimeouts(session.get(), kHttpDnsStepTimeoutMs, kHttpDnsStepTimeoutMs, kHttpDnsStepTimeoutMs,
                     kHttpDnsStepTimeoutMs);
  InternetHandle connection(WinHttpConnect(session.get(), host, parts.nPort, 0));
  if (connection.get() == nullptr) return false;
  const std::wstring object = std::wstring(path) + extra;
  InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), L"HTTP/1.1",
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            WINHTTP_FLAG_REFRESH));
  if (request.get() == nullptr) return false;
  // Waiting for the answer's headers has a time-out of its own (90 s).
  DWORD response_timeout = kHttpDnsStepTimeoutMs;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                   sizeof(response_timeout));
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                          0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return false;
  }
  std::string received;
  for (;;) {
    char piece[128];
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), piece, sizeof(piece), &read)) return false;
    if (read == 0) break;
    received.append(piece, read);
    // A service that trickles or never stops must not hold the lookup.
    if (received.size() > static_cast<size_t>(kHttpDnsMaxBodyBytes) ||
        GetTickCount64() - started > static_cast<ULONGLONG>(kHttpDnsTransferLimitMs)) {
      LOG(ERROR) << "ppx::easy_cef::WinHttpGet answer too long or too slow, dropped";
      return false;
    }
  }
  body->swap(received);
  return true;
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
