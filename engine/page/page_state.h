// What a Page shares with its script bindings. Internal to the library.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/page/document.h"
#include "engine/page/layout.h"
#include "engine/page/page.h"
#include "engine/page/text_metrics.h"

namespace page {

struct PageState {
  PageHost host;
  std::unique_ptr<Document> doc;
  std::string url;
  // Tells script objects of an earlier document from this one's.
  int generation = 0;
  duk_context* ctx = nullptr;  // borrowed, see Page::Attach
  LayoutResult layout;
  bool have_layout = false;
  bool dirty = true;         // changed since the last layout
  bool invalidated = false;  // host told since the last layout
  int next_timer_id = 0;
  std::set<int> timers;  // ids handed to host.set_timer and not cleared
  Argb default_background = 0xFFFFFFFF;
  int dispatch_depth = 0;  // events dispatched from inside handlers
  TextMeasurer measurer;

  void Log(ConsoleLevel level, const std::string& text) const {
    if (host.console) host.console(level, text);
  }
};

}  // namespace page
