// One document's sub-resource scan, on a thread of its own.
//
// Every browser shares the engine's threads, so a scan there makes every
// other browser's load wait behind it. Each scan gets its own thread instead:
// scans of different browsers run side by side, and one that is no longer
// wanted is cancelled. The thread is watched: if it ends without an answer
// (under Wine a thread that runs out of stack is ended without a word), the
// loss is logged and |done| hears of it, so the load it served fails instead
// of waiting for ever.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/request_subresources.h"

namespace engine {

class SubresourceScan {
 public:
  // Runs on the scan's thread. Returns soon once |cancel| becomes true.
  using ScanFunction = std::function<std::vector<Subresource>(
      const std::string& html, const std::string& base_url, const std::atomic<bool>& cancel)>;
  // Runs at most once, on the scan's thread or on the watch's (a pool
  // thread): |ok| false when the thread ended without an answer. Never runs
  // after Cancel returned.
  using Done = std::function<void(bool ok, std::vector<Subresource> found)>;

  // The scan's stack: the scan does not recurse; this is room to spare.
  static const SIZE_T kStackBytes = 1024 * 1024;

  // Starts |scan| (FindSubresources by default) over |html| on a new thread.
  // Null, with the reason logged, when no thread could be started: then
  // |done| never runs.
  static std::unique_ptr<SubresourceScan> Start(std::string html, std::string base_url, Done done,
                                                ScanFunction scan = ScanFunction());

  // Cancels.
  ~SubresourceScan();
  SubresourceScan(const SubresourceScan&) = delete;
  SubresourceScan& operator=(const SubresourceScan&) = delete;

  // Tells the scan to stop and drops |done| here, on the caller's thread (it
  // may hold the last reference to its owner); once this returns |done| does
  // not run. Does not wait for the thread: a cancelled scan ends by itself.
  void Cancel();

  // Waits up to |timeout_ms| for the scan's thread to end; true when it
  // did. For tests and shut-down; the scan itself needs no waiting for.
  bool WaitForEnd(DWORD timeout_ms);

  struct State;

 private:
  explicit SubresourceScan(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace engine
