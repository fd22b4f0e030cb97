// The process-wide registry of threads that must end before the program
// unloads what they use. The exit sequence calls CThreadManager::JoinAllThread
// after it has told the game core to stop.
#pragma once

#include <windows.h>

#include <thread>

class CThreadManager {
 public:
  // Takes over a started thread; it is joined by the next JoinAllThread.
  // The thread must not call into the registry itself.
  static void AddThread(std::thread thread);

  // How long JoinAllThread waits for each thread by default.
  static constexpr DWORD kJoinTimeoutMs = 10000;

  // Joins and deletes every registered thread in registration order, then
  // empties the registry. Each join is bounded by timeoutMs: a thread still
  // running then is logged and detached, so a stuck thread cannot hold up
  // the exit. Holds the registry lock while joining, so it must not be
  // called from a registered thread. Returns at once when empty.
  static void JoinAllThread(DWORD timeoutMs = kJoinTimeoutMs);
};
