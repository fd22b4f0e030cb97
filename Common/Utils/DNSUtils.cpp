/*
 * Builds a signed lookup URL, fetches it and passes on the first address of the answer only after
 * checking its form and range. Separately, asks each service domain for a time stamp and compares
 * a header of the answer with a digest chain computed here from that stamp. Both paths report
 * failure as an empty string or false. The lookup uses the request variant without fallback,
 * because the ordinary one calls back into GetHttpDNS. The domain list is the only state kept
 * between calls; a mutex guards it.
 */
#include "Common/Utils/DNSUtils.h"

#include <windows.h>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>

#include "Common/Utils/HttpRequestUtils.h"
#include "Common/Utils/Ipv4Address.h"
#include "Common/Utils/Logger.h"
#include "Common/Utils/SafeJson.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/md5.h"

namespace ppx {
namespace {

// Shared with the HTTP-DNS service; the dashes belong to it.
constexpr char kHttpDnsSecret[] = "-3c9d0b7e51a24f86d0e2b9a47c15f8e3-";
constexpr int kHttpDnsAddressIndex = 1;  // The lookup always uses the second address.

std::mutex g_domains_lock;  // Guards g_domains.
// Empty means that no set has been chosen yet.
std::vector<std::string> g_domains;

}  // namespace

std::string Sha256Hex(const std::string& text) {
  std::string hex;
  CryptoPP::SHA256 sha;
  // The source owns and deletes the filter chain.
  CryptoPP::StringSource source(
      text, true, new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
  // HexEncoder writes upper-case digits by default. ComputeHealthSign hashes this text again, so
  // the letter case changes the final sign.
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return hex;
}

std::string ReplaceFirst(const std::string& text, const std::string& old_text,
                         const std::string& replacement) {
  // An empty old_text would be found at position 0, and the replacement would be put in front of
  // the text.
  if (old_text.empty()) return text;
  const size_t pos = text.find(old_text);
  if (pos == std::string::npos) return text;
  std::string result = text;
  result.replace(pos, old_text.size(), replacement);
  return result;
}

std::string CDNSUtils::GetHostFromUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::string();
  const size_t start = scheme + 3;
  const size_t slash = url.find('/', start);
  if (slash == std::string::npos) return std::string();
  return url.substr(start, slash - start);
}

std::string CDNSUtils::BuildHttpDnsUrl(const std::string& host) {
  return BuildHttpDnsUrl(host, kHttpDnsAddressIndex);
}

std::string CDNSUtils::BuildHttpDnsUrl(const std::string& host, int address_index) {
  // The index goes straight into the httpdns array below, so one outside its bounds has to end
  // here.
  if (address_index < 0 || address_index >= ServiceAddresses::kHttpDnsCount) return std::string();
  const ServiceAddresses addresses = GetServiceAddresses();
  // Unix seconds, 3600 ahead of the local clock: at 1000000 this is 1003600. The digest covers
  // host and t, so the URL must carry exactly the same texts.
  const std::string t = std::to_string(static_cast<long long>(_time64(nullptr)) + 3600);
  const std::string s = base::Md5Hex(host + kHttpDnsSecret + t);
  // The host goes in as it is ("host:port" included): the service signs and
  // reads it unencoded.
  return "http://" + addresses.httpdns[address_index] + "/" + addresses.httpdns_account +
         "/sign_d?host=" + host + "&t=" + t + "&s=" + s;
}

std::string CDNSUtils::GetHttpDNS(const std::string& host) {
  const std::string body = CHttpRequestUtils::RequestGetNoFallback(BuildHttpDnsUrl(host), true);
  if (body.empty()) return std::string();
  Json::Value root;
  if (!ParseJson(body, &root)) {
    PPX_LOG(ERROR) << "CDNSUtils::GetHttpDNS Invalid Json: " << body;
    return std::string();
  }
  const Json::Value* ips = FindJsonMember(root, "ips");
  if (ips == nullptr || !ips->isArray()) {
    PPX_LOG(ERROR) << "CDNSUtils::GetHttpDNS Lose Node ips: " << body;
    return std::string();
  }
  // A well-formed answer without addresses counts as a failed lookup but is not logged as an
  // error.
  if (ips->empty()) return std::string();
  std::string address;
  // The index is unsigned because a plain 0 could also be read as a null member name, which makes
  // the call ambiguous.
  if (!GetJsonString((*ips)[0u], &address)) {
    PPX_LOG(ERROR) << "CDNSUtils::GetHttpDNS Lose Node ips: " << body;
    return std::string();
  }
  // The address is spliced into a URL: nothing but a host's IPv4 address
  // may pass (not the unspecified, broadcast or multicast ones).
  if (!IsHostIpv4Address(address, true)) {
    PPX_LOG(ERROR) << "CDNSUtils::GetHttpDNS Invalid Address: " << body;
    return std::string();
  }
  return address;
}

std::string CDNSUtils::GetDomainTimeStamp(const std::string& body) {
  Json::Value root;
  if (!ParseJson(body, &root)) {
    PPX_LOG(ERROR) << "CDNSUtils::GetDomainTimeStamp Invalid Json: " << body;
    return std::string();
  }
  const Json::Value* member = FindJsonMember(root, "timestamp");
  int64_t stamp = 0;
  if (member == nullptr || !GetJsonInt64(*member, &stamp)) {
    PPX_LOG(ERROR) << "CDNSUtils::GetDomainTimeStamp Lose Timestamp Field: " << body;
    return std::string();
  }
  // Written back as plain decimal digits, because ComputeHealthSign hashes exactly this text.
  return std::to_string(static_cast<long long>(stamp));
}

// For "123" the SHA-256 input is "321"; the 64 digits of its digest are reversed as text, not as
// bytes, and the MD5 of that is the sign. Each step hashes the text of the one before, so their
// order matters.
std::string CDNSUtils::ComputeHealthSign(const std::string& timestamp) {
  std::string reversed(timestamp.rbegin(), timestamp.rend());
  std::string digest = Sha256Hex(reversed);
  std::reverse(digest.begin(), digest.end());
  return base::Md5Hex(digest);
}

bool CDNSUtils::CheckDomainHealth(const std::string& host) {
  // The millisecond tick count varies the path between calls, so that a cache keyed by URL does
  // not answer in place of the domain.
  const std::string url = "https://" + host + "/domain/health/check/" + std::to_string(GetTickCount());
  CHttpRequestUtils::HeaderMap headers;
  int status = -1;
  const std::string body = CHttpRequestUtils::Get(url, &status, &headers);
  // A failed transfer leaves the body empty, which is not valid JSON, so it ends here as an empty
  // time stamp.
  const std::string timestamp = GetDomainTimeStamp(body);
  if (timestamp.empty()) return false;
  // HeaderMap keeps names in lower case, so the key has to be lower case too.
  const auto it = headers.find(base::StringA("healthcheck"));
  if (it == headers.end() || it->second.IsEmpty()) return false;
  return it->second.ToStdString() == ComputeHealthSign(timestamp);
}

bool CDNSUtils::CheckDomains(bool test) {
  std::vector<std::string> domains;
  {
    // The lock covers only choosing and copying the list. A single host can take about 10.5
    // seconds (three attempts of 3000 ms, each with a 500 ms pause), and GetDomains would wait
    // that long if the checks ran under it.
    std::lock_guard<std::mutex> hold(g_domains_lock);
    if (g_domains.empty()) {
      const ServiceAddresses addresses = GetServiceAddresses();
      const std::string* set = test ? addresses.test_domains : addresses.domains;
      // The strings are copied because set points into the local addresses object, which is gone
      // after this block.
      g_domains.assign(set, set + ServiceAddresses::kDomainCount);
    }
    domains = g_domains;
  }
  for (const std::string& host : domains) {
    if (!CheckDomainHealth(host)) return false;
  }
  return true;
}

std::vector<std::string> CDNSUtils::GetDomains() {
  std::lock_guard<std::mutex> hold(g_domains_lock);
  return g_domains;
}

void CDNSUtils::ResetDomainsForTesting() {
  std::lock_guard<std::mutex> hold(g_domains_lock);
  g_domains.clear();
}

}  // namespace ppx
