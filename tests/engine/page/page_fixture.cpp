/*
 * Builds a Page whose host hooks write into the fixture's members, so a test can act on the page
 * and then read what the host was asked to do. Open loads, attaches and only then runs scripts, in
 * the one heap that Eval also uses. Fetches are answered from files_, and a URL not listed there
 * is recorded but fails.
 */
#include "page_fixture.h"

#include <duktape.h>

namespace page {

PageTest::PageTest() : ctx_(duk_create_heap_default()) {
  PageHost host;
  host.console = [this](ConsoleLevel level, const std::string& text) {
    static const char* const kLevels[] = {"log: ", "warning: ", "error: "};
    console_.push_back(kLevels[static_cast<int>(level)] + text);
  };
  host.fetch = [this](const std::string& url, std::string* body) {
    fetched_.push_back(url);
    auto it = files_.find(url);
    if (it == files_.end()) return false;
    *body = it->second;
    return true;
  };
  host.navigate = [this](const std::string& url) {
    navigations_.push_back(url);
    if (on_navigate_) on_navigate_(url);
  };
  host.open_window = [this](const std::string& url) { opened_.push_back(url); };
  host.set_timer = [this](int id, int delay_ms, bool repeat) { timers_[id] = Timer{delay_ms, repeat}; };
  host.clear_timer = [this](int id) {
    timers_.erase(id);
    cleared_.push_back(id);
  };
  host.invalidate = [this] { ++invalidations_; };
  host.title_changed = [this](const std::string& title) { titles_.push_back(title); };
  page_ = std::make_unique<Page>(std::move(host));
}

PageTest::~PageTest() {
  // The page goes before the heap it is attached to.
  page_.reset();
  duk_destroy_heap(ctx_);
}

void PageTest::Open(const std::string& html) {
  page_->Load(html, kUrl);
  page_->Attach(ctx_);
  page_->RunScripts();
}

std::string PageTest::Eval(const std::string& expression) {
  std::string result;
  // Result or error, one value is left on the stack; duk_safe_to_string turns either into text
  // without throwing, and the pop keeps the stack balanced.
  if (duk_peval_lstring(ctx_, expression.data(), expression.size()) != 0) result = "error: ";
  result += duk_safe_to_string(ctx_, -1);
  duk_pop(ctx_);
  return result;
}

}  // namespace page
