#include "Common/Utils/HttpRequestUtils.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "Common/Utils/DNSUtils.h"
#include "Common/Utils/Ipv4Address.h"
#include "Common/Utils/Logger.h"
#include "base/encoding.h"
#include "base/net/buffer_queue.h"
#include "base/net/http_request.h"

namespace ppx {
namespace {

constexpr int kAttempts = 3;
constexpr int kTimeoutMs = 3000;
constexpr DWORD kPauseMs = 500;

// The bytes of a completed transfer; false when they cannot be copied out.
bool TakeBody(const net::BufferQueue& queue, std::string* body) {
  body->clear();
  void* data = nullptr;
  const int size = queue.ReadAll(&data);
  if (size < 0) return false;
  if (size > 0) body->assign(static_cast<const char*>(data), static_cast<size_t>(size));
  free(data);
  return true;
}

std::string ToAnsi(const std::string& utf8) { return base::Utf8ToAnsi(base::StringA(utf8)).ToStdString(); }

// url with the host after "://" replaced by address.
std::string ReplaceHost(const std::string& url, const std::string& host, const std::string& address) {
  const size_t start = url.find("://");
  if (start == std::string::npos || url.compare(start + 3, host.size(), host) != 0) return url;
  std::string result = url;
  result.replace(start + 3, host.size(), address);
  return result;
}

// After a refused connection: points *current at the address HTTP-DNS gives
// for the host of url, with a matching Host header. Leaves both as they
// were when there is no host, the host is already an address, or the lookup
// gives nothing.
void UseHttpDns(const std::string& url, std::string* current, std::vector<base::StringA>* headers) {
  const std::string host = CDNSUtils::GetHostFromUrl(url);
  if (host.empty() || IsIpv4Address(host, true)) return;
  const std::string address = CDNSUtils::GetHttpDNS(host);
  if (address.empty()) return;
  *current = ReplaceHost(url, host, address);
  headers->assign(1, base::StringA("Host: " + host));
}

std::string RequestGetImpl(const std::string& url, bool log_body, bool allow_http_dns) {
  net::HttpRequest request;
  request.SetConnectTimeout(kTimeoutMs);
  request.SetTimeout(kTimeoutMs);
  net::BufferQueue queue(base::StringA(""));
  std::vector<base::StringA> headers;
  std::string result;
  std::string current = url;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    queue.Clear();
    result.clear();
    const CURLcode code = request.Get(base::StringA(current), &queue, &headers);
    if (code == CURLE_COULDNT_CONNECT) {
      PPX_LOG(ERROR) << "CHttpRequestUtils::RequestGet Use HttpDNS URL: " << url;
      if (allow_http_dns) UseHttpDns(url, &current, &headers);
      continue;
    }
    // Only a completed transfer gives a body: a partial one is no answer.
    if (code == CURLE_OK && !TakeBody(queue, &result)) break;
    if (log_body) PPX_LOG(INFO) << "CHttpRequestUtils Get: " << ToAnsi(result);
    if (code == CURLE_OK) break;
    if (code == CURLE_COULDNT_RESOLVE_HOST) {
      PPX_LOG(INFO) << "CHttpRequestUtils Get NetWork Error URL: " << url;
      break;
    }
    Sleep(kPauseMs);
  }
  return result;
}

}  // namespace

std::string CHttpRequestUtils::RequestGet(const std::string& url, bool log_body) {
  return RequestGetImpl(url, log_body, true);
}

std::string CHttpRequestUtils::RequestGetNoFallback(const std::string& url, bool log_body) {
  return RequestGetImpl(url, log_body, false);
}

std::string CHttpRequestUtils::Get(const std::string& url, int* status, HeaderMap* headers) {
  net::HttpRequest request;
  request.SetConnectTimeout(kTimeoutMs);
  request.SetTimeout(kTimeoutMs);
  HeaderMap received;
  std::string body;
  bool done = false;
  for (int attempt = 0; attempt < kAttempts && !done; ++attempt) {
    net::BufferQueue queue(base::StringA(""));
    received.clear();
    body.clear();
    long code = 0;
    const CURLcode result = request.GetWithHeaders(base::StringA(url), &queue, nullptr, &received, &code);
    if (status != nullptr) *status = static_cast<int>(code);
    done = result == CURLE_OK && TakeBody(queue, &body);
    PPX_LOG(INFO) << "CHttpRequestUtils Get: " << ToAnsi(body);
    if (!done) Sleep(kPauseMs);
  }
  if (!done) received.clear();
  if (headers != nullptr) headers->swap(received);
  return body;
}

}  // namespace ppx
