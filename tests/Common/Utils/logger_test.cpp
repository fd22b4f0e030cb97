// The logger's records: what a line holds, which levels are built and where
// lines go. The logger is process-wide, so every test starts from a known
// configuration.
#include "Common/Utils/Logger.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "tests/support/temp_dir.h"

namespace {

// Keeps delivered lines in arrival order. The lock covers both ends, so a test may read the lines
// while another thread is logging.
class CaptureSink : public ppx::LogSink {
 public:
  void Write(const std::string& line) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(line);
  }
  // Gives a copy, because a reference would outlive the lock. A caller that needs one line past
  // the current statement must copy it out, since the returned vector is a temporary.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Sends standard error to a file while it lives.
class StderrCapture {
 public:
  // The initializers depend on the member order below: the folder, then the path in it, then the
  // old handle, then the new file. Sharing for read and write lets Text() open the file while this
  // handle is still open for writing.
  StderrCapture()
      : path_(dir_.File(L"stderr.txt")),
        old_(GetStdHandle(STD_ERROR_HANDLE)),
        file_(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    SetStdHandle(STD_ERROR_HANDLE, file_.Get());
  }
  // The file closes after standard error is back.
  ~StderrCapture() { SetStdHandle(STD_ERROR_HANDLE, old_); }
  std::string Text() const { return ppx_test::ReadFileBytes(path_); }

 private:
  // Declared first, so it is destroyed last, after the file inside it has been closed.
  ppx_test::TempDir dir_;
  std::wstring path_;
  HANDLE old_;
  ppx::base::ScopedHandle file_;
};

// Collects what reaches the debugger output: OutputDebugString raises an
// exception that a vectored handler sees before the system handles it.
class DebuggerCapture {
 public:
  // The 1 puts the handler at the front of the vectored chain. current_ is set before registration
  // and cleared only after removal, so a registered handler finds its object.
  DebuggerCapture() {
    current_ = this;
    handler_ = AddVectoredExceptionHandler(1, &DebuggerCapture::Handler);
  }
  ~DebuggerCapture() {
    RemoveVectoredExceptionHandler(handler_);
    current_ = nullptr;
  }
  std::string Text() const { return text_; }

 private:
  // For this exception the first parameter is the text's length with its terminating null and the
  // second is the address of the ANSI text. "abc" arrives with length 4 and 3 characters are
  // appended; the test for 0 stops the subtraction from wrapping round.
  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (current_ != nullptr && record->ExceptionCode == DBG_PRINTEXCEPTION_C &&
        record->NumberParameters >= 2) {
      const ULONG_PTR length = record->ExceptionInformation[0];
      const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      current_->text_.append(text, length > 0 ? length - 1 : 0);
    }
    // The exception is only observed: passing it on lets OutputDebugString finish as it would
    // without this handler.
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // The system calls the handler without a user argument, so the object is found through this
  // pointer. It holds one object, so two captures must not live at once.
  static DebuggerCapture* current_;
  void* handler_;
  std::string text_;
};
DebuggerCapture* DebuggerCapture::current_ = nullptr;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ppx::ClearLogSinks();
    ppx::SetConsoleLogLevel(ppx::LOG_ERROR);
  }
  // Runs before sink_ is destroyed, so the logger is not left with a pointer to a dead sink.
  void TearDown() override {
    ppx::ClearLogSinks();
    ppx::SetConsoleLogLevel(ppx::LOG_SENSITIVE);
  }
  CaptureSink sink_;
};

// Gives the regular expression for the start of a line, up to and including the space after the
// level tag. The thread id is the caller's, so it matches only lines logged on the same thread.
std::string Prefix(const char* tag) {
  return R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}\] \[)" + std::to_string(GetCurrentThreadId()) +
         R"(\] \[)" + tag + R"(\] )";
}

TEST_F(LoggerTest, LineHoldsTimeThreadLevelSourceAndMessage) {
  ppx::AddLogSink(&sink_, ppx::LOG_SENSITIVE);
  // The number of the next line, where the INFO record is logged. Nothing may come between the
  // two, not even a comment, or the expected number is wrong.
  const int line = __LINE__ + 1;
  PPX_LOG(INFO) << "hello " << 42 << ' ' << std::string("world");
  PPX_LOG(ERROR) << "bad";  // ERROR is a macro of the Windows headers.
  const auto lines = sink_.lines();
  // regex_match must cover the whole string, so the patterns below also prove that nothing
  // precedes the time and that one line feed ends the line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(Prefix("INFO") + R"(\(logger_test\.cpp:)" +
                                                    std::to_string(line) + R"(\): hello 42 world\n)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(Prefix("ERROR") + R"(\(logger_test\.cpp:\d+\): bad\n)")))
      << lines[1];
}

TEST_F(LoggerTest, EveryLevelTag) {
  ppx::AddLogSink(&sink_, ppx::LOG_SENSITIVE);
  const struct {
    ppx::LogLevel level;
    const char* tag;
  } cases[] = {
      {ppx::LOG_SENSITIVE, "[SENSITIVE] "}, {ppx::LOG_VERBOSE, "[VERBOSE] "}, {ppx::LOG_INFO, "[INFO] "},
      {ppx::LOG_WARNING, "[WARNING] "},     {ppx::LOG_ERROR, "[ERROR] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    { ppx::LogRecord(nullptr, 0, c.level).GetStream() << "x"; }
    // The temporary record is gone by now, and the test relies on its line having been delivered.
    // For "[INFO] ", 7 characters long, the check below takes the last 7 + 2 characters, "[INFO]
    // x\n".
    const std::string line = sink_.lines().back();
    // Without a source file the message follows the tag directly.
    EXPECT_EQ(line.substr(line.size() - strlen(c.tag) - 2), std::string(c.tag) + "x\n");
  }
}

// Either slash counts and the later one wins, even in a mixed path; a name without a separator
// stays whole. The expected text includes the tag, so no part of the folder can slip in before the
// parenthesis.
TEST_F(LoggerTest, SourceFileIsCutAtTheLastSeparator) {
  ppx::AddLogSink(&sink_, ppx::LOG_SENSITIVE);
  const struct {
    const char* source;
    const char* shown;
  } cases[] = {
      {"C:\\src\\app\\main.cpp", "(main.cpp:7): "},
      {"C:\\src\\ui/dlg/dlg_main.cpp", "(dlg_main.cpp:7): "},
      {"src/a\\b.cpp", "(b.cpp:7): "},
      {"plain.cpp", "(plain.cpp:7): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    { ppx::LogRecord(c.source, 7, ppx::LOG_INFO).GetStream() << "m"; }
    EXPECT_THAT(sink_.lines().back(), ::testing::EndsWith(std::string("[INFO] ") + c.shown + "m\n"));
  }
}

// Counts how often a streamed operand is evaluated, which shows whether a skipped log statement
// still does its work.
int g_evaluations = 0;
int CountEvaluation() { return ++g_evaluations; }

TEST_F(LoggerTest, RecordBelowTheMinimumIsNeverBuilt) {
  ppx::AddLogSink(&sink_, ppx::LOG_INFO);
  // Both destinations now start at INFO, since a lower threshold at either one would be a reason
  // to build the record.
  ppx::SetConsoleLogLevel(ppx::LOG_INFO);
  g_evaluations = 0;
  PPX_LOG(VERBOSE) << CountEvaluation();
  PPX_LOG(SENSITIVE) << CountEvaluation();
  // Here the error code argument carries the side effect, so it too must stay unevaluated.
  PPX_LOG_SYSERR(VERBOSE, CountEvaluation()) << "x";
  EXPECT_EQ(g_evaluations, 0);
  EXPECT_TRUE(sink_.lines().empty());
  // The counter-check: at the threshold the operand is evaluated exactly once and one line
  // arrives, so the silence above is not due to a dead sink.
  PPX_LOG(INFO) << CountEvaluation();
  EXPECT_EQ(g_evaluations, 1);
  EXPECT_EQ(sink_.lines().size(), 1u);
}

TEST_F(LoggerTest, SinkReceivesOnlyItsLevelAndAbove) {
  CaptureSink errors_only;
  ppx::AddLogSink(&sink_, ppx::LOG_VERBOSE);
  ppx::AddLogSink(&errors_only, ppx::LOG_ERROR);
  PPX_LOG(VERBOSE) << "v";
  PPX_LOG(WARNING) << "w";
  PPX_LOG(ERROR) << "e";
  // v, w and e all reach the VERBOSE sink; only e reaches the ERROR one.
  EXPECT_EQ(sink_.lines().size(), 3u);
  ASSERT_EQ(errors_only.lines().size(), 1u);
  EXPECT_THAT(errors_only.lines()[0], ::testing::EndsWith("): e\n"));
}

TEST_F(LoggerTest, ConsoleGetsLinesAtItsThreshold) {
  StderrCapture console;
  DebuggerCapture debugger;
  ppx::SetConsoleLogLevel(ppx::LOG_WARNING);
  // The sink's lower threshold causes the INFO record to be built, so the console has to filter it
  // out by its own level.
  ppx::AddLogSink(&sink_, ppx::LOG_INFO);
  PPX_LOG(INFO) << "to the sink only";
  PPX_LOG(WARNING) << "to both";
  const std::string text = console.Text();
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("to the sink only")));
  EXPECT_THAT(text, ::testing::HasSubstr("[WARNING] (logger_test.cpp:"));
  EXPECT_THAT(text, ::testing::EndsWith("): to both\n"));
  EXPECT_EQ(sink_.lines().size(), 2u);
  // Skipping ends the test here, but the checks on standard error and the sink have already run.
  if (debugger.Text().empty()) GTEST_SKIP() << "this system does not raise debug output as an exception";
  EXPECT_EQ(debugger.Text(), text) << "the debugger gets the same lines";
}

// Creates LogRecord directly instead of through PPX_LOG, so the record itself has to decide that
// its line goes nowhere.
TEST_F(LoggerTest, RecordBelowConsoleWithoutSinksWritesNothing) {
  StderrCapture console;
  ppx::SetConsoleLogLevel(ppx::LOG_WARNING);
  { ppx::LogRecord("a.cpp", 1, ppx::LOG_INFO).GetStream() << "nowhere"; }
  EXPECT_EQ(console.Text(), "");
  // With a sink registered the same record is built and delivered to it.
  ppx::AddLogSink(&sink_, ppx::LOG_INFO);
  { ppx::LogRecord("a.cpp", 1, ppx::LOG_INFO).GetStream() << "somewhere"; }
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(sink_.lines().size(), 1u);
}

// The system's own text for a code, without trailing white space, so that expectations hold in any
// system language. Empty when the system gives no text, as the returned length is then 0. Inserts
// are ignored because no arguments are passed for them.
std::string SystemText(DWORD code) {
  char text[256] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), nullptr);
  std::string s(text, length);
  while (!s.empty() && strchr(" \t\r\n", s.back())) s.pop_back();
  return s;
}

TEST_F(LoggerTest, SystemErrorSuffix) {
  ppx::AddLogSink(&sink_, ppx::LOG_INFO);
  const std::string access_denied = SystemText(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(access_denied.empty());
  PPX_LOG_SYSERR(ERROR, ERROR_ACCESS_DENIED) << "CreateFileW";
  EXPECT_THAT(sink_.lines().back(),
              ::testing::EndsWith("): CreateFileW : [0x00000005] " + access_denied + "\n"));

  const DWORD unknown = 0x2000FFFF;
  // The expected line ends right after the bracket, without a space, which holds only if the
  // system has no text for the code.
  if (!SystemText(unknown).empty()) GTEST_SKIP() << "the system has a text for the probe code";
  PPX_LOG_SYSERR(ERROR, unknown) << "x";
  EXPECT_THAT(sink_.lines().back(), ::testing::EndsWith("): x : [0x2000FFFF]\n"));
}

TEST_F(LoggerTest, RuntimeErrorSuffix) {
  ppx::AddLogSink(&sink_, ppx::LOG_INFO);
  // The expected text is asked of the C runtime, not of the system as above; ENOENT is 2, hence
  // 0x00000002.
  char message[256] = {};
  strerror_s(message, sizeof(message), ENOENT);
  PPX_LOG_ERRNO(WARNING, ENOENT) << "fopen";
  EXPECT_THAT(sink_.lines().back(),
              ::testing::EndsWith(std::string("): fopen : [0x00000002] ") + message + "\n"));
}

// Logs message in two parts from one call site, with the system error
// ERROR_ACCESS_DENIED attached when asked, and gives the line delivered.
std::string LogFromOneSite(CaptureSink& sink, const std::string& message, bool with_error) {
  // Splitting makes a long message arrive in two insertions, so the bound must hold for the line
  // as a whole. A single "#" gives an empty first part.
  const std::string first = message.substr(0, message.size() / 2);
  const std::string second = message.substr(message.size() / 2);
  // One call site means one source line number, so on one thread the header has the same length in
  // every call. The error code is passed even without an error; only the kind before it decides
  // whether a suffix is expected.
  ppx::LogRecord(__FILE__, __LINE__, ppx::LOG_INFO, with_error ? ppx::LOG_ERROR_SYSTEM : ppx::LOG_ERROR_NONE,
                 ERROR_ACCESS_DENIED)
          .GetStream()
      << first << second;
  return sink.lines().back();
}

// A huge message (a whole web answer of 30 MB) costs neither memory nor the
// log file its size: the line keeps a bounded text and says how much of it
// was left out; its error suffix and line end stay.
TEST_F(LoggerTest, OneLineKeepsABoundedTextAndSaysHowMuchWasLeftOut) {
  ppx::AddLogSink(&sink_, ppx::LOG_INFO);
  // The header holds no '#', so the position of the first one is the header's length.
  const size_t header = LogFromOneSite(sink_, "#", false).find('#');
  ASSERT_NE(header, std::string::npos);
  const size_t bound = ppx::kMaxLogLineBytes;
  // The suffix does not count towards the bound: a text of exactly the bound with an error is
  // still expected whole.
  const std::string error = " : [0x00000005] " + SystemText(ERROR_ACCESS_DENIED);
  const struct {
    const char* what;
    size_t total;  // bytes of the line's text: header and message
    bool with_error;
    std::string note;
  } cases[] = {
      {"well below", 100, false, ""},
      {"exactly the bound", bound, false, ""},
      {"exactly the bound, with an error", bound, true, ""},
      {"one byte more", bound + 1, false, " ... (1 byte more left out)"},
      {"hundreds of bytes more", bound + 700, false, " ... (700 bytes more left out)"},
      {"kilobytes more, with an error", bound + 1536, true, " ... (1.5 KB more left out)"},
      {"a 30 MB answer", 30 * 1024 * 1024 + header, false, " ... (29.9 MB more left out)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The header counts towards the total, so it must be shorter than the smallest total, 100, or
    // this subtraction wraps. For bound + 700 the message has bound + 700 - header characters, of
    // which bound - header are kept and 700 left out.
    const std::string message(c.total - header, 'm');
    const std::string line = LogFromOneSite(sink_, message, c.with_error);
    // The header is taken from the line itself because its time differs from call to call.
    const std::string expected_text =
        line.substr(0, header) + message.substr(0, std::min(c.total, bound) - header);
    // The final 1 is the line feed. The note stands between the kept text and the error suffix.
    EXPECT_EQ(line.size(), expected_text.size() + c.note.size() + (c.with_error ? error.size() : 0) + 1);
    EXPECT_EQ(line, expected_text + c.note + (c.with_error ? error : "") + "\n");
  }
}

}  // namespace
