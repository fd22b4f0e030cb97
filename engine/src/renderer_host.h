// Browser process: the renderer processes, one per browser, started on
// demand, their channels and their ends. A page that hangs or exhausts its
// renderer takes only its own browser's renderer with it.
#ifndef ENGINE_SRC_RENDERER_HOST_H_
#define ENGINE_SRC_RENDERER_HOST_H_

#include <string>

#include "include/cef_process_message.h"

namespace engine {

// Starts a renderer of its own for browser |browser_id|. Any thread. The
// new renderer's generation (each started renderer has a new one), 0 when
// it cannot be started.
int StartRenderer(int browser_id);
// True while renderer |generation| runs (not yet ended, released or
// abandoned). Any thread.
bool IsRendererRunning(int generation);
// Sends an encoded message to the running renderer of browser |browser_id|;
// false when it has none.
bool SendToRendererOfBrowser(int browser_id, const std::string& payload);
// Sends only while renderer |generation| is running.
bool SendToRendererGeneration(int generation, const std::string& payload);
// Renderer |generation| is no longer wanted (its browser closed): it is asked
// to leave and terminated after a bound; its end is not reported. Any thread.
void ReleaseRenderer(int generation);
// Renderer |generation| cannot be reached: it is ended like a released one,
// but its end is still reported through OnRendererGone. Any thread.
void AbandonRendererGeneration(int generation);
// Ends every renderer (asks each to leave, then terminates it after a bound)
// and waits for their watchers. Called by CefShutdown after the UI thread
// stopped.
void StopRenderers();

// Windows exit code of a process to the termination status reported.
cef_termination_status_t TerminationStatusOf(DWORD exit_code);

}  // namespace engine

#endif  // ENGINE_SRC_RENDERER_HOST_H_
