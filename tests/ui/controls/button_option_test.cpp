#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/PointerArray.h"
#include "ui/core/TabLayoutUI.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;
using test::MakePng;
using test::Named;
using test::WriteTempFile;
using Notes = std::vector<std::string>;

// The colour at the middle of a control painted into a fresh surface.
DWORD PaintedColour(CControlUI* control) {
  DibSurface surface(300, 240, 0xFFFFFFFF);
  control->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  const RECT& rc = control->GetPos();
  return surface.Rgb((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// A solid image file of one colour.
std::wstring SolidImage(const wchar_t* name, DWORD argb, int width = 4, int height = 4) {
  return WriteTempFile(name, MakePng(width, height, std::vector<DWORD>(width * height, argb)));
}

TEST(Button, ClickNeedsPressAndReleaseInside) {
  ControlHost host;
  CButtonUI* button = host.Add(Named(new CButtonUI, L"ok"));
  host.Add(new CControlUI);
  host.Show();
  const POINT inside = host.Center(button);
  const POINT outside = {inside.x, button->GetPos().bottom + 10};

  // Out and released outside: no click.
  host.Press(inside);
  EXPECT_EQ(button->GetButtonState() & (kButtonPushed | kButtonCaptured),
            UINT{kButtonPushed | kButtonCaptured});
  host.Move(outside);
  EXPECT_EQ(button->GetButtonState() & kButtonPushed, 0u);
  host.Release(outside);
  EXPECT_TRUE(host.notes().empty());
  EXPECT_EQ(button->GetButtonState() & kButtonCaptured, 0u);

  // Out and back in before the release: pushed again, one click.
  host.Press(inside);
  host.Move(outside);
  host.Move(inside);
  EXPECT_NE(button->GetButtonState() & kButtonPushed, 0u);
  host.Release(inside);
  EXPECT_EQ(host.notes(), Notes({"click:ok:0"}));
}

// A button with dragging on, hovered, pressed and dragged out as a picture
// (with no button really held, OLE drops at once). The drop sends no click,
// and the button does not stay pushed, captured or hot afterwards.
TEST(Button, DraggedButtonDoesNotStayPushed) {
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
  {
    ControlHost host;
    CButtonUI* button = host.Add(Named(new CButtonUI, L"drag"), 60);
    button->SetBkColor(0xFF00FF00);
    button->SetDragEnabled(true);
    host.Show();
    const POINT inside = host.Center(button);
    POINT screen = inside;
    ::ClientToScreen(host.hwnd(), &screen);
    ::SetCursorPos(screen.x, screen.y);

    host.Move(inside, 0);
    ASSERT_NE(button->GetButtonState() & kButtonHot, 0u);
    host.Press(inside);
    ASSERT_EQ(button->GetButtonState() & (kButtonPushed | kButtonCaptured),
              UINT{kButtonPushed | kButtonCaptured});
    host.Move(POINT{inside.x + 10, inside.y + 3});  // starts the drag
    EXPECT_FALSE(host.manager().IsCaptured()) << "the drag released the capture";
    EXPECT_EQ(button->GetButtonState() & (kButtonHot | kButtonPushed | kButtonCaptured), 0u)
        << "state 0x" << std::hex << button->GetButtonState();
    EXPECT_TRUE(host.notes().empty());

    // The next visit is an ordinary one: hot again, and a click clicks.
    host.Move(inside, 0);
    EXPECT_NE(button->GetButtonState() & kButtonHot, 0u);
    button->SetDragEnabled(false);
    host.Click(button);
    EXPECT_EQ(host.notes(), Notes({"click:drag:0"}));
  }
  ::OleUninitialize();
}

TEST(Button, SpaceAndReturnClickOnceWhenKeyboardEnabled) {
  ControlHost host;
  CButtonUI* button = host.Add(Named(new CButtonUI, L"ok"));
  host.Show();
  button->SetFocus();
  host.Key(VK_SPACE);
  host.Key(VK_RETURN);
  host.Key('A');
  EXPECT_EQ(host.notes(), Notes({"click:ok:0", "click:ok:0"}));
  EXPECT_EQ(button->GetControlFlags(), UINT{kControlFlagSetCursor | kControlFlagTabStop});

  host.notes().clear();
  button->SetKeyboardEnabled(false);
  host.Key(VK_SPACE);
  EXPECT_TRUE(host.notes().empty());
  EXPECT_EQ(button->GetControlFlags(), UINT{kControlFlagSetCursor});
}

TEST(Button, ContextMenuSendsMenuOnlyWhenEnabledForIt) {
  ControlHost host;
  CButtonUI* button = host.Add(Named(new CButtonUI, L"ok"));
  host.Show();
  POINT screen = host.Center(button);
  ClientToScreen(host.hwnd(), &screen);
  host.Send(WM_RBUTTONDOWN, MK_RBUTTON, host.Center(button));
  ::SendMessageW(host.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(host.hwnd()),
                 MAKELPARAM(screen.x, screen.y));
  EXPECT_TRUE(host.notes().empty());
  button->SetAttribute(L"menu", L"true");
  host.Send(WM_RBUTTONDOWN, MK_RBUTTON, host.Center(button));
  ::SendMessageW(host.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(host.hwnd()),
                 MAKELPARAM(screen.x, screen.y));
  ASSERT_EQ(host.notes().size(), 1u);
  EXPECT_EQ(host.notes()[0].rfind("menu:ok:", 0), 0u);
}

TEST(Button, PaintsTheImageAndColoursOfItsState) {
  ControlHost host;
  CButtonUI* button = host.Add(Named(new CButtonUI, L"b"), 60);
  CControlUI* elsewhere = host.Add(new CControlUI, 60);
  host.Show();
  button->SetAttribute(L"normalimage", SolidImage(L"dovra_normal.png", 0xFF101010).c_str());
  button->SetAttribute(L"hotimage", SolidImage(L"dovra_hot.png", 0xFF202020).c_str());
  button->SetAttribute(L"pushedimage", SolidImage(L"dovra_pushed.png", 0xFF303030).c_str());
  button->SetAttribute(L"focusedimage", SolidImage(L"dovra_focused.png", 0xFF404040).c_str());
  button->SetAttribute(L"disabledimage", SolidImage(L"dovra_disabled.png", 0xFF505050).c_str());
  const POINT inside = host.Center(button);

  EXPECT_EQ(PaintedColour(button), 0x101010u);
  host.Move(inside, 0);  // mouse enter: hot
  EXPECT_EQ(PaintedColour(button), 0x202020u);
  host.Press(inside);  // pushed, and focused by the press
  EXPECT_EQ(PaintedColour(button), 0x303030u);
  host.Release(host.Center(elsewhere));
  host.Move(host.Center(elsewhere), 0);  // mouse leave: only focused now
  EXPECT_EQ(PaintedColour(button), 0x404040u);
  // A host window that is disabled shows the normal image, whatever the state.
  host.Move(inside, 0);
  EnableWindow(host.hwnd(), FALSE);
  EXPECT_EQ(PaintedColour(button), 0x101010u);
  EnableWindow(host.hwnd(), TRUE);
  button->SetEnabled(false);
  EXPECT_EQ(PaintedColour(button), 0x505050u);
  // Disabling dropped hot and pushed; painting set the disabled bit.
  EXPECT_EQ(button->GetButtonState() & ~UINT{kButtonFocused}, UINT{kButtonDisabled});
  // A state without its image falls back to the normal one.
  button->SetEnabled(true);
  button->SetDisabledImage(L"");
  button->SetEnabled(false);
  EXPECT_EQ(PaintedColour(button), 0x101010u);

  // State background colours replace the images' background.
  ControlHost plain;
  CButtonUI* colour = plain.Add(Named(new CButtonUI, L"c"), 60);
  plain.Show();
  colour->SetAttribute(L"bkcolor", L"#FF0000FF");
  colour->SetAttribute(L"hotbkcolor", L"#FF00FF00");
  EXPECT_EQ(PaintedColour(colour), 0x0000FFu);
  plain.Move(plain.Center(colour), 0);
  EXPECT_EQ(PaintedColour(colour), 0x00FF00u);

  // The hot text colour while hot, the own text colour otherwise.
  colour->SetText(L"\x2588\x2588\x2588");  // full blocks: solid ink at the middle
  colour->SetAttribute(L"textcolor", L"#FF000000");
  colour->SetAttribute(L"hottextcolor", L"#FFFFFF00");
  EXPECT_EQ(PaintedColour(colour), 0xFFFF00u);
  plain.Move(POINT{5, 200}, 0);
  EXPECT_EQ(PaintedColour(colour), 0x000000u);
}

TEST(Button, ClickSelectsTheBoundTabPage) {
  ControlHost host;
  CButtonUI* bound = host.Add(Named(new CButtonUI, L"bound"), 30);
  CButtonUI* stray = host.Add(Named(new CButtonUI, L"stray"), 30);
  CTabLayoutUI* tabs = host.Add(Named(new CTabLayoutUI, L"tabs"), 60);
  for (int i = 0; i < 3; ++i) tabs->Add(new CControlUI);
  host.Show();
  bound->SetAttribute(L"bindtabindex", L"2");
  bound->SetAttribute(L"bindtablayoutname", L"tabs");
  stray->SetAttribute(L"bindtabindex", L"1");
  stray->SetAttribute(L"bindtablayoutname", L"nothing");
  EXPECT_EQ(tabs->GetCurSel(), 0);
  host.Click(stray);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  host.Click(bound);
  EXPECT_EQ(tabs->GetCurSel(), 2);
  // Negative indexes are ignored.
  bound->SetBindTabIndex(-1);
  EXPECT_EQ(bound->GetBindTabIndex(), 2);
}

TEST(Option, GroupMembersExcludeEachOtherQuietly) {
  ControlHost host;
  COptionUI* first = host.Add(Named(new COptionUI, L"first"));
  COptionUI* second = host.Add(Named(new COptionUI, L"second"));
  COptionUI* third = host.Add(Named(new COptionUI, L"third"));
  for (COptionUI* option : {first, second, third}) option->SetAttribute(L"group", L"g");
  host.Show();
  ASSERT_NE(host.manager().GetOptionGroup(L"g"), nullptr);
  EXPECT_EQ(host.manager().GetOptionGroup(L"g")->GetSize(), 3);
  first->Selected(true, false);

  host.Click(second);
  EXPECT_EQ(host.notes(), Notes({"click:second:0", "selectchanged:second:0"}));
  EXPECT_FALSE(first->IsSelected());
  EXPECT_TRUE(second->IsSelected());
  EXPECT_FALSE(third->IsSelected());

  // Clicked again while selected: it stays selected and says so.
  host.notes().clear();
  host.Click(second);
  EXPECT_EQ(host.notes(), Notes({"click:second:0", "selectclicked:second:0"}));
  EXPECT_TRUE(second->IsSelected());

  // A member leaving the group is no longer deselected by the others.
  host.notes().clear();
  third->SetGroup(nullptr);
  third->Selected(true);
  host.Click(first);
  EXPECT_TRUE(third->IsSelected());
  EXPECT_FALSE(second->IsSelected());
  EXPECT_EQ(host.manager().GetOptionGroup(L"g")->GetSize(), 2);
}

TEST(Option, LeavesTheGroupItJoinedWhenDeletedDetachedOrMoved) {
  ControlHost host;
  COptionUI* kept = host.Add(Named(new COptionUI, L"kept"));
  kept->SetAttribute(L"group", L"g");
  host.Show();

  // Built for the window, then thrown away before it was ever attached: the
  // builder has cleared the manager by then.
  CLayoutBuilder builder;
  CControlUI* built = builder.Create(
      L"<Window><VerticalLayout><Option name=\"a\" group=\"g\"/><Option name=\"b\" group=\"g\"/>"
      L"</VerticalLayout></Window>",
      nullptr, nullptr, &host.manager());
  ASSERT_NE(built, nullptr);
  delete built;
  CPointerArray* group = host.manager().GetOptionGroup(L"g");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetSize(), 1);
  EXPECT_EQ(group->GetAt(0), kept);
  host.Click(kept);  // deselects every other member of the group
  EXPECT_TRUE(kept->IsSelected());

  // Moved to another window: only the new window's group holds it.
  ControlHost other;
  other.Show();
  host.root()->SetAutoDestroy(false);
  ASSERT_TRUE(host.root()->Remove(kept));
  other.root()->Add(kept);
  EXPECT_EQ(host.manager().GetOptionGroup(L"g"), nullptr);
  ASSERT_NE(other.manager().GetOptionGroup(L"g"), nullptr);
  EXPECT_EQ(other.manager().GetOptionGroup(L"g")->GetSize(), 1);
}

// Taken out of its window without being destroyed, an option is the
// caller's: the window's manager forgets it, and it keeps no pointer to a
// manager that may go first. Deleting it after the window has gone must not
// reach back into that manager.
TEST(Option, TakenOutOfAWindowOutlivesTheWindow) {
  enum class Way { kRemove, kRemoveAll, kParentDeleted };
  struct Row {
    const char* name;
    Way way;
  } rows[] = {{"removed", Way::kRemove},
              {"container emptied", Way::kRemoveAll},
              {"container deleted", Way::kParentDeleted}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    COptionUI* option = nullptr;
    CVerticalLayoutUI* box = nullptr;
    {
      ControlHost host;
      box = host.Add(new CVerticalLayoutUI, 100);
      box->SetAutoDestroy(false);
      option = Named(new COptionUI, L"opt");
      option->SetAttribute(L"group", L"g");
      option->SetFixedHeight(40);
      box->Add(option);
      host.Show();
      host.Move(host.Center(option), 0);
      host.Press(host.Center(option));  // focus, click and capture
      ASSERT_EQ(host.manager().GetFocusControl(), option);

      switch (row.way) {
        case Way::kRemove:
          ASSERT_TRUE(box->Remove(option));
          break;
        case Way::kRemoveAll:
          box->RemoveAll();
          break;
        case Way::kParentDeleted:
          ASSERT_TRUE(host.root()->Remove(box));  // the root destroys it
          box = nullptr;
          break;
      }
      test::PumpUntil([] { return false; }, 50);  // a delayed deletion runs
      EXPECT_EQ(option->GetManager(), nullptr);
      EXPECT_EQ(host.manager().GetFocusControl(), nullptr);
      EXPECT_EQ(host.manager().FindControlByName(L"opt"), nullptr);
      EXPECT_EQ(host.manager().GetOptionGroup(L"g"), nullptr);
      host.Release(host.Center(option));
      host.Move(POINT{1, 1}, 0);
    }
    delete option;  // the window and its manager are gone
  }
}

TEST(Option, WithoutAGroupAClickToggles) {
  ControlHost host;
  COptionUI* option = host.Add(Named(new COptionUI, L"o"));
  host.Show();
  host.Click(option);
  host.Click(option);
  EXPECT_EQ(host.notes(), Notes({"click:o:0", "selectchanged:o:0", "click:o:0", "selectchanged:o:0"}));
  EXPECT_FALSE(option->IsSelected());
  // Disabling keeps only the selected bit.
  option->Selected(true, false);
  host.Move(host.Center(option), 0);
  option->SetEnabled(false);
  EXPECT_EQ(option->GetButtonState(), UINT{kButtonSelected});
}

TEST(Option, SelectedImagesAreCutFromTheStateStrip) {
  ControlHost host;
  COptionUI* option = host.Add(Named(new COptionUI, L"o"), 30);
  host.Show();
  // Three 30-pixel frames side by side: red, green, blue.
  std::vector<DWORD> pixels;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 90; ++x) pixels.push_back(x < 30 ? 0xFFFF0000 : x < 60 ? 0xFF00FF00 : 0xFF0000FF);
  }
  const std::wstring strip = WriteTempFile(L"dovra_strip.png", MakePng(90, 10, pixels));
  option->SetAttribute(L"selectedstateimage", strip.c_str());
  option->SetAttribute(L"selectedstatecount", L"3");
  option->Selected(true, false);
  EXPECT_EQ(PaintedColour(option), 0xFF0000u);

  const std::wstring prefix = L"res='" + strip + L"' restype='' dest='0,0,0,0' source=";
  EXPECT_EQ(option->GetSelectedImage(), StringW((prefix + L"'0,0,30,10'").c_str()));
  EXPECT_EQ(option->GetSelectedHotImage(), StringW((prefix + L"'30,0,60,10'").c_str()));
  EXPECT_EQ(option->GetSelectedPushedImage(), StringW((prefix + L"'60,0,90,10'").c_str()));
  host.Move(host.Center(option), 0);
  EXPECT_EQ(PaintedColour(option), 0x00FF00u);
  host.Press(host.Center(option));
  EXPECT_EQ(PaintedColour(option), 0x0000FFu);
}

TEST(Option, SelectedColoursApplyOnlyWhileSelected) {
  ControlHost host;
  COptionUI* option = host.Add(Named(new COptionUI, L"o"), 30);
  host.Show();
  option->SetAttribute(L"bkcolor", L"#FF0000FF");
  option->SetAttribute(L"selectedbkcolor", L"#FFFF0000");
  EXPECT_EQ(PaintedColour(option), 0x0000FFu);
  option->Selected(true, false);
  EXPECT_EQ(PaintedColour(option), 0xFF0000u);
  // Selected without a selected colour: not even the own background.
  option->SetSelectedBkColor(0);
  EXPECT_EQ(PaintedColour(option), 0xFFFFFFu);
}

TEST(CheckBox, AutoCheckTogglesOnThePress) {
  ControlHost host;
  CCheckBoxUI* box = host.Add(Named(new CCheckBoxUI, L"box"));
  host.Show();
  box->SetAttribute(L"EnableAutoCheck", L"true");
  EXPECT_TRUE(box->IsAutoCheck());
  host.Press(host.Center(box));
  EXPECT_EQ(host.notes(), Notes({"selectchanged:box:1", "checkclick:box:0"}));
  host.Release(host.Center(box));
  EXPECT_EQ(host.notes().size(), 2u);  // the press did not capture the mouse
  EXPECT_TRUE(box->IsSelected());
}

TEST(CheckBox, ClickSendsTheNewStateAfterClick) {
  ControlHost host;
  CCheckBoxUI* box = host.Add(Named(new CCheckBoxUI, L"box"));
  host.Show();
  host.Click(box);
  host.Click(box);
  EXPECT_EQ(host.notes(),
            Notes({"click:box:0", "selectchanged:box:1", "click:box:0", "selectchanged:box:0"}));
  // An unchanged state sends nothing, unlike an option.
  host.notes().clear();
  box->Selected(false, true);
  EXPECT_TRUE(host.notes().empty());

  EXPECT_EQ(box->GetClassName(), StringW(L"CheckBoxUI"));
  for (const wchar_t* name : {L"checkbox", L"Option", L"BUTTON", L"Label", L"Control"}) {
    EXPECT_NE(box->GetInterfaceByName(name), nullptr);
  }
  EXPECT_EQ(box->GetInterfaceByName(L"Text"), nullptr);
}

}  // namespace
}  // namespace Dovra
