/*
 * Keeps tasks in a heap ordered by due time and then by sequence number, all under one lock. Push
 * stamps each task, TakeDue hands over those whose time has come, and Close or Refuse ends intake
 * for good.
 */
#include "engine/src/task_queue.h"

#include <utility>

namespace engine {

bool TaskQueue::Push(CefRefPtr<CefTask> task, int64 delay_ms) {
  if (!task) return false;
  // Delays beyond about 35 years are as good as never, and must not wrap.
  const int64 kLongest = int64{1} << 50;
  uint64_t delay = static_cast<uint64_t>(delay_ms <= 0 ? 0 : (delay_ms > kLongest ? kLongest : delay_ms));
  uint64_t due = GetTickCount64() + delay;
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return false;
  entries_.push(Entry{due, next_sequence_++, std::move(task)});
  return true;
}

DWORD TaskQueue::TakeDue(std::vector<CefRefPtr<CefTask>>& out) {
  uint64_t now = GetTickCount64();
  std::lock_guard<std::mutex> hold(lock_);
  while (!entries_.empty() && entries_.top().due <= now) {
    // top() is const, so the reference is copied; |out| then still holds the task when pop drops
    // the queue's own.
    out.push_back(entries_.top().task);
    entries_.pop();
  }
  if (entries_.empty()) return INFINITE;
  uint64_t wait = entries_.top().due - now;
  // INFINITE means an empty queue, so a wait that long or longer is cut to one below it.
  return wait >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(wait);
}

std::vector<CefRefPtr<CefTask>> TaskQueue::Close() {
  std::vector<CefRefPtr<CefTask>> left;
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  while (!entries_.empty()) {
    left.push_back(entries_.top().task);
    entries_.pop();
  }
  return left;
}

void TaskQueue::Refuse() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
}

bool TaskQueue::closed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return closed_;
}

}  // namespace engine
