/*
 * Checks HTTP fetching from its parts upwards: the queue that collects a body, the callbacks that
 * fill the queue and the header map, and then whole requests against the fake services. A scenario
 * decides how a service answers each attempt, and its journal shows how many requests arrived.
 * Together the request tests fix the flow: up to three attempts, and after a refused connection to
 * a named host a signed lookup and a retry at the address it returns. The fixture resets the fake
 * and the process-wide service addresses before each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Utils/HttpRequestUtils.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/net/buffer_queue.h"
#include "base/net/http_request.h"
#include "tests/support/fake_services_client.h"

namespace {

using ppx::CHttpRequestUtils;
using ppx::net::BufferQueue;
using ppx::net::HttpRequest;
using testing::SizeIs;
using testing_fake::FakeServices;

// ReadAll hands over a buffer that the caller releases with free. For an empty queue the pointer
// is null, so the size is tested before a string is built from it, and free accepts the null.
std::string ReadAllText(const BufferQueue& queue) {
  void* data = nullptr;
  const int size = queue.ReadAll(&data);
  std::string text = size > 0 ? std::string(static_cast<char*>(data), size) : std::string();
  free(data);
  return text;
}

TEST(BufferQueue, KeepsChunksInOrderUntilCleared) {
  BufferQueue queue("q");
  EXPECT_TRUE(queue.Append("ab", 2));
  EXPECT_TRUE(queue.Append("cde", 3));
  // A null pointer or a zero length is refused and leaves the queue as it was, so the size stays
  // at 2 + 3 = 5.
  EXPECT_FALSE(queue.Append(nullptr, 3));
  EXPECT_FALSE(queue.Append("x", 0));
  EXPECT_EQ(queue.GetSize(), 5);
  EXPECT_EQ(ReadAllText(queue), "abcde");
  queue.Clear();
  EXPECT_EQ(queue.GetSize(), 0);
  // The odd start value shows that ReadAll itself sets the pointer to null when there is nothing
  // to read.
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(queue.ReadAll(&data), 0);
  EXPECT_EQ(data, nullptr);
}

TEST(HttpRequest, WriteCallbackTakesBytesAndAnswersZeroForNothing) {
  BufferQueue queue("");
  char data[] = "hello";
  // The callback answers with the number of bytes taken, size times count, here 1 * 5.
  EXPECT_EQ(HttpRequest::WriteCallback(data, 1, 5, &queue), 5u);
  // Zero bytes is no error: 0 taken of 0 offered.
  EXPECT_EQ(HttpRequest::WriteCallback(data, 1, 0, &queue), 0u);
  EXPECT_EQ(HttpRequest::WriteCallback(data, 0, 5, &queue), 0u);
  // No sink: nothing taken, which fails the transfer.
  EXPECT_EQ(HttpRequest::WriteCallback(data, 1, 5, nullptr), 0u);
  EXPECT_EQ(ReadAllText(queue), "hello");
}

TEST(HttpRequest, HeaderCallbackLowerCasesNamesAndKeepsTheFirst) {
  HttpRequest::HeaderMap map;
  const char* lines[] = {"HTTP/1.1 200 OK\r\n", "HealthCheck:  abc \r\n", "healthcheck: second\r\n",
                         "X-Url: http://a/b\r\n", "\r\n"};
  for (const char* line : lines) {
    // The callback gets a writable copy with its length passed separately. The lines here are far
    // shorter than 64 bytes, but a longer one added to the table would need a larger buffer.
    char buffer[64];
    strcpy(buffer, line);
    EXPECT_EQ(HttpRequest::HeaderCallback(buffer, 1, strlen(line), &map), strlen(line));
  }
  // Five lines leave three entries: the status line, "healthcheck" and "x-url". The repeated name
  // does not replace the first value, and the blank line adds nothing.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map[ppx::base::StringA("healthcheck")], ppx::base::StringA("abc"));
  EXPECT_EQ(map[ppx::base::StringA("x-url")], ppx::base::StringA("http://a/b"));
  // The status line has no colon, so the whole line becomes the key, and its capitals are kept.
  EXPECT_EQ(map.count(ppx::base::StringA("HTTP/1.1 200 OK")), 1u);
}

class RequestGetTest : public testing::Test {
 protected:
  // Without the fake services the assertion ends the test before its body sends a request.
  void SetUp() override {
    ASSERT_TRUE(fake_.Available()) << "run through tools/run_with_fake_services.py";
    fake_.Reset();
    ppx::SetServiceAddresses(fake_.Addresses());
  }
  // Path and query are fixed, so that a retried request can be compared with them piece by piece.
  std::string UpdateUrl(const std::string& host) const {
    return "https://" + host + "/wenro-common-cloud/anon/autoBuild/get?channel=c&product=p&ver=1.0&type=2";
  }

  FakeServices& fake_ = FakeServices::Get();
};

TEST_F(RequestGetTest, AnswersAfterAsManyAttemptsAsFailuresNeed) {
  struct Case {
    const char* scenario;
    bool expect_body;
    size_t requests;
  };
  // A list such as "closed,ok" is used up one entry per attempt, and a lone entry answers each
  // attempt: "closed" gives three requests, "closed,ok" two. An empty answer is a completed one,
  // so it is not tried again.
  const Case cases[] = {
      {"ok", true, 1},
      // Status codes are not examined: an error page is a body.
      {"error_page", true, 1},
      {"empty", false, 1},
      {"closed", false, 3},
      {"closed,ok", true, 2},
      // An aborted transfer's bytes are no answer.
      {"partial", false, 3},
      {"slow,ok", true, 2},
      {"malformed", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    // Clears the journal as well, since the counts below are meant for one row alone.
    fake_.Reset();
    fake_.SetScenario("update", c.scenario);
    const std::string body = CHttpRequestUtils::RequestGet(UpdateUrl(fake_.Address("update")), false);
    EXPECT_EQ(!body.empty(), c.expect_body) << body;
    EXPECT_THAT(fake_.Journal("update"), SizeIs(c.requests));
    // A connection that was made and then failed is simply repeated; no lookup is sent for it.
    EXPECT_THAT(fake_.Journal("dns"), SizeIs(0));
  }
}

TEST_F(RequestGetTest, BodyComesFromTheCompletedAttemptAlone) {
  // The first attempt delivers some bytes and breaks off. The exact comparison below would show
  // them if they were kept in front of the second answer.
  fake_.SetScenario("update", "partial,body", "complete");
  EXPECT_EQ(CHttpRequestUtils::RequestGet(UpdateUrl(fake_.Address("update")), false), "complete");
  EXPECT_THAT(fake_.Journal("update"), SizeIs(2));
}

TEST_F(RequestGetTest, TimesOutThreeTimes) {
  // A lone scenario slows each attempt, so this test lasts as long as three timeouts.
  fake_.SetScenario("update", "slow");
  EXPECT_EQ(CHttpRequestUtils::RequestGet(UpdateUrl(fake_.Address("update")), false), "");
  EXPECT_THAT(fake_.Journal("update"), SizeIs(3));
}

TEST_F(RequestGetTest, UnresolvableHostEndsAtOnceWithoutHttpDns) {
  testing_fake::LogCapture log;
  // Names under ".invalid" are reserved and never resolve. Such a failure is final: the result is
  // empty, no service sees a request, and the error is logged once.
  EXPECT_EQ(CHttpRequestUtils::RequestGet(UpdateUrl("no-such-host.vellomo.invalid"), false), "");
  EXPECT_THAT(fake_.Journal(), SizeIs(0));
  EXPECT_EQ(log.Count("CHttpRequestUtils Get NetWork Error URL: https://no-such-host.vellomo.invalid/"), 1u);
}

TEST_F(RequestGetTest, RefusedConnectionRetriesThroughHttpDnsWithHostHeader) {
  fake_.SetScenario("update", "refused");
  const std::string host = fake_.Address("update", true);
  const std::string body = CHttpRequestUtils::RequestGet(UpdateUrl(host), false);
  EXPECT_NE(body, "");
  const auto lookups = fake_.Journal("dns");
  ASSERT_THAT(lookups, SizeIs(1));
  EXPECT_EQ(lookups[0].path, "/" + ppx::GetServiceAddresses().httpdns_account + "/sign_d");
  EXPECT_TRUE(lookups[0].sign_ok) << lookups[0].query;
  const auto retried = fake_.Journal("alt");
  ASSERT_THAT(retried, SizeIs(1));
  // The retry connects to the address from the lookup but still names the original host, port
  // included, in its Host header. Path and query stay the same.
  EXPECT_EQ(retried[0].host, host);
  EXPECT_EQ(retried[0].path, "/wenro-common-cloud/anon/autoBuild/get");
  EXPECT_EQ(retried[0].query, "channel=c&product=p&ver=1.0&type=2");
}

TEST_F(RequestGetTest, HttpDnsFailuresNeverNestAndNeverRedirect) {
  struct Case {
    const char* dns;
    size_t lookups;  // One per refused attempt, none nested.
  };
  // Three refused attempts with one lookup each make 3. With "closed" each lookup is itself tried
  // three times, giving 3 * 3 = 9. A refused lookup never reaches the service, so its journal
  // stays at 0.
  const Case cases[] = {
      {"refused", 0},
      {"bad_ip", 3},
      {"empty_ips", 3},
      {"closed", 9},  // Each lookup makes its own three attempts.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dns);
    fake_.Reset();
    fake_.SetScenario("update", "refused");
    fake_.SetScenario("dns", c.dns);
    EXPECT_EQ(CHttpRequestUtils::RequestGet(UpdateUrl(fake_.Address("update", true)), false), "");
    EXPECT_THAT(fake_.Journal("dns"), SizeIs(c.lookups));
    // No lookup gave a usable address, so there is nothing to retry against.
    EXPECT_THAT(fake_.Journal("alt"), SizeIs(0));
  }
}

TEST_F(RequestGetTest, RefusedAddressOrUrlWithoutPathSkipsHttpDns) {
  // A numeric address leaves no name to look up. The second URL has no slash after its host, and
  // for that form GetHostFromUrl gives an empty host, so a lookup has nothing to ask for either.
  const std::string refused = "127.0.0.1:" + std::to_string(fake_.RefusedPort());
  EXPECT_EQ(CHttpRequestUtils::RequestGet(UpdateUrl(refused), false), "");
  const std::string no_path = "https://localhost:" + std::to_string(fake_.RefusedPort());
  EXPECT_EQ(CHttpRequestUtils::RequestGet(no_path, false), "");
  EXPECT_THAT(fake_.Journal(), SizeIs(0));
}

TEST_F(RequestGetTest, LogsTheBodyInTheAnsiCodePage) {
  fake_.SetScenario("update", "body", "caf\xC3\xA9");  // UTF-8 of "café"
  testing_fake::LogCapture log;
  EXPECT_EQ(CHttpRequestUtils::RequestGet(UpdateUrl(fake_.Address("update")), true), "caf\xC3\xA9");
  const UINT acp = GetACP();
  // The returned bytes have been compared by now, so on another code page only the check of the
  // logged text is skipped.
  if (acp != 1252) GTEST_SKIP() << "expected text is written for code page 1252, this system uses " << acp;
  EXPECT_TRUE(log.Contains("CHttpRequestUtils Get: caf\xE9\n"));
}

TEST_F(RequestGetTest, GetGivesStatusAndFreshLowerCaseHeaders) {
  fake_.SetScenario("health", "dup_header");
  CHttpRequestUtils::HeaderMap headers;
  // This entry and the status of -1 are planted to show that Get replaces both outputs instead of
  // adding to them.
  headers[ppx::base::StringA("stale")] = ppx::base::StringA("from before");
  int status = -1;
  const std::string url = "https://" + fake_.Address("health") + "/domain/health/check/1";
  EXPECT_NE(CHttpRequestUtils::Get(url, &status, &headers), "");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(headers.count(ppx::base::StringA("stale")), 0u);
  ASSERT_EQ(headers.count(ppx::base::StringA("healthcheck")), 1u);
  EXPECT_NE(headers[ppx::base::StringA("healthcheck")], ppx::base::StringA(std::string(32, '0')));

  fake_.SetScenario("health", "error_page");
  EXPECT_NE(CHttpRequestUtils::Get(url, &status, &headers), "");
  // An error page comes back as a body like any other, so a caller that cares has to look at the
  // status.
  EXPECT_EQ(status, 500);

  fake_.SetScenario("health", "closed");
  EXPECT_EQ(CHttpRequestUtils::Get(url, &status, &headers), "");
  // The variables still hold 500 and the headers of the call before. A request without an answer
  // has to set them to 0 and empty, or a caller would read old results.
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(headers.empty());
}

}  // namespace
