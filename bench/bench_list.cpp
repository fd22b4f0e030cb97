// The list control with many items: removing half of 10 000 items one by
// one, adding one item to a shown list of 10 000 (the add and the window's
// next layout and paint), and Ctrl+A on a shown multi-select list of
// 100 000 (every item selected, reported and the last one scrolled into
// view). The peer is a plain vertical layout doing the same with the same
// items, without any list bookkeeping: the floor the list's own work sits on.
//
//   tools/wine/session.sh /usr/lib/wine/wine64 build/x86_64/bench/bench_list.exe [Ctrl+A items]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/VerticalLayoutUI.h"
#include "ui/core/WindowWnd.h"

using namespace Dovra;

namespace {

constexpr int kItems = 10000;
constexpr int kRemoved = 5000;
constexpr int kRemovalRounds = 5;
constexpr int kAddRounds = 15;
constexpr int kSelectAllItems = 100000;
constexpr int kSelectAllRounds = 5;

CListLabelElementUI* Item(int i) {
  auto* item = new CListLabelElementUI;
  item->SetText(StringW(L"Item number ") + StringW(std::to_wstring(i)));
  item->SetFixedHeight(24);
  return item;
}

// A shown window whose manager paints the root.
class Host : public CWindowWnd {
 public:
  Host() {
    if (CPaintManagerUI::GetModuleInstance() == nullptr)
      CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
    Create(nullptr, L"bench", WS_POPUP | WS_CLIPCHILDREN, 0, 40, 40, 300, 400);
    manager.BindWindow(GetHWND(), L"bench");
    ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
  }
  ~Host() override {
    if (GetHWND() != nullptr) ::DestroyWindow(GetHWND());
  }
  const wchar_t* WindowClassName() const override { return L"DovraBenchHost"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = 0;
    if (manager.HandleWindowMessage(message, wParam, lParam, result)) return result;
    return CWindowWnd::ProcessMessage(message, wParam, lParam);
  }
  // Lays out and paints what changed, as the message loop would.
  void Update() {
    ::InvalidateRect(GetHWND(), nullptr, FALSE);
    ::UpdateWindow(GetHWND());
  }

  CPaintManagerUI manager;
};

// Removes every other item, front to back, one call each.
bench::Pair Removal() {
  CListUI* list = nullptr;
  CVerticalLayoutUI* plain = nullptr;
  const auto fill = [](CContainerUI* container) {
    for (int i = 0; i < kItems; ++i) container->Add(Item(i));
    container->SetDelayedDestroy(false);
  };
  std::vector<double> project;
  std::vector<double> peer;
  for (int round = 0; round < kRemovalRounds; ++round) {
    list = new CListUI;
    fill(list);
    list->SelectItem(kItems - 1);
    auto removeFromList = [&] {
      for (int i = 0; i < kRemoved; ++i) list->Remove(list->GetItemAt(i));
    };
    project.push_back(bench::Time(removeFromList));
    delete list;

    plain = new CVerticalLayoutUI;
    fill(plain);
    auto removeFromPlain = [&] {
      for (int i = 0; i < kRemoved; ++i) plain->Remove(plain->GetItemAt(i));
    };
    peer.push_back(bench::Time(removeFromPlain));
    delete plain;
  }
  return bench::Pair{bench::Summarise(project), bench::Summarise(peer)};
}

// One item added to a shown list of 10 000 (and taken away again, untimed,
// so every round starts from the same list), laid out and painted.
bench::Pair AddOne() {
  Host listHost;
  auto* list = new CListUI;
  for (int i = 0; i < kItems; ++i) list->Add(Item(i));
  list->EnableScrollBar(true, false);
  listHost.manager.SetRootControl(list);
  listHost.Update();

  Host plainHost;
  auto* plain = new CVerticalLayoutUI;
  for (int i = 0; i < kItems; ++i) plain->Add(Item(i));
  plain->EnableScrollBar(true, false);
  plainHost.manager.SetRootControl(plain);
  plainHost.Update();

  std::vector<double> project;
  std::vector<double> peer;
  for (int round = 0; round < kAddRounds; ++round) {
    CListLabelElementUI* added = Item(kItems);
    auto addToList = [&] {
      list->Add(added);
      listHost.Update();
    };
    project.push_back(bench::Time(addToList));
    list->SetDelayedDestroy(false);
    list->Remove(added);
    listHost.Update();

    added = Item(kItems);
    auto addToPlain = [&] {
      plain->Add(added);
      plainHost.Update();
    };
    peer.push_back(bench::Time(addToPlain));
    plain->SetDelayedDestroy(false);
    plain->Remove(added);
    plainHost.Update();
  }
  return bench::Pair{bench::Summarise(project), bench::Summarise(peer)};
}

// Counts the "itemselect" notifications of a round.
class SelectionCounter : public INotifyUI {
 public:
  void Notify(Notification& msg) override {
    if (msg.type == StringW(L"itemselect")) ++count;
  }
  int count = 0;
};

// Ctrl+A on a shown multi-select list, as its key handler gets it. The peer
// selects the same items one by one in a plain layout, where they have no
// owner to tell. Each round starts from nothing selected, scrolled to the
// top (untimed).
bench::Pair SelectAll(int items) {
  Host listHost;
  auto* list = new CListUI;
  for (int i = 0; i < items; ++i) list->Add(Item(i));
  list->EnableScrollBar(true, false);
  list->SetMultiSelect(true);
  listHost.manager.SetRootControl(list);
  listHost.Update();
  SelectionCounter counter;
  listHost.manager.AddNotifyListener(&counter);

  Host plainHost;
  auto* plain = new CVerticalLayoutUI;
  for (int i = 0; i < items; ++i) plain->Add(Item(i));
  plain->EnableScrollBar(true, false);
  plainHost.manager.SetRootControl(plain);
  plainHost.Update();

  std::vector<double> project;
  std::vector<double> peer;
  for (int round = 0; round < kSelectAllRounds; ++round) {
    counter.count = 0;
    auto ctrlA = [&] {
      ControlEvent event;
      event.type = kEventKeyDown;
      event.sender = list;
      event.key = L'A';
      event.keyState = MK_CONTROL;
      list->HandleEvent(event);
    };
    project.push_back(bench::Time(ctrlA));
    if (list->GetSelectionCount() != items || counter.count != items) {
      std::printf("Ctrl+A selected %d and reported %d of %d items\n", list->GetSelectionCount(),
                  counter.count, items);
    }
    list->DeselectAllItems();
    list->HomeUp();
    listHost.Update();

    auto selectEach = [&] {
      for (int i = 0; i < items; ++i) AsListItem(plain->GetItemAt(i))->SelectMulti(true);
    };
    peer.push_back(bench::Time(selectEach));
    for (int i = 0; i < items; ++i) AsListItem(plain->GetItemAt(i))->SelectMulti(false);
    plainHost.Update();
  }
  listHost.manager.RemoveNotifyListener(&counter);
  return bench::Pair{bench::Summarise(project), bench::Summarise(peer)};
}

void Report(const char* what, const bench::Pair& pair) {
  std::printf("%-34s list ", what);
  bench::Print(pair.project, 1000, "ms");
  std::printf("   plain layout ");
  bench::Print(pair.peer, 1000, "ms");
  std::printf("   ratio %.2f\n", pair.ratio());
}

}  // namespace

int main(int argc, char** argv) {
  // The Ctrl+A row's item count may be given, to compare smaller lists.
  const int selectAllItems = argc > 1 ? std::max(1, std::atoi(argv[1])) : kSelectAllItems;
  Report("remove 5000 of 10000, one by one", Removal());
  Report("add 1 to a shown list of 10000", AddOne());
  const std::string selectAll = "Ctrl+A on " + std::to_string(selectAllItems) + " items";
  Report(selectAll.c_str(), SelectAll(selectAllItems));
  return 0;
}
