// The engine threads of this process, by id. Posting looks a thread up here;
// a thread that is not registered (not started, or stopped) refuses tasks.
#ifndef ENGINE_SRC_THREAD_REGISTRY_H_
#define ENGINE_SRC_THREAD_REGISTRY_H_

#include <memory>

#include "engine/src/engine_thread.h"
#include "include/cef_task.h"

namespace engine {

// Makes |thread| the one for its id (replacing none: the id must be free).
void RegisterThread(std::shared_ptr<EngineThread> thread);
// Removes the thread of |id| and returns it, so that the caller stops it.
std::shared_ptr<EngineThread> UnregisterThread(CefThreadId id);
std::shared_ptr<EngineThread> FindThread(CefThreadId id);

bool PostTaskTo(CefThreadId id, CefRefPtr<CefTask> task, int64 delay_ms);

}  // namespace engine

#endif  // ENGINE_SRC_THREAD_REGISTRY_H_
