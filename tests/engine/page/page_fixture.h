// A Page in a Duktape heap of its own, with a host that records every hook
// call, for the page library's tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/page/page.h"

namespace page {

class PageTest : public ::testing::Test {
 protected:
  static constexpr const char* kUrl = "http://127.0.0.1:8080/app/index.html?ver=3";

  struct Timer {
    int delay_ms;
    bool repeat;
  };

  PageTest();
  ~PageTest() override;

  // Loads `html` as the page at kUrl, attaches it and runs its scripts.
  void Open(const std::string& html);
  // The value of `expression` as text (an error gives "error: ...").
  std::string Eval(const std::string& expression);

  duk_context* ctx_ = nullptr;
  std::unique_ptr<Page> page_;

  // What the host saw.
  std::vector<std::string> console_;  // "log: text", "warning: text", "error: text"
  std::vector<std::string> navigations_;
  std::vector<std::string> opened_;
  std::vector<std::string> fetched_;
  std::vector<std::string> titles_;
  std::map<int, Timer> timers_;  // set and not cleared
  std::vector<int> cleared_;
  int invalidations_ = 0;
  // Run by the navigate hook after it recorded the URL, when set.
  std::function<void(const std::string& url)> on_navigate_;
  // What the host serves to `fetch`.
  std::map<std::string, std::string> files_;
};

}  // namespace page
