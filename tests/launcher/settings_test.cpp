/*
 * Checks how the launcher compares versions, picks its current one and reads its settings from INI
 * files and the registry. The comparison and choice rules are tested with plain tables; the other
 * tests run on LauncherTest, which clears the sources and the cached state first. Such a test
 * writes its sources, then calls InitSettings or InitSettingsPaths where the getters need it, and
 * only then reads. Values that were read once stay cached until ResetSettingsForTesting, and the
 * fake service's journal shows whether the channel configuration was requested.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/Utils/Logger.h"
#include "base/encoding.h"
#include "launcher/Logic/Settings.h"
#include "tests/launcher/launcher_test_support.h"

namespace {

using launcher_test::ConfigIni;
using launcher_test::LauncherTest;
using launcher_test::SetIni;
using launcher_test::SetPublish;
using launcher_test::VerIni;
using ppx::base::StringA;
using ppx::base::StringW;
using testing::SizeIs;

TEST(CompareVersion, ComparesPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // Parts compare as numbers, so 1.10 is above 1.9, and a version with an extra part is above its
  // own prefix. Swapping the arguments does not always flip the sign: 1.01 and 1.1 give -1 both
  // ways, so only a result of 1 proves that the first is newer. 99999999999 does not fit in 32
  // bits and counts as no number, while the space in "1. 3" is skipped and 3 beats 2.
  const Case cases[] = {
      {"1.2", "1.2", 0},
      {"1.2", "1.2.0", -1},
      {"1.2.0", "1.2", 1},
      {"1.10", "1.9", 1},
      {"1.9", "1.10", -1},
      {"1.01", "1.1", -1},  // Equal numbers, different text: -1 whichever side.
      {"1.1", "1.01", -1},
      {"1.0.", "1.0", 0},
      {"", "1.0.0.1", -1},
      {"2.0.0.1", "", 1},
      // No number at the first differing part: never greater, never a throw.
      {"abc", "1.0", -1},
      {"1.x", "1.2", -1},
      {"1.2", "1.x", -1},
      {"1.99999999999", "1.2", -1},
      {"1. 3", "1.2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersion(c.a, c.b), c.result);
  }
}

TEST(ChooseVersion, FollowsTheSourceRules) {
  struct Case {
    const wchar_t* p;
    const wchar_t* f;
    const wchar_t* v;
    const wchar_t* result;
  };
  const Case cases[] = {
      {L"2.3.0.10", L"1.0.0.200", L"", L"2.3.0.10"},
      {L"9.9.9.9", L"1.0.0.200", L"2.4.0.1", L"2.4.0.1"},
      {L"1.0.0.1400", L"1.0.0.1305", L"1.0.0.1400", L"1.0.0.1400"},
      {L"1.0.0.1400", L"1.0.0.1305", L"1.0.0.1401", L"1.0.0.1305"},
      {L"1.0.0.1200", L"1.0.0.1305", L"1.0.0.1200", L"1.0.0.1305"},
      {L"", L"1.0.0.1305", L"", L"1.0.0.1305"},
      {L"1.0.0.1400", L"1.0.0.1305", L"", L"1.0.0.1305"},
      {L"garbage", L"1.0.0.1305", L"garbage", L"1.0.0.1305"},
      {L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ppx::base::WideToUtf8(StringW(c.p) + L" " + c.f + L" " + c.v).GetData());
    EXPECT_EQ(ChooseVersion(c.p, c.f, c.v), StringW(c.result));
  }
}

TEST_F(LauncherTest, TextSettingsAreReadOnceFlagsEveryTime) {
  SetIni(ConfigIni(), L"app", L"channel", L"abc");
  SetIni(ConfigIni(), L"app", L"main_url", L"https://page.example/index.html");
  SetIni(ConfigIni(), L"app", L"description", L"My box");
  SetIni(ConfigIni(), L"app", L"origingameid", L"77");
  SetIni(ConfigIni(), L"app", L"ProcessName", L"Boxy");
  SetIni(ConfigIni(), L"app", L"CountryCode", L"DE");
  SetIni(ConfigIni(), L"app", L"SetupName", L"setup_1.exe");
  SetIni(ConfigIni(), L"app", L"test", L"1");
  EXPECT_TRUE(InitSettings());
  EXPECT_EQ(GetChannel(), StringA("abc"));
  EXPECT_EQ(GetMainUrl(), StringW(L"https://page.example/index.html"));
  EXPECT_EQ(GetDescription(), StringA("My box"));
  EXPECT_EQ(GetOriginGameId(), StringA("77"));
  EXPECT_EQ(GetProcessName(), StringA("Boxy"));
  EXPECT_EQ(GetCountryCode(), StringA("DE"));
  EXPECT_EQ(GetSetupName(), StringA("setup_1.exe"));
  EXPECT_TRUE(IsTestMode());
  EXPECT_THAT(fake_.Journal(), SizeIs(0)) << "a configured description needs no channel configuration";

  // Both keys change after their first read: the channel must still come from the cache, while the
  // flag must follow the file.
  SetIni(ConfigIni(), L"app", L"channel", L"changed");
  SetIni(ConfigIni(), L"app", L"test", L"0");
  EXPECT_EQ(GetChannel(), StringA("abc"));
  EXPECT_FALSE(IsTestMode());
}

TEST_F(LauncherTest, FlagsAreTrueOnlyForOne) {
  // Needed first, since the flags read as false before it and the row with "1" would fail.
  EXPECT_TRUE(InitSettings());
  struct Case {
    const wchar_t* value;
    bool on;
  };
  const Case cases[] = {{L"1", true}, {L"2", false}, {L"yes", false},
                        {L"", false}, {L"0", false}, {nullptr, false}};
  for (const Case& c : cases) {
    // Prints the first character's code, so "1" shows as 49 and the empty value as 0; null must
    // not be indexed.
    SCOPED_TRACE(c.value == nullptr ? "missing" : std::to_string(c.value[0]));
    // Null deletes the key, so the last row tests a missing key and the L"" row a present but
    // empty one.
    SetIni(ConfigIni(), L"app", L"test", c.value);
    SetIni(ConfigIni(), L"app", L"use_osr_window", c.value);
    SetIni(ConfigIni(), L"app", L"MultiLanguage", c.value);
    EXPECT_EQ(IsTestMode(), c.on);
    EXPECT_EQ(UseOsrWindow(), c.on);
    EXPECT_EQ(IsMultiLanguage(), c.on);
  }
}

TEST_F(LauncherTest, NothingIsReadBeforeInitSettings) {
  SetIni(ConfigIni(), L"app", L"test", L"1");
  SetIni(ConfigIni(), L"app", L"channel", L"abc");
  EXPECT_FALSE(IsTestMode());
  EXPECT_EQ(GetChannel(), StringA(""));
}

TEST_F(LauncherTest, SettingsPathsAloneGiveTheCrashHandlerChannelAndVersion) {
  // As in an engine sub-process: no InitSettings, only the paths.
  SetIni(ConfigIni(), L"app", L"channel", L"abc");
  // Above the file version 1.0.0.1305 and equal to ver.ini, so 1400 is chosen; if either source
  // were not read, the result would be 1305.
  SetPublish(L"1.0.0.1400");
  SetIni(VerIni(), L"basic", L"ver", L"1.0.0.1400");
  InitSettingsPaths();
  EXPECT_EQ(GetChannel(), StringA("abc"));
  EXPECT_EQ(GetCurrentVersion(), StringW(L"1.0.0.1400")) << "ver.ini is read";
  EXPECT_THAT(fake_.Journal(), SizeIs(0)) << "no channel configuration is fetched";
}

TEST_F(LauncherTest, UnsetSettingsTakeTheirDefaults) {
  EXPECT_TRUE(InitSettings());
  // The missing description asks the channel configuration first.
  EXPECT_EQ(GetDescription(), StringA("Vellomo, your game box"));
  // Exactly one request, and the built-in text is used only after it brought no description.
  EXPECT_THAT(fake_.Journal("config"), SizeIs(1));
  EXPECT_EQ(GetProcessName(), StringA("Vellomo"));
  EXPECT_EQ(GetMainUrl(), StringW(L""));
  // A setting without a default is read again while it is empty.
  EXPECT_EQ(GetChannel(), StringA(""));
  // The empty result above was not cached, so this late value is still picked up.
  SetIni(ConfigIni(), L"app", L"channel", L"late");
  EXPECT_EQ(GetChannel(), StringA("late"));
}

TEST_F(LauncherTest, CurrentVersionComesFromTheThreeSources) {
  struct Case {
    const wchar_t* publish;
    const wchar_t* ver;
    const wchar_t* result;
  };
  // The test program's own file version is 1.0.0.1305.
  const Case cases[] = {
      {L"1.0.0.1400", L"1.0.0.1400", L"1.0.0.1400"},
      {L"1.0.0.1400", L"1.0.0.1401", L"1.0.0.1305"},
      {L"1.0.0.1200", L"1.0.0.1200", L"1.0.0.1305"},
      {nullptr, nullptr, L"1.0.0.1305"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // SetUp runs once for the whole table, so without this the version cached by the previous row
    // would answer for the next.
    ResetSettingsForTesting();
    SetPublish(c.publish);
    SetIni(VerIni(), L"basic", L"ver", c.ver);
    EXPECT_TRUE(InitSettings());
    VersionSources sources;
    // The return value tells whether the registry value was read, not whether it wins: the 1200
    // row returns true although the file version is chosen.
    EXPECT_EQ(ReadVersionSources(&sources), c.publish != nullptr);
    EXPECT_EQ(sources.file_version, StringW(L"1.0.0.1305"));
    EXPECT_EQ(sources.publish, StringW(c.publish != nullptr ? c.publish : L""));
    EXPECT_EQ(GetCurrentVersion(), StringW(c.result));
    // Cached: a later change of the sources is not seen.
    SetIni(VerIni(), L"basic", L"ver", L"7.7.7.7");
    EXPECT_EQ(GetCurrentVersion(), StringW(c.result));
  }
}

TEST_F(LauncherTest, UnreadablePublishValueIsLogged) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, launcher_test::RegistryKeyPath().c_str(), 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 5;
  // Written by hand because SetPublish stores only REG_SZ; a number makes the value present but of
  // the wrong type.
  RegSetValueExW(key, L"Publish", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  RegCloseKey(key);  // By hand: RegistryKey only reads; nothing in between can fail.
  testing_fake::LogCapture log;
  VersionSources sources;
  EXPECT_FALSE(ReadVersionSources(&sources));
  EXPECT_EQ(sources.publish, StringW(L""));
  EXPECT_EQ(log.Count("Get PublishVersion Failed: "), 1u);
}

TEST_F(LauncherTest, QuitEventIsAnUnsignalledAutoResetEvent) {
  EXPECT_TRUE(InitSettings());
  const HANDLE event = GetQuitEvent();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // The wait before this one consumed the signal; a manual-reset event would still be signalled
  // here.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(LauncherTest, LogFileIsSetUpUnderBinLogs) {
  const std::wstring path = launcher_test::Folder() + L"bin\\logs\\" + ppx::GetExeBaseName() + L".log";
  DeleteFileW(path.c_str());  // Left by an earlier run.
  InitLogFile();
  InitLogFile();  // A second call changes nothing.
  PPX_LOG(INFO) << "settings test line";
  // Read while the log is still in use, so the line must already be in the file and the file open
  // to other readers.
  std::ifstream file(path.c_str(), std::ios::binary);
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("Log is started on "), std::string::npos);
  // First and last position agree only if the line was written once; a second sink from the
  // repeated InitLogFile would double it. They also agree when it is absent, which the next check
  // rules out.
  EXPECT_EQ(text.str().find("settings test line"), text.str().rfind("settings test line"));
  EXPECT_NE(text.str().find("settings test line"), std::string::npos);
  // Sinks outlive the test, so later tests would otherwise keep writing to this file.
  ppx::ClearLogSinks();
}

}  // namespace
