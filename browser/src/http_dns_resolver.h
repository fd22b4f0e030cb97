// The browser library's own HTTP-DNS resolver: asks the HTTP-DNS service
// (the launcher's four service addresses, one picked at random per lookup)
// for the address of a host whose requests the client handler sends to an
// address instead of the system's resolver. Answers are cached for the whole
// process; failures are not, so the next request asks again.
//
// Lookups never run under the cache lock and never on the caller's thread
// unless the caller asks to wait: the engine's IO thread, which raises the
// request hooks, must not stall behind one slow service.
#pragma once

#include <functional>
#include <string>

namespace ppx {
namespace easy_cef {

// The cached address of |host|, empty when it was never resolved. Never
// touches the network.
std::string HttpDnsCachedAddress(const std::string& host);

// Resolves |host|: a cached address at once (|done| runs before this
// returns), otherwise on a lookup thread of its own; |done| then runs on that
// thread. Callers asking for a host whose lookup is under way share its
// answer, so a host is asked once at a time. |done| gets the address or
// empty.
void HttpDnsResolveAsync(const std::string& host, std::function<void(const std::string&)> done);

// Resolves |host| and waits for the answer (bounded by kHttpDnsWaitLimitMs).
std::string HttpDnsResolve(const std::string& host);

// One lookup without the cache: up to three attempts with 2 s pauses
// between them; the first entry of the answer's "ips" list when it is an
// IPv4 address (with an optional ":port"), else empty.
std::string HttpDnsQuery(const std::string& host);

// The signed lookup URL for |host| through a random service address.
std::string HttpDnsBuildUrl(const std::string& host);

// A plain-HTTP GET through WinHTTP; true with the body (whatever the status)
// when the whole exchange ended within kHttpDnsTransferLimitMs and the body
// within kHttpDnsMaxBodyBytes. Returns by that deadline however the server
// behaves (silent, trickling headers or body).
bool WinHttpGet(const std::string& url, std::string* body);

// True when |host| ("a.b.c.d" or "a.b.c.d:port") is an IPv4 address, by
// the rule of ppx::IsIpv4Address (no leading zeros, ports 1 to 65535).
bool IsAddressHost(const std::string& host);

// Every network step of one WinHttpGet (connect, send, each receive).
const int kHttpDnsStepTimeoutMs = 3000;
// A whole WinHttpGet, from connecting to the body's end.
const int kHttpDnsTransferLimitMs = 8000;
const int kHttpDnsMaxBodyBytes = 64 * 1024;
const int kHttpDnsAttempts = 3;
const int kHttpDnsRetryPauseMs = 2000;
// A whole HttpDnsQuery: every attempt at its limit, with the pauses between.
const int kHttpDnsLookupLimitMs =
    kHttpDnsAttempts * kHttpDnsTransferLimitMs + (kHttpDnsAttempts - 1) * kHttpDnsRetryPauseMs;
// How long a caller or a request waits for a lookup: a little more than the
// lookup's own bound, and well within the engine's minute for a request
// whose decision is put off.
const int kHttpDnsWaitLimitMs = kHttpDnsLookupLimitMs + 2000;

}  // namespace easy_cef
}  // namespace ppx
