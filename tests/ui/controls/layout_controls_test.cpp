/*
 * Checks how the library's controls behave inside a host window, first one kind at a time and then
 * together. One test hands events straight to controls that have the mouse switched off and looks
 * at what reaches a recording parent. The other builds a whole layout from XML, finds the controls
 * by name, clicks them and compares the ordered list of notifications.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "controls_test_support.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/ComboBoxUI.h"
#include "ui/controls/EditUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/controls/TextUI.h"
#include "ui/core/LayoutBuilder.h"

namespace Dovra {
namespace {

using Notes = std::vector<std::string>;

// A box that records the events handed to it.
using RecordingBox = test::EventRecorder<CVerticalLayoutUI>;

// A control that takes no mouse input hands mouse events to its parent,
// whatever its kind; other events stay its own.
TEST(ControlsOffTheMouse, HandMouseEventsToTheirParent) {
  struct Kind {
    const char* name;
    // Lambdas that capture nothing convert to this plain function pointer, and the casts in the
    // table give them all the same return type.
    CControlUI* (*make)();
  };
  const Kind kinds[] = {
      {"Button", [] { return static_cast<CControlUI*>(new CButtonUI); }},
      {"CheckBox", [] { return static_cast<CControlUI*>(new CCheckBoxUI); }},
      {"Text", [] { return static_cast<CControlUI*>(new CTextUI); }},
      {"Slider", [] { return static_cast<CControlUI*>(new CSliderUI); }},
      {"Edit", [] { return static_cast<CControlUI*>(new CEditUI); }},
      {"Combo", [] { return static_cast<CControlUI*>(new CComboBoxUI); }},
      {"VerticalLayout", [] { return static_cast<CControlUI*>(new CVerticalLayoutUI); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    test::ControlHost host;
    RecordingBox* box = host.Add(new RecordingBox, 100);
    host.Show();
    CControlUI* control = kind.make();
    box->Add(control);
    control->SetMouseEnabled(false);
    ControlEvent press;
    press.type = kEventButtonDown;
    press.sender = control;
    // Called directly on the control, since a mouse message through the window might never be
    // routed to one that takes no mouse input.
    control->HandleEvent(press);
    ControlEvent timer;
    timer.type = kEventTimer;
    timer.sender = control;
    control->HandleEvent(timer);
    // The timer event was sent second, so a parent that received it would hold two entries;
    // exactly one press proves both halves of the rule.
    EXPECT_EQ(std::vector<int>({kEventButtonDown}), box->types);
  }
}

// The controls of this library built from layout XML by element name, with
// their attributes, answering real messages.
TEST(ControlsFromLayout, ElementsBecomeWorkingControls) {
  test::ControlHost host;
  CLayoutBuilder builder;
  CControlUI* layout = builder.Create(
      L"<Window><VerticalLayout>"
      L"<Label name=\"title\" text=\"Title\" textcolor=\"#FF112233\" align=\"center\" height=\"30\"/>"
      L"<Button name=\"ok\" text=\"OK\" height=\"30\"/>"
      L"<Option name=\"a\" group=\"g\" selected=\"true\" height=\"30\"/>"
      L"<Option name=\"b\" group=\"g\" height=\"30\"/>"
      L"<CheckBox name=\"c\" EnableAutoCheck=\"true\" height=\"30\"/>"
      L"<Text name=\"t\" showhtml=\"true\" text=\"{a x}go{/a}\" height=\"30\"/>"
      L"</VerticalLayout></Window>",
      nullptr, nullptr, &host.manager());
  ASSERT_NE(layout, nullptr);
  host.Add(layout, 200);
  host.Show();

  auto* title = static_cast<CLabelUI*>(host.manager().FindControlByName(L"title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetClassName(), StringW(L"Label"));
  EXPECT_EQ(title->GetTextColor(), 0xFF112233u);
  // Masked because the label's style also carries its vertical alignment and single-line flags.
  EXPECT_EQ(title->GetTextStyle() & DT_CENTER, UINT{DT_CENTER});
  auto* a = static_cast<COptionUI*>(host.manager().FindControlByName(L"a"));
  auto* b = static_cast<COptionUI*>(host.manager().FindControlByName(L"b"));
  auto* c = static_cast<CCheckBoxUI*>(host.manager().FindControlByName(L"c"));
  auto* t = static_cast<CTextUI*>(host.manager().FindControlByName(L"t"));
  // The casts above are unchecked and a lookup may return null, so this has to stand before the
  // first use of any of the four.
  ASSERT_TRUE(a && b && c && t);
  EXPECT_EQ(t->GetClassName(), StringW(L"Text"));
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(c->IsAutoCheck());

  // The layout's own selected="true" is announced like any other selection.
  EXPECT_EQ(host.notes(), Notes({"selectchanged:a:0"}));
  // Drops the note from loading, so that the next comparison holds only what the clicks cause.
  host.notes().clear();

  host.Click(host.manager().FindControlByName(L"ok"));
  host.Click(b);
  // The check box gets a separate press and release at its centre, so its notes come from the
  // mouse path.
  host.Press(host.Center(c));
  host.Release(host.Center(c));
  // Order matters here: the option reports its click before the selection change, the check box
  // its selection change before the checkclick. Option a loses its selection to b, as both are in
  // group "g", but sends no note of its own.
  EXPECT_EQ(host.notes(),
            Notes({"click:ok:0", "click:b:0", "selectchanged:b:0", "selectchanged:c:1", "checkclick:c:0"}));
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_TRUE(c->IsSelected());
}

}  // namespace
}  // namespace Dovra
