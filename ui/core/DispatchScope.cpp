#include "ui/core/DispatchScope.h"

#include <deque>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

namespace {

// One deletion or call that waits for the outermost dispatch to end.
struct Waiting {
  CControlUI* control = nullptr;  // Owned: deleted when its turn comes.
  const void* key = nullptr;      // What call works on (for Cancel).
  std::function<void()> call;     // Else this runs.
};

struct ThreadState {
  // Takes each entry off the list before running it: what it deletes may
  // ask for more (appended and run in the same pass) or run this again.
  void RunWaiting() {
    ++running;
    while (depth == 0 && !waiting.empty()) {
      Waiting next = std::move(waiting.front());
      waiting.pop_front();
      if (next.control != nullptr) {
        waitingControls.erase(next.control);
        delete next.control;
      } else if (next.call) {
        next.call();
      }
    }
    --running;
  }

  int depth = 0;
  int running = 0;  // RunWaiting calls under way (they nest).
  std::deque<Waiting> waiting;
  // The controls of waiting, for lookups: a build may leave thousands.
  std::unordered_set<const CControlUI*> waitingControls;
};

// Made by the first dispatch of a thread and freed once its outermost
// dispatch has run everything: nothing is left for the thread's end, and
// no thread-local destructor is needed (threads the framework did not
// start end without running those in every runtime).
thread_local ThreadState* g_state = nullptr;

ThreadState& State() {
  if (g_state == nullptr) g_state = new ThreadState;
  return *g_state;
}

CControlUI* ForgetInManager(CControlUI* control, void* manager) {
  static_cast<CPaintManagerUI*>(manager)->ForgetControl(control);
  return nullptr;
}

}  // namespace

CDispatchScope::CDispatchScope() { ++State().depth; }

CDispatchScope::~CDispatchScope() {
  ThreadState& state = State();
  if (--state.depth != 0) return;
  state.RunWaiting();
  if (g_state == &state && state.running == 0 && state.waiting.empty()) {
    g_state = nullptr;
    delete &state;
  }
}

bool CDispatchScope::IsDispatching() { return g_state != nullptr && g_state->depth > 0; }

void CDispatchScope::DeleteControl(CControlUI* control) {
  if (control == nullptr) return;
  if (!IsDispatching()) {
    delete control;
    return;
  }
  ThreadState& state = *g_state;
  // Out of reach at once, as a deletion would have put it: no focus,
  // hover, click, timer or name entry, and no parent to be found from.
  CPaintManagerUI* manager = control->GetManager();
  if (manager != nullptr) control->FindControl(&ForgetInManager, manager, kFindMeFirst);
  control->SetManager(manager, nullptr, false);
  Waiting entry;
  entry.control = control;
  state.waiting.push_back(std::move(entry));
  state.waitingControls.insert(control);
}

void CDispatchScope::RunAfterDispatch(const void* key, std::function<void()> call) {
  if (!call) return;
  if (!IsDispatching()) {
    call();
    return;
  }
  ThreadState& state = *g_state;
  Waiting entry;
  entry.key = key;
  entry.call = std::move(call);
  state.waiting.push_back(std::move(entry));
}

void CDispatchScope::Cancel(const void* key) {
  if (key == nullptr || g_state == nullptr) return;
  std::deque<Waiting>& waiting = g_state->waiting;
  for (auto it = waiting.begin(); it != waiting.end();) {
    if (it->control == nullptr && it->key == key) {
      it = waiting.erase(it);
    } else {
      ++it;
    }
  }
}

bool CDispatchScope::IsDeletionPending(const CControlUI* control) {
  if (g_state == nullptr) return false;
  const ThreadState& state = *g_state;
  if (control == nullptr || state.waitingControls.empty()) return false;
  const CControlUI* top = control;
  while (top->GetParent() != nullptr) top = top->GetParent();
  return state.waitingControls.count(top) != 0;
}

void CDispatchScope::DeleteControlsOf(CPaintManagerUI* manager) {
  if (g_state == nullptr) return;
  ThreadState& state = *g_state;
  // Deleting them may ask for more deletions: passes until none is left.
  for (;;) {
    std::vector<CControlUI*> doomed;
    for (auto it = state.waiting.begin(); it != state.waiting.end();) {
      if (it->control != nullptr && it->control->GetManager() == manager) {
        doomed.push_back(it->control);
        state.waitingControls.erase(it->control);
        it = state.waiting.erase(it);
      } else {
        ++it;
      }
    }
    if (doomed.empty()) return;
    for (CControlUI* control : doomed) delete control;
  }
}

}  // namespace Dovra
