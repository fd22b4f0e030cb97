/*
 * Checks how command lines are parsed, split, written and changed. Text goes in through
 * InitFromString or the Append calls and is read back as program, switches, arguments or the whole
 * argv. Most tests build their own object; the last one works on the process-wide line, which has
 * to exist by then.
 */
#include <gtest/gtest.h>

#include "engine/src/command_line_impl.h"
#include "include/cef_command_line.h"

namespace {

TEST(CommandLineTest, ReadsSwitchesAndArguments) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  // Switches may start with --, - or /. The pipe path starts with a backslash, so it stays an
  // argument, and the quotes inside --Log-File= keep the space in its value.
  line->InitFromString(
      L"\"C:\\Program Files\\Vellomo.exe\" --type=renderer --Log-File=\"C:\\a b\\debug.log\" -flag /w "
      L"\\\\.\\pipe\\x -- --not-a-switch");
  EXPECT_EQ(line->GetProgram().ToWString(), L"C:\\Program Files\\Vellomo.exe");
  EXPECT_EQ(line->GetSwitchValue("type").ToString(), "renderer");
  EXPECT_EQ(line->GetSwitchValue("log-file").ToWString(), L"C:\\a b\\debug.log") << "names ignore case";
  EXPECT_TRUE(line->HasSwitch("FLAG"));
  EXPECT_TRUE(line->HasSwitch("w"));
  EXPECT_EQ(line->GetSwitchValue("flag").ToString(), "");
  EXPECT_FALSE(line->HasSwitch("not-a-switch"));
  CefCommandLine::ArgumentList arguments;
  line->GetArguments(arguments);
  // The bare -- ends the switches and is not itself counted, which leaves the pipe path and the
  // word after it.
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0].ToWString(), L"\\\\.\\pipe\\x");
  EXPECT_EQ(arguments[1].ToWString(), L"--not-a-switch");
}

TEST(CommandLineTest, SplitsAsTheWindowsRuntimeDoes) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> words;
  } cases[] = {
      {L"a  b\tc", {L"a", L"b", L"c"}},
      {L"\"a b\" c", {L"a b", L"c"}},
      {L"a\\\\\\\"b", {L"a\\\"b"}},      // 3 backslashes and a quote: one backslash, a quote
      {L"\"a\\\\\" b", {L"a\\", L"b"}},  // 2 backslashes before a closing quote: one backslash
      {L"a\\b\\\\c", {L"a\\b\\\\c"}},    // backslashes not before a quote stay
      {L"\"\"", {L""}},
      {L"", {}},
  };
  // The last two rows differ on purpose: a pair of quotes is one word without characters, an empty
  // line has no words.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line);
    EXPECT_EQ(engine::SplitCommandLine(c.line), c.words);
  }
}

TEST(CommandLineTest, CommandLineStringReadsBackTheSame) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->SetProgram(L"C:\\Program Files\\app.exe");
  line->AppendSwitch("disable-gpu");
  line->AppendSwitchWithValue("log-file", L"C:\\with space\\a\"b.log");
  line->AppendSwitchWithValue("proxy-bypass-list", "");
  line->AppendArgument(L"trailing\\");
  // Must come back as an argument although it looks like a switch, so the written line has to keep
  // the two apart.
  line->AppendArgument(L"-dash");

  CefRefPtr<CefCommandLine> again = CefCommandLine::CreateCommandLine();
  again->InitFromString(line->GetCommandLineString());
  std::vector<CefString> a, b;
  line->GetArgv(a);
  again->GetArgv(b);
  // Equal argv lists do not show whether a word was taken as a switch or as an argument, hence the
  // separate checks that follow.
  EXPECT_EQ(a, b) << line->GetCommandLineString().ToString();
  EXPECT_EQ(again->GetSwitchValue("log-file").ToWString(), L"C:\\with space\\a\"b.log");
  CefCommandLine::ArgumentList arguments;
  again->GetArguments(arguments);
  EXPECT_EQ(arguments, (CefCommandLine::ArgumentList{L"trailing\\", L"-dash"}));
}

TEST(CommandLineTest, AppendingASwitchAgainReplacesItsValue) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->AppendSwitchWithValue("proxy-server", "a:1");
  line->AppendSwitchWithValue("Proxy-Server", "b:2");
  CefCommandLine::SwitchMap switches;
  line->GetSwitches(switches);
  // The names differ only in case, so both calls reach one entry and the later value stays.
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches.begin()->second.ToString(), "b:2");
}

TEST(CommandLineTest, WrapperGoesBeforeTheProgram) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromString("app.exe --x");
  line->PrependWrapper("gdb --args");
  std::vector<CefString> argv;
  line->GetArgv(argv);
  // The wrapper is split at its space into two words, and GetProgram then reports the first of
  // them.
  EXPECT_EQ(argv, (std::vector<CefString>{"gdb", "--args", "app.exe", "--x"}));
  EXPECT_EQ(line->GetProgram().ToString(), "gdb");
}

TEST(CommandLineTest, GlobalCommandLineIsReadOnly) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  ASSERT_TRUE(global);
  EXPECT_TRUE(global->IsReadOnly());
  // AppendSwitch returns nothing, so only the lookup that follows can show that the read-only line
  // ignored it.
  global->AppendSwitch("changed");
  EXPECT_FALSE(global->HasSwitch("changed"));
  EXPECT_FALSE(global->GetProgram().empty());
  // A copy may be changed.
  CefRefPtr<CefCommandLine> copy = global->Copy();
  copy->AppendSwitch("changed");
  EXPECT_TRUE(copy->HasSwitch("changed"));
}

}  // namespace
