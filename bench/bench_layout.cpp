// Layout and paint of 100, 1k and 10k controls in vertical, horizontal and
// nested box layouts, painted into a memory DIB. The peer is the floor under
// them: the same rectangles computed by a plain loop and filled with GDI's
// FillRect in the same colour, in rounds taken in turn with the framework's.
// Each prints the median per control with its spread (fastest-slowest
// round) and the ratio framework / plain. The cost per control must stay
// flat from 1k to 10k (linear scaling): the last line of each shape gives
// the framework's per-control cost at 10k over the cost at 1k.
//
//   tools/wine/session.sh /usr/lib/wine/wine64 build/x86_64/bench/bench_layout.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/bench_rounds.h"
#include "ui/core/HorizontalLayoutUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/VerticalLayoutUI.h"

using namespace Dovra;

namespace {

constexpr int kCell = 2;  // Pixels along the stacking direction per control.
// Every count gets the same rounds, so the 10k figures are as sure as the 1k.
constexpr int kRounds = 15;

CControlUI* Leaf(int width, int height) {
  CControlUI* leaf = new CControlUI;
  leaf->SetFixedWidth(width);
  leaf->SetFixedHeight(height);
  leaf->SetBkColor(0xFF336699);
  return leaf;
}

struct Tree {
  CContainerUI* root;
  SIZE size;
};

// The peer's layout: the leaves' rectangles of the same shape.
using PlainLayout = void (*)(int count, std::vector<RECT>* rects);

void PlainVertical(int count, std::vector<RECT>* rects) {
  for (int i = 0; i < count; ++i) (*rects)[i] = {0, i * kCell, 64, (i + 1) * kCell};
}

void PlainHorizontal(int count, std::vector<RECT>* rects) {
  for (int i = 0; i < count; ++i) (*rects)[i] = {i * kCell, 0, (i + 1) * kCell, 64};
}

void PlainNested(int count, std::vector<RECT>* rects) {
  for (int i = 0; i < count; ++i) {
    const int row = i / 10, column = i % 10;
    (*rects)[i] = {column * 8, row * kCell, (column + 1) * 8, (row + 1) * kCell};
  }
}

Tree Vertical(int count) {
  CVerticalLayoutUI* root = new CVerticalLayoutUI;
  for (int i = 0; i < count; ++i) root->Add(Leaf(0, kCell));
  return {root, {64, count * kCell}};
}

Tree Horizontal(int count) {
  CHorizontalLayoutUI* root = new CHorizontalLayoutUI;
  for (int i = 0; i < count; ++i) root->Add(Leaf(kCell, 0));
  return {root, {count * kCell, 64}};
}

// Rows of ten controls in a vertical layout.
Tree Nested(int count) {
  CVerticalLayoutUI* root = new CVerticalLayoutUI;
  const int rows = count / 10;
  for (int r = 0; r < rows; ++r) {
    CHorizontalLayoutUI* row = new CHorizontalLayoutUI;
    row->SetFixedHeight(kCell);
    for (int i = 0; i < 10; ++i) row->Add(Leaf(0, 0));
    root->Add(row);
  }
  return {root, {10 * 8, rows * kCell}};
}

struct Cost {
  bench::Pair layout;  // Seconds per round: framework, plain loop.
  bench::Pair paint;   // Framework, FillRect.
};

Cost Measure(CPaintManagerUI& manager, const std::function<Tree(int)>& build, PlainLayout plain, int count) {
  Tree tree = build(count);
  tree.root->SetManager(&manager, nullptr, false);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = tree.size.cx;
  info.bmiHeader.biHeight = -tree.size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
  const RECT rc = {0, 0, tree.size.cx, tree.size.cy};
  std::vector<RECT> rects(static_cast<size_t>(count));

  Cost cost;
  cost.layout = bench::Alternate(
      kRounds, [&] { tree.root->SetPos(rc, false); }, [&] { plain(count, &rects); });
  // Each side paints the layout it made last.
  cost.paint = bench::Alternate(
      kRounds, [&] { tree.root->Paint(dc, rc, nullptr); },
      [&] {
        for (const RECT& r : rects) FillRect(dc, &r, brush);
      });

  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  delete tree.root;
  return cost;
}

// "layout 12.3 ns (11.9-14.0), plain 1.2 ns (1.1-1.3), ratio 10.3" per control.
void PrintPair(const char* what, const char* peer, const bench::Pair& pair, int count) {
  std::printf("%s ", what);
  bench::Print(pair.project, 1e9 / count, "ns");
  std::printf(", %s ", peer);
  bench::Print(pair.peer, 1e9 / count, "ns");
  std::printf(", ratio %.1f", pair.ratio());
}

}  // namespace

int main() {
  CPaintManagerUI manager;  // Starts GDI+ for the fills.
  struct Shape {
    const char* name;
    std::function<Tree(int)> build;
    PlainLayout plain;
  };
  const Shape shapes[] = {{"vertical", Vertical, PlainVertical},
                          {"horizontal", Horizontal, PlainHorizontal},
                          {"nested", Nested, PlainNested}};
  const int counts[] = {100, 1000, 10000};
  std::printf("per control: median (fastest-slowest) of %d alternating rounds\n", kRounds);
  for (const Shape& shape : shapes) {
    Cost costs[3];
    for (int i = 0; i < 3; ++i) {
      costs[i] = Measure(manager, shape.build, shape.plain, counts[i]);
      std::printf("%-10s %5d  ", shape.name, counts[i]);
      PrintPair("layout", "plain loop", costs[i].layout, counts[i]);
      std::printf(";  ");
      PrintPair("paint", "FillRect", costs[i].paint, counts[i]);
      std::printf("\n");
    }
    // Per control at 10k over per control at 1k.
    std::printf("%-10s per-control cost 10k/1k: layout %.2f, paint %.2f\n", shape.name,
                costs[2].layout.project.median / counts[2] / (costs[1].layout.project.median / counts[1]),
                costs[2].paint.project.median / counts[2] / (costs[1].paint.project.median / counts[1]));
  }
  return 0;
}
