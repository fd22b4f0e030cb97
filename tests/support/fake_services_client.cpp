/*
 * Drives the fake services over HTTP and captures log lines for tests. The single FakeServices
 * instance reads the control address from the environment once and asks it for the listener ports
 * and the account. Later calls send commands to that address, parse its JSON replies, or build
 * service addresses from the stored ports. LogCapture is independent of this: it registers a
 * locked sink with the logger and searches a copy of the lines.
 */
#include "tests/support/fake_services_client.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "Common/Utils/Logger.h"
#include "tests/support/loopback_fetch.h"

namespace testing_fake {
namespace {

// The order fixes the meaning of ports_: the constructor fills it and Port() searches it by the
// same index.
const char* const kListeners[5] = {"update", "config", "health", "dns", "alt"};

// libcurl's global set-up, once for the test program.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
};
// On Windows CURL_GLOBAL_ALL also starts Winsock, which RefusedPort() needs for its socket calls.
CurlGlobal g_curl_global;

std::string Escape(const std::string& text) {
  CURL* curl = curl_easy_init();
  // For a length of 0 libcurl measures the text itself, so an empty text still gives an empty
  // result. The returned buffer belongs to libcurl and must be released with curl_free().
  char* escaped = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
  std::string result = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  curl_easy_cleanup(curl);
  return result;
}

Json::Value ParseOrNull(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return Json::Value();
  return root;
}

}  // namespace

const std::vector<DnsAnswerCase> kDnsAnswerCases = {
    {"0.0.0.0", false},         {"0.0.0.0:80", false},         {"0.1.2.3", false},
    {"255.255.255.255", false}, {"224.0.0.1", false},          {"239.255.255.250", false},
    {"240.0.0.1", false},       {"223.255.255.254", true},     {"1.0.0.1", true},
    {"127.0.0.1", true},        {"127.0.0.1:8080", true},      {"169.254.169.254", false},
    {"169.254.0.0", false},     {"169.254.255.255:80", false}, {"169.253.255.255", true},
    {"169.255.0.1", true},
};

FakeServices& FakeServices::Get() {
  // Created on the first call and never deleted, so it stays usable while other static objects are
  // being destroyed.
  static FakeServices* fake = new FakeServices();
  return *fake;
}

FakeServices::FakeServices() {
  const char* control = getenv("VELLOMO_FAKE_CONTROL");
  // Each early return leaves port_control_ at 0, which is what makes Available() false.
  if (control == nullptr || *control == 0) return;
  control_ = control;
  const Json::Value info = ParseOrNull(test_support::LoopbackFetch("http://" + control_ + "/__info"));
  if (!info.isObject()) return;
  const Json::Value& ports = info["ports"];
  // A listener absent from the reply reads as JSON null, which converts to port 0.
  for (int i = 0; i < 5; ++i) ports_[i] = ports[kListeners[i]].asInt();
  port_control_ = ports["control"].asInt();
  account_ = info["account"].asString();
}

std::string FakeServices::Control(const std::string& path_and_query) const {
  return test_support::LoopbackFetch("http://" + control_ + path_and_query);
}

int FakeServices::Port(const std::string& listener) const {
  for (int i = 0; i < 5; ++i) {
    if (listener == kListeners[i]) return ports_[i];
  }
  return 0;
}

std::string FakeServices::Address(const std::string& listener, bool with_name) const {
  return std::string(with_name ? "localhost:" : "127.0.0.1:") + std::to_string(Port(listener));
}

int FakeServices::RefusedPort() const {
  // Bind, read the port, close: nothing listens there afterwards.
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  // The port is left at 0, so the system picks a free one and getsockname() reports which. If the
  // bind fails, the result is 0.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    int size = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  closesocket(s);
  return port;
}

void FakeServices::Reset() { Control("/__reset"); }

void FakeServices::SetScenario(const std::string& listener, const std::string& name,
                               const std::string& body) {
  // Each value is escaped so that characters such as & or = in a body cannot split the query.
  const std::string answer =
      Control("/__scenario?listener=" + Escape(listener) + "&name=" + Escape(name) + "&body=" + Escape(body));
  // A scenario that did not take would let a test pass against "ok".
  if (answer != "{}") ADD_FAILURE() << "fake services refused scenario " << listener << "=" << name;
}

std::vector<Request> FakeServices::Journal() const {
  std::vector<Request> requests;
  const Json::Value list = ParseOrNull(Control("/__journal"));
  if (!list.isArray()) return requests;
  for (const Json::Value& item : list) {
    Request r;
    r.listener = item["listener"].asString();
    // A service that is null or not a string becomes the empty string.
    r.service = item["service"].isString() ? item["service"].asString() : "";
    r.path = item["path"].asString();
    r.query = item["query"].asString();
    r.host = item["host"].asString();
    r.sign_ok = item.isMember("sign_ok") && item["sign_ok"].asBool();
    // The type is tested first because asInt64() throws on a value such as a string; a value that
    // is not a whole number counts as 0.
    r.t_offset = item["t_offset"].isIntegral() ? item["t_offset"].asInt64() : 0;
    requests.push_back(r);
  }
  return requests;
}

std::vector<Request> FakeServices::Journal(const std::string& listener) const {
  std::vector<Request> selected;
  for (const Request& r : Journal()) {
    if (r.listener == listener) selected.push_back(r);
  }
  return selected;
}

ppx::ServiceAddresses FakeServices::Addresses() const {
  ppx::ServiceAddresses a;
  a.update_host = Address("update", true);
  a.config_host = Address("config", true);
  a.product_host = Address("alt", true);
  for (std::string& dns : a.httpdns) dns = Address("dns");
  a.httpdns_account = account_;
  for (int i = 0; i < ppx::ServiceAddresses::kDomainCount; ++i) {
    a.domains[i] = Address("health", true);
    a.test_domains[i] = Address("health");
  }
  return a;
}

struct LogCapture::Sink : public ppx::LogSink {
  void Write(const std::string& line) override {
    // The lock lets a thread log while Lines() copies the list.
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(line);
  }
  mutable std::mutex lock;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : sink_(new Sink()) { ppx::AddLogSink(sink_, ppx::LOG_SENSITIVE); }

LogCapture::~LogCapture() {
  // The logger has no single-sink removal; the captures are the only sinks
  // in these tests.
  ppx::ClearLogSinks();
  // Deleted only after the logger has dropped its pointer, otherwise a later log line would be
  // written to freed memory. Clearing detaches every sink, so the lifetimes of two captures must
  // not overlap.
  delete sink_;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> hold(sink_->lock);
  return sink_->lines;
}

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

size_t LogCapture::Count(const std::string& text) const {
  size_t n = 0;
  for (const std::string& line : Lines()) {
    // Counts lines, not occurrences: a line holding the text twice adds one.
    if (line.find(text) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace testing_fake
