/*
 * Maps thread ids to engine threads through a fixed array of slots under one lock. The lock covers
 * only the reading or changing of a slot; callers get a shared_ptr and post to the thread or stop
 * it outside the lock.
 */
#include "engine/src/thread_registry.h"

#include <mutex>

#include "include/base/cef_logging.h"

namespace engine {
namespace {

const int kThreadSlots = TID_RENDERER + 1;

struct Registry {
  std::mutex lock;
  std::shared_ptr<EngineThread> threads[kThreadSlots];
};

Registry& TheRegistry() {
  // Never deleted, so a call during process exit still finds a live lock and slots.
  static Registry* registry = new Registry;
  return *registry;
}

bool ValidId(CefThreadId id) { return id >= 0 && id < kThreadSlots; }

}  // namespace

void RegisterThread(std::shared_ptr<EngineThread> thread) {
  if (!thread || !ValidId(thread->id())) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  DCHECK(!registry.threads[thread->id()]);
  registry.threads[thread->id()] = std::move(thread);
}

std::shared_ptr<EngineThread> UnregisterThread(CefThreadId id) {
  if (!ValidId(id)) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  std::shared_ptr<EngineThread> thread = std::move(registry.threads[id]);
  registry.threads[id] = nullptr;
  return thread;
}

std::shared_ptr<EngineThread> FindThread(CefThreadId id) {
  if (!ValidId(id)) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.threads[id];
}

bool PostTaskTo(CefThreadId id, CefRefPtr<CefTask> task, int64 delay_ms) {
  // This reference keeps the thread object alive through PostTask, even if it is unregistered
  // meanwhile.
  std::shared_ptr<EngineThread> thread = FindThread(id);
  return thread && thread->PostTask(task, delay_ms);
}

}  // namespace engine
