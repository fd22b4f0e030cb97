// Layouts read from the program's "ZIPRES" resource, as the launcher reads
// its own. The resource zip stays set for the whole process, so these tests
// have a program of their own.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <string>
#include <vector>

#include "ui/core/ContainerUI.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/XmlDocument.h"

namespace {

using namespace Dovra;

class ZipLayoutTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the tests share one process-wide zip and
  // none of them may replace it. The module is set first, before the resource is asked for.
  static void SetUpTestSuite() {
    CPaintManagerUI::SetModuleInstance(GetModuleHandleW(nullptr));
    CPaintManagerUI::LoadResourceZip(201, L"ZIPRES");
  }
};

TEST_F(ZipLayoutTest, XmlFilesComeFromTheResourceZip) {
  ASSERT_NE(nullptr, CPaintManagerUI::GetResourceZipHandle());
  // One document serves every load below, so each call has to replace the root and the error text
  // that the previous one left.
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(L"main.xml")) << doc.GetLastErrorMessage();
  EXPECT_STREQ(L"Window", doc.GetRoot().GetName()) << "the byte-order mark is skipped";
  // Backslashes become slashes and the case does not matter.
  ASSERT_TRUE(doc.LoadFromFile(L"layout\\part.xml")) << doc.GetLastErrorMessage();
  EXPECT_STREQ(L"Control", doc.GetRoot().GetChild().GetName());

  struct Case {
    const wchar_t* file;
    const wchar_t* error;
  } cases[] = {
      {L"missing.xml", L"Could not find ziped file"},
      {L"empty.xml", L"File is empty"},
      {L"huge.xml", L"File too large"},
      {L"broken.xml", L"Could not unzip file"},
  };
  // The error text is compared after each failure, which also shows that a later case does not
  // keep the message of an earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.file).c_str());
    EXPECT_FALSE(doc.LoadFromFile(c.file));
    EXPECT_STREQ(c.error, doc.GetLastErrorMessage());
  }
  // The zip stays open after a failure.
  EXPECT_TRUE(doc.LoadFromFile(L"MAIN.XML"));
}

TEST_F(ZipLayoutTest, FontAndImageEntriesThatCannotBeReadAreRefused) {
  struct Case {
    const wchar_t* file;
    const char* why;
  } cases[] = {
      {L"fonts\\damaged.ttf", "the directory claims nearly 4 GB"},
      {L"broken.xml", "the deflated data is garbage"},
  };
  CPaintManagerUI manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The peak of the working set never falls while a process lives, so the later reading minus
    // this one cannot wrap below zero. It is the growth caused by the two calls in between, and
    // must stay under 64 << 20 bytes, or 64 MB.
    PROCESS_MEMORY_COUNTERS before = {};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before)));
    EXPECT_FALSE(manager.ImportFontFile(c.file));
    EXPECT_EQ(nullptr, manager.AddImage(c.file));
    PROCESS_MEMORY_COUNTERS after = {};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after)));
    // A 32-bit build cannot allocate the claim at all; a 64-bit one would
    // fill gigabytes before the unpacking fails.
    EXPECT_LT(after.PeakWorkingSetSize - before.PeakWorkingSetSize, SIZE_T{64} << 20)
        << "the claimed size was allocated";
  }
  CXmlDocument doc;
  EXPECT_TRUE(doc.LoadFromFile(L"main.xml")) << "the zip stays usable";
}

class PlaceHolders : public IDialogBuilderCallback {
 public:
  // Knows a single class name and answers null for any other.
  CControlUI* CreateControl(const wchar_t* class_name) override {
    return wcscmp(class_name, L"PlaceHolder") == 0 ? new CControlUI : nullptr;
  }
};

TEST_F(ZipLayoutTest, BuildsAWindowFromTheResourceZip) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZipLayoutTestWindow";
  RegisterClassW(&wc);
  // The window starts at 50 by 50, so the 400 by 300 measured further down can only come from the
  // layout. A plain WS_POPUP has no frame, which makes the outer rectangle the same as the
  // layout's size.
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                wc.hInstance, nullptr);
  ASSERT_NE(nullptr, window);
  {
    // The inner block ends the manager, the callback and the builder before DestroyWindow runs, so
    // the window handle is valid for as long as the manager is bound to it.
    CPaintManagerUI manager;
    manager.BindWindow(window, L"zip");
    PlaceHolders callback;
    CLayoutBuilder builder;
    CControlUI* root = builder.Create(L"main.xml", nullptr, &callback, &manager);
    ASSERT_NE(nullptr, root);
    ASSERT_TRUE(manager.SetRootControl(root));
    const ImageData* image = manager.GetImage(L"image\\dot.png");
    ASSERT_NE(nullptr, image) << "the Image element loads from the zip";
    EXPECT_EQ(2, image->width);
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(400, rect.right - rect.left);
    EXPECT_EQ(300, rect.bottom - rect.top);

    // Gives the tree its area directly, without waiting for a paint; the child positions read
    // below follow from it.
    root->SetPos(RECT{0, 0, 400, 300});
    IContainerUI* body = static_cast<IContainerUI*>(root->GetInterfaceByName(L"IContainer"));
    ASSERT_NE(nullptr, body);
    std::vector<std::wstring> names;
    std::vector<std::vector<LONG>> rects;
    for (int i = 0; i < body->GetCount(); ++i) {
      CControlUI* child = body->GetItemAt(i);
      names.push_back(child->GetName().ToStdWString());
      const RECT pos = child->GetPos();
      rects.push_back({pos.left, pos.top, pos.right, pos.bottom});
    }
    EXPECT_EQ((std::vector<std::wstring>{L"top", L"part", L"part", L"webmain"}), names);
    // The children are stacked without gaps, each top being the bottom before it. The heights 30,
    // 10 and 10 leave 300 - 50 = 250 for the last one, which therefore runs from 50 to 300.
    EXPECT_EQ((std::vector<std::vector<LONG>>{
                  {0, 0, 400, 30}, {0, 30, 400, 40}, {0, 40, 400, 50}, {0, 50, 400, 300}}),
              rects);
  }
  DestroyWindow(window);
}

}  // namespace
