// HTTP-DNS lookup (asking an outside service, reached by IPv4 address over
// plain HTTP with a signed request, for the address of a host name) and the
// domain health check (a signed answer from each of the launcher's service
// domains proves that the system's name resolution reaches the real
// service).
#pragma once

#include <string>
#include <vector>

namespace ppx {

class CDNSUtils {
 public:
  // The first address of the HTTP-DNS answer for host: an IPv4 address,
  // with ":port" when the service gives one. "" on any failure, including an
  // answer whose first address is anything else.
  static std::string GetHttpDNS(const std::string& host);
  // The signed request URL for host, valid for an hour.
  static std::string BuildHttpDnsUrl(const std::string& host);
  // The same, through the service address at address_index (0 to 3; the
  // browser library picks one at random).
  static std::string BuildHttpDnsUrl(const std::string& host, int address_index);

  // True when every service domain passes CheckDomainHealth; stops at the
  // first failure. The first call fixes the domain list (the test set when
  // test, else the production set); later calls keep it whatever their
  // argument.
  static bool CheckDomains(bool test);
  static bool CheckDomainHealth(const std::string& host);
  // A copy of the domain list; empty before the first CheckDomains.
  static std::vector<std::string> GetDomains();

  // The member "timestamp" of a JSON object in decimal, when it is a number
  // that a 64-bit integer represents exactly; "" otherwise.
  static std::string GetDomainTimeStamp(const std::string& body);
  // The expected "healthcheck" header for a decimal time stamp text.
  static std::string ComputeHealthSign(const std::string& timestamp);

  // The text between "://" and the next "/" ("host" or "host:port"); "" when
  // either is missing.
  static std::string GetHostFromUrl(const std::string& url);

  // Empties the domain list so that the next CheckDomains chooses again
  // (tests).
  static void ResetDomainsForTesting();
};

// 64 lower-case hexadecimal digits of the SHA-256 digest of text.
std::string Sha256Hex(const std::string& text);

// text with the first occurrence of old_text replaced; text unchanged when
// old_text does not occur (or is empty).
std::string ReplaceFirst(const std::string& text, const std::string& old_text,
                         const std::string& replacement);

}  // namespace ppx
