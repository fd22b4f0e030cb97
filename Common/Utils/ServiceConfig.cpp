/*
 * Builds the set of service addresses by laying the valid values of an ini file over compiled-in
 * defaults, and keeps one set for the process. GetServiceAddresses loads that set on first use;
 * SetServiceAddresses replaces it. Both work under one lock and pass whole copies, so a caller's
 * set does not change when the shared one is replaced later.
 */
#include "Common/Utils/ServiceConfig.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "Common/Utils/Ipv4Address.h"
#include "Common/Utils/Logger.h"
#include "base/module_path.h"

namespace ppx {
namespace {

std::mutex g_lock;  // Guards g_loaded and g_addresses.
bool g_loaded = false;
ServiceAddresses g_addresses;

// The value of key, empty when missing; ASCII only (anything else is not a
// valid host and is rejected by the caller).
std::string ReadValue(const std::wstring& ini_path, const wchar_t* key) {
  // A longer value arrives cut to 511 characters, still above the 259 that IsHostAndPort accepts,
  // so a truncated host is refused rather than used.
  wchar_t buffer[512] = {};
  GetPrivateProfileStringW(L"services", key, L"", buffer,
                           static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0])), ini_path.c_str());
  std::string text;
  for (const wchar_t* p = buffer; *p != 0; ++p) {
    // An empty result would pass for a missing key and be skipped silently; this character makes
    // the host and digit checks fail, so Override logs the value.
    if (*p > 0x7E || *p < 0x20) return std::string(1, '\x01');  // Never valid.
    text.push_back(static_cast<char>(*p));
  }
  return text;
}

bool IsDigits(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Replaces *target only with a value that passes valid. A key present but left empty behaves like
// a missing one: the default stays and nothing is logged.
void Override(const std::wstring& ini_path, const wchar_t* key, bool (*valid)(const std::string&),
              std::string* target) {
  const std::string value = ReadValue(ini_path, key);
  if (value.empty()) return;
  if (!valid(value)) {
    const std::string name(key, key + wcslen(key));
    PPX_LOG(ERROR) << "services.ini: ignoring the invalid value of " << name << ", keeping " << *target;
    return;
  }
  *target = value;
}

bool IsHttpDnsAddress(const std::string& text) { return IsIpv4Address(text, true); }

}  // namespace

bool IsHostAndPort(const std::string& text) {
  // 253 characters of host name plus a colon and five port digits.
  if (text.empty() || text.size() > 253 + 6) return false;
  // Splitting at the first colon leaves any second one in the port, where the digit check refuses
  // it: "a:80:9" gives the port "80:9".
  const size_t colon = text.find(':');
  const std::string host = text.substr(0, colon);
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  if (colon == std::string::npos) return true;
  const std::string port = text.substr(colon + 1);
  // Five digits at most keep n within 99999, so it cannot overflow; 70000 gets this far and fails
  // the range check at the end.
  if (port.empty() || port.size() > 5 || port[0] == '0') return false;
  long n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 65535;
}

ServiceAddresses DefaultServiceAddresses() {
  ServiceAddresses a;
  a.update_host = "update.vellomo.invalid";
  a.config_host = "config.vellomo.invalid";
  a.product_host = "www.vellomo.invalid";
  // Documentation addresses (TEST-NET-1): nothing answers there.
  a.httpdns[0] = "192.0.2.1";
  a.httpdns[1] = "192.0.2.2";
  a.httpdns[2] = "192.0.2.3";
  a.httpdns[3] = "192.0.2.4";
  a.httpdns_account = "100000";
  // The order ties names to ini keys: "api" is index 0 and overridden by domain1, "stat" is index
  // 4 and overridden by domain5.
  const char* const kNames[ServiceAddresses::kDomainCount] = {"api", "cloud", "pay", "game", "stat"};
  for (int i = 0; i < ServiceAddresses::kDomainCount; ++i) {
    a.domains[i] = std::string(kNames[i]) + ".vellomo.invalid";
    a.test_domains[i] = std::string(kNames[i]) + "-test.vellomo.invalid";
  }
  return a;
}

ServiceAddresses LoadServiceAddresses(const std::wstring& ini_path) {
  ServiceAddresses a = DefaultServiceAddresses();
  if (ini_path.empty() || GetFileAttributesW(ini_path.c_str()) == INVALID_FILE_ATTRIBUTES) return a;
  Override(ini_path, L"update_host", &IsHostAndPort, &a.update_host);
  Override(ini_path, L"config_host", &IsHostAndPort, &a.config_host);
  Override(ini_path, L"product_host", &IsHostAndPort, &a.product_host);
  for (int i = 0; i < ServiceAddresses::kHttpDnsCount; ++i) {
    // Keys count from 1, the array from 0: httpdns2 fills httpdns[1].
    const std::wstring key = L"httpdns" + std::to_wstring(i + 1);
    Override(ini_path, key.c_str(), &IsHttpDnsAddress, &a.httpdns[i]);
  }
  Override(ini_path, L"httpdns_account", &IsDigits, &a.httpdns_account);
  for (int i = 0; i < ServiceAddresses::kDomainCount; ++i) {
    const std::wstring n = std::to_wstring(i + 1);
    Override(ini_path, (L"domain" + n).c_str(), &IsHostAndPort, &a.domains[i]);
    Override(ini_path, (L"test_domain" + n).c_str(), &IsHostAndPort, &a.test_domains[i]);
  }
  return a;
}

ServiceAddresses GetServiceAddresses() {
  // Held across the file read, so threads arriving during the first load wait for it instead of
  // reading the file again.
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_loaded) {
    g_addresses = LoadServiceAddresses(base::GetModuleDirW().ToStdWString() + L"bin\\config\\services.ini");
    g_loaded = true;
  }
  return g_addresses;
}

void SetServiceAddresses(const ServiceAddresses& addresses) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_addresses = addresses;
  // Marks the set as loaded, so a first GetServiceAddresses after this call does not overwrite it
  // from the file.
  g_loaded = true;
}

}  // namespace ppx
