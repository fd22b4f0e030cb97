#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ppx::base::CommandLine;
using ppx::base::StringW;

// Every option of the line as (name, value); an absent name has no entry.
struct Expected {
  const wchar_t* line;
  std::vector<std::pair<const wchar_t*, const wchar_t*>> options;
  std::vector<const wchar_t*> absent;
};

TEST(CommandLine, Parses) {
  const Expected cases[] = {
      {L"-channel:abc -ver:\"1.0 beta\" /Quiet -exename:a.exe",
       {{L"channel", L"abc"}, {L"ver", L"1.0 beta"}, {L"quiet", L""}, {L"exename", L"a.exe"}},
       {}},
      // The first value of a repeated name wins.
      {L"-a:1 -a:2", {{L"a", L"1"}}, {}},
      // No closing quote: the rest of the line after the quote.
      {L"-url:\"http://x/y z", {{L"url", L"http://x/y z"}}, {L"x", L"y"}},
      {L"-x", {{L"x", L""}}, {}},
      {L"-x:", {{L"x", L""}}, {}},
      // Values keep their case and may hold ':' and '-'.
      {L"-path:C:\\a-b -Mode:Fast", {{L"path", L"C:\\a-b"}, {L"mode", L"Fast"}}, {L"b"}},
      // A dash inside a word starts an option too.
      {L"game.exe run-now", {{L"now", L""}}, {}},
      {L"\"C:\\Game Dir\\launcher.exe\" -silent", {{L"silent", L""}}, {}},
      {L"no options here", {}, {L"no", L"options"}},
      {L"- / -:", {}, {L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line);
    const CommandLine command_line{StringW(c.line)};
    for (const auto& option : c.options) {
      const StringW* value = command_line.FindOption(option.first);
      ASSERT_NE(value, nullptr) << option.first;
      EXPECT_EQ(value->ToStdWString(), option.second);
    }
    for (const wchar_t* name : c.absent) EXPECT_EQ(command_line.FindOption(name), nullptr);
  }
}

TEST(CommandLine, NamesMatchWithoutCase) {
  CommandLine command_line;
  EXPECT_FALSE(command_line.Parse(L"-channel:abc -VER:2"));
  EXPECT_STREQ(command_line.GetValue(L"CHANNEL").GetData(), L"abc");
  EXPECT_STREQ(command_line.GetValue(L"ver").GetData(), L"2");
  EXPECT_TRUE(command_line.GetValue(L"missing").IsEmpty());
}

TEST(CommandLine, ParseReplacesEarlierOptions) {
  CommandLine command_line(L"-a:1");
  command_line.Parse(L"-b:2");
  EXPECT_EQ(command_line.FindOption(L"a"), nullptr);
  EXPECT_STREQ(command_line.GetValue(L"b").GetData(), L"2");
  EXPECT_STREQ(command_line.line().GetData(), L"-b:2");
}

TEST(CommandLine, LongLine) {
  const std::wstring value(5000, L'v');
  const CommandLine command_line(StringW(L"-first:1 -long:" + value + L" -last:\"x y\""));
  EXPECT_EQ(command_line.GetValue(L"long").ToStdWString(), value);
  EXPECT_STREQ(command_line.GetValue(L"last").GetData(), L"x y");
}

}  // namespace
