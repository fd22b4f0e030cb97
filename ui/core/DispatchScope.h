// Nothing that a running dispatch still uses is freed during that dispatch.
//
// Every dispatch of the UI thread (a window message, a control's event, a
// notification or delegate, a UI task, a layout build) holds a
// CDispatchScope on the stack. While any is open on the thread, a control
// taken out of the tree and a window object's final call after its window
// was destroyed (OnWindowDestroyed, where objects delete themselves) wait:
// they run, in the order they were asked for, when the outermost scope
// closes. Outside any dispatch they run at once.
//
// What waits is already out of sight: a control handed to DeleteControl is
// out of its manager's tree, focus, hover, click, timers and name table, so
// it gets no more events; ControlLifeGuard reads it as gone.
//
//   CDispatchScope scope;      // HandleWindowMessage, DispatchEvent, ...
//   listener->Notify(msg);     // may remove the sender or close the window
//   msg.sender->Invalidate();  // still valid memory (guards decide logic)
//
// A modal loop run inside a dispatch (a message box, a menu, a drag) keeps
// the scope below it open: what its messages take away is freed when that
// dispatch returns, for the suspended frame below may still point at it.
//
// UI thread only: each thread has its own depth and list. Whatever still
// waits when the thread ends is run then.
#pragma once

#include <functional>

namespace Dovra {

class CControlUI;
class CPaintManagerUI;

class CDispatchScope {
 public:
  CDispatchScope();
  // The outermost scope runs everything that waits, including what is
  // asked for while it runs.
  ~CDispatchScope();
  CDispatchScope(const CDispatchScope&) = delete;
  CDispatchScope& operator=(const CDispatchScope&) = delete;

  // Whether a dispatch runs on this thread.
  static bool IsDispatching();

  // Deletes a control that its parent has already let go of: at once
  // outside any dispatch; during one, takes its subtree out of its
  // manager's reach now and deletes it later. Null is ignored.
  static void DeleteControl(CControlUI* control);

  // Runs call at once outside any dispatch, else when the outermost ends.
  // key (may be null) names what the call works on, for Cancel.
  static void RunAfterDispatch(const void* key, std::function<void()> call);
  // Drops the waiting calls of that key: what they work on is going now.
  static void Cancel(const void* key);

  // Whether the control, or the control its detached subtree hangs from,
  // waits for its deletion.
  static bool IsDeletionPending(const CControlUI* control);

  // The manager is being destroyed: the waiting controls that still point
  // at it are deleted now, while it can still forget them.
  static void DeleteControlsOf(CPaintManagerUI* manager);
};

}  // namespace Dovra
