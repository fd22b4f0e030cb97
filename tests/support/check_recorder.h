// Test helper: while a CheckRecorder lives, failed debug checks
// (base/check.h) are recorded instead of ending the program, from any
// thread. One at a time.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/check.h"

namespace ppx_test {

class CheckRecorder {
 public:
  CheckRecorder() : previous_(ppx::base::SetCheckHandler(&Record)) {
    std::lock_guard<std::mutex> hold(Lock());
    Messages().clear();
  }
  ~CheckRecorder() { ppx::base::SetCheckHandler(previous_); }
  CheckRecorder(const CheckRecorder&) = delete;
  CheckRecorder& operator=(const CheckRecorder&) = delete;

  // The messages of the checks that failed, in order.
  std::vector<std::string> Failures() const {
    std::lock_guard<std::mutex> hold(Lock());
    return Messages();
  }

 private:
  static void Record(const ppx::base::CheckFailure& failure) {
    std::lock_guard<std::mutex> hold(Lock());
    Messages().push_back(failure.message);
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }

  ppx::base::CheckHandler previous_;
};

}  // namespace ppx_test
