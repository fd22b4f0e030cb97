/*
 * Checks how the channel's checking flag is fetched, kept and retried, against a fake service
 * whose answers the tests script. The fixture points the service addresses at the fake and drops
 * any kept answer, so a test starts unfetched. Tests then call the ppx functions and count
 * requests in the fake's "config" journal. The rule they pin: a valid answer is kept, while a
 * failed one reads as checking and leaves the next call to ask again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/Utils/ChannelConfig.h"
#include "Common/Utils/ServiceConfig.h"
#include "tests/support/fake_services_client.h"

namespace {

using testing::SizeIs;
using testing_fake::FakeServices;

// The space and the ampersand are there to be escaped in the request test.
std::string TestChannel() { return "a b&c"; }
std::string TestVersion() { return "1.0.0.7"; }

class ChannelConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.Available()) << "run through tools/run_with_fake_services.py";
    fake_.Reset();
    ppx::SetServiceAddresses(fake_.Addresses());
    ppx::ResetChannelConfigForTesting();
    ppx::SetChannelConfigSource(&TestChannel, &TestVersion);
  }
  FakeServices& fake_ = FakeServices::Get();
};

TEST_F(ChannelConfigTest, ValidAnswerIsFetchedOnceAndKept) {
  struct Case {
    const char* scenario;
    bool checking;
  };
  const Case cases[] = {
      {"ok", false},
      {"checking", true},
      {"no_flag", false},  // "data" without the flag: 0, and it counts as fetched.
      {"body", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    fake_.Reset();
    // Without this, the second case would be answered from the first one's kept value and its
    // journal would stay empty.
    ppx::ResetChannelConfigForTesting();
    // In the "body" row the flag is the string "1", not a number: it reads as false, yet counts as
    // fetched.
    fake_.SetScenario("config", c.scenario, "{\"status_code\":1000,\"data\":{\"is_checking\":\"1\"}}");
    testing_fake::LogCapture log;
    EXPECT_EQ(ppx::IsChannelChecking(), c.checking);
    EXPECT_EQ(ppx::IsChannelChecking(), c.checking);
    EXPECT_THAT(fake_.Journal("config"), SizeIs(1));
    EXPECT_TRUE(log.Contains(c.checking ? "Game Mode 2" : "Game Mode 1"));
  }
}

TEST_F(ChannelConfigTest, RequestCarriesEncodedChannelAndVersion) {
  EXPECT_FALSE(ppx::IsChannelChecking());
  const auto requests = fake_.Journal("config");
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].path, "/api/getChannelConfig");
  // A raw "&" would end the channel value early, so it must arrive as %26.
  EXPECT_EQ(requests[0].query, "channel=a%20b%26c&ver=1.0.0.7");
}

TEST_F(ChannelConfigTest, InvalidAnswerKeepsCheckingAndAsksAgain) {
  struct Case {
    const char* scenario;
    const char* body;
  };
  const Case cases[] = {
      {"status_500", ""},
      {"wrong_types", ""},
      {"malformed", ""},
      {"empty", ""},
      {"closed", ""},
      {"body", "{\"status_code\":1000}"},
      {"body", "{\"status_code\":1000,\"data\":null}"},
      {"body", "{\"status_code\":1000,\"data\":[{\"is_checking\":0}]}"},
      {"body", "{\"status_code\":1000,\"data\":\"is_checking\"}"},
      {"body", "[{\"status_code\":1000}]"},
      {"body", "{\"status_code\":[1000],\"data\":{\"is_checking\":0}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.body);
    fake_.Reset();
    // The kept state is not reset between cases: a failure must leave nothing behind that could
    // answer the next one.
    fake_.SetScenario("config", c.scenario, c.body);
    EXPECT_FALSE(ppx::FetchChannelConfig("x", "1"));
    EXPECT_TRUE(ppx::IsChannelChecking());
  }
  // Unfetched: after the failures a valid answer is still asked for.
  fake_.Reset();
  EXPECT_FALSE(ppx::IsChannelChecking());
  EXPECT_THAT(fake_.Journal("config"), SizeIs(1));
}

TEST_F(ChannelConfigTest, ConcurrentCallersShareOneRequest) {
  fake_.SetScenario("config", "delay");
  std::vector<std::thread> threads;
  // A plain array gives each thread a separate object to write; the packed bits of a vector<bool>
  // would race.
  bool results[6] = {};
  for (bool& result : results) {
    threads.emplace_back([&result] { result = ppx::IsChannelChecking(); });
  }
  for (std::thread& t : threads) t.join();
  for (bool result : results) EXPECT_FALSE(result);
  EXPECT_THAT(fake_.Journal("config"), SizeIs(1));
}

TEST_F(ChannelConfigTest, FailedFetchIsRetriedByTheNextCaller) {
  // The list is played one entry per request: the first call gets the 500, the second "ok", and
  // the third is served without a request.
  fake_.SetScenario("config", "status_500,ok");
  EXPECT_TRUE(ppx::IsChannelChecking());
  EXPECT_FALSE(ppx::IsChannelChecking());
  EXPECT_FALSE(ppx::IsChannelChecking());
  EXPECT_THAT(fake_.Journal("config"), SizeIs(2));
}

}  // namespace
