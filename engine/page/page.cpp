/*
 * Drives one page from HTML to picture and back to input: Load swaps in a parsed document, Attach
 * exposes it to a script context, RunScripts runs its code, Layout turns it into a display list,
 * and Click maps a point of the last layout back to an element. They work on one PageState, which
 * the script bindings receive too. Scripts, handlers and hooks can call back in and replace the
 * document, so RunScripts and Click compare the generation they noted beforehand. Changes pass
 * through OnDocumentChanged, which asks the host for a new layout once until Layout runs again.
 */
#include "engine/page/page.h"

#include <atomic>
#include <utility>

#include "engine/page/dom_bindings.h"
#include "engine/page/html_parser.h"
#include "engine/page/page_state.h"
#include "engine/page/url_resolve.h"

namespace page {
namespace {

// Documents of every Page of the process get distinct generations, so an
// element object can never pass for a node of a later document.
int NextGeneration() {
  // Incremented before use, so the first document gets 1, and the 0 a PageState starts with
  // belongs to no document. Atomic because pages on different threads share the counter.
  static std::atomic<int> generation{0};
  return ++generation;
}

// The nearest link (<a href>) at or above `node`.
const Node* EnclosingLink(const Node* node) {
  for (const Node* n = node; n; n = n->parent) {
    // An <a> without href is passed over, and the search goes on among its ancestors.
    if (n->IsElement("a") && n->Attribute("href")) return n;
  }
  return nullptr;
}

}  // namespace

struct Page::Impl : PageState {
  void OnDocumentChanged() {
    dirty = true;
    if (invalidated) return;
    // Set before the hook runs, so a change made from inside the hook does not call it again.
    invalidated = true;
    if (host.invalidate) host.invalidate();
  }

  void NewDocument(std::unique_ptr<Document> document) {
    doc = std::move(document);
    generation = NextGeneration();
    layout = LayoutResult();
    // The old layout describes the document just replaced; until the next Layout, Click answers
    // false instead of hit testing with it.
    have_layout = false;
    // The listener belongs to the document, so each new one needs it, or its changes would go
    // unnoticed.
    doc->set_change_listener([this] { OnDocumentChanged(); });
  }
};

Page::Page(PageHost host) : impl_(std::make_unique<Impl>()) {
  impl_->host = std::move(host);
  impl_->NewDocument(std::make_unique<Document>());
}

Page::~Page() { Detach(); }

void Page::Load(const std::string& html, const std::string& url) {
  // The bindings go while the document they were made for is still in place. RunScripts then does
  // nothing until Attach is called again.
  Detach();
  auto doc = std::make_unique<Document>();
  const bool parsed = ParseHtml(html, doc.get());
  impl_->url = url;
  impl_->NewDocument(std::move(doc));
  if (!parsed) {
    impl_->Log(ConsoleLevel::kError, "Page " + url + " not shown: its elements nest more than " +
                                         std::to_string(kMaxParseDepth) + " deep");
  }
  // The listener was set only after parsing, so the load has to be announced as a change here.
  impl_->OnDocumentChanged();
  const std::string title = impl_->doc->Title();
  if (!title.empty() && impl_->host.title_changed) impl_->host.title_changed(title);
}

void Page::Attach(duk_context* ctx) {
  if (impl_->ctx == ctx) return;
  Detach();
  // InstallDomBindings is given only the state, so the context must be stored in it first; Detach
  // likewise clears it only after the removal.
  impl_->ctx = ctx;
  InstallDomBindings(impl_.get());
}

void Page::Detach() {
  if (!impl_->ctx) return;
  RemoveDomBindings(impl_.get());
  impl_->ctx = nullptr;
}

duk_context* Page::context() const { return impl_->ctx; }

void Page::RunScripts() {
  if (!impl_->ctx) return;
  const int generation = impl_->generation;
  // Scripts added by scripts do not run; those parsed with the page do, in
  // document order.
  const std::vector<Node*> scripts = impl_->doc->GetElementsByTagName(nullptr, "script");
  std::vector<std::pair<std::string, std::string>> sources;  // (url, code), read before any runs
  for (const Node* script : scripts) {
    const std::string* type = script->Attribute("type");
    // A missing or empty type counts as JavaScript; other types, "module" for one, are skipped.
    if (type && !type->empty() && *type != "text/javascript" && *type != "application/javascript") continue;
    const std::string* src = script->Attribute("src");
    if (src) {
      // An external script is queued with its URL and no code, an inline one with its code and no
      // URL. The loop below tells them apart by the empty URL.
      sources.emplace_back(ResolveUrl(impl_->url, *src), std::string());
    } else {
      sources.emplace_back(std::string(), Document::TextContent(script));
    }
  }
  for (auto& source : sources) {
    if (impl_->generation != generation || !impl_->ctx) return;  // the page went away meanwhile
    if (source.first.empty()) {
      RunScript(impl_.get(), source.second, impl_->url);
      continue;
    }
    std::string code;
    if (!impl_->host.fetch || !impl_->host.fetch(source.first, &code)) {
      impl_->Log(ConsoleLevel::kError, "Failed to load script " + source.first);
      continue;
    }
    RunScript(impl_.get(), code, source.first);
  }
  // Checked before each event: the last script, or a DOMContentLoaded handler, may have loaded
  // another page or detached this one.
  if (impl_->generation != generation || !impl_->ctx) return;
  DispatchGlobalEvent(impl_.get(), "DOMContentLoaded", true);
  if (impl_->generation != generation || !impl_->ctx) return;
  DispatchGlobalEvent(impl_.get(), "load", false);
}

bool Page::Execute(const std::string& code, const std::string& url) {
  return RunScript(impl_.get(), code, url.empty() ? impl_->url : url);
}

void Page::RunTimer(int id) { RunTimerCallback(impl_.get(), id); }

DisplayList Page::Layout(int width, int height) {
  impl_->layout = LayoutDocument(*impl_->doc, width, height, impl_->default_background, &impl_->measurer);
  impl_->have_layout = true;
  impl_->dirty = false;
  // Lets the next change call the host's hook again; left set, later changes would mark the page
  // dirty without telling the host.
  impl_->invalidated = false;
  return impl_->layout.list;
}

bool Page::NeedsLayout() const { return impl_->dirty; }

bool Page::Click(int x, int y, int click_count) {
  if (!impl_->have_layout) return false;
  const Node* target = HitTest(impl_->layout, *impl_->doc, x, y);
  if (!target) return false;
  const int generation = impl_->generation;
  // The link is found before handlers run: they may take it out of the tree.
  const Node* link = EnclosingLink(target);
  // Copied before the handlers run. Afterwards `link` is only tested for null, since its node may
  // be gone.
  const std::string href = link ? *link->Attribute("href") : std::string();
  const bool go_on = DispatchEvent(impl_.get(), target, "click", x, y, click_count);
  if (link && go_on && impl_->generation == generation) {
    const std::string url = ResolveUrl(impl_->url, href);
    // "javascript:" links run their code instead of navigating.
    if (url.compare(0, 11, "javascript:") == 0) {
      RunScript(impl_.get(), url.substr(11), impl_->url);
    } else if (href.empty() || href[0] != '#') {
      // A fragment link such as "#top" does not get here, but an empty href does.
      if (impl_->host.navigate) impl_->host.navigate(url);
    }
  }
  return true;
}

void Page::Focus(bool focused) { DispatchGlobalEvent(impl_.get(), focused ? "focus" : "blur", false); }

void Page::set_default_background(Argb color) {
  impl_->default_background = color;
  // The colour is an input of LayoutDocument, so the current picture is out of date.
  impl_->OnDocumentChanged();
}

const std::string& Page::url() const { return impl_->url; }

std::string Page::title() const { return impl_->doc->Title(); }

}  // namespace page
