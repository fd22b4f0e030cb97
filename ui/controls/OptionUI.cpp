/*
 * Keeps a button's selected state and paints it with its own images, colours and font. A click
 * goes through Activate to Selected, which sorts out unchanged states and leaves real changes to
 * ApplySelection; that stores the state, deselects the rest of the group, notifies and repaints.
 * Group membership lives in the paint manager, and groupManager_ records which one holds this
 * option so that it can be withdrawn later. Handlers run in the middle of these steps and may
 * delete the option, so members are touched afterwards only once a life guard has confirmed it
 * still exists.
 */
#include "ui/controls/OptionUI.h"

#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/PointerArray.h"

namespace Dovra {
namespace {

bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

}  // namespace

COptionUI::COptionUI() = default;

// The manager's group holds a plain pointer to this option, which would dangle if it were not
// withdrawn here.
COptionUI::~COptionUI() { LeaveGroup(); }

StringW COptionUI::GetClassName() const { return L"Option"; }

void* COptionUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"Option")) return this;
  return CButtonUI::GetInterfaceByName(name);
}

bool COptionUI::Activate() {
  // False also when the click's handler deleted this option.
  if (!CButtonUI::Activate()) return false;
  // In a group a click asks for selected every time, so clicking the selected member sends
  // "selectclicked" and does not clear it. Without a group it asks for the opposite of the current
  // state.
  Selected(!group_.IsEmpty() || !selected_, true);
  return true;
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Detached (the builder lets go of its manager) or moved to another window:
  // the old group must not keep a pointer to this option.
  if (manager != groupManager_) LeaveGroup();
  CButtonUI::SetManager(manager, parent, init);
  // Joining reads manager_, so it has to follow the base call.
  if (init) JoinGroup();
}

void COptionUI::JoinGroup() {
  // With no name or no manager nothing is registered and groupManager_ stays null. An option named
  // before it is attached joins later, from SetManager.
  if (group_.IsEmpty() || manager_ == nullptr) return;
  manager_->AddOptionToGroup(group_, this);
  groupManager_ = manager_;
}

void COptionUI::LeaveGroup() {
  if (groupManager_ == nullptr) return;
  // The entry is looked up under the present group_, so leave before changing the name. Calling
  // this again is harmless, as groupManager_ is then null.
  groupManager_->RemoveOptionFromGroup(group_, this);
  groupManager_ = nullptr;
}

void COptionUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  if (!IsEnabled()) buttonState_ = selected_ ? UINT{kButtonSelected} : 0u;
}

void COptionUI::SetGroup(const wchar_t* group) {
  const StringW name = group ? StringW(group) : StringW();
  // Null and empty both give an empty name, so clearing a group that is already empty stops here,
  // with no notification.
  if (name == group_) return;
  LeaveGroup();
  group_ = name;
  JoinGroup();
  Selected(selected_, true);
}

void COptionUI::Selected(bool selected, bool notify) {
  if (selected_ == selected) {
    if (selected_ && notify && manager_) manager_->SendNotification(this, L"selectclicked", 0, 0);
    return;
  }
  ApplySelection(selected, notify, 0);
}

void COptionUI::ApplySelection(bool selected, bool notify, WPARAM changedParam) {
  // The new state is stored before any handler runs, so handlers that ask this option see the
  // selection already made.
  selected_ = selected;
  if (selected_) {
    buttonState_ |= kButtonSelected;
  } else {
    buttonState_ &= ~kButtonSelected;
  }
  if (manager_) {
    if (!group_.IsEmpty()) {
      // A member being deselected ends here without notifying. This also stops recursion: the loop
      // below calls Selected(false) on the others, and each returns at this point without walking
      // the group again.
      if (!selected_) {
        Invalidate();
        return;
      }
      // The members' "selectchanged" handlers may delete options, this one
      // among them, or close the window and take the whole tree with it.
      ControlLifeGuard guard(this);
      if (CPointerArray* group = manager_->GetOptionGroup(group_)) {
        // A copy: a member's handlers may change the group meanwhile. An
        // option deleted meanwhile has left the group.
        const CPointerArray members(*group);
        for (int i = 0; i < members.GetSize(); ++i) {
          auto* option = static_cast<COptionUI*>(members.GetAt(i));
          if (option == nullptr || option == this) continue;
          CPointerArray* current = manager_->GetOptionGroup(group_);
          // The group is fetched anew on each round because a handler may have changed it. IndexOf
          // takes the pointer only as a value to find, so a deleted option is never dereferenced.
          if (current == nullptr || current->IndexOf(option) < 0) continue;
          option->Selected(false, notify);
          // When this option is gone, group_ and manager_ went with it, so the loop cannot go on.
          if (!guard.IsAlive()) return;
        }
      }
    }
    if (notify) {
      ControlLifeGuard guard(this);
      manager_->SendNotification(this, L"selectchanged", changedParam, 0);
      // The handler may have deleted this option; the Invalidate below would then run on a dead
      // object.
      if (!guard.IsAlive()) return;
    }
  }
  Invalidate();
}

StringW COptionUI::GetSelectedStateImage() const { return selectedStateImage_; }

void COptionUI::SetSelectedStateImage(const StringW& image) {
  selectedStateImage_ = image;
  Invalidate();
}

void COptionUI::SetSelectedImage(const StringW& image) {
  selectedImage_ = image;
  Invalidate();
}

void COptionUI::SetSelectedHotImage(const StringW& image) {
  selectedHotImage_ = image;
  Invalidate();
}

void COptionUI::SetSelectedPushedImage(const StringW& image) {
  selectedPushedImage_ = image;
  Invalidate();
}

void COptionUI::SetSelectedForeImage(const StringW& image) {
  selectedForeImage_ = image;
  Invalidate();
}

void COptionUI::SetSelectedStateCount(int count) {
  selectedStateCount_ = count;
  Invalidate();
}

void COptionUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"group")) {
    SetGroup(value.GetData());
  } else if (Is(name, L"selected")) {
    Selected(ParseBoolValue(value), true);
  } else if (Is(name, L"selectedimage")) {
    SetSelectedImage(value);
  } else if (Is(name, L"selectedhotimage")) {
    SetSelectedHotImage(value);
  } else if (Is(name, L"selectedpushedimage")) {
    SetSelectedPushedImage(value);
  } else if (Is(name, L"selectedforeimage")) {
    SetSelectedForeImage(value);
  } else if (Is(name, L"selectedstateimage")) {
    SetSelectedStateImage(value);
  } else if (Is(name, L"selectedstatecount")) {
    SetSelectedStateCount(ParseIntValue(value.GetData()));
  } else if (Is(name, L"selectedbkcolor")) {
    SetSelectedBkColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"selectedtextcolor")) {
    SetSelectedTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"selectedfont")) {
    SetSelectedFont(ParseIntValue(value.GetData()));
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

void COptionUI::MakeSelectedImagesFromStrip() {
  // Called at each paint of a selected option, but a filled selectedImage_ ends it, so the strip
  // is cut once and an image set explicitly keeps it from being cut. If the strip cannot be
  // loaded, selectedImage_ stays empty and the next paint tries again.
  if (selectedStateImage_.IsEmpty() || selectedStateCount_ <= 0 || !selectedImage_.IsEmpty() || !manager_)
    return;
  const ImageSpec* spec = manager_->GetImageSpec(selectedStateImage_);
  if (!spec) return;
  const ImageData* image =
      manager_->GetOrLoadImage(spec->name, spec->resType.IsEmpty() ? nullptr : spec->resType.GetData(),
                               spec->mask, spec->hsl, resourceModule_);
  if (!image || image->width <= 0 || image->height <= 0) return;
  // A strip 90 wide with 3 frames gives w = 30: normal 0-30, hot 30-60, pushed 60-90. The division
  // drops any remainder, so at a width of 100 the last column is unused.
  const int w = image->width / selectedStateCount_;
  const int h = image->height;
  auto frame = [&](int left, int right) {
    StringW text;
    text.Format(L"res='%s' restype='%s' dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", spec->name.GetData(),
                spec->resType.GetData(), static_cast<int>(spec->dest.left), static_cast<int>(spec->dest.top),
                static_cast<int>(spec->dest.right), static_cast<int>(spec->dest.bottom), left, 0, right, h);
    return text;
  };
  selectedImage_ = frame(0, w);
  if (selectedStateCount_ > 1) {
    // With two frames the pushed state shares the hot one; a third frame replaces it below.
    selectedHotImage_ = frame(w, 2 * w);
    selectedPushedImage_ = frame(w, 2 * w);
  }
  if (selectedStateCount_ > 2) selectedPushedImage_ = frame(2 * w, 3 * w);
}

void COptionUI::PaintBkColor(HDC dc) {
  if (!selected_) {
    CButtonUI::PaintBkColor(dc);
    return;
  }
  // A zero colour means no fill: the button's normal background is not used in its place while
  // selected.
  if (selectedBkColor_ != 0) CDrawEngine::FillColor(dc, paintRect_, AdjustColorByHsl(selectedBkColor_));
}

void COptionUI::PaintStatusImage(HDC dc) {
  if (!selected_) {
    CButtonUI::PaintStatusImage(dc);
    return;
  }
  RefreshStateBits(true);
  MakeSelectedImagesFromStrip();
  // A pushed option without a pushed image may still show the hot one. When the chosen image is
  // missing or cannot be drawn, the plain selected image is the fallback.
  if ((buttonState_ & kButtonPushed) && !selectedPushedImage_.IsEmpty()) {
    if (DrawImage(dc, selectedPushedImage_)) return;
  } else if ((buttonState_ & kButtonHot) && !selectedHotImage_.IsEmpty()) {
    if (DrawImage(dc, selectedHotImage_)) return;
  }
  if (!selectedImage_.IsEmpty()) DrawImage(dc, selectedImage_);
}

void COptionUI::PaintForeImage(HDC dc) {
  if (selected_ && !selectedForeImage_.IsEmpty()) {
    RefreshStateBits(true);
    if (DrawImage(dc, selectedForeImage_)) return;
  }
  // Also reached while selected, when the selected foreground image is unset or fails to draw.
  CButtonUI::PaintForeImage(dc);
}

void COptionUI::PaintText(HDC dc) {
  if (!selected_) {
    CButtonUI::PaintText(dc);
    return;
  }
  RefreshStateBits(false);
  if (!manager_ || GetText().IsEmpty()) return;
  // Zero counts as unset. The manager's default is stored in the member, so a later change of that
  // default no longer reaches this option.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  DWORD color = selectedTextColor_ != 0 ? selectedTextColor_ : textColor_;
  if (!IsEnabled()) color = disabledTextColor_;
  // A selectedFont_ of -1 means none was set, and the label's font is used.
  DrawLabelText(dc, color, selectedFont_ != -1 ? selectedFont_ : font_);
}

}  // namespace Dovra
