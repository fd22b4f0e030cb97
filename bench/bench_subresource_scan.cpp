// The browser process's scan of a fetched document for the resources it
// names, on a 10 MB page (elements with attributes, a few scripts), against
// tidy's parse of the same page walked for the same tags (the way the scan
// once worked). Project and peer alternate in rounds; each prints its median
// time and spread, and the peak heap one run of it added above the page.
// Run by hand:
//   tools/wine/session.sh /usr/lib/wine/wine64 build/x86_64/bench/bench_subresource_scan.exe [rounds] [MB]
#include <windows.h>

#include <malloc.h>
#include <tidy.h>
#include <tidybuffio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "engine/src/request_subresources.h"

namespace {

// Heap bytes in use and their peak, counted by both sides' allocators: C++
// allocations through the operators below, tidy's through its allocator.
std::atomic<size_t> g_in_use{0};
std::atomic<size_t> g_peak{0};

void* Counted(void* block) {
  if (block == nullptr) return nullptr;
  const size_t now = g_in_use += _msize(block);
  size_t peak = g_peak;
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return block;
}

void Uncount(void* block) {
  if (block != nullptr) g_in_use -= _msize(block);
}

}  // namespace

void* operator new(size_t size) {
  if (void* block = Counted(std::malloc(size ? size : 1))) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  Uncount(block);
  std::free(block);
}
void operator delete(void* block, size_t) noexcept {
  Uncount(block);
  std::free(block);
}

namespace {

void* TidyAlloc(TidyAllocator*, size_t size) { return Counted(std::malloc(size)); }
void* TidyRealloc(TidyAllocator*, void* block, size_t size) {
  Uncount(block);
  return Counted(std::realloc(block, size));
}
void TidyFree(TidyAllocator*, void* block) {
  Uncount(block);
  std::free(block);
}
void TidyPanic(TidyAllocator*, ctmbstr message) {
  std::printf("tidy: %s\n", message);
  std::exit(3);
}
const TidyAllocatorVtbl kTidyVtbl = {TidyAlloc, TidyRealloc, TidyFree, TidyPanic};
TidyAllocator g_tidy_allocator = {&kTidyVtbl};

// The peak heap |body| added above what was in use before it.
template <typename Body>
size_t PeakOf(Body& body) {
  const size_t before = g_in_use;
  g_peak = before;
  body();
  return g_peak - before;
}

std::string Page(size_t bytes) {
  std::string page = "<html><head><script src=\"/a.js\"></script></head><body>";
  const std::string piece =
      "<div class=\"row\" data-a=\"1\" data-b=\"two\" title=\"a &amp; b\"><span id=s>text</span></div>\n";
  while (page.size() < bytes) page += piece;
  return page + "<script src=\"/b.js\"></script></body></html>";
}

// The peer: tidy's tree, walked for script and link tags.
size_t Walk(TidyNode node) {
  size_t found = 0;
  for (TidyNode child = tidyGetChild(node); child != nullptr; child = tidyGetNext(child)) {
    const char* name = tidyNodeGetName(child);
    if (name != nullptr && (std::strcmp(name, "script") == 0 || std::strcmp(name, "link") == 0)) {
      for (TidyAttr attr = tidyAttrFirst(child); attr != nullptr; attr = tidyAttrNext(attr)) {
        const char* attr_name = tidyAttrName(attr);
        if (attr_name != nullptr &&
            (std::strcmp(attr_name, "src") == 0 || std::strcmp(attr_name, "href") == 0))
          ++found;
      }
    }
    found += Walk(child);
  }
  return found;
}

size_t TidyScan(const std::string& html) {
  TidyDoc doc = tidyCreateWithAllocator(&g_tidy_allocator);
  TidyBuffer errors;
  tidyBufInit(&errors);
  tidySetErrorBuffer(doc, &errors);
  tidyOptSetBool(doc, TidyQuiet, yes);
  tidyOptSetBool(doc, TidyShowWarnings, no);
  tidyOptSetBool(doc, TidyForceOutput, yes);
  tidySetCharEncoding(doc, "utf8");
  size_t found = 0;
  if (tidyParseString(doc, html.c_str()) >= 0) found = Walk(tidyGetRoot(doc));
  tidyBufFree(&errors);
  tidyRelease(doc);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const int megabytes = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
  const std::string html = Page(static_cast<size_t>(megabytes) * 1024 * 1024);
  const std::string base = "http://bench.local/page.html";

  size_t project_found = 0, peer_found = 0;
  auto project = [&] { project_found = engine::FindSubresources(html, base).size(); };
  auto peer = [&] { peer_found = TidyScan(html); };

  const size_t project_peak = PeakOf(project);
  const size_t peer_peak = PeakOf(peer);

  const bench::Pair pair = bench::Alternate(rounds, project, peer);
  std::printf("scan of a %d MB page (%zu bytes), %d rounds:\n", megabytes, html.size(), rounds);
  std::printf("  one-pass scan: ");
  bench::Print(pair.project, 1000, "ms");
  std::printf(", peak %.0f KB above the page, %zu found\n", project_peak / 1024.0, project_found);
  std::printf("  tidy's tree:   ");
  bench::Print(pair.peer, 1000, "ms");
  std::printf(", peak %.0f KB above the page, %zu found\n", peer_peak / 1024.0, peer_found);
  std::printf("  ratio (project / peer): %.3f\n", pair.ratio());
  return 0;
}
