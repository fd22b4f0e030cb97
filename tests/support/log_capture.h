// Test helper: collects the logger's lines at Info and above.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Common/Utils/Logger.h"

namespace testing_log {

class LogCapture : public ppx::LogSink {
 public:
  // The process-wide capture, registered with the logger on first use (the
  // logger has no way to remove a sink, so there is one per program).
  static LogCapture& Get() {
    static LogCapture* capture = [] {
      auto* c = new LogCapture();
      ppx::AddLogSink(c, ppx::LOG_INFO);
      return c;
    }();
    return *capture;
  }

  void Write(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  // Lines that contain text.
  std::vector<std::string> Matching(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace testing_log
