// Thread assertions and the delete-on-thread traits.
#ifndef CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
#define CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_

#include "include/base/cef_logging.h"
#include "include/base/cef_ref_counted.h"
#include "include/cef_task.h"

#define CEF_REQUIRE_UI_THREAD() DCHECK(CefCurrentlyOn(TID_UI))
#define CEF_REQUIRE_IO_THREAD() DCHECK(CefCurrentlyOn(TID_IO))
#define CEF_REQUIRE_FILE_THREAD() DCHECK(CefCurrentlyOn(TID_FILE))
#define CEF_REQUIRE_RENDERER_THREAD() DCHECK(CefCurrentlyOn(TID_RENDERER))

// Trait for base::RefCountedThreadSafe: the last reference deletes the
// object on |thread|, at once when that is the current thread, otherwise by
// a posted task. When the thread no longer exists the object is deleted
// where it is.
template <CefThreadId thread>
struct CefDeleteOnThread {
  template <typename T>
  static void Destruct(const T* x) {
    if (CefCurrentlyOn(thread)) {
      delete x;
      return;
    }
    class DeleteTask : public CefTask {
     public:
      explicit DeleteTask(const T* x) : x_(x) {}
      void Execute() override {
        delete x_;
        x_ = nullptr;
      }
      const T* x_;
      IMPLEMENT_REFCOUNTING(DeleteTask);
    };
    CefRefPtr<DeleteTask> task = new DeleteTask(x);
    if (!CefPostTask(thread, task.get())) {
      task->x_ = nullptr;
      delete x;
    }
  }
};

struct CefDeleteOnUIThread : public CefDeleteOnThread<TID_UI> {};
struct CefDeleteOnIOThread : public CefDeleteOnThread<TID_IO> {};
struct CefDeleteOnFileThread : public CefDeleteOnThread<TID_FILE> {};

#endif  // CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
