// The launcher's one log: the framework's failure lines and the engine's
// warnings and errors reach it; the engine's lower lines stay in its own log.
#include "launcher/LogRouting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/debug_print.h"
#include "include/base/cef_logging.h"
#include "tests/support/log_capture.h"
#include "ui/core/XmlDocument.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The inner scope sets the life of the routing object: a parse failure printed while it lives must
// arrive tagged, and a line printed after its end must not. The capture is one shared object, so
// it is cleared before each step.
TEST(LogRouting, AFrameworkFailureReachesTheLogAsATaggedErrorLine) {
  testing_log::LogCapture& capture = testing_log::LogCapture::Get();
  {
    LogRouting routing;
    capture.Clear();
    Dovra::CXmlDocument layout;
    // Window closes while Label is still open, so the load must return false as well as report the
    // error.
    EXPECT_FALSE(layout.Load(L"<Window><Label></Window>"));
    EXPECT_THAT(capture.Matching("[Dovra]"),
                ElementsAre(HasSubstr("[ERROR] [Dovra] XML Error: Unmatched closing tag\n")));
    // A tracing line stays in the debugger output.
    capture.Clear();
    ppx::base::DebugTraceA("Buffer Queue(test): clear all data\n");
    EXPECT_THAT(capture.Matching("Buffer Queue"), IsEmpty());
  }
  capture.Clear();
  // DebugPrintW rather than the trace call, because a trace line stays out of the log even while
  // routing is on and would prove nothing here.
  ppx::base::DebugPrintW(L"Dovra: after the launcher's run\n");
  EXPECT_THAT(capture.Matching("after the launcher's run"), IsEmpty()) << "the sink was not removed";
}

TEST(LogRouting, EngineLinesFromWarningOnReachTheLogWithTheirPlace) {
  struct Case {
    int severity;
    const char* message;
    const char* level;  // null: not in the launcher's log
  } const cases[] = {
      {LOGSEVERITY_VERBOSE, "verbose line", nullptr},
      {LOGSEVERITY_INFO, "ppx::easy_cef::ClientHandler::ClientHandler", nullptr},
      {LOGSEVERITY_WARNING, "warning line", "[WARNING] "},
      {LOGSEVERITY_ERROR, "CefInitialize: refused", "[ERROR] "},
      {LOGSEVERITY_FATAL, "Check failed: hwnd_. ", "[ERROR] "},
  };
  testing_log::LogCapture& capture = testing_log::LogCapture::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    capture.Clear();
    // Called with no LogRouting object alive, so only the mapping of severities is tested. A fatal
    // line is expected at ERROR level, as in "[ERROR] (engine_context.cpp:127): [engine] Check
    // failed: hwnd_. ".
    LogEngineLine(c.severity, "engine_context.cpp", 127, c.message);
    if (c.level == nullptr) {
      EXPECT_THAT(capture.Lines(), IsEmpty());
    } else {
      EXPECT_THAT(capture.Lines(),
                  ElementsAre(HasSubstr(std::string(c.level) + "(engine_context.cpp:127): [engine] " +
                                        c.message + "\n")));
    }
  }
}

}  // namespace
