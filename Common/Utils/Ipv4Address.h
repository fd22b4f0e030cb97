// Recognises numeric IPv4 addresses, the only form of address that an
// HTTP-DNS answer may splice into a URL.
#pragma once

#include <string>

namespace ppx {

// Four decimal numbers 0 to 255 separated by dots ("192.0.2.7"), without
// signs, blanks or leading zeros beyond a lone 0; with allow_port, an optional
// ":" and a port 1 to 65535 after it ("127.0.0.1:8080").
bool IsIpv4Address(const std::string& text, bool allow_port);

// IsIpv4Address, and an address a host can have: not in 0.0.0.0/8 (the
// unspecified "this network"), 169.254.0.0/16 (link-local, where cloud
// machines answer with their metadata and credentials), 224.0.0.0/4
// (multicast) or 240.0.0.0/4 (reserved, with the broadcast
// 255.255.255.255). Loopback passes.
bool IsHostIpv4Address(const std::string& text, bool allow_port);

}  // namespace ppx
