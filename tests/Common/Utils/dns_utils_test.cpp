/*
 * Checks the text helpers, the IPv4 test, the health signature, and the lookups and health checks
 * made over HTTP. The DnsText and HealthSign tests are plain calls. The HttpDnsTest tests need the
 * fake services: each one sets a scenario for a named service, calls CDNSUtils, and compares the
 * result with the requests the service recorded and the lines logged. Service addresses and the
 * chosen domain list are process-wide state, so the fixture resets them before each test, and the
 * order of calls inside a test matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Common/Utils/DNSUtils.h"
#include "Common/Utils/Ipv4Address.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/md5.h"
#include "tests/support/fake_services_client.h"

namespace {

using ppx::CDNSUtils;
using testing::ElementsAreArray;
using testing::SizeIs;
using testing_fake::FakeServices;

// Stands between the host and the expiry time in the text that is hashed, dashes included. The URL
// test rebuilds the signature from it, so it has to match the text BuildHttpDnsUrl uses.
constexpr char kSecret[] = "-3c9d0b7e51a24f86d0e2b9a47c15f8e3-";

TEST(DnsText, HostFromUrlAndReplaceFirst) {
  struct Case {
    const char* url;
    const char* host;
  };
  // The host is what lies between "://" and the next slash, with its port kept. If either mark is
  // missing the result is empty, so a caller cannot tell a bare host from an empty URL.
  const Case cases[] = {
      {"https://api.example.com/a/b?c", "api.example.com"},
      {"http://127.0.0.1:8080/x", "127.0.0.1:8080"},
      {"https://api.example.com", ""},  // No path after the host.
      {"api.example.com/a", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(CDNSUtils::GetHostFromUrl(c.url), c.host);
  }
  EXPECT_EQ(ppx::ReplaceFirst("a.b.a", "a", "x"), "x.b.a");
  EXPECT_EQ(ppx::ReplaceFirst("abc", "z", "x"), "abc");
  // An empty search text is found at position 0 by a plain string search, which would give "xabc";
  // the input has to come back unchanged instead.
  EXPECT_EQ(ppx::ReplaceFirst("abc", "", "x"), "abc");
}

TEST(DnsText, Ipv4AddressAcceptsOnlyNumericAddresses) {
  struct Case {
    const char* text;
    bool plain;
    bool with_port;
  };
  const Case cases[] = {
      {"1.2.3.4", true, true},        {"255.255.255.255", true, true},
      {"0.0.0.0", true, true},        {"127.0.0.1:8080", false, true},
      {"127.0.0.1:0", false, false},  {"127.0.0.1:65536", false, false},
      {"127.0.0.1:", false, false},   {"256.1.1.1", false, false},
      {"1.2.3", false, false},        {"1.2.3.4.5", false, false},
      {"01.2.3.4", false, false},     {" 1.2.3.4", false, false},
      {"1.2.3.4/x", false, false},    {"1.2.3.4:80/evil?", false, false},
      {"evil.invalid", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ppx::IsIpv4Address(c.text, false), c.plain);
    EXPECT_EQ(ppx::IsIpv4Address(c.text, true), c.with_port);
  }
}

TEST(HealthSign, MatchesTheReversedDigestChain) {
  // A published test value pins the SHA-256 step by itself, so if only the next check fails, the
  // reversing or the MD5 step is the place to look.
  EXPECT_EQ(ppx::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Md5Hex of the reversed Sha256Hex of "21".
  EXPECT_EQ(CDNSUtils::ComputeHealthSign("12"), "58a4c00b238590763685351b915cca61");
}

TEST(HealthSign, TimeStampMustBeAnExactInteger) {
  struct Case {
    const char* body;
    const char* stamp;
  };
  // A real without a fraction counts as an integer and is written without its point, 3.0 as "3".
  // 9223372036854775808 is one more than a signed 64-bit integer holds, so it is refused rather
  // than wrapped. A root that is not an object gives the empty string too.
  const Case cases[] = {
      {"{\"timestamp\":1700000000}", "1700000000"},
      {"{\"timestamp\":3.0}", "3"},
      {"{\"timestamp\":-5}", "-5"},
      {"{\"timestamp\":\"1700000000\"}", ""},
      {"{\"timestamp\":1.5}", ""},
      {"{\"timestamp\":true}", ""},
      {"{\"timestamp\":9223372036854775808}", ""},
      {"{\"timestamp\":null}", ""},
      {"{}", ""},
      {"[1700000000]", ""},
      {"1700000000", ""},
      {"not json", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(CDNSUtils::GetDomainTimeStamp(c.body), c.stamp);
  }
}

class HttpDnsTest : public testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The domain list is dropped because the
  // first choice would otherwise stay in force for later tests.
  void SetUp() override {
    ASSERT_TRUE(fake_.Available()) << "run through tools/run_with_fake_services.py";
    fake_.Reset();
    ppx::SetServiceAddresses(fake_.Addresses());
    CDNSUtils::ResetDomainsForTesting();
  }
  // One shared instance serves all tests, so scenarios and journals carry over until Reset is
  // called.
  FakeServices& fake_ = FakeServices::Get();
};

TEST_F(HttpDnsTest, UrlIsSignedAndExpiresInAnHour) {
  // Starting from the fake's own addresses keeps the account and the other entries valid. The two
  // replaced entries lie in a range reserved for documentation, which does no harm because this
  // test only builds URLs.
  ppx::ServiceAddresses addresses = fake_.Addresses();
  addresses.httpdns[0] = "192.0.2.10";
  addresses.httpdns[1] = "192.0.2.11:81";
  ppx::SetServiceAddresses(addresses);
  // Reading the clock on both sides of the call brackets the time it used, so the test also holds
  // when a second ticks over in between.
  const long long before = static_cast<long long>(_time64(nullptr));
  const std::string url = CDNSUtils::BuildHttpDnsUrl("api.example.com");
  const long long after = static_cast<long long>(_time64(nullptr));
  const std::string prefix =
      "http://192.0.2.11:81/" + addresses.httpdns_account + "/sign_d?host=api.example.com&t=";
  ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
  const size_t s_at = url.find("&s=");
  ASSERT_NE(s_at, std::string::npos);
  // The expiry is the text between the prefix and "&s=". Both positions are asserted first, since
  // substr with a wrong offset would throw or pick other text.
  const std::string t = url.substr(prefix.size(), s_at - prefix.size());
  EXPECT_GE(std::stoll(t), before + 3600);
  EXPECT_LE(std::stoll(t), after + 3600);
  EXPECT_EQ(url.substr(s_at + 3), ppx::base::Md5Hex(std::string("api.example.com") + kSecret + t));
  // The host goes in unencoded, a port included.
  EXPECT_THAT(CDNSUtils::BuildHttpDnsUrl("api.example.com:8443"),
              testing::StartsWith("http://192.0.2.11:81/" + addresses.httpdns_account +
                                  "/sign_d?host=api.example.com:8443&t="));
  // The browser library chooses the service address itself.
  EXPECT_THAT(CDNSUtils::BuildHttpDnsUrl("api.example.com", 0),
              testing::StartsWith("http://192.0.2.10/" + addresses.httpdns_account + "/sign_d?host="));
  // The indexes 4 and -1 name no service address, and the answer is an empty URL rather than a
  // read outside the list.
  EXPECT_EQ("", CDNSUtils::BuildHttpDnsUrl("api.example.com", 4));
  EXPECT_EQ("", CDNSUtils::BuildHttpDnsUrl("api.example.com", -1));
}

TEST_F(HttpDnsTest, LookupRequestIsCheckedByTheService) {
  EXPECT_EQ(CDNSUtils::GetHttpDNS("api.example.com"), fake_.Address("alt"));
  const auto lookups = fake_.Journal("dns");
  ASSERT_THAT(lookups, SizeIs(1));
  EXPECT_TRUE(lookups[0].sign_ok) << lookups[0].query;
  // The tolerance of five seconds covers the time between signing the URL and the service
  // recording the request.
  EXPECT_NEAR(lookups[0].t_offset, 3600, 5);
}

TEST_F(HttpDnsTest, AnythingButAnIpv4AddressGivesNothing) {
  struct Case {
    const char* scenario;
    const char* body;
    const char* result;
    const char* log;  // Expected line, or "" for none of the lookup's own.
  };
  // With several addresses the first is taken. An empty list and an empty body fail without a line
  // of the lookup's own, while a wrong shape, broken JSON or a bad address is logged.
  const Case cases[] = {
      {"body", "{\"ips\":[\"192.0.2.7\"]}", "192.0.2.7", ""},
      {"body", "{\"ips\":[\"192.0.2.7\",\"192.0.2.8\"]}", "192.0.2.7", ""},
      {"empty_ips", "", "", ""},
      {"no_ips", "", "", "CDNSUtils::GetHttpDNS Lose Node ips: {"},
      {"bad_ip", "", "", "CDNSUtils::GetHttpDNS Invalid Address: "},
      {"wrong_types", "", "", "CDNSUtils::GetHttpDNS Lose Node ips: "},
      {"malformed", "", "", "CDNSUtils::GetHttpDNS Invalid Json: "},
      {"empty", "", "", ""},
      {"body", "{\"ips\":\"192.0.2.7\"}", "", "CDNSUtils::GetHttpDNS Lose Node ips: "},
      {"body", "{\"ips\":[7]}", "", "CDNSUtils::GetHttpDNS Lose Node ips: "},
      {"body", "{\"ips\":[[\"192.0.2.7\"]]}", "", "CDNSUtils::GetHttpDNS Lose Node ips: "},
      {"body", "[\"192.0.2.7\"]", "", "CDNSUtils::GetHttpDNS Lose Node ips: "},
      {"body", "{\"ips\":[\"192.0.2.7/evil?x=\"]}", "", "CDNSUtils::GetHttpDNS Invalid Address: "},
      {"body", "{\"ips\":[\"192.0.2.7 \"]}", "", "CDNSUtils::GetHttpDNS Invalid Address: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.body);
    fake_.SetScenario("dns", c.scenario, c.body);
    // Each row needs its own capture: several rows expect the same text exactly once, and a shared
    // capture would add their lines up.
    testing_fake::LogCapture log;
    EXPECT_EQ(CDNSUtils::GetHttpDNS("api.example.com"), c.result);
    if (*c.log != 0) {
      EXPECT_EQ(log.Count(c.log), 1u);
    } else {
      // Only lines with the lookup's prefix are ruled out here; other code may still log during
      // the request.
      EXPECT_EQ(log.Count("CDNSUtils::GetHttpDNS"), 0u);
    }
  }
}

// An answer that is no host's address is a failed lookup.
TEST_F(HttpDnsTest, AnAddressThatIsNoHostsGivesNothing) {
  // Walks a table shared through the support header. An address marked as taken comes back
  // unchanged and unlogged; for the others the result is empty and the invalid-address line
  // appears once.
  for (const testing_fake::DnsAnswerCase& c : testing_fake::kDnsAnswerCases) {
    SCOPED_TRACE(c.address);
    fake_.SetScenario("dns", "body", std::string("{\"ips\":[\"") + c.address + "\"]}");
    testing_fake::LogCapture log;
    EXPECT_EQ(CDNSUtils::GetHttpDNS("api.example.com"), c.taken ? c.address : "");
    EXPECT_EQ(log.Count("CDNSUtils::GetHttpDNS Invalid Address: "), c.taken ? 0u : 1u);
  }
}

TEST_F(HttpDnsTest, DeeplyNestedAnswerIsRejectedWithoutThrowing) {
  // These brackets are never closed, while the health body below is balanced, so both broken and
  // well-formed nesting are covered. An exception leaving either call would fail the test, as
  // nothing here catches it.
  fake_.SetScenario("dns", "body", std::string(5000, '['));
  EXPECT_EQ(CDNSUtils::GetHttpDNS("api.example.com"), "");
  fake_.SetScenario("health", "body",
                    "{\"timestamp\":" + std::string(5000, '[') + "1" + std::string(5000, ']') + "}");
  EXPECT_FALSE(CDNSUtils::CheckDomainHealth(fake_.Address("health")));
}

TEST_F(HttpDnsTest, HealthCheckPassesOnlyWithTheMatchingHeader) {
  struct Case {
    const char* scenario;
    bool passes;
  };
  const Case cases[] = {
      {"ok", true},
      // The first "HealthCheck" header is the one read.
      {"dup_header", true},
      {"bad_sign", false},
      {"no_header", false},
      {"wrong_types", false},
      {"malformed", false},
      {"empty", false},
      {"error_page", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    fake_.SetScenario("health", c.scenario);
    EXPECT_EQ(CDNSUtils::CheckDomainHealth(fake_.Address("health")), c.passes);
  }
}

TEST_F(HttpDnsTest, CheckDomainsStopsAtTheFirstFailure) {
  ppx::ServiceAddresses addresses = fake_.Addresses();
  // Moving the third domain to another service lets that one fail alone. Two requests at "health"
  // and one at "alt" then show that checking went in list order and ended there.
  addresses.domains[2] = fake_.Address("alt");
  ppx::SetServiceAddresses(addresses);
  fake_.SetScenario("alt", "bad_sign");
  EXPECT_FALSE(CDNSUtils::CheckDomains(false));
  EXPECT_THAT(fake_.Journal("health"), SizeIs(2));
  EXPECT_THAT(fake_.Journal("alt"), SizeIs(1));

  fake_.Reset();
  // With the scenarios reset the check runs to the end: four requests at "health" and one at "alt"
  // make five domains, where the failed pass asked only three. The argument true does not switch
  // to the test domains, as GetDomains confirms below.
  EXPECT_TRUE(CDNSUtils::CheckDomains(true));  // The list chosen first stays.
  EXPECT_THAT(fake_.Journal("health"), SizeIs(4));
  EXPECT_THAT(fake_.Journal("alt"), SizeIs(1));
  EXPECT_THAT(CDNSUtils::GetDomains(), ElementsAreArray(addresses.domains));
  for (const auto& request : fake_.Journal("health")) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(request.path.rfind("/domain/health/check/", 0), 0u) << request.path;
  }
}

TEST_F(HttpDnsTest, DomainListIsEmptyBeforeTheFirstCheck) {
  // This holds only because SetUp dropped the list that an earlier test may have chosen.
  EXPECT_THAT(CDNSUtils::GetDomains(), SizeIs(0));
  EXPECT_TRUE(CDNSUtils::CheckDomains(true));
  const ppx::ServiceAddresses addresses = fake_.Addresses();
  // Here true is the first choice made, so the test domains are the ones kept.
  EXPECT_THAT(CDNSUtils::GetDomains(), ElementsAreArray(addresses.test_domains));
}

}  // namespace
