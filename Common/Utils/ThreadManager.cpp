/*
 * Keeps started threads in one process-wide list until shutdown. AddThread moves a thread in;
 * JoinAllThread walks the list in order, waits on each thread's Windows handle, joins or detaches
 * it, and finally empties the list. Both take the same lock, so an AddThread made during a join
 * blocks until the whole walk is over.
 */
#include "Common/Utils/ThreadManager.h"

#include <windows.h>

#include <pthread.h>

#include <utility>
#include <vector>

#include "Common/Utils/Logger.h"
#include "base/critical_section.h"

namespace {

class Registry {
 public:
  ~Registry() {
    // Threads still registered at process exit cannot be joined safely from
    // a global destructor; detaching keeps std::thread from terminating.
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.detach();
    }
  }

  void Add(std::thread thread) {
    ppx::base::ScopedLock lock(&lock_);
    threads_.push_back(std::move(thread));
  }

  void JoinAll(DWORD timeout_ms) {
    ppx::base::ScopedLock lock(&lock_);
    for (std::thread& thread : threads_) {
      if (!thread.joinable()) continue;
      const DWORD id = WindowsThreadId(&thread);
      PPX_LOG(INFO) << "CThreadManager::JoinAllThread thread id: " << id;
      // std::thread::join takes no timeout, so the bounded wait is done on the Windows handle
      // behind the pthread.
      HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
      if (handle != nullptr && WaitForSingleObject(handle, timeout_ms) == WAIT_TIMEOUT) {
        PPX_LOG(ERROR) << "CThreadManager::JoinAllThread thread id: " << id << " still running after "
                       << timeout_ms << " ms, left behind";
        thread.detach();
      } else {
        thread.join();
      }
    }
    // Each entry has been joined or detached by now, or was not joinable to begin with; destroying
    // a joinable std::thread would call std::terminate.
    threads_.clear();
  }

 private:
  static DWORD WindowsThreadId(std::thread* thread) {
    HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread->native_handle()));
    return handle ? GetThreadId(handle) : 0;
  }

  ppx::base::CriticalSection lock_;
  std::vector<std::thread> threads_;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void CThreadManager::AddThread(std::thread thread) { GetRegistry().Add(std::move(thread)); }

void CThreadManager::JoinAllThread(DWORD timeoutMs) { GetRegistry().JoinAll(timeoutMs); }
