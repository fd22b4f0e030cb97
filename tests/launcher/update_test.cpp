/*
 * Drives the launcher's update check and updater start end to end against a fake service. A test
 * writes ini files and the published version, loads them with InitSettings, and then lets CUpdate
 * turn the settings into an updater command line, parse that line back into its Arguments record,
 * build the check URL from the record and read the answer into its Reply record. Settings, both
 * records, the fake's scenarios and the files in the program folder outlast a single call, so
 * loops reset state between cases and tests put back what they move.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/Utils/ChannelConfig.h"
#include "Common/Utils/ExePath.h"
#include "base/encoding.h"
#include "launcher/Logic/Settings.h"
#include "launcher/Logic/Update/Update.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/support/process_test_support.h"

namespace {

using launcher_test::ConfigIni;
using launcher_test::Folder;
using launcher_test::LauncherTest;
using launcher_test::SetIni;
using launcher_test::SetPublish;
using launcher_test::UpdateIni;
using launcher_test::VerIni;
using ppx::base::StringW;
using testing::SizeIs;

constexpr wchar_t kProduct[] = L"Vello\u8BD5\u73A9";
// UTF-8 bytes of kProduct, percent-encoded: U+8BD5 becomes E8 AF 95. It must change together with
// kProduct.
constexpr char kProductEncoded[] = "Vello%E8%AF%95%E7%8E%A9";
constexpr char kProductMultiEncoded[] = "Vello%E8%AF%95%E7%8E%A9%E5%A4%9A%E8%AF%AD%E8%A8%80";

class UpdateTest : public LauncherTest {
 protected:
  // Channel "abc", current version 1.0.0.1400 (registry and ver.ini agree).
  void Configure(const wchar_t* channel) {
    // The channel is the one value that varies between tests; it may be empty or hold spaces,
    // quotes and switch-like text.
    SetIni(ConfigIni(), L"app", L"channel", channel);
    SetIni(ConfigIni(), L"app", L"description", L"box");
    SetPublish(L"1.0.0.1400");
    SetIni(VerIni(), L"basic", L"ver", L"1.0.0.1400");
    // Comes last so that the values written above are in place when the settings are loaded.
    ASSERT_TRUE(InitSettings());
  }
  // Expected value of the -url switch: the fake's "alt" address, compared as a whole, so scheme
  // and port count too.
  std::string ProductSite() const { return "https://" + fake_.Address("alt", true); }
  StringW WideProductSite() const { return ppx::base::Utf8ToWide(ppx::base::StringA(ProductSite())); }
};

TEST_F(UpdateTest, ArgumentsCarryTheSettingsAndParseBack) {
  Configure(L"abc");
  // Pins the switch order and the bare form of values without blanks. A channel with a space is
  // quoted instead, as the updater start test expects.
  const StringW expected = L"-channel:abc -ver:1.0.0.1400 -exename:" + StringW(ppx::GetExeFileName()) +
                           L" -quitmsgid:2135 -url:" + WideProductSite() + L" -prod:" + kProduct;
  EXPECT_EQ(CUpdate::BuildUpdaterArguments(), expected);
  // Parses the literal text, not the builder's output, so a mistake shared by builder and parser
  // cannot hide here.
  EXPECT_TRUE(CUpdate::ParseArguments(expected));
  const CUpdate::Arguments a = CUpdate::GetArguments();
  EXPECT_EQ(a.channel, StringW(L"abc"));
  EXPECT_EQ(a.ver, StringW(L"1.0.0.1400"));
  EXPECT_EQ(a.exename, StringW(ppx::GetExeFileName()));
  EXPECT_EQ(a.url, WideProductSite());
  EXPECT_EQ(a.prod, StringW(kProduct));
  EXPECT_EQ(a.quitmsgid, 2135);
}

// Sends awkward channels through build and parse together. Text that looks like a switch has to
// come back inside the channel, with -url and -prod still holding their real values.
TEST_F(UpdateTest, ValuesCannotStartAnotherSwitch) {
  struct Case {
    const wchar_t* channel;
    // Equals the input except that double quotes are lost: x" -url:evil " comes back as x
    // -url:evil with its trailing space.
    const wchar_t* parsed;
  };
  const Case cases[] = {
      {L"a b -url:https://evil.invalid", L"a b -url:https://evil.invalid"},
      {L"x\" -url:evil \"", L"x -url:evil "},
      {L"tab\t-prod:evil", L"tab\t-prod:evil"},
      {L"-url:evil", L"-url:evil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ppx::base::WideToUtf8(c.channel).GetData());
    // Both resets precede Configure, because it runs InitSettings again and the new channel must
    // replace the one from the previous case.
    ResetSettingsForTesting();
    CUpdate::ResetForTesting();
    Configure(c.channel);
    EXPECT_TRUE(CUpdate::ParseArguments(CUpdate::BuildUpdaterArguments()));
    const CUpdate::Arguments a = CUpdate::GetArguments();
    EXPECT_EQ(a.channel, StringW(c.parsed));
    EXPECT_EQ(a.url, WideProductSite());
    EXPECT_EQ(a.prod, StringW(kProduct));
  }
}

TEST_F(UpdateTest, ArgumentsWithoutEveryKeyLeaveTheRecordEmpty) {
  // Lacks -exename, -quitmsgid and -url. The channel was given, yet it must not be kept: a failed
  // parse leaves no partial record.
  EXPECT_FALSE(CUpdate::ParseArguments(L"-channel:abc -ver:1 -prod:x"));
  EXPECT_EQ(CUpdate::GetArguments().channel, StringW(L""));
}

TEST_F(UpdateTest, RequestUrlEncodesItsValuesAndReadsTheType) {
  struct Case {
    const wchar_t* type;  // Update.ini [Update] "test"; null: no file value.
    const char* query_type;
  };
  // A missing value gives the default 2, while text that is not a number gives 0 and so differs
  // from a missing one.
  const Case cases[] = {{nullptr, "2"}, {L"0", "0"}, {L"7", "7"}, {L"abc", "0"}};
  // An empty channel is sent to the service as "nbtest", a substitution made in the URL and not in
  // the record.
  Configure(L"");
  EXPECT_TRUE(CUpdate::ParseArguments(CUpdate::BuildUpdaterArguments()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query_type);
    // The file changes after InitSettings and the next URL must follow it, so the type may not be
    // cached with the settings.
    SetIni(UpdateIni(), L"Update", L"test", c.type);
    EXPECT_EQ(CUpdate::BuildCheckUrl(), "https://" + fake_.Address("update", true) +
                                            "/wenro-common-cloud/anon/autoBuild/get?channel=nbtest&product=" +
                                            kProductEncoded + "&ver=1.0.0.1400&type=" + c.query_type);
  }
  // The updater still gets the empty channel.
  EXPECT_EQ(CUpdate::GetArguments().channel, StringW(L""));

  SetIni(ConfigIni(), L"app", L"MultiLanguage", L"1");
  // Channel and version in the URL come from this parsed line, not from Configure's settings. The
  // version is unquoted, so " beta" does not reach the URL, and the ampersand in a&b must become
  // %26 or it would begin a new query parameter.
  EXPECT_TRUE(
      CUpdate::ParseArguments(L"-channel:a&b -ver:1.0 beta -exename:x.exe -quitmsgid:2135 -url:u -prod:" +
                              StringW(L"Vello\u8BD5\u73A9\u591A\u8BED\u8A00")));
  const std::string url = CUpdate::BuildCheckUrl();
  EXPECT_NE(url.find(std::string("?channel=a%26b&product=") + kProductMultiEncoded + "&ver=1.0&type="),
            std::string::npos)
      << url;
}

// The channel and version go to the update check and to the channel
// configuration as the ANSI code page's bytes (1252 here: "\xE9"), not UTF-8.
TEST_F(UpdateTest, ChannelAndVersionTravelInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
  // The accented letter is the single byte E9 in code page 1252; UTF-8 would give %C3%A9.
  Configure(L"caf\u00e9&x");
  EXPECT_TRUE(CUpdate::ParseArguments(CUpdate::BuildUpdaterArguments()));
  EXPECT_NE(CUpdate::BuildCheckUrl().find("?channel=caf%E9%26x&product="), std::string::npos)
      << CUpdate::BuildCheckUrl();

  // The reset comes first so that the call asks the service again with this test's channel. Its
  // result is ignored because the query it sends is what matters.
  ppx::ResetChannelConfigForTesting();
  ppx::IsChannelChecking();
  const auto requests = fake_.Journal("config");
  // Guards back(), which is undefined on an empty container.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().query, "channel=caf%E9%26x&ver=1.0.0.1400");
}

TEST_F(UpdateTest, OnlyACompleteNewerAnswerNeedsAnUpdate) {
  struct Case {
    const char* scenario;
    // Used by the "body" scenario as the literal answer; the named scenarios leave it empty.
    const char* body;
    bool update;
    const char* log;  // The answer's log line, or "" for none.
  };
  // The rows follow the answer through its checks: parsing, code, data, version, comparison, then
  // blockurl. Missing or empty data ends quietly, but non-empty data without a usable version is
  // logged. A newer version alone is not enough: with an empty url "Need Update" is logged and the
  // result is still false.
  const Case cases[] = {
      {"update", "", true,
       "CUpdate::CheckIDCUpdate Need Update, Newest Ver: 99.0.0.1 Current Ver: 1.0.0.1400"},
      {"no_update", "", false,
       "CUpdate::CheckIDCUpdate No Need Update, Newest Ver: 1.0.0.1400 Current Ver : 1.0.0.1400"},
      {"body", "{\"code\":0,\"data\":{\"version\":\"1.0.0.1300\"}}", false, "No Need Update"},
      {"malformed", "", false, "CUpdate::CheckIDCUpdate Prase Resp: "},
      {"empty", "", false, "CUpdate::CheckIDCUpdate Prase Resp: "},
      {"closed", "", false, "CUpdate::CheckIDCUpdate Prase Resp: "},
      {"wrong_types", "", false, "CUpdate::CheckIDCUpdate Lost Code Node: "},
      {"body", "[{\"code\":0}]", false, "CUpdate::CheckIDCUpdate Lost Code Node: "},
      {"body", "{\"code\":[0],\"data\":{}}", false, "CUpdate::CheckIDCUpdate Lost Code Node: "},
      {"body", "{\"code\":1,\"data\":{}}", false, "CUpdate::CheckIDCUpdate Code Status "},
      {"body", "{\"code\":0}", false, ""},
      {"body", "{\"code\":0,\"data\":[]}", false, ""},
      {"body", "{\"code\":0,\"data\":{}}", false, ""},
      {"body", "{\"code\":0,\"data\":{\"ver\":\"2\"}}", false, "CUpdate::CheckIDCUpdate Lose Version: "},
      {"body", "{\"code\":0,\"data\":[\"2.0\"]}", false, "CUpdate::CheckIDCUpdate Lose Version: "},
      {"body", "{\"code\":0,\"data\":{\"version\":{\"a\":1}}}", false,
       "CUpdate::CheckIDCUpdate Lose Version: "},
      {"body", "{\"code\":0,\"data\":{\"version\":\"x.0.0.0\"}}", false, "No Need Update"},
      {"body", "{\"code\":0,\"data\":{\"version\":\"2.0.0.0\",\"blockurl\":[]}}", false,
       "CUpdate::CheckIDCUpdate Block Url Lost: "},
      {"body", "{\"code\":0,\"data\":{\"version\":\"2.0.0.0\",\"blockurl\":{\"url\":\"u\",\"md5\":\"m\"}}}",
       false, "CUpdate::CheckIDCUpdate Block Url Lost: "},
      {"body", "{\"code\":0,\"data\":{\"version\":\"2.0.0.0\",\"blockurl\":[{\"url\":\"u\"}]}}", false,
       "CUpdate::CheckIDCUpdate Block Url Lost Url Or Md5: "},
      {"body", "{\"code\":0,\"data\":{\"version\":\"2.0.0.0\",\"blockurl\":[\"u\"]}}", false,
       "CUpdate::CheckIDCUpdate Block Url Lost Url Or Md5: "},
      {"body",
       "{\"code\":0,\"data\":{\"version\":\"2.0.0.0\",\"blockurl\":[{\"url\":[\"u\"],\"md5\":\"m\"}]}}",
       false, "CUpdate::CheckIDCUpdate Block Url Lost Url Or Md5: "},
      {"body", "{\"code\":0,\"data\":{\"version\":\"2.0.0.0\",\"blockurl\":[{\"url\":\"\",\"md5\":\"m\"}]}}",
       false, "Need Update, Newest Ver: 2.0.0.0"},  // And nothing after it.
      {"body", "{\"code\":0,\"data\":{\"version\":\"2.0.0.0\",\"blockurl\":[{\"url\":\"u\",\"md5\":\"m\"}]}}",
       true, "Need Update"},
  };
  Configure(L"abc");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.body);
    // Drops the reply of the previous case; otherwise the url and md5 from the first row could
    // satisfy or spoil the last check of a later one.
    CUpdate::ResetForTesting();
    fake_.SetScenario("update", c.scenario, c.body);
    testing_fake::LogCapture log;
    EXPECT_TRUE(CUpdate::ParseArguments(CUpdate::BuildUpdaterArguments()));
    EXPECT_EQ(CUpdate::CheckIDCUpdate(), c.update);
    // The request is logged once even when the connection is then closed. Its colon directly after
    // the name keeps it out of the count below, which looks for the name followed by a space.
    EXPECT_EQ(log.Count("CheckIDCUpdate: https://"), 1u);
    if (*c.log != 0) {
      EXPECT_EQ(log.Count(c.log), 1u);
    } else {
      EXPECT_EQ(log.Count("CUpdate::CheckIDCUpdate "), 0u);
    }
    // Derived from the expected line, so a block url complaint also fails the rows that expect
    // something else, such as the one with the empty url.
    const bool block_line = std::string(c.log).find("Block Url Lost") != std::string::npos;
    EXPECT_EQ(log.Count("Block Url Lost"), block_line ? 1u : 0u);
    const CUpdate::Reply reply = CUpdate::GetReply();
    // Ties the result to the record: url and md5 are both filled exactly when an update is
    // reported.
    EXPECT_EQ(!reply.url.empty() && !reply.md5.empty(), c.update);
  }
}

TEST_F(UpdateTest, AvailableUpdateIsAskedForWithTheExactRequest) {
  Configure(L"abc");
  fake_.SetScenario("update", "update");
  // No ParseArguments call precedes this one; the request checked below must still carry the
  // configured channel and version.
  EXPECT_TRUE(CUpdate::IsUpdateAvailable());
  const auto requests = fake_.Journal("update");
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].path, "/wenro-common-cloud/anon/autoBuild/get");
  EXPECT_EQ(requests[0].query,
            std::string("channel=abc&product=") + kProductEncoded + "&ver=1.0.0.1400&type=2");
  const CUpdate::Reply reply = CUpdate::GetReply();
  EXPECT_EQ(reply.version, "99.0.0.1");
  EXPECT_EQ(reply.url, "https://download.vellomo.invalid/Vellomo_99.0.0.1.zip");
  EXPECT_EQ(reply.md5, "0123456789abcdef0123456789abcdef");
}

TEST_F(UpdateTest, UnreachableServiceLetsStartUpGoOn) {
  Configure(L"abc");
  // The update host refuses the connection and the DNS service returns no addresses, so neither
  // route yields an answer. The result must be false after exactly three DNS requests.
  fake_.SetScenario("update", "refused");
  fake_.SetScenario("dns", "empty_ips");
  EXPECT_FALSE(CUpdate::IsUpdateAvailable());
  EXPECT_THAT(fake_.Journal("dns"), SizeIs(3));
}

TEST_F(UpdateTest, UpdaterStartsWithTheExactCommandLineInBin) {
  Configure(L"a b");
  const std::wstring record_path = Folder() + L"bin\\update_record.txt";
  // A record left by an earlier run would end the wait at once and be compared in place of the new
  // one.
  DeleteFileW(record_path.c_str());
  CUpdate::StartUpdater();
  // The updater is not waited for: look for its record, with a bound.
  std::string record;
  // The file may be absent or still empty while the updater starts, so both count as not ready. A
  // time-out leaves the record empty, which the assertion after the wait reports.
  ppx_test::WaitUntil(
      [&] {
        std::ifstream file(record_path.c_str(), std::ios::binary);
        if (!file.good()) return false;
        std::stringstream text;
        text << file.rdbuf();
        record = text.str();
        return !record.empty();
      },
      15000);
  ASSERT_FALSE(record.empty()) << "bin\\Update.exe left no record";
  // The updater receives the usual arguments with -hwnd:0 in front, and the space in the channel
  // forces quotes around that value alone.
  const StringW command =
      L"\"" + StringW(Folder()) + L"bin\\Update.exe\" -hwnd:0 -channel:\"a b\" -ver:1.0.0.1400 -exename:" +
      StringW(ppx::GetExeFileName()) + L" -quitmsgid:2135 -url:" + WideProductSite() + L" -prod:" + kProduct;
  // The working directory is expected without a trailing backslash, though Folder() ends with one.
  std::string folder = ppx::base::WideToUtf8(StringW(Folder())).ToStdString() + "bin";
  EXPECT_EQ(record, "cmd=" + ppx::base::WideToUtf8(command).ToStdString() + "\ncwd=" + folder + "\n");
}

TEST_F(UpdateTest, MissingUpdaterIsLoggedAndNotWaitedFor) {
  Configure(L"abc");
  const std::wstring updater = Folder() + L"bin\\Update.exe";
  const std::wstring aside = Folder() + L"bin\\Update.exe.aside";
  // Hides the updater by renaming it. An assertion is used because without the rename a real
  // updater would be started.
  ASSERT_TRUE(MoveFileExW(updater.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING));
  testing_fake::LogCapture log;
  CUpdate::StartUpdater();
  // Restored before the checks, with no assertion in between, so that other tests find the updater
  // even if this one fails.
  MoveFileExW(aside.c_str(), updater.c_str(), MOVEFILE_REPLACE_EXISTING);
  EXPECT_EQ(log.Count("Start Update.exe, path=\""), 1u);
  // Code 2 is the Windows error for a file not found. The attempt is logged with its path first,
  // then the failure.
  EXPECT_EQ(log.Count("Start Update.exe failed : [0x00000002]"), 1u);
}

}  // namespace
