#include <gtest/gtest.h>

#include "engine/src/renderer_host.h"

namespace {

TEST(RendererHostTest, ExitCodesGiveTheTerminationStatus) {
  struct Case {
    DWORD exit_code;
    cef_termination_status_t status;
  } cases[] = {
      {0xC0000005, TS_PROCESS_CRASHED},  // access violation
      {0xC00000FD, TS_PROCESS_CRASHED},  // stack overflow
      {0xE0C0FA7A, TS_PROCESS_CRASHED},  // a failed CHECK in the renderer
      {1, TS_PROCESS_WAS_KILLED},        // TerminateProcess as task managers do it
      {0, TS_ABNORMAL_TERMINATION},      // it left while still needed
      {3, TS_ABNORMAL_TERMINATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_code);
    EXPECT_EQ(engine::TerminationStatusOf(c.exit_code), c.status);
  }
}

}  // namespace
