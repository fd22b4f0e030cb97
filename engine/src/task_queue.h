// The queue behind every engine thread: tasks with due times, taken in due
// order and, for equal due times, in posting order.
#ifndef ENGINE_SRC_TASK_QUEUE_H_
#define ENGINE_SRC_TASK_QUEUE_H_

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <queue>
#include <vector>

#include "include/cef_task.h"

namespace engine {

class TaskQueue {
 public:
  // Thread-safe. A negative delay counts as 0. Returns false once closed.
  bool Push(CefRefPtr<CefTask> task, int64 delay_ms);
  // Moves the tasks that are due into |out|, oldest first, and returns the
  // milliseconds until the next one (INFINITE when none is waiting).
  DWORD TakeDue(std::vector<CefRefPtr<CefTask>>& out);
  // Refuses further tasks and hands back those still queued, so that the
  // caller releases them outside the lock.
  std::vector<CefRefPtr<CefTask>> Close();
  // Refuses further tasks and keeps those queued, for a later Close.
  void Refuse();
  bool closed() const;

 private:
  struct Entry {
    uint64_t due;  // GetTickCount64 milliseconds
    uint64_t sequence;
    CefRefPtr<CefTask> task;
    bool operator>(const Entry& other) const {
      return due != other.due ? due > other.due : sequence > other.sequence;
    }
  };

  mutable std::mutex lock_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> entries_;
  uint64_t next_sequence_ = 0;
  bool closed_ = false;
};

}  // namespace engine

#endif  // ENGINE_SRC_TASK_QUEUE_H_
