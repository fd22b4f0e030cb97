// The wait of tests whose thread owns windows: other threads (the engine's
// UI thread, timers, a window's own delayed work) send or post messages to
// the test thread, so a test that waits must keep its messages flowing.
#pragma once

#include <windows.h>

#include <functional>

namespace test_support {

// Dispatches the calling thread's messages until done() holds, looking after
// every message, or until timeout_ms has passed; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 15000);

// Dispatches the calling thread's messages for ms milliseconds.
void PumpMessages(DWORD ms = 50);

}  // namespace test_support
