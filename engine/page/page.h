// One loaded page of the renderer process: its document parsed from HTML,
// the small DOM its scripts see through a Duktape context, its layout into a
// display list, and clicks dispatched to its handlers.
//
// Typical use by the renderer, for each navigation:
//   page.Load(html, url);             // parse; no script runs yet
//   page.Attach(ctx);                 // window, document, console, ... in ctx
//   ... run script extensions, report the new context ...
//   page.RunScripts();                // the page's scripts, in order
//   DisplayList list = page.Layout(width, height);
// and later, whenever the host's `invalidate` hook fired, Layout again.
//
// Threading: a Page and its context belong to one thread (the renderer's
// main thread); hooks are called on that thread, synchronously, from inside
// the Page call that causes them. A hook may Load another document (the
// running scripts and handlers of the old one then stop) but must not
// destroy the Page: post a task for that.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/page/display_list.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace page {

enum class ConsoleLevel { kLog = 0, kWarning = 1, kError = 2 };

// What the page needs from its host. Every hook may be left empty; the page
// then does without (an empty `fetch` makes external scripts fail, an empty
// `set_timer` makes timers never fire).
struct PageHost {
  // console.log/info/debug (kLog), console.warn, console.error, and every
  // uncaught script error (kError, "Uncaught <error> (<url>:<line>)").
  std::function<void(ConsoleLevel level, const std::string& text)> console;
  // Reads an external script (absolute URL) into `body`; false when it cannot.
  std::function<bool(const std::string& url, std::string* body)> fetch;
  // The page asks to navigate its frame: location.href = ..., location.assign,
  // location.replace, location.reload, or a click on a link. Absolute URL.
  std::function<void(const std::string& url)> navigate;
  // window.open(url): the page asks for a new window. Absolute URL.
  std::function<void(const std::string& url)> open_window;
  // setTimeout/setInterval: call Page::RunTimer(id) after `delay_ms`
  // (and again every `delay_ms` while `repeat`, until clear_timer(id)).
  std::function<void(int id, int delay_ms, bool repeat)> set_timer;
  std::function<void(int id)> clear_timer;
  // Called once after the first change since the last Layout (document
  // changed, page loaded): the host should lay the page out again soon.
  std::function<void()> invalidate;
  // document.title changed (also once by Load when the document has a title).
  std::function<void(const std::string& title)> title_changed;
};

class Page {
 public:
  explicit Page(PageHost host);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Replaces the document with `html` (UTF-8) parsed as the page at `url`
  // (relative URLs resolve against it). Malformed HTML gives what the parser
  // recovers, an empty document at worst. Detaches from any context.
  void Load(const std::string& html, const std::string& url);

  // Binds the page into `ctx`'s global object: window (the global object
  // itself), document, console, location, setTimeout, setInterval,
  // clearTimeout, clearInterval. `ctx` is borrowed: Detach (or destroy the
  // Page) before the context's heap is destroyed. Objects the scripts kept
  // from an earlier page throw a TypeError once that page is gone.
  void Attach(duk_context* ctx);
  void Detach();
  duk_context* context() const;

  // Runs the document's scripts in document order (inline, and external
  // through `fetch`), then dispatches DOMContentLoaded on the document and
  // load on the window. A failing script is reported through `console` and
  // the next one still runs. Does nothing without a context.
  void RunScripts();

  // Runs `code` as a script named `url` in the page's context, as a frame's
  // ExecuteJavaScript does; false (reported through `console`) on error.
  bool Execute(const std::string& code, const std::string& url);

  // Runs the timer callback `id` (see PageHost::set_timer). Unknown or
  // cleared ids are ignored.
  void RunTimer(int id);

  // Lays the document out for a view of `width` x `height` pixels and returns
  // its picture. Hit testing uses the last layout.
  DisplayList Layout(int width, int height);
  // True while the document changed after the last Layout.
  bool NeedsLayout() const;

  // A left click at view point (x, y) of the last layout: a click event goes
  // to the element there and bubbles up to the document and window; a click
  // on a link that no handler cancelled navigates. `click_count` is the
  // event's detail (2 for the second click of a double click). False when
  // no element was hit (no layout yet, or outside the page).
  bool Click(int x, int y, int click_count = 1);

  // The view gained (true) or lost the input focus: a focus or blur event
  // goes to the window.
  void Focus(bool focused);

  // Colour under pages that set no background of their own (0xAARRGGBB).
  void set_default_background(Argb color);

  const std::string& url() const;
  std::string title() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace page
