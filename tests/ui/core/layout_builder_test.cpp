/*
 * Tests of the layout builder, which turns layout markup into a control tree and applies the root
 * element's attributes, fonts and defaults to a paint manager. Most tests pass the markup as a
 * string to Create together with a manager bound to a hidden window, then read the result back
 * from the manager, the window's real size or the tree. A tree that is never given to
 * SetRootControl stays with the test, usually in a unique_ptr. The folder tests write files into a
 * temporary resource folder to check includes and child layouts, above all the bounds on count,
 * depth and total work. The self-nesting child layouts are built on a separate thread, so that a
 * stack overflow is seen as an unfinished run.
 */
#include "ui/core/LayoutBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "tests/support/temp_dir.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"
#include "ui/core/ShadowUI.h"

namespace {

using namespace Dovra;

// A hidden popup window for a paint manager to bind to.
class TestWindow {
 public:
  // Every instance registers the same class name. From the second one on RegisterClassW fails
  // because the class exists, and its result is ignored, as CreateWindowExW can use the class
  // already registered. The window starts at 100 x 100, so a test that expects 400 x 300 can only
  // pass if the builder resized it.
  TestWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"LayoutBuilderTestWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 10, 10, 100, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
  }
  ~TestWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }
  // Reads the outer size in real pixels from the system, independent of what the manager believes
  // it set.
  SIZE Size() const {
    RECT rect = {};
    GetWindowRect(window_, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }

 private:
  HWND window_ = nullptr;
};

// A window, its manager, and the tree the builder returned.
struct Window {
  Window() { manager.BindWindow(window.get(), L"test"); }
  // Members are destroyed in reverse order, so the manager goes while the window it is bound to
  // still exists. Keep the window declared first.
  TestWindow window;
  CPaintManagerUI manager;
};

// Creates the controls that the factory does not know.
class RecordingCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const wchar_t* class_name) override {
    // Recorded before the decision, so names that are refused with null show up in the list as
    // well as those that are created.
    asked.push_back(class_name);
    if (wcscmp(class_name, L"WebPane") == 0 || wcscmp(class_name, L"Custom") == 0) return new CControlUI;
    return nullptr;
  }
  std::vector<std::wstring> asked;
};

// Accepts null and controls that hold no children, returning null for both. A static_cast from
// void* adjusts nothing, so the cast relies on GetInterfaceByName handing back a pointer to the
// IContainerUI part itself.
IContainerUI* ContainerOf(CControlUI* control) {
  return control == nullptr ? nullptr
                            : static_cast<IContainerUI*>(control->GetInterfaceByName(L"IContainer"));
}

// Lists direct children only, in tree order. A control that is no container gives an empty list,
// and a child without a name gives an empty string.
std::vector<std::wstring> ChildNames(CControlUI* control) {
  std::vector<std::wstring> names;
  IContainerUI* container = ContainerOf(control);
  for (int i = 0; container != nullptr && i < container->GetCount(); ++i) {
    names.push_back(container->GetItemAt(i)->GetName().ToStdWString());
  }
  return names;
}

// A negative lfHeight is a character height in pixels, which is why size 16 is expected as -16. If
// GetObjectW fails, the zeroed structure makes this return 0, which matches no expected size.
int FontHeight(HFONT font) {
  LOGFONTW log = {};
  GetObjectW(font, sizeof(log), &log);
  return log.lfHeight;
}

TEST(LayoutBuilder, BuildsAMainWindowLayout) {
  Window w;
  RecordingCallback callback;
  CLayoutBuilder builder;
  CControlUI* root = builder.Create(
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      L"<Window size=\"400,300\" maxinfo=\"800,600\" mininfo=\"200,100\" caption=\"0,0,0,30\" dpi=\"96\">"
      L"  <Font id=\"0\" name=\"Tahoma\" size=\"12\" default=\"true\"/>"
      L"  <Font id=\"1\" name=\"Tahoma\" size=\"16\" bold=\"true\"/>"
      L"  <VerticalLayout name=\"body\">"
      L"    <Control name=\"top\" height=\"30\"/>"
      L"    <WebPane name=\"webmain\"/>"
      L"  </VerticalLayout>"
      L"</Window>",
      nullptr, &callback, &w.manager);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(L"VerticalLayout", root->GetClassName().ToStdWString());
  EXPECT_EQ(L"body", root->GetName().ToStdWString());
  EXPECT_EQ((std::vector<std::wstring>{L"top", L"webmain"}), ChildNames(root));
  // The callback is asked about WebPane alone: VerticalLayout and Control were known to the
  // factory, which is tried first.
  EXPECT_EQ(std::vector<std::wstring>{L"WebPane"}, callback.asked);
  EXPECT_EQ(nullptr, root->GetManager()) << "the manager adopts the tree later";

  // The window got its size before any control existed.
  EXPECT_EQ(400, w.manager.GetInitSize().cx);
  EXPECT_EQ(300, w.manager.GetInitSize().cy);
  EXPECT_EQ(400, w.window.Size().cx);
  EXPECT_EQ(300, w.window.Size().cy);
  EXPECT_EQ(800, w.manager.GetMaxInfo().cx);
  EXPECT_EQ(100, w.manager.GetMinInfo().cy);
  EXPECT_EQ(30, w.manager.GetCaptionRectUnscaled().bottom);
  // At 96 dpi the scale is 100 percent, so sizes in the markup arrive as they are written.
  EXPECT_EQ(-16, FontHeight(w.manager.GetFontById(1)));
  EXPECT_EQ(L"Tahoma", w.manager.GetDefaultFontEntry()->faceName.ToStdWString());

  // The manager takes the tree over here, so root is a plain pointer that this test never deletes.
  // The lookups by name below also need the tree to be set.
  ASSERT_TRUE(w.manager.SetRootControl(root));
  // The vertical layout gives "top" its fixed 30 pixels and leaves the rest, from 30 to 300, to
  // "webmain", which names no height.
  root->SetPos(RECT{0, 0, 400, 300});
  const RECT top = w.manager.FindControlByName(L"top")->GetPos();
  const RECT web = w.manager.FindControlByName(L"webmain")->GetPos();
  EXPECT_EQ((std::vector<LONG>{0, 0, 400, 30}),
            (std::vector<LONG>{top.left, top.top, top.right, top.bottom}));
  EXPECT_EQ((std::vector<LONG>{0, 30, 400, 300}),
            (std::vector<LONG>{web.left, web.top, web.right, web.bottom}));
}

TEST(LayoutBuilder, DpiComesFirstAndScalesFontsAndSize) {
  struct Case {
    // The rows cover repeated, upper-case, zero, negative and "system" values. A scale of -1 is
    // only a marker: the expected value is then worked out from the monitor at run time.
    const wchar_t* dpi_attributes;
    int scale;  // 0: unchanged
  } cases[] = {
      {L"dpi=\"144\"", 150}, {L"dpi=\"120\" dpi=\"144\"", 125},  // only the first counts
      {L"DPI=\"144\"", 150}, {L"dpi=\"0\"", 0},
      {L"dpi=\"-96\"", 0},   {L"dpi=\"system\"", -1},  // the monitor at (1,1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.dpi_attributes).c_str());
    Window w;
    // Taken before the build because a new manager's scale need not be 100, and the rows with an
    // unusable dpi must leave it exactly as it was.
    const int before = w.manager.GetDpiScaler()->GetScale();
    // "size" and the font stand before "dpi" in the text: the order of
    // application does not follow the text.
    const std::wstring layout = std::wstring(L"<Window size=\"400,300\" ") + c.dpi_attributes +
                                L"><Font id=\"0\" size=\"12\"/><Control/></Window>";
    CLayoutBuilder builder;
    // Declared after w, so the tree is deleted before the manager it was built with.
    std::unique_ptr<CControlUI> root(builder.Create(layout.c_str(), nullptr, nullptr, &w.manager));
    ASSERT_NE(nullptr, root);
    int scale = c.scale == 0 ? before : c.scale;
    if (c.scale == -1) scale = MulDiv(CDpiScaler::GetDpiAtPoint(POINT{1, 1}), 100, 96);
    EXPECT_EQ(scale, w.manager.GetDpiScaler()->GetScale());
    // For dpi 144 the scale is 144 * 100 / 96 = 150, so the font is 18 high and the window 600 x
    // 450. For 120 it is 125, giving 15 and 500 x 375.
    EXPECT_EQ(-MulDiv(12, scale, 100), FontHeight(w.manager.GetFontById(0)));
    EXPECT_EQ(MulDiv(400, scale, 100), w.window.Size().cx);
    EXPECT_EQ(MulDiv(300, scale, 100), w.window.Size().cy);
  }
}

TEST(LayoutBuilder, WindowSizeMaxTakesTheWorkAreaUnscaled) {
  Window w;
  CLayoutBuilder builder;
  // The 144 dpi is there to expose scaling: the work area is already in real pixels, and
  // multiplying it by 1.5 would make the window larger than the screen area.
  std::unique_ptr<CControlUI> root(
      builder.Create(L"<Window dpi=\"144\" size=\"max\"><Control/></Window>", nullptr, nullptr, &w.manager));
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right - work.left, w.window.Size().cx);
  EXPECT_EQ(work.bottom - work.top, w.window.Size().cy);
}

TEST(LayoutBuilder, WindowAttributeNamesMatchedWithCaseWhereDocumented) {
  struct Case {
    // In the expected results 400 is the hover time when no attribute changes it. The rows also
    // show that bktrans turns layering on just as layered does, and that a value of TRUE is read
    // without regard to case.
    const wchar_t* attribute;
    bool layered;
    int hover_time;
  } cases[] = {
      {L"layered=\"true\"", true, 400}, {L"Layered=\"true\"", false, 400},  // matched with case: ignored
      {L"bktrans=\"TRUE\"", true, 400}, {L"TOOLTIPHOVERTIME=\"900\"", false, 900},
      {L"shadow=\"true\"", false, 400},  // unknown: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.attribute).c_str());
    Window w;
    // SIZE is in capitals in every row and still has to take effect, so case matters for
    // particular names and not for window attributes as a whole.
    const std::wstring layout =
        std::wstring(L"<Window SIZE=\"120,80\" ") + c.attribute + L"><Control/></Window>";
    CLayoutBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(layout.c_str(), nullptr, nullptr, &w.manager));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(c.layered, w.manager.IsLayered());
    EXPECT_EQ(c.hover_time, w.manager.GetHoverTime());
    EXPECT_EQ(120, w.manager.GetInitSize().cx);
  }
}

TEST(LayoutBuilder, WindowAttributesReachTheManager) {
  Window w;
  CLayoutBuilder builder;
  std::unique_ptr<CControlUI> root(builder.Create(
      L"<Window sizebox=\"1,2,3,4\" roundcorner=\"5,6\" caption=\"0,0,0,-1\" noactivate=\"true\" "
      L"gdiplustext=\"true\" textrenderinghint=\"4\" alpha=\"300\" showshadow=\"true\" "
      L"disabledfontcolor=\"#FF010203\" defaultfontcolor=\"FF040506\" linkfontcolor=\"#FF070809\" "
      L"linkhoverfontcolor=\"#FF0A0B0C\" selectedcolor=\"#FF0D0E0F\"><Control/></Window>",
      nullptr, nullptr, &w.manager));
  ASSERT_NE(nullptr, root);
  const RECT box = w.manager.GetSizeBox();
  EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4}), (std::vector<LONG>{box.left, box.top, box.right, box.bottom}));
  EXPECT_EQ(5, w.manager.GetRoundCorner().cx);
  EXPECT_EQ(6, w.manager.GetRoundCorner().cy);
  // A bottom of -1 has to arrive unchanged, neither held at 0 nor dropped.
  EXPECT_EQ(-1, w.manager.GetCaptionRectUnscaled().bottom);
  EXPECT_TRUE(w.manager.IsNoActivate());
  EXPECT_TRUE(w.manager.IsGdiplusText());
  EXPECT_EQ(4, w.manager.GetTextRenderingHint());
  EXPECT_EQ(255, w.manager.GetOpacity()) << "an alpha above 255 is held at 255";
  EXPECT_TRUE(w.manager.GetShadow()->IsShowShadow());
  EXPECT_EQ(0xFF010203u, w.manager.GetDisabledTextColor());
  // This colour is written without the leading '#' and is read the same way as the others.
  EXPECT_EQ(0xFF040506u, w.manager.GetDefaultTextColor());
  EXPECT_EQ(0xFF070809u, w.manager.GetDefaultLinkColor());
  EXPECT_EQ(0xFF0A0B0Cu, w.manager.GetDefaultLinkHoverColor());
  EXPECT_EQ(0xFF0D0E0Fu, w.manager.GetDefaultSelectedBkColor());
}

TEST(LayoutBuilder, OtherRootNamesSkipOnlyTheWindowAttributes) {
  Window w;
  CLayoutBuilder builder;
  std::unique_ptr<CControlUI> root(
      builder.Create(L"<Dialog size=\"400,300\"><Font id=\"3\" size=\"20\"/><Control name=\"c\"/></Dialog>",
                     nullptr, nullptr, &w.manager));
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(L"c", root->GetName().ToStdWString());
  // The size attribute was skipped with the root's other attributes, while the font and the
  // control inside the root were still handled.
  EXPECT_EQ(0, w.manager.GetInitSize().cx);
  EXPECT_EQ(-20, FontHeight(w.manager.GetFontById(3)));
}

TEST(LayoutBuilder, FontWithoutIdIsIgnoredWhole) {
  Window w;
  // Face and size are saved first, because the element asks to be the default font: without an id,
  // neither its name, its size nor that request may have any effect.
  const std::wstring face = w.manager.GetDefaultFontEntry()->faceName.ToStdWString();
  const int size = w.manager.GetDefaultFontEntry()->size;
  CLayoutBuilder builder;
  std::unique_ptr<CControlUI> root(
      builder.Create(L"<Window><Font name=\"Courier New\" size=\"30\" default=\"true\"/><Control/></Window>",
                     nullptr, nullptr, &w.manager));
  EXPECT_EQ(face, w.manager.GetDefaultFontEntry()->faceName.ToStdWString());
  EXPECT_EQ(size, w.manager.GetDefaultFontEntry()->size);
}

TEST(LayoutBuilder, DefaultsApplyByElementNameWithCaseAndOwnAttributesWin) {
  Window w;
  CLayoutBuilder builder;
  // The value of a Default is itself a list of attributes, so its quotes are escaped as &quot; in
  // the markup. Here Control gets height 7 and width 3 before its own attributes are applied.
  CControlUI* root = builder.Create(
      L"<Window>"
      L"<Default name=\"Control\" value=\"height=&quot;7&quot; width=&quot;3&quot;\"/>"
      L"<Default value=\"height=&quot;99&quot;\"/>"
      L"<Style name=\"tall\" value=\"height=&quot;50&quot;\"/>"
      L"<HorizontalLayout>"
      L"  <Control name=\"defaulted\"/>"
      L"  <control name=\"lower\"/>"
      L"  <Control name=\"own\" height=\"9\"/>"
      L"</HorizontalLayout></Window>",
      nullptr, nullptr, &w.manager);
  ASSERT_NE(nullptr, root);
  ASSERT_TRUE(w.manager.SetRootControl(root));
  EXPECT_EQ(7, w.manager.FindControlByName(L"defaulted")->GetFixedHeight());
  EXPECT_EQ(3, w.manager.FindControlByName(L"defaulted")->GetFixedWidth());
  // The element still becomes a control, since class names ignore case, but the defaults are
  // looked up by the exact element name and so none apply.
  EXPECT_EQ(0, w.manager.FindControlByName(L"lower")->GetFixedHeight()) << "\"control\" is not \"Control\"";
  // The element's own height of 9 replaces the 7 from the default.
  EXPECT_EQ(9, w.manager.FindControlByName(L"own")->GetFixedHeight());
  ASSERT_NE(nullptr, w.manager.GetStyle(L"tall"));
  EXPECT_EQ(nullptr, w.manager.GetDefaultAttributeList(L"")) << "a Default without a name registers nothing";
}

TEST(LayoutBuilder, ClassNamesIgnoreCaseAndUnknownElementsAreSkipped) {
  RecordingCallback callback;
  CLayoutBuilder builder;
  // No manager is passed, so the tree must build without one. The Font inside the layout becomes
  // neither a child nor a question to the callback.
  CControlUI* root = builder.Create(
      L"<Window><verticallayout name=\"v\">"
      L"  <Nope name=\"n\"><Control name=\"inside_unknown\"/></Nope>"
      L"  <Custom name=\"custom\"/>"
      L"  <CONTROL name=\"shout\"/>"
      L"  <Font id=\"0\"/>"
      L"</verticallayout></Window>",
      nullptr, &callback);
  ASSERT_NE(nullptr, root);
  std::unique_ptr<CControlUI> owner(root);
  EXPECT_EQ(L"VerticalLayout", root->GetClassName().ToStdWString());
  EXPECT_EQ((std::vector<std::wstring>{L"custom", L"shout"}), ChildNames(root));
  EXPECT_EQ((std::vector<std::wstring>{L"Nope", L"Custom"}), callback.asked)
      << "the factory comes first; a skipped element's subtree is never visited";
}

TEST(LayoutBuilder, ParentsAndTheReturnedControl) {
  // Two top-level controls without a parent: the first is returned.
  CLayoutBuilder two;
  std::unique_ptr<CControlUI> first(
      two.Create(L"<Window><Control name=\"a\"/><Control name=\"b\"/></Window>"));
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(L"a", first->GetName().ToStdWString());

  // With a parent, every top-level control joins it.
  CContainerUI parent;
  CLayoutBuilder into;
  CControlUI* added = into.Create(L"<Window><Control name=\"a\"/><Control name=\"b\"/></Window>", nullptr,
                                  nullptr, nullptr, &parent);
  // The first control is returned here too, but it is already a child of parent, so it is not
  // wrapped in a unique_ptr.
  EXPECT_EQ(parent.GetItemAt(0), added);
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), ChildNames(&parent));

  // A parent that takes no children ends the level.
  CControlUI leaf;
  CLayoutBuilder refused;
  EXPECT_EQ(nullptr, refused.Create(L"<Window><Control/></Window>", nullptr, nullptr, nullptr, &leaf));

  CLayoutBuilder nothing;
  // A mismatched tag makes the markup malformed, and a declaration alone has no root element. Both
  // give null, on the same builder.
  EXPECT_EQ(nullptr, nothing.Create(L"<Window><Broken></Window>"));
  EXPECT_EQ(nullptr, nothing.Create(L"<?xml version=\"1.0\"?>"));
}

class LayoutFolderTest : public testing::Test {
 protected:
  // The resource path is static and shared by all managers, so it is set for each test and
  // replaced afterwards. It is what lets a bare name such as part.xml be found in this test's
  // folder.
  void SetUp() override { CPaintManagerUI::SetResourcePath(dir_.path().c_str()); }
  void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }
  void Write(const wchar_t* name, const std::string& text) {
    // A fatal assertion in a helper returns from the helper only: the calling test is marked as
    // failed but goes on.
    ASSERT_TRUE(ppx_test::WriteFileBytes(dir_.File(name), text));
  }
  ppx_test::TempDir dir_;
};

TEST_F(LayoutFolderTest, IncludesBuildTheirSourceCountTimes) {
  Write(L"part.xml", "<Window><Font id=\"5\" size=\"11\"/><Control name=\"part\"/></Window>");
  Window w;
  // A missing count means one copy, and 0 means none. 4294967295 is the largest unsigned 32-bit
  // value and is held at kMaxIncludeCount, while a missing file adds nothing however large the
  // count.
  struct Case {
    const char* include;
    int parts;
  } cases[] = {
      {"<Include source=\"part.xml\" count=\"3\"/>", 3},
      {"<Include source=\"part.xml\"/>", 1},
      {"<Include source=\"part.xml\" count=\"0\"/>", 0},
      {"<Include/>", 0},
      {"<Include source=\"missing.xml\"/>", 0},
      {"<Include source=\"missing.xml\" count=\"4294967295\"/>", 0},
      {"<Include source=\"part.xml\" count=\"4294967295\"/>", CLayoutBuilder::kMaxIncludeCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    Write(L"main.xml", std::string("<Window><VerticalLayout><Control name=\"own\"/>") + c.include +
                           "</VerticalLayout></Window>");
    CLayoutBuilder builder;
    // The first argument is a file name here, where other tests pass the markup itself.
    std::unique_ptr<CControlUI> root(builder.Create(L"main.xml", nullptr, nullptr, &w.manager));
    ASSERT_NE(nullptr, root);
    // With count 3 the children are own, part, part, part: included controls join the container
    // that holds the Include, after those before it.
    std::vector<std::wstring> expected{L"own"};
    expected.insert(expected.end(), c.parts, L"part");
    EXPECT_EQ(expected, ChildNames(root.get()));
  }
  EXPECT_EQ(-11, FontHeight(w.manager.GetFontById(5))) << "the included root's resources apply too";
}

TEST_F(LayoutFolderTest, ASelfIncludingLayoutStops) {
  Write(L"self.xml", "<Window><Control name=\"again\"/><Include source=\"self.xml\"/></Window>");
  CLayoutBuilder builder;
  std::unique_ptr<CControlUI> root(
      builder.Create(L"<Window><VerticalLayout><Include source=\"self.xml\"/></VerticalLayout></Window>"));
  ASSERT_NE(nullptr, root);
  // Each level adds one control to the same outer layout, so the number of children equals the
  // number of levels that were built.
  EXPECT_EQ(CLayoutBuilder::kMaxIncludeDepth, ContainerOf(root.get())->GetCount());
}

// Each level includes itself twice: without a bound on all the controls
// that includes add, that is 2^16 copies.
TEST_F(LayoutFolderTest, IncludesAddABoundedNumberOfControls) {
  std::string controls;
  for (int i = 0; i < 100; ++i) controls += "<Control/>";
  Write(L"twice.xml", "<Window>" + controls + "<Include source=\"twice.xml\" count=\"2\"/></Window>");
  CLayoutBuilder builder;
  std::unique_ptr<CControlUI> root(
      builder.Create(L"<Window><VerticalLayout><Include source=\"twice.xml\"/></VerticalLayout></Window>"));
  ASSERT_NE(nullptr, root);
  // Equality shows that the tree is kept and filled right up to the bound: running into it stops
  // the adding and does not fail the build.
  EXPECT_EQ(CLayoutBuilder::kMaxIncludedControls, ContainerOf(root.get())->GetCount());
}

// A layout that includes itself a hundred times a level, with little to
// build but much to apply or read each time: the bound counts that work too,
// or ten thousand builds each apply a thousand defaults (or read a long
// attribute) again.
TEST_F(LayoutFolderTest, IncludesAreBoundedByAllTheWorkTheyAdd) {
  std::string defaults;
  for (int i = 0; i < 1000; ++i)
    defaults += "<Default name=\"d" + std::to_string(i) + "\" value=\"width=&quot;1&quot;\"/>";
  const std::string text(100000, 'x');
  struct Case {
    const char* name;
    std::string body;
    // A 0 in either column makes that row's check on the other budget trivially true, so each row
    // tests one bound.
    size_t elementsPerBuild;  // resource elements and controls of one build
    size_t textPerBuild;      // its characters, about
  } cases[] = {
      {"defaults", defaults + "<Control/>", 1001, 0},
      {"long attribute", "<Control tooltip=\"" + text + "\"/>", 1, text.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(L"self.xml", "<Window>" + c.body + "<Include source=\"self.xml\" count=\"100\"/></Window>");
    Window w;
    CLayoutBuilder builder;
    std::unique_ptr<CControlUI> root(
        builder.Create(L"<Window><VerticalLayout><Include source=\"self.xml\"/></VerticalLayout></Window>",
                       nullptr, nullptr, &w.manager));
    ASSERT_NE(nullptr, root);
    // Every build adds exactly one control to the outer layout, so its child count is the number
    // of builds.
    const size_t builds = static_cast<size_t>(ContainerOf(root.get())->GetCount());
    EXPECT_GT(builds, 0u);
    // In the first row each build costs 1000 defaults and one control, so the builds times 1001
    // must fit the element budget. In the second, the builds times 100000 characters must fit the
    // text budget.
    EXPECT_LE(builds * c.elementsPerBuild, static_cast<size_t>(CLayoutBuilder::kMaxIncludedControls));
    EXPECT_LE(builds * c.textPerBuild, CLayoutBuilder::kMaxIncludedText);
  }
}

// The child layouts in a control tree, and how deep they nest.
void CountChildLayouts(CControlUI* control, int depth, int* count, int* deepest) {
  // Depth is passed by value, so siblings don't add to each other, and containers that are not
  // child layouts leave it alone. A ChildLayout holding a VerticalLayout with two more gives a
  // count of 3 and a deepest of 2.
  if (control->GetInterfaceByName(L"ChildLayout") != nullptr) {
    ++depth;
    ++*count;
    *deepest = std::max(*deepest, depth);
  }
  IContainerUI* container = ContainerOf(control);
  for (int i = 0; container != nullptr && i < container->GetCount(); ++i) {
    CountChildLayouts(container->GetItemAt(i), depth, count, deepest);
  }
}

// Building a layout whose child layouts name their own files, on a thread
// of its own: a recursion without end overflows the stack, and Wine may end
// the thread (or the process) quietly with exit code 0, before any check
// has failed. The run says how far it got.
struct ChildLayoutRun {
  std::wstring outer;  // the layout text to build
  int deepest = 0;     // ChildLayouts nested in one another
  int count = 0;       // ChildLayouts in the tree
  int deepestAgain = 0;
  // Problems are collected as text here and reported by the test's own thread after the wait.
  std::vector<std::string> failures;
  // Stays false on an early return as well as when the thread dies.
  bool finished = false;
};

// A named function, as a thread procedure is stdcall on 32 bits.
DWORD WINAPI BuildChildLayouts(LPVOID param) {
  auto* run = static_cast<ChildLayoutRun*>(param);
  {
    Window w;  // on this thread, as the controls that use it
    CLayoutBuilder builder;
    CControlUI* root = builder.Create(run->outer.c_str(), nullptr, nullptr, &w.manager);
    if (root == nullptr || !w.manager.SetRootControl(root)) {  // initialises the child layouts
      run->failures.push_back("the outer layout is built");
      return 0;
    }
    CountChildLayouts(root, 0, &run->count, &run->deepest);
    // The bounds belong to one tree: another one builds as deep again.
    CLayoutBuilder again;
    CControlUI* second = again.Create(run->outer.c_str(), nullptr, nullptr, &w.manager);
    if (second == nullptr || !w.manager.SetRootControl(second)) {
      run->failures.push_back("the second layout is built");
      return 0;
    }
    int count = 0;
    CountChildLayouts(second, 0, &count, &run->deepestAgain);
  }
  // Set after the block has closed, so the builders, the manager and the window have been
  // destroyed too. A crash during that clean-up also leaves the run unfinished.
  run->finished = true;
  return 0;
}

// A child layout's file is an include of the layout around it: files that
// name themselves or each other nest as deep as includes may and no deeper,
// and all their builds together spend one include budget.
TEST_F(LayoutFolderTest, ChildLayoutsNamingThemselvesStopAtTheIncludeBounds) {
  std::string controls;
  for (int i = 0; i < 100; ++i) controls += "<Control/>";
  struct Case {
    const char* what;
    std::vector<std::pair<const wchar_t*, std::string>> files;
    // In a single chain this is the outer ChildLayout plus one for each include level. With two
    // per file, each build spends 103 elements (100 controls, the layout and two child layouts),
    // so fewer than kMaxIncludedControls / 100 builds fit, each adding two, plus the outer one.
    int mostChildLayouts;  // in the whole tree
  } const cases[] = {
      {"itself",
       {{L"self.xml", "<Window><ChildLayout xmlfile=\"self.xml\"/></Window>"}},
       CLayoutBuilder::kMaxIncludeDepth + 1},
      {"each other",
       {{L"one.xml", "<Window><ChildLayout xmlfile=\"two.xml\"/></Window>"},
        {L"two.xml", "<Window><ChildLayout xmlfile=\"one.xml\"/></Window>"}},
       CLayoutBuilder::kMaxIncludeDepth + 1},
      // Twice a level: 2^16 copies without a budget for all of them; about a
      // hundred elements a build, the budget allows a hundred builds.
      {"itself twice a level",
       {{L"twice.xml", "<Window><VerticalLayout>" + controls +
                           "<ChildLayout xmlfile=\"twice.xml\"/><ChildLayout xmlfile=\"twice.xml\"/>"
                           "</VerticalLayout></Window>"}},
       2 * CLayoutBuilder::kMaxIncludedControls / 100 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : c.files) Write(file.first, file.second);
    ChildLayoutRun run;
    run.outer = std::wstring(L"<Window><ChildLayout xmlfile=\"") + c.files.front().first + L"\"/></Window>";
    // The flag makes the 1 MB the stack's reserved size and not its initial commit, so the nesting
    // is tried against a known stack whatever the executable's default is.
    const ppx::base::ScopedHandle thread(::CreateThread(nullptr, 1024 * 1024, &BuildChildLayouts, &run,
                                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    ASSERT_NE(thread.Get(), nullptr);
    // No field of run is read before this wait succeeds, as the thread writes them without a lock.
    ASSERT_EQ(::WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
    ASSERT_TRUE(run.finished) << "the build ended before its last step (stack overflow?)";
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    // A depth of 1 would be the outer ChildLayout alone, with nothing built from its file.
    EXPECT_GT(run.deepest, 1) << "the files are built";
    EXPECT_LE(run.deepest, CLayoutBuilder::kMaxIncludeDepth + 1);
    EXPECT_LE(run.count, c.mostChildLayouts);
    // An equal depth shows that the second tree started with fresh bounds and did not inherit what
    // the first had spent.
    EXPECT_EQ(run.deepestAgain, run.deepest);
  }
}

TEST(LayoutBuilder, LayoutsFromModuleResourcesIncludeByResourceId) {
  // A null name gives the running executable, so the test program itself must carry the LAYOUT
  // resource 301.
  CPaintManagerUI::SetModuleInstance(GetModuleHandleW(nullptr));
  CLayoutBuilder builder;
  // MAKEINTRESOURCEW packs a number into the pointer, so this argument must be treated as an id
  // and never read as text. The second argument names the resource type.
  std::unique_ptr<CControlUI> root(builder.Create(MAKEINTRESOURCEW(301), L"LAYOUT"));
  ASSERT_NE(nullptr, root);
  EXPECT_EQ((std::vector<std::wstring>{L"from_resource", L"from_resource"}), ChildNames(root.get()));

  CLayoutBuilder missing;
  EXPECT_EQ(nullptr, missing.Create(MAKEINTRESOURCEW(399), L"LAYOUT"));
}

}  // namespace
