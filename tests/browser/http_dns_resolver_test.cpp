// The library's HTTP-DNS resolver against the fake HTTP-DNS service
// (tools/fake_services.py): what an answer must look like, what is cached,
// and that a slow service holds up nobody but the host it is asked about.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/Utils/Ipv4Address.h"
#include "Common/Utils/ServiceConfig.h"
#include "browser/src/http_dns_resolver.h"
#include "tests/browser/browser_test_support.h"
#include "tests/support/fake_services_client.h"

namespace browser_test {
namespace {

using testing_fake::FakeServices;

// The lookups the fake saw for |host|.
size_t LookupsFor(const std::string& host) {
  size_t count = 0;
  for (const testing_fake::Request& request : FakeServices::Get().Journal("dns")) {
    if (request.query.find("host=" + host + "&") != std::string::npos) ++count;
  }
  return count;
}

class HttpDnsResolver : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FakeServices::Get().Available()) << "run through tests/browser/with_services.py";
    FakeServices::Get().Reset();
    ppx::SetServiceAddresses(FakeServices::Get().Addresses());
  }
};

TEST_F(HttpDnsResolver, OnlyAnAddressFromAWellFormedAnswerIsTaken) {
  const struct {
    const char* scenario;
    const char* body;
    const char* expected;
  } cases[] = {
      {"body", "{\"ips\":[\"192.0.2.7\"]}", "192.0.2.7"},
      {"body", "{\"host\":\"h\",\"ips\":[\"127.0.0.1:8080\",\"10.0.0.1\",],}", "127.0.0.1:8080"},
      {"empty_ips", "", ""},
      {"no_ips", "", ""},
      {"malformed", "", ""},
      {"wrong_types", "", ""},  // "ips": [{"ip": ...}]
      {"error_page", "", ""},   // status 500, HTML
      {"empty", "", ""},
      {"body", "[\"192.0.2.7\"]", ""},
      {"body", "{\"ips\":\"192.0.2.7\"}", ""},
      // Spliced into request URLs: nothing but an address may pass.
      {"bad_ip", "", ""},
      {"body", "{\"ips\":[\"192.0.2.7/evil?x=\"]}", ""},
      {"body", "{\"ips\":[\"192.0.2.7@evil.invalid\"]}", ""},
      {"body", "{\"ips\":[\"256.1.1.1\"]}", ""},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.body);
    FakeServices::Get().SetScenario("dns", c.scenario, c.body);
    const std::string host = "answer" + std::to_string(row++) + ".example.test";
    EXPECT_EQ(c.expected, ppx::easy_cef::HttpDnsQuery(host));
    EXPECT_EQ(1u, LookupsFor(host)) << "an answer, whatever it says, ends the attempts";
  }
  // The request is signed as the service expects, valid for an hour.
  std::vector<testing_fake::Request> lookups = FakeServices::Get().Journal("dns");
  ASSERT_FALSE(lookups.empty());
  EXPECT_TRUE(lookups[0].sign_ok);
  EXPECT_NEAR(3600, lookups[0].t_offset, 5);
}

// An answer that is no host's address is a failed lookup: the request would
// otherwise go there with the page's Host header.
TEST_F(HttpDnsResolver, AnAddressThatIsNoHostsIsRefused) {
  int row = 0;
  for (const testing_fake::DnsAnswerCase& c : testing_fake::kDnsAnswerCases) {
    SCOPED_TRACE(c.address);
    FakeServices::Get().SetScenario("dns", "body", std::string("{\"ips\":[\"") + c.address + "\"]}");
    const std::string host = "nohost" + std::to_string(row++) + ".example.test";
    ClearLog();
    EXPECT_EQ(c.taken ? c.address : "", ppx::easy_cef::HttpDnsQuery(host));
    EXPECT_EQ(!c.taken, LogHas("ppx::easy_cef::HttpDnsQuery refused the answer for host=" + host + ": " +
                               c.address + " is no host's address"));
  }
}

TEST_F(HttpDnsResolver, FailuresAreAskedAgainAnswersOncePerProcess) {
  const std::string host = "again.example.test";
  FakeServices::Get().SetScenario("dns", "empty_ips");
  EXPECT_EQ("", ppx::easy_cef::HttpDnsResolve(host));
  EXPECT_EQ("", ppx::easy_cef::HttpDnsCachedAddress(host));
  FakeServices::Get().SetScenario("dns", "body", "{\"ips\":[\"192.0.2.9\"]}");
  EXPECT_EQ("192.0.2.9", ppx::easy_cef::HttpDnsResolve(host));
  FakeServices::Get().SetScenario("dns", "body", "{\"ips\":[\"192.0.2.10\"]}");
  EXPECT_EQ("192.0.2.9", ppx::easy_cef::HttpDnsResolve(host));
  EXPECT_EQ("192.0.2.9", ppx::easy_cef::HttpDnsCachedAddress(host));
  EXPECT_EQ(2u, LookupsFor(host));
}

TEST_F(HttpDnsResolver, AnExchangeThatFailsIsTriedThreeTimes) {
  const std::string host = "closed.example.test";
  FakeServices::Get().SetScenario("dns", "closed");  // no reply at all
  EXPECT_EQ("", ppx::easy_cef::HttpDnsQuery(host));
  EXPECT_EQ(static_cast<size_t>(ppx::easy_cef::kHttpDnsAttempts), LookupsFor(host));
}

TEST_F(HttpDnsResolver, CallersAskingTogetherShareOneLookup) {
  const std::string host = "together.example.test";
  FakeServices::Get().SetScenario("dns", "delay");  // answers after 0.3 s
  std::mutex lock;
  std::vector<std::string> answers;
  for (int i = 0; i < 3; ++i) {
    ppx::easy_cef::HttpDnsResolveAsync(host, [&](const std::string& address) {
      std::lock_guard<std::mutex> hold(lock);
      answers.push_back(address);
    });
  }
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    return answers.size() == 3u;
  }));
  const std::string alt = FakeServices::Get().Address("alt");
  EXPECT_EQ(std::vector<std::string>(3, alt), answers);
  EXPECT_EQ(1u, LookupsFor(host));
}

TEST_F(HttpDnsResolver, ASlowServiceHoldsUpOnlyItsOwnHost) {
  const std::string cached = "cached.example.test";
  FakeServices::Get().SetScenario("dns", "body", "{\"ips\":[\"192.0.2.11\"]}");
  ASSERT_EQ("192.0.2.11", ppx::easy_cef::HttpDnsResolve(cached));

  // Every attempt answers just after the step time-out.
  const std::string slow = "slow.example.test";
  FakeServices::Get().SetScenario("dns", "slow");
  std::atomic<bool> slow_done{false};
  std::string slow_answer = "none";
  ppx::easy_cef::HttpDnsResolveAsync(slow, [&](const std::string& address) {
    slow_answer = address;
    slow_done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return LookupsFor(slow) >= 1u; }));
  // Cached hosts are answered while the lookup waits on the network.
  EXPECT_EQ("192.0.2.11", ppx::easy_cef::HttpDnsResolve(cached));
  EXPECT_FALSE(slow_done.load());

  // Asking again joins the lookup under way, which gives up after its three
  // attempts.
  const std::string joined = ppx::easy_cef::HttpDnsResolve(slow);
  ASSERT_TRUE(slow_done.load());
  EXPECT_EQ(slow_answer, joined);
  EXPECT_EQ("", slow_answer);
  EXPECT_EQ(static_cast<size_t>(ppx::easy_cef::kHttpDnsAttempts), LookupsFor(slow));
}

TEST_F(HttpDnsResolver, EveryExchangeEndsByItsDeadlineHoweverTheServiceBehaves) {
  // Each would hold a request far past a lookup's bound: no answer at all,
  // headers a byte at a time, the body a byte at a time, an answer after
  // 20 s. All four at once, each on a thread of its own.
  const char* const kServices[] = {"silent", "trickle_headers", "trickle_body", "late"};
  FakeServices::Get().SetScenario("dns", "silent,trickle_headers,trickle_body,late");
  struct Outcome {
    bool ok = true;
    std::string body = "none";
    ULONGLONG took_ms = 0;
  };
  Outcome outcomes[4];
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    const std::string url = "http://" + FakeServices::Get().Address("dns") + "/1/sign_d?host=stall" +
                            std::to_string(i) + "&t=1&s=x";
    threads.emplace_back([url, &outcomes, i] {
      const ULONGLONG started = GetTickCount64();
      outcomes[i].ok = ppx::easy_cef::WinHttpGet(url, &outcomes[i].body);
      outcomes[i].took_ms = GetTickCount64() - started;
    });
    // In order, so that each takes its own scenario.
    ASSERT_TRUE(
        PumpUntil([i] { return FakeServices::Get().Journal("dns").size() > static_cast<size_t>(i); }));
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kServices[i]);
    EXPECT_FALSE(outcomes[i].ok);
    EXPECT_EQ("", outcomes[i].body);
    // Ended by the exchange's bound (room for a loaded machine), not by the
    // service.
    EXPECT_LE(outcomes[i].took_ms, static_cast<ULONGLONG>(ppx::easy_cef::kHttpDnsTransferLimitMs + 20000));
  }
}

TEST(HttpDnsTransfer, PlainGetReturnsTheBodyWhateverTheStatus) {
  std::string body;
  EXPECT_TRUE(ppx::easy_cef::WinHttpGet(ServerUrl("/html?b=hello-there"), &body));
  EXPECT_EQ("hello-there", body);
  EXPECT_TRUE(ppx::easy_cef::WinHttpGet(ServerUrl("/status?code=503"), &body));
  EXPECT_EQ("", body);
  const std::string refused = "http://127.0.0.1:" + std::to_string(FakeServices::Get().RefusedPort()) + "/x";
  EXPECT_FALSE(ppx::easy_cef::WinHttpGet(refused, &body));
  EXPECT_FALSE(ppx::easy_cef::WinHttpGet("not a url", &body));
}

TEST(HttpDnsTransfer, AnswersTooLongOrTooSlowAreDropped) {
  std::string body;
  const int limit = ppx::easy_cef::kHttpDnsMaxBodyBytes;
  EXPECT_TRUE(ppx::easy_cef::WinHttpGet(ServerUrl("/big?n=" + std::to_string(limit)), &body));
  EXPECT_EQ(static_cast<size_t>(limit), body.size());
  EXPECT_FALSE(ppx::easy_cef::WinHttpGet(ServerUrl("/big?n=" + std::to_string(limit + 1)), &body));
  EXPECT_EQ("", body);
  // Each piece comes well within the step time-out, the whole takes 15 s.
  EXPECT_FALSE(ppx::easy_cef::WinHttpGet(ServerUrl("/trickle?pieces=30&ms=500"), &body));
}

TEST(HttpDnsTransfer, AddressHostsFollowTheProgramsOneAddressRule) {
  const struct {
    const char* host;
    bool address;
  } cases[] = {
      {"127.0.0.1", true},
      {"255.255.255.255", true},
      {"10.0.0.1:8080", true},
      {"1.2.3.256", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"example.test", false},
      {"1.2.3.4:", false},
      {"1.2.3.4:http", false},
      {"1.2.3.4:123456", false},
      {"a1.2.3.4", false},
      {"", false},
      // One rule with ppx::IsIpv4Address: leading zeros and ports outside
      // 1 to 65535 make a name, not an address.
      {"01.2.3.4", false},
      {"00.00.00.00", false},
      {"1.2.3.04", false},
      {"1.2.3.4:0", false},
      {"1.2.3.4:99999", false},
      {"1.2.3.4:65535", true},
      {"0.0.0.0", true},
      {"1.2.3.4:080", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.address, ppx::easy_cef::IsAddressHost(c.host)) << c.host;
    EXPECT_EQ(ppx::IsIpv4Address(c.host, true), ppx::easy_cef::IsAddressHost(c.host)) << c.host;
  }
}

}  // namespace
}  // namespace browser_test
