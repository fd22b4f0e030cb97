/*
 * Pumps the calling thread's message queue until a condition holds or the time runs out;
 * PumpMessages is the same loop with a condition that never holds.
 */
#include "tests/support/message_pump.h"

namespace test_support {

bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      if (done()) return true;
    }
    if (done()) return true;
    // Unsigned subtraction stays right when the tick count wraps.
    if (::GetTickCount() - start >= timeout_ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpMessages(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace test_support
