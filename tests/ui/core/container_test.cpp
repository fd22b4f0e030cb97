/*
 * Exercises the containers and the vertical and horizontal box layouts: how they place, own,
 * search, scroll and paint their children, and how a dragged separator band resizes a layout. A
 * typical test builds children with Sized, hands them to a container through Add, calls SetPos to
 * run the layout and then compares absolute rectangles. Larger sets of inputs sit in tables of
 * cases, with CheckPlacement shared by both box layouts. Input is sent straight to DispatchEvent,
 * so the tests need no window until the LayoutInWindow fixture repeats wheel and drag handling
 * with real messages. Controls are destroyed before the manager they were given, which the order
 * of declarations ensures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "base/scoped_gdi.h"
#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/HorizontalLayoutUI.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace {

using test::DibSurface;

// Gives the matchers a standard string, so that recorded types can be compared with plain wide
// literals.
std::wstring W(const StringW& s) { return s.ToStdWString(); }

// Records notifications in arrival order. The two vectors grow together, so the same index in both
// describes one notification.
class NotifyLog : public INotifyUI {
 public:
  void Notify(Notification& msg) override {
    types.push_back(W(msg.type));
    wParams.push_back(msg.wParam);
  }
  std::vector<std::wstring> types;
  std::vector<WPARAM> wParams;
};

// Counts deleted controls through their on-destroy source.
struct DeleteCounter {
  // Has the signature MakeDelegate needs for an on-destroy source. The counter must outlive the
  // controls it is attached to, since their destruction calls back into it.
  bool OnDestroy(void*) {
    ++deleted;
    return true;
  }
  int deleted = 0;
};

// The caller owns the returned control until Add hands it to a container. In the box layouts a
// size of 0 means "not fixed": along the stacking direction the child stretches, and across it the
// child fills the layout.
CControlUI* Sized(int width, int height) {
  CControlUI* control = new CControlUI;
  control->SetFixedWidth(width);
  control->SetFixedHeight(height);
  return control;
}

CControlUI* Child(const CContainerUI& container, int index) { return container.GetItemAt(index); }

// A control that answers the list-item interface.
class ItemControl : public CControlUI {
 public:
  // FindSelectable tells items from plain controls by this answer. Other names go to the base
  // class, so the control still answers to those it knows.
  void* GetInterfaceByName(const StringW& name) override {
    if (name == L"ListItem") return this;
    return CControlUI::GetInterfaceByName(name);
  }
};

// The client area is the position less the inset: 100+5, 100+6, 300-7 and 200-8 give (105, 106,
// 293, 192). A maximum shrinks a child from its right and bottom edges (105+50=155), and a minimum
// may push it past the client area (105+400=505). Clipping such a child is left to painting.
TEST(Container, PlainPlacementGivesEveryChildTheClientArea) {
  CContainerUI container;
  container.SetInset(CUiRect(5, 6, 7, 8));
  CControlUI* plain = new CControlUI;
  CControlUI* limited = new CControlUI;
  limited->SetMaxWidth(50);
  limited->SetMaxHeight(20);
  CControlUI* large = new CControlUI;
  large->SetMinWidth(400);
  large->SetFixedHeight(10);  // The fixed size plays no part here.
  container.Add(plain);
  container.Add(limited);
  container.Add(large);
  container.SetPos(CUiRect(100, 100, 300, 200));

  EXPECT_EQ(plain->GetPos(), CUiRect(105, 106, 293, 192));
  EXPECT_EQ(limited->GetPos(), CUiRect(105, 106, 155, 126));
  EXPECT_EQ(large->GetPos(), CUiRect(105, 106, 505, 192));
  EXPECT_EQ(container.GetClientPos(), CUiRect(105, 106, 293, 192));
}

// An alignment name or value in the wrong case is ignored without an error, so the default of left
// or top stays. Each case starts with a new container, because a value left from the case before
// would hide that.
TEST(Container, AlignmentAttributesAreMatchedWithCase) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    UINT align;
    UINT valign;
  };
  const Case cases[] = {
      {L"childalign", L"center", kChildAlignCenter, kChildVAlignTop},
      {L"childalign", L"Center", kChildAlignLeft, kChildVAlignTop},
      {L"childalign", L"right", kChildAlignRight, kChildVAlignTop},
      {L"ChildAlign", L"right", kChildAlignLeft, kChildVAlignTop},
      {L"childvalign", L"vcenter", kChildAlignLeft, kChildVAlignCenter},
      {L"childvalign", L"bottom", kChildAlignLeft, kChildVAlignBottom},
      {L"childvalign", L"middle", kChildAlignLeft, kChildVAlignTop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name) + L"=" + c.value));
    CContainerUI container;
    container.SetAttribute(c.name, c.value);
    EXPECT_EQ(container.GetChildAlign(), c.align);
    EXPECT_EQ(container.GetChildVAlign(), c.valign);
  }

  // Unlike the alignment names, "INSET" is accepted in capitals, and so is the interface name
  // "icontainer" in small letters. A step size of 0 is stored as it is.
  CContainerUI container;
  container.SetAttribute(L"INSET", L"1,2,3,4");
  container.SetAttribute(L"childpadding", L"6");
  container.SetAttribute(L"mousechild", L"false");
  container.SetAttribute(L"scrollstepsize", L"0");
  EXPECT_EQ(container.GetInset(), CUiRect(1, 2, 3, 4));
  EXPECT_EQ(container.GetChildPadding(), 6);
  EXPECT_FALSE(container.IsMouseChildEnabled());
  EXPECT_EQ(container.GetScrollStepSize(), 0);
  EXPECT_NE(container.GetInterfaceByName(L"icontainer"), nullptr);
  EXPECT_EQ(container.GetInterfaceByName(L"Container"), &container);
  // The lookup returns an untyped pointer, so the address must be that of the CControlUI base. The
  // cast makes the comparison use the base address even if it differs from that of the whole
  // object.
  EXPECT_EQ(container.GetInterfaceByName(L"Control"), static_cast<CControlUI*>(&container));
}

// The counter is declared before the container and so is still alive when the container's
// destructor runs.
TEST(Container, RemovingChildren) {
  DeleteCounter counter;
  auto make = [&counter]() {
    CControlUI* control = new CControlUI;
    control->OnDestroy.Add(MakeDelegate(&counter, &DeleteCounter::OnDestroy));
    return control;
  };
  CContainerUI container;
  CControlUI* a = make();
  CControlUI* b = make();
  EXPECT_FALSE(container.Add(nullptr));
  container.Add(a);
  container.Add(b);

  // This control lives on the stack and was never added. Remove must refuse it and leave it alone,
  // because deleting it would corrupt the stack. Index 5 is likewise out of range for two
  // children.
  CControlUI stranger;
  EXPECT_FALSE(container.Remove(&stranger));
  EXPECT_FALSE(container.RemoveAt(5));
  EXPECT_EQ(counter.deleted, 0);

  EXPECT_TRUE(container.RemoveAt(0));
  EXPECT_EQ(counter.deleted, 1) << "without a manager the child is deleted at once";
  EXPECT_EQ(container.GetCount(), 1);
  EXPECT_EQ(container.GetItemAt(0), b);

  // Without auto-destroy the children only leave the list.
  container.SetAutoDestroy(false);
  // The list becomes c, b. With auto-destroy off, RemoveAll gives ownership of both back to the
  // test, so the count stays at 1 until the two explicit deletes bring it to 3.
  CControlUI* c = make();
  container.AddAt(c, 0);
  container.RemoveAll();
  EXPECT_EQ(container.GetCount(), 0);
  EXPECT_EQ(counter.deleted, 1);
  delete b;
  delete c;
  EXPECT_EQ(counter.deleted, 3);
}

TEST(Container, DelayedDestroyGoesThroughTheManager) {
  DeleteCounter counter;
  {
    // The manager comes first so that it outlives the container. The removed child waits with the
    // manager, and its deletion happens at the latest when this scope ends, which is why the
    // counter is declared outside.
    CPaintManagerUI manager;
    CContainerUI container;
    container.SetManager(&manager, nullptr, false);
    CControlUI* child = new CControlUI;
    child->OnDestroy.Add(MakeDelegate(&counter, &DeleteCounter::OnDestroy));
    container.Add(child);
    EXPECT_EQ(child->GetManager(), &manager);
    EXPECT_EQ(child->GetParent(), &container);
    container.Remove(child);
    EXPECT_EQ(counter.deleted, 0) << "the manager deletes it later";
  }
  EXPECT_EQ(counter.deleted, 1);

  // The container's own destruction deletes its children at once.
  CPaintManagerUI manager;
  // The container is on the heap so that it can be deleted while the manager is still alive. The
  // count must go from 1 to 2 at that delete, with no wait for the manager.
  CContainerUI* container = new CContainerUI;
  container->SetManager(&manager, nullptr, false);
  CControlUI* child = new CControlUI;
  child->OnDestroy.Add(MakeDelegate(&counter, &DeleteCounter::OnDestroy));
  container->Add(child);
  delete container;
  EXPECT_EQ(counter.deleted, 2);
}

// A move keeps the number of children, so the valid targets are 0 to count-1. Moving a from 0 to 2
// turns a, b, c into b, c, a and b slides down to 0. With three children, index 3 is refused
// although it would be one past the end for an insertion.
TEST(Container, SetItemIndexKeepsTheChildOnABadIndex) {
  CContainerUI container;
  CControlUI* a = new CControlUI;
  CControlUI* b = new CControlUI;
  CControlUI* c = new CControlUI;
  container.Add(a);
  container.Add(b);
  container.Add(c);
  EXPECT_TRUE(container.SetItemIndex(a, 2));
  EXPECT_EQ(container.GetItemIndex(a), 2);
  EXPECT_EQ(container.GetItemIndex(b), 0);
  EXPECT_FALSE(container.SetItemIndex(a, 3));
  EXPECT_FALSE(container.SetItemIndex(a, -1));
  EXPECT_EQ(container.GetCount(), 3) << "a refused move must not drop the child";
  EXPECT_EQ(container.GetItemIndex(a), 2);
  CControlUI stranger;
  EXPECT_FALSE(container.SetItemIndex(&stranger, 0));
}

// The leaf is a grandchild of the outer container, so these checks show that a change travels
// through the nested container and not just to direct children.
TEST(Container, VisibilityAndEnabledReachTheChildren) {
  CContainerUI outer;
  CContainerUI* inner = new CContainerUI;
  CControlUI* leaf = new CControlUI;
  inner->Add(leaf);
  outer.Add(inner);
  outer.SetVisible(false);
  EXPECT_FALSE(leaf->IsVisible());
  outer.SetVisible(true);
  EXPECT_TRUE(leaf->IsVisible());

  // A child added to a hidden container is hidden with it.
  outer.SetVisible(false);
  CControlUI* late = new CControlUI;
  outer.Add(late);
  EXPECT_FALSE(late->IsVisible());

  outer.SetEnabled(false);
  EXPECT_FALSE(leaf->IsEnabled());
}

TEST(Container, FloatingChildren) {
  struct Case {
    const wchar_t* name;
    UINT align;
    FloatPercent percent;
    SIZE xy;
    SIZE size;
    RECT expected;  // Relative to the container.
  };
  // Each case is worked out in a 200 x 100 container. An aligned axis ignores its offset: centred
  // x is (200-50)/2=75 and bottom y is 100-20=80. An odd remainder rounds down, so (100-21)/2
  // gives 39. Without alignment the near edge is fraction * extent + offset, and the far edge uses
  // its own fraction and adds the child's size: 0.25*200+3=53 and 0.25*200+3+10=63. With fractions
  // 0.5 and 1 and no width, the child spans 100 to 200.
  const Case cases[] = {
      {L"centre, bottom", kFloatAlignCenter | kFloatAlignBottom, {}, {30, 7}, {50, 20}, {75, 80, 125, 100}},
      {L"right, y offset", kFloatAlignRight, {}, {30, 7}, {50, 20}, {150, 7, 200, 27}},
      {L"vcentre, x offset", kFloatAlignVCenter, {}, {30, 7}, {50, 21}, {30, 39, 80, 60}},
      {L"right half", 0, {0.5, 0, 1, 0}, {0, 0}, {0, 30}, {100, 0, 200, 30}},
      {L"percent and offset", 0, {0.25, 0.5, 0.25, 0.5}, {3, 4}, {10, 10}, {53, 54, 63, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    CVerticalLayoutUI container;
    container.SetInset(CUiRect(10, 10, 10, 10));  // Floats ignore the inset.
    CControlUI* stacked = Sized(0, 40);
    CControlUI* floating = Sized(c.size.cx, c.size.cy);
    floating->SetFloat(true);
    floating->SetFloatAlign(c.align);
    floating->SetFloatPercent(c.percent);
    floating->SetFixedXY(c.xy);
    // The float goes in first on purpose. If it took up space, the stacked child after it would
    // start below y=510.
    container.Add(floating);
    container.Add(stacked);
    container.SetPos(CUiRect(1000, 500, 1200, 600));
    CUiRect expected = c.expected;
    expected.Offset(1000, 500);
    EXPECT_EQ(floating->GetPos(), expected);
    EXPECT_EQ(stacked->GetPos(), CUiRect(1010, 510, 1190, 550)) << "a float takes no part in the stacking";
  }
}

// Fractions that no screen could show (from a layout's "float" value or a
// caller) saturate like every other position instead of wrapping; one that
// is not a number counts as 0.
TEST(Container, FloatPercentagesAreCutToTheLayoutLimits) {
  // Converting a NaN, an infinity or any other double beyond the integer range to an integer is
  // undefined in C++, so such fractions have to be dealt with while they are still doubles.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr int kMax = kMaxLayoutCoordinate;
  struct Case {
    const char* name;
    FloatPercent percent;
    RECT expected;  // The container sits at (1000, 500, 1200, 600); the child is 50 x 20 at (3, 4).
  };
  // The cut happens twice. The product of fraction and extent is cut to the range from -kMax to
  // kMax, and the sum with origin and offset is cut again. A huge negative fraction therefore ends
  // at -kMax+1000+3 on the left, while a huge positive one stays at kMax. At 1e6 nothing is cut:
  // 1e6*200+1000+3=200001003. At 1342177.28 the product is 268435456, and adding 1003 passes the
  // limit, so left and right meet at kMax.
  const Case cases[] = {
      {"not a number", {kNaN, kNaN, kNaN, kNaN}, {1003, 504, 1053, 524}},
      {"infinite", {kInf, kInf, kInf, kInf}, {kMax, kMax, kMax, kMax}},
      {"minus infinite", {-kInf, -kInf, -kInf, -kInf}, {1003 - kMax, 504 - kMax, 1053 - kMax, 524 - kMax}},
      {"huge", {1e300, 1e300, 1e300, 1e300}, {kMax, kMax, kMax, kMax}},
      {"huge negative", {-1e300, -1e300, -1e300, -1e300}, {1003 - kMax, 504 - kMax, 1053 - kMax, 524 - kMax}},
      {"large, inside the limit", {1e6, 0, 1e6, 0}, {200001003, 504, 200001053, 524}},
      {"at the limit", {1342177.28, 0, 1342177.29, 0}, {kMax, 504, kMax, 524}},
      {"mixed", {kNaN, 0.5, 1e300, -kInf}, {1003, 554, kMax, 524 - kMax}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CContainerUI container;
    CControlUI* floating = Sized(50, 20);
    floating->SetFloat(true);
    floating->SetFloatPercent(c.percent);
    floating->SetFixedXY(CUiSize(3, 4));
    container.Add(floating);
    container.SetPos(CUiRect(1000, 500, 1200, 600));
    // A rectangle whose right or bottom came out before its left or top is
    // made empty by the control.
    const RECT& e = c.expected;
    // In the "mixed" case the top is 0.5*100+500+4=554 but the bottom comes out at 524-kMax, far
    // above it. The std::max calls below turn that into a bottom of 554, a rectangle of no height.
    const CUiRect& placed = floating->GetPos();
    EXPECT_THAT((std::vector<LONG>{placed.left, placed.top, placed.right, placed.bottom}),
                testing::ElementsAre(e.left, e.top, std::max(e.right, e.left), std::max(e.bottom, e.top)));
  }
}

TEST(Container, UpdateSearchCollectsEveryControlThatNeedsALayout) {
  // As the manager's partial layout pass searches: an answer means "this
  // subtree is placed by the control found".
  const FindControlProc collect = [](CControlUI* control, void* data) -> CControlUI* {
    // A null answer lets the search go on into the children, and a control ends it for that
    // subtree. The list is filled through the data pointer, because one return value could not
    // carry several controls.
    if (!control->IsUpdateNeeded()) return nullptr;
    static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
    return control;
  };
  CPaintManagerUI manager;
  CVerticalLayoutUI root;
  CControlUI* leaf = Sized(0, 20);
  CVerticalLayoutUI* inner = new CVerticalLayoutUI;
  CControlUI* innerLeaf = Sized(0, 20);
  inner->Add(innerLeaf);
  CVerticalLayoutUI* later = new CVerticalLayoutUI;
  later->Add(Sized(0, 20));
  root.Add(leaf);
  root.Add(inner);
  root.Add(later);
  root.SetManager(&manager, nullptr, false);
  // The layout pass leaves the root with no request of its own. If one were pending, the root
  // would answer first and the requests made below would never be reached.
  root.SetPos(CUiRect(0, 0, 100, 100));

  // The requests do not mark the root, which is what allows a partial pass. The inner container
  // answers for its subtree, so innerLeaf is not collected although it has a request too.
  leaf->RequestLayout();
  inner->RequestLayout();
  innerLeaf->RequestLayout();  // Inside a container that is placed anyway.
  later->RequestLayout();
  std::vector<CControlUI*> found;
  root.FindControl(collect, &found, kFindVisible | kFindUpdateTest | kFindMeFirst);
  EXPECT_THAT(found, testing::ElementsAre(leaf, inner, later));

  // The earlier requests are still pending here. Only the root is found because it is asked before
  // its children.
  found.clear();
  root.RequestLayout();
  root.FindControl(collect, &found, kFindVisible | kFindUpdateTest | kFindMeFirst);
  EXPECT_THAT(found, testing::ElementsAre(&root)) << "a root that needs a layout places everything";
}

// The children are 0 plain, 1 item, 2 disabled item, 3 item and 4 plain. Only enabled items count,
// so a search from 2 gives 3 forwards and 1 backwards. A start of 99 is brought back to 4 and one
// of -5 up to 0. A backward search that finds nothing turns forwards, but a forward one does not
// turn back: from 4 it gives -1. An empty container gives -1 as well.
TEST(Container, FindSelectable) {
  CContainerUI container;
  EXPECT_EQ(container.FindSelectable(0, true), -1);
  container.Add(new CControlUI);
  container.Add(new ItemControl);
  CControlUI* disabled = new ItemControl;
  disabled->SetEnabled(false);
  container.Add(disabled);
  container.Add(new ItemControl);
  container.Add(new CControlUI);
  EXPECT_EQ(container.FindSelectable(2, true), 3);
  EXPECT_EQ(container.FindSelectable(2, false), 1);
  EXPECT_EQ(container.FindSelectable(99, false), 3);
  EXPECT_EQ(container.FindSelectable(4, true), -1);
  EXPECT_EQ(container.FindSelectable(-5, false), 1) << "nothing backwards searches forwards from 0";
}

// After layout the stacked child covers (10, 10, 90, 60) and the float (0, 0, 30, 30). They share
// the square from 10 to 30, which is where the search order shows.
TEST(Container, HitTesting) {
  CVerticalLayoutUI container;
  container.SetInset(CUiRect(10, 10, 10, 10));
  CControlUI* top = Sized(0, 50);
  CControlUI* overlap = Sized(0, 0);
  overlap->SetFloat(true);
  overlap->SetFixedXY(CUiSize(0, 0));
  overlap->SetFixedWidth(30);
  overlap->SetFixedHeight(30);
  container.Add(top);
  container.Add(overlap);
  container.SetPos(CUiRect(0, 0, 100, 100));

  // Accepts the first control it is offered, so the result is simply the one that the search
  // reaches first.
  const FindControlProc self = [](CControlUI* c, void*) { return c; };
  struct Case {
    POINT point;
    UINT flags;
    CControlUI* expected;
  };
  const Case cases[] = {
      {{50, 30}, kFindHitTest, top},
      {{20, 20}, kFindHitTest, top},                      // First to last: the stacked child.
      {{20, 20}, kFindHitTest | kFindTopFirst, overlap},  // Topmost first: the float.
      {{5, 5}, kFindHitTest, overlap},                    // A float is hit over the inset.
      {{50, 5}, kFindHitTest, &container},                // The inset belongs to the container.
      {{50, 80}, kFindHitTest, &container},
      {{50, 30}, kFindHitTest | kFindMeFirst, &container},
      {{150, 30}, kFindHitTest, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " flags " << c.flags);
    // The search takes the point through an untyped, non-const pointer, so each case needs its own
    // writable copy.
    POINT point = c.point;
    EXPECT_EQ(container.FindControl(self, &point, c.flags), c.expected);
  }

  POINT point = {50, 30};
  // The two switches are opposites. With mouse children off, the container takes hits that would
  // go to its children. With the container's own mouse handling off, the children are still hit,
  // but empty space such as (50, 80) belongs to nobody.
  container.SetMouseChildEnabled(false);
  EXPECT_EQ(container.FindControl(self, &point, kFindHitTest), &container);
  container.SetMouseChildEnabled(true);
  container.SetMouseEnabled(false);
  EXPECT_EQ(container.FindControl(self, &point, kFindHitTest), top);
  point = {50, 80};
  EXPECT_EQ(container.FindControl(self, &point, kFindHitTest), nullptr)
      << "a container off the mouse is not hit";

  // The update test stops at a container that answers.
  const FindControlProc containerOnly = [](CControlUI* c, void*) {
    return c->GetInterfaceByName(L"Container") != nullptr ? c : nullptr;
  };
  // Neither call asks for a hit test, so there is no point to pass. Only the container itself
  // would answer here: with the update test the call still returns null, and without it the
  // container comes back.
  EXPECT_EQ(container.FindControl(containerOnly, nullptr, kFindUpdateTest), nullptr);
  EXPECT_EQ(container.FindControl(containerOnly, nullptr, 0), &container);
}

// A child of a box layout; minSize and maxSize limit its extent along the
// stacking direction.
struct ChildSpec {
  // In the tables a fixed size of 0 leaves that direction free. A minSize of 0 and a maxSize of
  // 9999 have no effect, as no layout there is larger than 301.
  int fixedWidth;
  int fixedHeight;
  RECT padding;
  int minSize;
  int maxSize;
};

// The entries in children and expected match by index. CheckPlacement checks as many children as
// expected has entries, so a new case needs one rectangle for each child.
struct BoxCase {
  const char* name;
  int width;
  int height;
  int childPadding;
  const wchar_t* align;  // "childalign" (vertical) or "childvalign" (horizontal).
  std::vector<ChildSpec> children;
  std::vector<RECT> expected;  // Relative to the layout.
};

// Lays the case's children out in a Layout at (20, 30) and checks where each
// went. minSize and maxSize limit the size along the layout's stacking
// direction: the height in a vertical layout, the width in a horizontal one.
template <typename Layout>
void CheckPlacement(const BoxCase& c) {
  // This is a plain constant used in ordinary ifs, so both branches are compiled for both layouts.
  // That works because the size limits of either direction belong to CControlUI.
  constexpr bool kVertical = std::is_same<Layout, CVerticalLayoutUI>::value;
  SCOPED_TRACE(c.name);
  Layout layout;
  layout.SetChildPadding(c.childPadding);
  layout.SetAttribute(kVertical ? L"childalign" : L"childvalign", c.align);
  for (const ChildSpec& spec : c.children) {
    CControlUI* child = Sized(spec.fixedWidth, spec.fixedHeight);
    child->SetPadding(spec.padding);
    if (kVertical) {
      child->SetMinHeight(spec.minSize);
      child->SetMaxHeight(spec.maxSize);
    } else {
      child->SetMinWidth(spec.minSize);
      child->SetMaxWidth(spec.maxSize);
    }
    layout.Add(child);
  }
  // Positioning comes last, so that a single layout pass sees the whole set of children with their
  // paddings and limits. The origin is not (0, 0), which would hide a layout that forgot to add
  // its own position.
  layout.SetPos(CUiRect(20, 30, 20 + c.width, 30 + c.height));
  for (size_t i = 0; i < c.expected.size(); ++i) {
    SCOPED_TRACE(i);
    CUiRect expected = c.expected[i];
    expected.Offset(20, 30);
    EXPECT_EQ(Child(layout, static_cast<int>(i))->GetPos(), expected);
  }
}

// Stretching children share what fixed sizes and paddings leave: 300-50=250 gives 125 each, and
// 301-100=201 gives 100 and then 101 to the last. With limits, the first of three takes 40 instead
// of 100, the second is raised to 200 and the last gets the remaining 60. Per-child padding adds
// up between neighbours: 3+20+2+4 puts the second child at 29. A centred child of odd width lands
// at 200/2-51/2=100-25=75, not at the 74 that (200-51)/2 would give.
TEST(VerticalLayout, Placement) {
  const RECT none = {0, 0, 0, 0};
  // clang-format off
  const BoxCase cases[] = {
      {"fixed and two stretching", 100, 300, 0, L"left",
       {{0, 50, none, 0, 9999}, {0, 0, none, 0, 9999}, {0, 0, none, 0, 9999}},
       {{0, 0, 100, 50}, {0, 50, 100, 175}, {0, 175, 100, 300}}},
      {"the last stretching child takes the remainder", 100, 301, 0, L"left",
       {{0, 100, none, 0, 9999}, {0, 0, none, 0, 9999}, {0, 0, none, 0, 9999}},
       {{0, 0, 100, 100}, {0, 100, 100, 200}, {0, 200, 100, 301}}},
      {"child padding", 100, 300, 10, L"left",
       {{0, 20, none, 0, 9999}, {0, 20, none, 0, 9999}, {0, 20, none, 0, 9999}},
       {{0, 0, 100, 20}, {0, 30, 100, 50}, {0, 60, 100, 80}}},
      {"per-child padding", 100, 100, 0, L"left",
       {{0, 20, {5, 3, 7, 2}, 0, 9999}, {0, 0, {1, 4, 2, 6}, 0, 9999}},
       {{5, 3, 93, 23}, {1, 29, 98, 94}}},
      {"stretching within limits", 100, 300, 0, L"left",
       {{0, 0, none, 0, 40}, {0, 0, none, 200, 9999}, {0, 0, none, 0, 9999}},
       {{0, 0, 100, 40}, {0, 40, 100, 240}, {0, 240, 100, 300}}},
      {"a fixed height below the minimum", 100, 300, 0, L"left",
       {{0, 10, none, 30, 9999}},
       {{0, 0, 100, 30}}},
      {"fixed widths, left", 60, 100, 0, L"left",
       {{100, 20, none, 0, 9999}, {40, 20, none, 0, 9999}},
       {{0, 0, 60, 20}, {0, 20, 40, 40}}},
      {"centre", 200, 100, 0, L"center",
       {{50, 20, none, 0, 9999}, {51, 20, none, 0, 9999}},
       {{75, 0, 125, 20}, {75, 20, 126, 40}}},
      {"right with padding", 200, 100, 0, L"right",
       {{50, 20, {0, 0, 10, 0}, 0, 9999}},
       {{140, 0, 190, 20}}},
  };
  // clang-format on
  for (const BoxCase& c : cases) CheckPlacement<CVerticalLayoutUI>(c);
}

// The mirror of the vertical cases: minSize and maxSize limit the width.
TEST(HorizontalLayout, Placement) {
  // Along the width the numbers run as in the vertical layout: 3+20+2+4 starts the second padded
  // child at x=29. Across it, a fixed height of 60 is cut to the layout's 40, an odd height
  // centres at 40/2-11/2=20-5=15, and a bottom padding of 5 puts a child of 10 at 25 to 35.
  const RECT none = {0, 0, 0, 0};
  // clang-format off
  const BoxCase cases[] = {
      {"fixed and two stretching", 300, 40, 0, L"top",
       {{50, 0, none, 0, 9999}, {0, 0, none, 0, 9999}, {0, 0, none, 0, 9999}},
       {{0, 0, 50, 40}, {50, 0, 175, 40}, {175, 0, 300, 40}}},
      {"the last stretching child takes the remainder", 301, 40, 0, L"top",
       {{100, 0, none, 0, 9999}, {0, 0, none, 0, 9999}, {0, 0, none, 0, 9999}},
       {{0, 0, 100, 40}, {100, 0, 200, 40}, {200, 0, 301, 40}}},
      {"child padding", 300, 40, 10, L"top",
       {{20, 0, none, 0, 9999}, {20, 0, none, 0, 9999}, {20, 0, none, 0, 9999}},
       {{0, 0, 20, 40}, {30, 0, 50, 40}, {60, 0, 80, 40}}},
      {"per-child padding", 100, 100, 0, L"top",
       {{20, 0, {3, 5, 2, 7}, 0, 9999}, {0, 0, {4, 1, 6, 2}, 0, 9999}},
       {{3, 5, 23, 93}, {29, 1, 94, 98}}},
      {"stretching within limits", 300, 40, 0, L"top",
       {{0, 0, none, 0, 40}, {0, 0, none, 200, 9999}, {0, 0, none, 0, 9999}},
       {{0, 0, 40, 40}, {40, 0, 240, 40}, {240, 0, 300, 40}}},
      {"fixed heights clipped to the layout", 300, 40, 0, L"top",
       {{20, 10, none, 0, 9999}, {20, 60, none, 0, 9999}},
       {{0, 0, 20, 10}, {20, 0, 40, 40}}},
      {"vertical centre", 300, 40, 0, L"vcenter",
       {{20, 10, none, 0, 9999}, {20, 11, none, 0, 9999}},
       {{0, 15, 20, 25}, {20, 15, 40, 26}}},
      {"bottom with padding", 300, 40, 0, L"bottom",
       {{20, 10, {0, 0, 0, 5}, 0, 9999}},
       {{0, 25, 20, 35}}},
  };
  // clang-format on
  for (const BoxCase& c : cases) CheckPlacement<CHorizontalLayoutUI>(c);
}

// 144 DPI is 1.5 times the standard 96, so an inset of 2 becomes 3, a padding of 4 becomes 6 and a
// height of 20 becomes 30. The first child covers 3 to 33 and the second starts at 33+6=39. The
// rectangle given to SetPos is already in pixels and is not scaled.
TEST(BoxLayouts, InsetAndPaddingAtAScale) {
  CPaintManagerUI manager;
  manager.GetDpiScaler()->SetDpi(144);
  CVerticalLayoutUI layout;
  layout.SetManager(&manager, nullptr, false);
  layout.SetInset(CUiRect(2, 2, 2, 2));
  layout.SetChildPadding(4);
  layout.Add(Sized(0, 20));
  layout.Add(Sized(0, 20));
  layout.SetPos(CUiRect(0, 0, 300, 300));
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(3, 3, 297, 33));
  EXPECT_EQ(Child(layout, 1)->GetPos(), CUiRect(3, 39, 297, 69));

  // The plain container, its client area and hit tests scale the inset too.
  CContainerUI plain;
  plain.SetManager(&manager, nullptr, false);
  plain.SetInset(CUiRect(2, 2, 2, 2));
  plain.Add(new CControlUI);
  plain.SetPos(CUiRect(0, 0, 100, 100));
  EXPECT_EQ(Child(plain, 0)->GetPos(), CUiRect(3, 3, 97, 97));
  EXPECT_EQ(plain.GetClientPos(), CUiRect(3, 3, 97, 97));
  const FindControlProc self = [](CControlUI* c, void*) { return c; };
  // The x of 2 is chosen to lie between the two readings of the inset. It is outside the child
  // with the scaled inset of 3, but an unscaled inset of 2 would make it hit the child.
  POINT inInset = {2, 50};
  EXPECT_EQ(plain.FindControl(self, &inInset, kFindHitTest), &plain);
}

// Five children of 100 need 500 in a view of 300, which leaves a range of 200. The bar is 16 wide,
// so the children get 200-16=184. The steps build on one another: each check starts from the
// scroll position that the previous one left.
TEST(VerticalLayout, ScrollBarAppearsForTallContent) {
  CPaintManagerUI manager;
  NotifyLog log;
  manager.AddNotifyListener(&log);
  CVerticalLayoutUI layout;
  layout.SetManager(&manager, nullptr, false);
  layout.SetAttribute(L"vscrollbar", L"true");
  CScrollBarUI* bar = layout.GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  bar->SetLineSize(20);
  for (int i = 0; i < 5; ++i) layout.Add(Sized(0, 100));
  layout.SetPos(CUiRect(0, 0, 200, 300));

  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 200);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  EXPECT_EQ(bar->GetPos(), CUiRect(184, 0, 200, 300));
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(0, 0, 184, 100)) << "narrower by the bar's width";
  EXPECT_EQ(Child(layout, 4)->GetPos(), CUiRect(0, 400, 184, 500));
  EXPECT_EQ(layout.GetScrollRange(), CUiSize(0, 200));

  // Scrolling moves the children and reports the line at the top.
  layout.SetScrollPos(0, 40);
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(0, -40, 184, 60));
  ASSERT_THAT(log.types, testing::ElementsAre(L"scroll"));
  EXPECT_EQ(log.wParams[0], 3u);
  layout.SetScrollPos(0, 40);
  EXPECT_EQ(log.types.size(), 1u) << "no change, no notification";

  // A relayout keeps the scrolled position.
  layout.SetPos(CUiRect(0, 0, 200, 300));
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(0, -40, 184, 60));

  // One event object is reused for the keys and the wheel, with only the changed fields set again.
  // End goes to the full range of 200 and Home back to 0.
  ControlEvent event;
  event.sender = &layout;
  event.type = kEventKeyDown;
  event.key = VK_END;
  layout.DispatchEvent(event);
  EXPECT_EQ(layout.GetScrollPos(), CUiSize(0, 200));
  event.key = VK_HOME;
  layout.DispatchEvent(event);
  EXPECT_EQ(layout.GetScrollPos(), CUiSize(0, 0));
  event.key = VK_NEXT;
  layout.DispatchEvent(event);
  EXPECT_EQ(layout.GetScrollPos(), CUiSize(0, 200)) << "a page is the visible height, clamped";

  // A step size set on the layout takes the place of the bar's line size of 20: the wheel moves
  // from 200 to 185 and back. A wParam of 0 scrolls up and 1 scrolls down.
  layout.SetScrollStepSize(15);
  event.type = kEventScrollWheel;
  event.wParam = 0;  // Up.
  layout.DispatchEvent(event);
  EXPECT_EQ(layout.GetScrollPos(), CUiSize(0, 185));
  event.wParam = 1;
  layout.DispatchEvent(event);
  EXPECT_EQ(layout.GetScrollPos(), CUiSize(0, 200));

  // Content that fits again hides the bar.
  layout.RemoveAt(0);
  layout.RemoveAt(0);
  layout.RemoveAt(0);
  layout.SetPos(CUiRect(0, 0, 200, 300));
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(0, 0, 200, 100));
  // The log is declared after the manager and destroyed before it, so it has to be taken off the
  // list first or the manager would keep a dangling pointer.
  manager.RemoveNotifyListener(&log);
}

// The content is 500 wide in a view of 300, so the range is 200, and the bar takes 16 from the
// height. At the end position the last child moves from 400 to 200 and touches the right edge. No
// manager is set, which shows that scrolling works without one.
TEST(HorizontalLayout, ScrollBarAppearsForWideContent) {
  CHorizontalLayoutUI layout;
  layout.SetAttribute(L"hscrollbar", L"true");
  for (int i = 0; i < 5; ++i) layout.Add(Sized(100, 0));
  layout.SetPos(CUiRect(0, 0, 300, 100));
  CScrollBarUI* bar = layout.GetHorizontalScrollBar();
  ASSERT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 200);
  EXPECT_EQ(bar->GetPos(), CUiRect(0, 84, 300, 100));
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(0, 0, 100, 84)) << "shorter by the bar's height";

  ControlEvent event;
  event.sender = &layout;
  event.type = kEventKeyDown;
  event.key = VK_END;  // Keys scroll sideways without a vertical bar.
  layout.DispatchEvent(event);
  EXPECT_EQ(layout.GetScrollPos(), CUiSize(200, 0));
  EXPECT_EQ(Child(layout, 4)->GetPos(), CUiRect(200, 0, 300, 84));
  event.key = VK_UP;
  layout.DispatchEvent(event);
  EXPECT_EQ(layout.GetScrollPos(), CUiSize(192, 0)) << "a line is 8 pixels without a step size";
}

// With both bars shown the client area is 84 x 84, and the range is 200-84=116 each way. Ranges
// taken from the full 100 would stop at 100 and leave the last 16 pixels out of reach. The bars
// end at 84 and leave the corner between them free.
TEST(VerticalLayout, BothScrollBarsGetTheRangesOfTheFinalClientArea) {
  CVerticalLayoutUI layout;
  layout.EnableScrollBar(true, true);
  layout.Add(Sized(200, 200));
  layout.SetPos(CUiRect(0, 0, 100, 100));
  CScrollBarUI* vertical = layout.GetVerticalScrollBar();
  CScrollBarUI* horizontal = layout.GetHorizontalScrollBar();
  ASSERT_TRUE(vertical->IsVisible());
  ASSERT_TRUE(horizontal->IsVisible());
  // Each bar takes 16 pixels from the other direction's client extent.
  EXPECT_EQ(vertical->GetScrollRange(), 116);
  EXPECT_EQ(horizontal->GetScrollRange(), 116);
  EXPECT_EQ(vertical->GetPos(), CUiRect(84, 0, 100, 84));
  EXPECT_EQ(horizontal->GetPos(), CUiRect(0, 84, 84, 100));
  // Positions beyond the range are cut to 116, so the child's far edges come to 200-116=84, the
  // edge of the client area.
  layout.SetScrollPos(1000, 1000);
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(-116, -116, 84, 84))
      << "the content's far corner reaches the view";
}

// A stretching child asks for no height of its own, so the content never exceeds the view.
// Counting its stretched size as content could bring up a bar that nothing needs.
TEST(VerticalLayout, StretchingChildWithAScrollBarFits) {
  CVerticalLayoutUI layout;
  layout.EnableScrollBar(true, false);
  layout.Add(Sized(0, 0));
  layout.SetPos(CUiRect(0, 0, 100, 100));
  EXPECT_FALSE(layout.GetVerticalScrollBar()->IsVisible()) << "a stretching child needs no scrolling";
  EXPECT_EQ(Child(layout, 0)->GetPos(), CUiRect(0, 0, 100, 100));
}

// A child with no fixed size across the layout fills the view plus the range, 100+50=150, and so
// stays as wide as the scrolled content instead of ending in the middle of it.
TEST(BoxLayouts, CrossAxisSpansTheOtherScrollRange) {
  // A vertical layout shares the horizontal range out across its width...
  CVerticalLayoutUI vertical;
  vertical.EnableScrollBar(false, true);
  vertical.Add(Sized(150, 20));
  vertical.Add(Sized(0, 20));
  vertical.SetPos(CUiRect(0, 0, 100, 100));
  ASSERT_TRUE(vertical.GetHorizontalScrollBar()->IsVisible());
  EXPECT_EQ(vertical.GetHorizontalScrollBar()->GetScrollRange(), 50);
  EXPECT_EQ(Child(vertical, 1)->GetPos(), CUiRect(0, 20, 150, 40));

  // ...and a horizontal layout the vertical range across its height.
  CHorizontalLayoutUI horizontal;
  horizontal.EnableScrollBar(true, false);
  horizontal.Add(Sized(20, 150));
  horizontal.Add(Sized(20, 0));
  horizontal.SetPos(CUiRect(0, 0, 100, 100));
  ASSERT_TRUE(horizontal.GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(horizontal.GetVerticalScrollBar()->GetScrollRange(), 50);
  EXPECT_EQ(Child(horizontal, 1)->GetPos(), CUiRect(20, 0, 40, 150));
}

TEST(Container, ScrollBarDefaultsAndStyles) {
  CPaintManagerUI manager;
  // The default list and the style are registered, and the manager is set, before any bar exists.
  // The attribute creates the bar, and the defaults registered under its name are applied to it
  // then.
  manager.AddDefaultAttributeList(L"VScrollBar", L"linesize=\"20\" showbutton1=\"false\"");
  manager.AddStyle(L"thin", L"width=\"8\"");
  CContainerUI container;
  container.SetManager(&manager, nullptr, false);
  container.SetAttribute(L"vscrollbar", L"true");
  ASSERT_NE(container.GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(container.GetVerticalScrollBar()->GetLineSize(), 20);
  EXPECT_FALSE(container.GetVerticalScrollBar()->GetShowButton1());
  EXPECT_EQ(container.GetVerticalScrollBar()->GetOwner(), &container);

  // Setting a style is enough to create the horizontal bar, with no "hscrollbar" attribute.
  // Switching the vertical bar off later removes it, so the getter returns null instead of a
  // hidden bar.
  container.SetAttribute(L"hscrollbarstyle", L"thin");
  ASSERT_NE(container.GetHorizontalScrollBar(), nullptr);
  EXPECT_TRUE(container.GetHorizontalScrollBar()->IsHorizontal());
  EXPECT_EQ(container.GetHorizontalScrollBar()->GetFixedWidth(), 8);
  EXPECT_NE(container.GetVerticalScrollBar(), nullptr) << "the vertical bar stays";

  container.SetAttribute(L"vscrollbar", L"false");
  EXPECT_EQ(container.GetVerticalScrollBar(), nullptr);
  EXPECT_NE(container.GetHorizontalScrollBar(), nullptr);
}

// Drags of the separator band: events as the manager sends them.
class Separator : public testing::Test {
 protected:
  // Skips the manager, so a control can be tested alone. The coordinates are in the same space as
  // the rectangles given to SetPos.
  void Send(CControlUI& control, int type, int x, int y) {
    ControlEvent event;
    event.type = type;
    event.sender = &control;
    event.mouse = {x, y};
    control.DispatchEvent(event);
  }
};

TEST_F(Separator, VerticalDragCountsMovesBeyondTheBand) {
  struct Case {
    const char* name;
    std::vector<int> moves;
    int height;
  };
  std::vector<int> steps;
  // Twenty moves of one pixel, starting right after the press at 97. Together they cover the same
  // distance as the single move to 117.
  for (int y = 98; y <= 117; ++y) steps.push_back(y);
  // The band covers y 96 to 100. A downward move counts only when the mouse has reached the bottom
  // edge plus the band, here 104. One jump to 117 adds 117-97=20 and gives 120. In single steps,
  // 98 to 103 are lost and 104 to 117 add 14, which gives 114. Moving back from 117 to 60 takes 57
  // off 120 and leaves 63.
  const Case cases[] = {
      {"one move", {117}, 120},
      {"one-pixel steps", steps, 114},
      {"back up", {117, 60}, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVerticalLayoutUI root;
    CVerticalLayoutUI* layout = new CVerticalLayoutUI;
    layout->SetAttribute(L"sepheight", L"4");
    root.Add(layout);
    root.Add(Sized(0, 0));
    root.SetPos(CUiRect(0, 0, 100, 400));
    // The root has just shared its height between two stretching children, so the layout is put
    // back to a height of 100 to have the band where the press expects it.
    layout->SetPos(CUiRect(0, 0, 100, 100));
    EXPECT_EQ(layout->GetControlFlags(), static_cast<UINT>(kControlFlagSetCursor));

    Send(*layout, kEventButtonDown, 50, 97);
    for (int y : c.moves) Send(*layout, kEventMouseMove, 50, y);
    EXPECT_EQ(layout->GetFixedHeight(), c.height);
    // The fixed height already changes while the mouse moves, but the position follows only on
    // release, when the parent lays its children out again.
    Send(*layout, kEventButtonUp, 50, c.moves.back());
    EXPECT_EQ(layout->GetPos(), CUiRect(0, 0, 100, c.height));
  }
}

// At 144 DPI the band is 6 pixels, from 94 to 100, so a press at 97 hits it. The drag adds 20 and
// gives 120 pixels, which are 80 design units. Storing 120 unconverted would make the getter
// return 180.
TEST_F(Separator, DraggedSizeIsKeptInDesignUnits) {
  CPaintManagerUI manager;
  manager.GetDpiScaler()->SetDpi(144);
  CVerticalLayoutUI layout;
  layout.SetManager(&manager, nullptr, false);
  layout.SetAttribute(L"sepheight", L"4");
  layout.SetPos(CUiRect(0, 0, 100, 100));
  Send(layout, kEventButtonDown, 50, 97);
  Send(layout, kEventMouseMove, 50, 117);
  EXPECT_EQ(layout.GetFixedHeight(), 120) << "the scaled getter gives back the dragged pixels";

  // A layout deleted in the middle of a drag leaves no band to paint.
  CVerticalLayoutUI* dragged = new CVerticalLayoutUI;
  dragged->SetManager(&manager, nullptr, false);
  dragged->SetAttribute(L"sepheight", L"4");
  dragged->SetPos(CUiRect(0, 0, 100, 100));
  Send(*dragged, kEventButtonDown, 50, 98);
  delete dragged;
  // A result of false means the layout was no longer registered for painting, so its destruction
  // had already taken it off the manager's list. Had it stayed there, the next paint would have
  // used freed memory.
  EXPECT_FALSE(manager.RemoveAfterPaintControl(dragged));
  Send(layout, kEventButtonUp, 50, 117);
}

TEST_F(Separator, LimitsTopBandAndPressOutsideTheBand) {
  CVerticalLayoutUI layout;
  layout.SetAttribute(L"sepheight", L"4");
  layout.SetMinHeight(90);
  layout.SetPos(CUiRect(0, 0, 100, 100));
  Send(layout, kEventButtonDown, 50, 50);  // Not in the band: no drag.
  Send(layout, kEventMouseMove, 50, 150);
  EXPECT_EQ(layout.GetFixedHeight(), 0);
  Send(layout, kEventButtonUp, 50, 150);

  // The band is at 96 to 100. Moving from 98 to 80 would give 100-18=82, which the minimum raises
  // to 90. A further move up changes nothing, as the layout is already at its minimum.
  Send(layout, kEventButtonDown, 50, 98);
  Send(layout, kEventMouseMove, 50, 80);
  EXPECT_EQ(layout.GetFixedHeight(), 90) << "stopped at the minimum height";
  Send(layout, kEventMouseMove, 50, 40);
  EXPECT_EQ(layout.GetFixedHeight(), 90);
  Send(layout, kEventButtonUp, 50, 40);

  // A negative size puts the band at the top; the top edge moves.
  CVerticalLayoutUI top;
  top.SetAttribute(L"sepheight", L"-4");
  top.SetAttribute(L"sepimm", L"true");
  top.SetPos(CUiRect(0, 100, 100, 200));
  Send(top, kEventButtonDown, 50, 101);
  Send(top, kEventMouseMove, 50, 90);
  EXPECT_EQ(top.GetFixedHeight(), 111);
  EXPECT_EQ(top.GetPos(), CUiRect(0, 89, 100, 200)) << "immediate mode follows the mouse";

  // A disabled layout must not ask for the resize cursor, since its band cannot be dragged.
  CVerticalLayoutUI disabled;
  disabled.SetAttribute(L"sepheight", L"4");
  disabled.SetEnabled(false);
  EXPECT_EQ(disabled.GetControlFlags(), 0u);
}

TEST_F(Separator, HorizontalThresholds) {
  struct Case {
    const char* name;
    int sep;
    int press;
    std::vector<int> moves;
    int maxWidth;
    int width;
  };
  // Steps inside the right band count at once: 99 to 102 after a press at 98 give 104. A move to
  // 130 would give 132 and is held at 110. From there, going back to 125 is ignored because the
  // mouse is still right of the edge, but it becomes the new reference point: the move to 105
  // takes off 125-105=20 and leaves 90. On the left band the signs turn round, so moving from 1 to
  // -9 adds 10.
  const Case cases[] = {
      {"right band, one move", 4, 98, {117}, 9999, 119},
      {"right band, steps follow the mouse", 4, 98, {99, 100, 101, 102}, 9999, 104},
      {"stopped at the maximum", 4, 98, {130}, 110, 110},
      {"leftward with the mouse right of the edge is ignored", 4, 98, {130, 125}, 110, 110},
      {"leftward from inside moves", 4, 98, {130, 125, 105}, 110, 90},
      {"left band", -4, 1, {-9}, 9999, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHorizontalLayoutUI layout;
    layout.SetAttribute(L"sepwidth", c.sep > 0 ? L"4" : L"-4");
    layout.SetMaxWidth(c.maxWidth);
    layout.SetPos(CUiRect(0, 0, 100, 50));
    Send(layout, kEventButtonDown, c.press, 25);
    for (int x : c.moves) Send(layout, kEventMouseMove, x, 25);
    EXPECT_EQ(layout.GetFixedWidth(), c.width);
  }
}

// Painting a tree into an off-screen surface.
class LayoutPaint : public testing::Test {
 protected:
  // A fixture member outlives the controls that the tests declare as locals, so they can still
  // reach their manager while they are destroyed.
  CPaintManagerUI manager_;
  DibSurface surface_{100, 100, 0xFF000000};
};

// The child area runs from 10 to 90, and the child's minimum width makes it reach to 210. At x=95
// the root's blue must therefore show and not the child's red. The float is at (0, 0, 20, 20),
// half of it over the inset, where it must not be clipped.
TEST_F(LayoutPaint, ChildrenAreClippedToTheChildArea) {
  CContainerUI root;
  root.SetManager(&manager_, nullptr, false);
  root.SetInset(CUiRect(10, 10, 10, 10));
  root.SetBkColor(0xFF0000FF);
  CControlUI* child = new CControlUI;
  child->SetBkColor(0xFFFF0000);
  child->SetMinWidth(200);  // Wider than the container.
  root.Add(child);
  CControlUI* floating = Sized(20, 20);
  floating->SetFloat(true);
  floating->SetBkColor(0xFF00FF00);
  root.Add(floating);
  root.SetPos(CUiRect(0, 0, 100, 100));

  ASSERT_TRUE(root.Paint(surface_.dc(), CUiRect(0, 0, 100, 100), nullptr));
  EXPECT_EQ(surface_.Rgb(50, 50), 0xFF0000u);
  EXPECT_EQ(surface_.Rgb(95, 50), 0x0000FFu) << "the child is clipped at the inset";
  EXPECT_EQ(surface_.Rgb(5, 5), 0x00FF00u) << "a float paints over the inset";
  EXPECT_EQ(surface_.Rgb(25, 50), 0xFF0000u);

  // A paint rectangle inside the inset reaches only floats.
  surface_.Fill(0xFF000000);
  root.Paint(surface_.dc(), CUiRect(0, 0, 8, 8), nullptr);
  EXPECT_EQ(surface_.Rgb(5, 5), 0x00FF00u);
  EXPECT_EQ(surface_.Rgb(50, 50), 0u);

  // Painting stops at the stop control; the rest stays unpainted.
  surface_.Fill(0xFF000000);
  // A stop control makes Paint return false to say that it ended early. The child before the float
  // is painted, and at (5, 5) the root's own background remains.
  EXPECT_FALSE(root.Paint(surface_.dc(), CUiRect(0, 0, 100, 100), floating));
  EXPECT_EQ(surface_.Rgb(50, 50), 0xFF0000u);
  EXPECT_EQ(surface_.Rgb(5, 5), 0x0000FFu);
}

// The layout ends at 50 with its band at 46 to 50. A drag from 48 to 80 moves the edge by 32 to
// 82, so the band is drawn at 78 to 82: y=80 is inside it and y=70 is not.
TEST_F(LayoutPaint, SeparatorDragBand) {
  CVerticalLayoutUI root;
  root.SetManager(&manager_, nullptr, false);
  CVerticalLayoutUI* layout = new CVerticalLayoutUI;
  layout->SetAttribute(L"sepheight", L"4");
  root.Add(layout);
  root.SetPos(CUiRect(0, 0, 100, 100));
  layout->SetPos(CUiRect(0, 0, 100, 50));

  ControlEvent event;
  event.sender = layout;
  event.type = kEventButtonDown;
  event.mouse = {50, 48};
  layout->DispatchEvent(event);
  event.type = kEventMouseMove;
  event.mouse = {50, 80};
  layout->DispatchEvent(event);
  surface_.Fill(0xFFFFFFFF);
  // Called directly on a white surface, so the pixels show the band alone and not the tree beneath
  // it.
  layout->PostPaint(surface_.dc(), CUiRect(0, 0, 100, 100));
  // Black at alpha 0xAA over white leaves 0x55.
  EXPECT_TRUE(test::Near(surface_.Pixel(50, 80), 0xFF555555, 2)) << std::hex << surface_.Pixel(50, 80);
  EXPECT_EQ(surface_.Rgb(50, 70), 0xFFFFFFu);
  EXPECT_EQ(layout->GetPos(), CUiRect(0, 0, 100, 50)) << "only the band moves until the release";
}

// The layouts under a real window's manager: wheel scrolling and a
// separator drag arrive as window messages.
class LayoutInWindow : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a window
    // that did not open.
    ASSERT_TRUE(host_.Open(200, 300));
    root_ = new CVerticalLayoutUI;
    root_->SetBkColor(0xFFFFFFFF);
    // The manager is handed the root here, and the fixture keeps only a pointer to it for the
    // tests, with no delete of its own.
    host_.manager.SetRootControl(root_);
  }
  // SendMessageW returns after the window procedure has handled the message, so its effects can be
  // checked on the next line without running a message loop.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(host_.GetHWND(), message, wParam, lParam);
  }
  // UpdateWindow has a pending paint handled at once. Waiting layout requests are carried out with
  // it, so the tests call this before they look at positions or pixels.
  void Paint() { UpdateWindow(host_.GetHWND()); }
  DWORD WindowPixel(int x, int y) {
    const ppx::base::ScopedGetDC dc(host_.GetHWND());
    const COLORREF color = GetPixel(dc.Get(), x, y);
    // GetPixel returns red in the lowest byte. Passing blue first and red last to RGB swaps them:
    // pure red, 0x000000FF, becomes 0x00FF0000 and can be compared with the colours as the tests
    // write them.
    return RGB(GetBValue(color), GetGValue(color), GetRValue(color));  // As 0x00RRGGBB.
  }

  test::HostWindow host_;
  CVerticalLayoutUI* root_ = nullptr;
};

TEST_F(LayoutInWindow, WheelScrollsTheLayoutUnderTheMouse) {
  root_->SetAttribute(L"vscrollbar", L"true");
  root_->SetAttribute(L"scrollstepsize", L"30");
  for (int i = 0; i < 5; ++i) root_->Add(Sized(0, 100));
  Paint();
  ASSERT_EQ(root_->GetScrollRange(), CUiSize(0, 200));

  RECT window;
  GetWindowRect(host_.GetHWND(), &window);
  // Wheel messages carry screen coordinates, unlike button and move messages, which use client
  // coordinates. The point is therefore built from the window's place on the screen.
  const LPARAM screenPoint = MAKELPARAM(window.left + 50, window.top + 50);
  // The signed wheel distance travels in the high word, and a negative value means down. The cast
  // to WORD keeps its 16-bit pattern. One notch moves by the step size of 30.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), screenPoint);
  EXPECT_EQ(root_->GetScrollPos(), CUiSize(0, 30)) << "the child under the mouse passes the wheel up";
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), screenPoint);
  EXPECT_EQ(root_->GetScrollPos(), CUiSize(0, 0));
}

// The band lies at y 96 to 100. Dragging from 98 to 130 moves the edge by 32 to 132, so the band
// shows at 128 to 132, dark at 130 while 110 stays white. After the release the upper layout ends
// at 132 and the stretching control takes the rest, 132 to 300.
TEST_F(LayoutInWindow, SeparatorDragShowsTheBandThenResizes) {
  CVerticalLayoutUI* top = new CVerticalLayoutUI;
  top->SetAttribute(L"sepheight", L"4");
  top->SetFixedHeight(100);
  root_->Add(top);
  CControlUI* rest = Sized(0, 0);
  root_->Add(rest);
  Paint();
  ASSERT_EQ(top->GetPos(), CUiRect(0, 0, 200, 100));

  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 98));
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 130));
  Paint();
  EXPECT_EQ(top->GetPos(), CUiRect(0, 0, 200, 100)) << "the layout waits for the release";
  EXPECT_TRUE(test::Near(WindowPixel(50, 130), 0x555555, 3)) << std::hex << WindowPixel(50, 130);
  EXPECT_EQ(WindowPixel(50, 110), 0xFFFFFFu);

  Send(WM_LBUTTONUP, 0, MAKELPARAM(50, 130));
  Paint();
  EXPECT_EQ(top->GetPos(), CUiRect(0, 0, 200, 132));
  EXPECT_EQ(rest->GetPos(), CUiRect(0, 132, 200, 300));
  EXPECT_EQ(WindowPixel(50, 130), 0xFFFFFFu) << "the band is gone";
}

}  // namespace
}  // namespace Dovra
