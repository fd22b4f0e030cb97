// Test side of tools/fake_services.py: switches its scenarios, reads its
// journal and points the launcher's service addresses at it. The program
// must run under tools/run_with_fake_services.py, which passes the control
// address in VELLOMO_FAKE_CONTROL.
#pragma once

#include <string>
#include <vector>

#include "Common/Utils/ServiceConfig.h"

namespace testing_fake {

struct Request {
  std::string listener;  // update, config, health, dns, alt
  std::string service;   // which answer format the path asked for ("" for none)
  std::string path;
  std::string query;       // raw, as sent
  std::string host;        // the Host header
  bool sign_ok = false;    // dns: "s" matches host and "t"
  long long t_offset = 0;  // dns: t minus the server's clock, in seconds
};

class FakeServices {
 public:
  // The one instance; Available() is false when the program was not started
  // by the driver.
  static FakeServices& Get();

  bool Available() const { return port_control_ != 0; }
  int Port(const std::string& listener) const;
  // "127.0.0.1:port" of a listener; with_name gives "localhost:port".
  std::string Address(const std::string& listener, bool with_name = false) const;
  // A loopback port where nothing listens.
  int RefusedPort() const;

  // Journal emptied, every scenario back to ok.
  void Reset();
  // A scenario or a comma-separated sequence of them; body for "body".
  void SetScenario(const std::string& listener, const std::string& name, const std::string& body = "");
  std::vector<Request> Journal() const;
  // Only the requests that reached listener.
  std::vector<Request> Journal(const std::string& listener) const;

  // Every service at the fake: update, config and product at "localhost"
  // (so that a refused connection may go to HTTP-DNS), HTTP-DNS at its
  // address, every domain at the health listener.
  ppx::ServiceAddresses Addresses() const;

 private:
  FakeServices();
  std::string Control(const std::string& path_and_query) const;

  std::string control_;
  int port_control_ = 0;
  int ports_[5] = {};
  std::string account_;
};

// HTTP-DNS answers and whether a lookup takes them: an address that is no
// host's (none, all, broadcast, multicast, reserved, or the link-local range
// where cloud machines serve their metadata and credentials) is a failed
// lookup; loopback stays, since the test doubles answer with it.
struct DnsAnswerCase {
  const char* address;
  bool taken;
};
extern const std::vector<DnsAnswerCase> kDnsAnswerCases;

// A captured log: every line logged while it exists.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Lines() const;
  // True when some line contains text.
  bool Contains(const std::string& text) const;
  size_t Count(const std::string& text) const;

 private:
  struct Sink;
  Sink* sink_;
};

}  // namespace testing_fake
