// Layout and paint of 100, 1k and 10k controls in vertical, horizontal and
// nested box layouts, painted into a memory DIB. The cost per control must
// stay flat from 1k to 10k (linear scaling); the ratio printed is the
// per-control cost at 10k over the cost at 1k.
//
//   tools/wine/session.sh /usr/lib/wine/wine64 build/x86_64/bench/bench_layout.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>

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
  double layout;  // Seconds per control: the median of the rounds.
  double paint;
};

Cost Measure(CPaintManagerUI& manager, const std::function<Tree(int)>& build, int count) {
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
  const RECT rc = {0, 0, tree.size.cx, tree.size.cy};

  // Layout and paint alternate: each paint follows the layout it paints.
  const bench::Pair times = bench::Alternate(
      kRounds, [&] { tree.root->SetPos(rc, false); }, [&] { tree.root->Paint(dc, rc, nullptr); });

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  delete tree.root;
  return {times.project.median / count, times.peer.median / count};
}

}  // namespace

int main() {
  CPaintManagerUI manager;  // Starts GDI+ for the fills.
  struct Shape {
    const char* name;
    std::function<Tree(int)> build;
  };
  const Shape shapes[] = {{"vertical", Vertical}, {"horizontal", Horizontal}, {"nested", Nested}};
  const int counts[] = {100, 1000, 10000};
  std::printf("%-10s %7s %14s %14s\n", "layout", "count", "layout ns/ctl", "paint ns/ctl");
  for (const Shape& shape : shapes) {
    Cost costs[3];
    for (int i = 0; i < 3; ++i) {
      costs[i] = Measure(manager, shape.build, counts[i]);
      std::printf("%-10s %7d %14.1f %14.1f\n", shape.name, counts[i], costs[i].layout * 1e9,
                  costs[i].paint * 1e9);
    }
    std::printf("%-10s per-control cost 10k/1k: layout %.2f, paint %.2f\n", shape.name,
                costs[2].layout / costs[1].layout, costs[2].paint / costs[1].paint);
  }
  return 0;
}
