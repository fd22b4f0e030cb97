// Browser process: the one renderer process, started on demand, its channel
// and its end.
#ifndef ENGINE_SRC_RENDERER_HOST_H_
#define ENGINE_SRC_RENDERER_HOST_H_

#include <string>

#include "include/cef_process_message.h"

namespace engine {

// Starts the renderer when none runs. Any thread. The generation of the
// running renderer (each started renderer has a new one), 0 when it cannot
// be started.
int EnsureRenderer();
// The generation of the running renderer; 0 when none runs (none started
// yet, or the last one ended and was not replaced). Any thread.
int CurrentRendererGeneration();
// Sends an encoded message; false when no renderer runs.
bool SendToRenderer(const std::string& payload);
// Sends only while renderer |generation| is the running one.
bool SendToRendererGeneration(int generation, const std::string& payload);
// Ends the renderer (asks it to leave, then terminates it after a bound) and
// waits for its watcher. Called by CefShutdown after the UI thread stopped.
void StopRenderer();

// Windows exit code of a process to the termination status reported.
cef_termination_status_t TerminationStatusOf(DWORD exit_code);

}  // namespace engine

#endif  // ENGINE_SRC_RENDERER_HOST_H_
