// A plain GET for tests that read what a loopback test double has recorded
// (its journal): direct (no proxy), at most 10 s, body only.
#pragma once

#include <string>

namespace test_support {

// The body of the answer; empty when the request failed.
std::string LoopbackFetch(const std::string& url);

}  // namespace test_support
