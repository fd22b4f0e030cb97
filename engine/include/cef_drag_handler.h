// Dragging into a browser, and the page's draggable regions (engine UI
// thread).
#ifndef CEF_INCLUDE_CEF_DRAG_HANDLER_H_
#define CEF_INCLUDE_CEF_DRAG_HANDLER_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_browser.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefDragData : public virtual CefBase {
 public:
  virtual bool IsLink() = 0;
  virtual bool IsFragment() = 0;
  virtual bool IsFile() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual CefString GetFragmentText() = 0;
};

class CefDragHandler : public virtual CefBase {
 public:
  typedef cef_drag_operations_mask_t DragOperationsMask;

  // True cancels the drag.
  virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                           DragOperationsMask mask) {
    return false;
  }
  // The page's regions, whenever they change (an empty list when the last
  // one went), in document order.
  virtual void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                         const std::vector<CefDraggableRegion>& regions) {}
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_DRAG_HANDLER_H_
