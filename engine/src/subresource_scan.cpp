#include "engine/src/subresource_scan.h"

#include <exception>
#include <mutex>
#include <utility>

#include "include/base/cef_logging.h"

namespace engine {

// Shared by the owner, the scan's thread and the watch on that thread, so
// that whichever of them is last frees it.
struct SubresourceScan::State {
  std::string html;
  std::string base_url;
  ScanFunction scan;
  std::atomic<bool> cancel{false};
  HANDLE thread = nullptr;  // owned; closed with the state

  std::mutex lock;  // guards what follows, and |done| while it runs
  Done done;
  bool answered = false;
  HANDLE wait = nullptr;  // the watch's registration

  ~State() {
    if (thread != nullptr) CloseHandle(thread);
  }

  // Hands the answer to |done| unless one was given or the scan cancelled.
  void Answer(bool ok, std::vector<Subresource> found) {
    std::lock_guard<std::mutex> hold(lock);
    if (answered || !done) return;
    answered = true;
    Done call = std::move(done);
    done = nullptr;
    call(ok, std::move(found));
  }
};

namespace {

DWORD WINAPI ScanThread(void* parameter) {
  std::shared_ptr<SubresourceScan::State> state(
      std::move(*static_cast<std::shared_ptr<SubresourceScan::State>*>(parameter)));
  delete static_cast<std::shared_ptr<SubresourceScan::State>*>(parameter);
  bool ok = true;
  std::vector<Subresource> found;
  try {
    found = state->scan(state->html, state->base_url, state->cancel);
  } catch (const std::exception& failure) {
    // Out of memory on a huge page, most likely: the load fails, the
    // process goes on.
    LOG(ERROR) << "A resource scan failed: " << failure.what() << "; its load fails";
    ok = false;
    found.clear();
  }
  // The document's copy is no longer needed; it may be large.
  std::string().swap(state->html);
  if (!state->cancel.load()) state->Answer(ok, std::move(found));
  return 0;
}

// The scan's thread ended (by returning or otherwise).
void CALLBACK OnScanThreadEnded(void* parameter, BOOLEAN /*timed_out*/) {
  std::unique_ptr<std::shared_ptr<SubresourceScan::State>> held(
      static_cast<std::shared_ptr<SubresourceScan::State>*>(parameter));
  SubresourceScan::State& state = **held;
  HANDLE wait = nullptr;
  bool lost = false;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    wait = state.wait;
    lost = !state.answered && state.done;
  }
  if (lost) {
    DWORD code = 0;
    GetExitCodeThread(state.thread, &code);
    LOG(ERROR) << "The resource scan's thread ended without an answer (exit code " << code
               << "); its load fails";
    state.Answer(false, std::vector<Subresource>());
  }
  // From inside the callback the registration cannot be waited for; this
  // only releases it.
  if (wait != nullptr) UnregisterWait(wait);
}

}  // namespace

std::unique_ptr<SubresourceScan> SubresourceScan::Start(std::string html, std::string base_url, Done done,
                                                        ScanFunction scan) {
  auto state = std::make_shared<State>();
  state->html = std::move(html);
  state->base_url = std::move(base_url);
  state->done = std::move(done);
  state->scan = scan ? std::move(scan)
                     : [](const std::string& text, const std::string& base, const std::atomic<bool>& cancel) {
                         return FindSubresources(text, base, &cancel);
                       };

  // Created suspended, so that the watch is in place before the scan runs.
  auto* for_thread = new std::shared_ptr<State>(state);
  state->thread = CreateThread(nullptr, kStackBytes, &ScanThread, for_thread,
                               CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (state->thread == nullptr) {
    LOG(ERROR) << "CreateThread for a resource scan failed: " << GetLastError();
    delete for_thread;
    std::lock_guard<std::mutex> hold(state->lock);
    state->done = nullptr;
    return nullptr;
  }
  auto* for_watch = new std::shared_ptr<State>(state);
  HANDLE wait = nullptr;
  if (!RegisterWaitForSingleObject(&wait, state->thread, &OnScanThreadEnded, for_watch, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    // The scan still runs; only its loss would go unnoticed.
    LOG(ERROR) << "RegisterWaitForSingleObject on a resource scan's thread failed: " << GetLastError();
    delete for_watch;
  } else {
    std::lock_guard<std::mutex> hold(state->lock);
    state->wait = wait;
  }
  if (ResumeThread(state->thread) == static_cast<DWORD>(-1)) {
    // Never to run: the watch never fires either, so nothing else answers.
    LOG(ERROR) << "ResumeThread of a resource scan failed: " << GetLastError();
    TerminateThread(state->thread, 1);
  }
  return std::unique_ptr<SubresourceScan>(new SubresourceScan(std::move(state)));
}

SubresourceScan::~SubresourceScan() { Cancel(); }

void SubresourceScan::Cancel() {
  state_->cancel = true;
  Done dropped;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    dropped = std::move(state_->done);
    state_->done = nullptr;
  }
  // |dropped| goes here, outside the lock.
}

bool SubresourceScan::WaitForEnd(DWORD timeout_ms) {
  return WaitForSingleObject(state_->thread, timeout_ms) == WAIT_OBJECT_0;
}

}  // namespace engine
