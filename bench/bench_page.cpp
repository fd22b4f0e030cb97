// Cost of one page in the engine's page library, step by step: parse and run
// its scripts (renderer, per navigation), lay out (renderer, per change),
// serialise and read back the picture (the trip between processes), paint it
// (browser process, per frame). A launcher-sized page and view.
//
//   bench_page.exe [rounds]
#include <windows.h>

#include <duktape.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/page/page.h"
#include "engine/page/painter.h"

namespace {

// Takes one generated page from HTML text to pixels and times each stage apart. The stages feed
// each other in order: the loaded and scripted page is laid out into a display list, the list is
// turned into bytes and read back, and the copy read back is what gets painted. Each round has its
// own script heap and page, while the bitmap is shared by all rounds. The medians are printed in
// milliseconds.
constexpr int kWidth = 1102;
constexpr int kHeight = 682;

// Ticks divided by ticks per second give seconds: 25,000,000 ticks at 10 MHz are 2.5 s. Only the
// difference between two readings is meaningful.
double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string LauncherLikePage() {
  std::string html =
      "<html><head><title>Launcher</title></head><body style='background:#1b1d23; color:#e0e0e0'>"
      "<div id='banner' style='height:60px; background:#22252c; -webkit-app-region:drag'>"
      "<div style='position:absolute; right:0; top:10px; width:60px; height:40px; "
      "-webkit-app-region:no-drag'>"
      "<a id='min'>-</a> <a id='close'>x</a></div></div>";
  for (int i = 0; i < 40; ++i) {
    html += "<div class='game' id='game" + std::to_string(i) + "'><b>Game " + std::to_string(i) +
            "</b> a short description of the game, long enough to take most of a line"
            " <a href='detail.html?id=" +
            std::to_string(i) + "'>details</a> <button>Play</button></div>";
  }
  // The script stands after the 40 rows so that they exist when it looks them up. It colours them
  // in turn (row 0 #24272e, row 1 #2a2d35), gives each a listener and appends one element, so the
  // script time includes changes to the document.
  html +=
      "<script>var games = document.getElementsByClassName('game');"
      "for (var i = 0; i < games.length; ++i) {"
      "  games[i].style.backgroundColor = i % 2 ? '#2a2d35' : '#24272e';"
      "  games[i].addEventListener('click', function () {});"
      "}"
      "var note = document.createElement('div'); note.textContent = 'loaded';"
      "document.body.appendChild(note);</script></body></html>";
  return html;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count yields the upper middle
// value: index 25 of 50. The vector must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Zero, a negative number or text that atoi reads as 0 becomes one round, which keeps the
  // vectors given to Median from being empty.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
  const std::string html = LauncherLikePage();

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kWidth;
  // A negative height makes the rows run top-down, with y = 0 first in memory.
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);

  std::vector<double> load, layout, trip, paint;
  size_t items = 0;
  size_t bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    // Made before the clock starts, so creating the heap is not counted as page load.
    duk_context* ctx = duk_create_heap_default();
    {
      page::Page page{page::PageHost()};
      double start = Now();
      page.Load(html, "http://127.0.0.1/launcher/index.html");
      page.Attach(ctx);
      page.RunScripts();
      load.push_back(Now() - start);

      start = Now();
      const page::DisplayList list = page.Layout(kWidth, kHeight);
      layout.push_back(Now() - start);

      // Both conversions happen in memory here, so the figure leaves out the cost of passing the
      // bytes between processes.
      start = Now();
      const std::string data = page::SerializeDisplayList(list);
      page::DisplayList received;
      page::ParseDisplayList(data.data(), data.size(), &received);
      trip.push_back(Now() - start);

      start = Now();
      page::PaintDisplayList(dc, received);
      // GDI may batch drawing calls; flushing makes the pending ones finish inside the timed span.
      GdiFlush();
      paint.push_back(Now() - start);
      items = list.items.size();
      bytes = data.size();
    }
    // The inner block has ended, so the page attached to this context is destroyed before its
    // heap.
    duk_destroy_heap(ctx);
  }

  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  printf("Launcher-sized page, %d x %d, %zu items, %zu bytes serialised; median of %d rounds:\n", kWidth,
         kHeight, items, bytes, rounds);
  printf(
      "  parse + scripts %.2f ms\n  layout          %.2f ms\n  serialise+read  %.3f ms\n  paint           "
      "%.2f ms\n",
      Median(load) * 1e3, Median(layout) * 1e3, Median(trip) * 1e3, Median(paint) * 1e3);
  return 0;
}
