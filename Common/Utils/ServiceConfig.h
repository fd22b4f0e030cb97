// Where the launcher finds the maker's web services and the HTTP-DNS
// service.
//
// Built-in defaults are placeholders (".invalid" hosts, documentation
// addresses); a real installation, the demo and the tests override them in
// one file under the program folder:
//
//   <program folder>\bin\config\services.ini, section [services]
//     update_host=host[:port]        update check (https)
//     config_host=host[:port]        channel configuration (https)
//     product_host=host[:port]       product web site handed to the updater (https)
//     httpdns1=a.b.c.d[:port] ... httpdns4=   HTTP-DNS service addresses (http;
//                                    the lookup uses the second)
//     httpdns_account=digits         HTTP-DNS account (first path segment)
//     domain1= ... domain5=          API hosts checked for health (production)
//     test_domain1= ... test_domain5=  the same in test mode
//
// A missing key keeps its default; a value of the wrong form is ignored with
// an ERROR log line. The file is read once, on first use.
#pragma once

#include <string>

namespace ppx {

struct ServiceAddresses {
  static constexpr int kHttpDnsCount = 4;
  static constexpr int kDomainCount = 5;

  std::string update_host;
  std::string config_host;
  std::string product_host;
  std::string httpdns[kHttpDnsCount];
  std::string httpdns_account;
  std::string domains[kDomainCount];
  std::string test_domains[kDomainCount];
};

// The placeholders compiled into the program.
ServiceAddresses DefaultServiceAddresses();

// The defaults with the overrides of the given services.ini applied.
ServiceAddresses LoadServiceAddresses(const std::wstring& ini_path);

// The addresses in use: on first use, the defaults with the program folder's
// bin\config\services.ini applied. Any thread.
ServiceAddresses GetServiceAddresses();

// Replaces the addresses in use (tests point the services at loopback).
void SetServiceAddresses(const ServiceAddresses& addresses);

// host[:port]: a host name or IPv4 address of letters, digits, '-' and '.',
// optionally followed by ":" and a port 1 to 65535. Nothing that could end
// the authority part of a URL.
bool IsHostAndPort(const std::string& text);

}  // namespace ppx
