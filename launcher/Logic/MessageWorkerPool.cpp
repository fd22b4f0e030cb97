#include "launcher/Logic/MessageWorkerPool.h"

#include <process.h>

#include <deque>

#include "Common/Utils/Logger.h"
#include "base/check.h"
#include "base/scoped_handle.h"

namespace {
const ULONG_PTR kKeyStop = 0;
const ULONG_PTR kKeyText = 1;
const DWORD kStopStepMs = 1000;
}  // namespace

struct MessageWorkerPool::Shared {
  Shared() { InitializeCriticalSection(&lock); }
  ~Shared() { DeleteCriticalSection(&lock); }

  ppx::base::ScopedHandle port;
  ppx::base::ScopedHandle stop_event;  // Manual reset; set once the pool stops.
  CRITICAL_SECTION lock;               // Guards queue, accepting and the stop check.
  std::deque<std::string> queue;
  bool accepting = true;
  MessageWorkerPool* owner = nullptr;    // Used only while the stop event is not set.
  std::shared_ptr<void> delivery_state;  // Guarded by lock; see SetDeliveryState.
};

MessageWorkerPool::MessageWorkerPool() : shared_(std::make_shared<Shared>()) {
  shared_->owner = this;
  shared_->stop_event = ppx::base::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  shared_->port = ppx::base::ScopedHandle(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0));
  if (!shared_->stop_event.IsValid() || !shared_->port.IsValid()) {
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "MessageWorkerPool: no stop event or completion port";
    shared_->accepting = false;
    return;
  }
  for (int i = 0; i < kWorkerCount; ++i) {
    auto* param = new std::shared_ptr<Shared>(shared_);
    uintptr_t thread = _beginthreadex(nullptr, 0, &MessageWorkerPool::WorkerThreadProc, param, 0, nullptr);
    if (!thread) {
      PPX_LOG_ERRNO(ERROR, errno) << "MessageWorkerPool: _beginthreadex failed";
      delete param;
      continue;
    }
    threads_.push_back(reinterpret_cast<HANDLE>(thread));
  }
  workers_ended_ = threads_.empty();
  if (threads_.empty()) shared_->accepting = false;
}

MessageWorkerPool::~MessageWorkerPool() {
  // Here the derived part is gone already: a worker inside OnMessage would
  // be running on a half-destroyed object.
  PPX_DCHECK(stopped_, "a class derived from MessageWorkerPool calls Stop in its own destructor");
  Stop();
}

bool MessageWorkerPool::Post(std::string text) {
  Shared* shared = shared_.get();
  EnterCriticalSection(&shared->lock);
  bool posted = false;
  if (shared->accepting) {
    Push(shared, std::move(text));
    posted = PostQueuedCompletionStatus(shared->port.Get(), 0, kKeyText, nullptr) != FALSE;
    if (!posted) {
      PPX_LOG_SYSERR(ERROR, GetLastError()) << "MessageWorkerPool: PostQueuedCompletionStatus failed";
      shared->queue.pop_back();
    }
  }
  LeaveCriticalSection(&shared->lock);
  return posted;
}

bool MessageWorkerPool::Stop(DWORD timeout_ms) {
  if (stopped_) return workers_ended_;
  stopped_ = true;
  Shared* shared = shared_.get();
  EnterCriticalSection(&shared->lock);
  shared->accepting = false;
  if (shared->stop_event.IsValid()) SetEvent(shared->stop_event.Get());
  LeaveCriticalSection(&shared->lock);

  if (!threads_.empty()) {
    DWORD count = static_cast<DWORD>(threads_.size());
    for (DWORD i = 0; i < count; ++i) PostQueuedCompletionStatus(shared->port.Get(), 0, kKeyStop, nullptr);
    DWORD left = timeout_ms;
    DWORD step = left < kStopStepMs ? left : kStopStepMs;
    DWORD result = WaitForMultipleObjects(count, threads_.data(), TRUE, step);
    left -= step;
    while (result == WAIT_TIMEOUT && left > 0) {
      PostQueuedCompletionStatus(shared->port.Get(), 0, kKeyStop, nullptr);
      step = left < kStopStepMs ? left : kStopStepMs;
      result = WaitForMultipleObjects(count, threads_.data(), TRUE, step);
      left -= step;
    }
    workers_ended_ = result < WAIT_OBJECT_0 + count;
    if (result == WAIT_FAILED) {
      PPX_LOG_SYSERR(ERROR, GetLastError()) << "MessageWorkerPool: waiting for the workers failed";
    } else if (!workers_ended_) {
      // A time-out sets no error code: the wait result is what there is.
      PPX_LOG(ERROR) << "MessageWorkerPool: a worker did not end in time, wait result " << result;
    }
    // Raw handles, for WaitForMultipleObjects takes an array of them.
    for (HANDLE thread : threads_) CloseHandle(thread);
    threads_.clear();
  }
  // Texts still queued are dropped here; the port, the event and the lock go
  // with the last holder of the shared state (Post may still be called).
  EnterCriticalSection(&shared->lock);
  shared->queue.clear();
  LeaveCriticalSection(&shared->lock);
  return workers_ended_;
}

void MessageWorkerPool::SetDeliveryState(std::shared_ptr<void> state) {
  EnterCriticalSection(&shared_->lock);
  shared_->delivery_state = std::move(state);
  LeaveCriticalSection(&shared_->lock);
}

void MessageWorkerPool::Push(Shared* shared, std::string text) { shared->queue.push_back(std::move(text)); }

bool MessageWorkerPool::Pop(Shared* shared, std::string& out) {
  EnterCriticalSection(&shared->lock);
  bool found = !shared->queue.empty();
  if (found) {
    out = std::move(shared->queue.front());
    shared->queue.pop_front();
  }
  LeaveCriticalSection(&shared->lock);
  return found;
}

unsigned __stdcall MessageWorkerPool::WorkerThreadProc(void* param) {
  auto* holder = static_cast<std::shared_ptr<Shared>*>(param);
  Shared* shared = holder->get();
  for (;;) {
    DWORD bytes = 0;
    ULONG_PTR key = kKeyStop;
    OVERLAPPED* overlapped = nullptr;
    if (!GetQueuedCompletionStatus(shared->port.Get(), &bytes, &key, &overlapped, INFINITE)) break;
    if (key == kKeyStop) break;
    ProcessOne(shared);
  }
  delete holder;
  return 0;
}

void MessageWorkerPool::ProcessOne(Shared* shared) {
  // The stop check and the pop happen under one lock hold: once Stop has set
  // the event, no worker takes a text or touches the owner again.
  std::string text;
  MessageWorkerPool* owner = nullptr;
  std::shared_ptr<void> state;  // Lives until OnMessage has returned.
  EnterCriticalSection(&shared->lock);
  bool stopping =
      !shared->stop_event.IsValid() || WaitForSingleObject(shared->stop_event.Get(), 0) == WAIT_OBJECT_0;
  if (!stopping && Pop(shared, text)) {
    owner = shared->owner;
    state = shared->delivery_state;
  }
  LeaveCriticalSection(&shared->lock);
  if (owner) owner->OnMessage(text);
}
