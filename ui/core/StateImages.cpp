/*
 * Maps attribute names to image strings, picks one for a state word and draws it. Find and Pick
 * return the members themselves, not copies, so the results last as long as the object, and Paint
 * can recognise the normal image by its address.
 */
#include "ui/core/StateImages.h"

#include "ui/core/ControlUI.h"

namespace Dovra {

StringW* StateImages::Find(const StringW& name, unsigned accepted, const wchar_t* prefix, bool matchCase) {
  const struct {
    Slot slot;
    const wchar_t* suffix;
    StringW StateImages::*image;
  } kSlots[] = {
      {kNormal, L"normalimage", &StateImages::normal},
      {kHot, L"hotimage", &StateImages::hot},
      {kPushed, L"pushedimage", &StateImages::pushed},
      {kFocused, L"focusedimage", &StateImages::focused},
      {kDisabled, L"disabledimage", &StateImages::disabled},
  };
  for (const auto& entry : kSlots) {
    if ((accepted & entry.slot) == 0) continue;
    StringW expected(prefix);
    expected += entry.suffix;
    const bool same = matchCase ? name == expected : name.CompareNoCase(expected) == 0;
    if (same) return &(this->*entry.image);
  }
  return nullptr;
}

const StringW& StateImages::Pick(UINT state, Order order, bool skipEmpty) const {
  const struct {
    UINT bit;
    const StringW* image;
  } kPushedFirst[] = {{kDisabledBit, &disabled},
                      {kPushedBit, &pushed},
                      {kHotBit, &hot},
                      {kFocusedBit, &focused}},
    kFocusedFirst[] = {{kDisabledBit, &disabled}, {kFocusedBit, &focused}, {kHotBit, &hot}, {0, nullptr}};
  // Both tables need four entries to be of one type here, hence the null filler, which the loop
  // skips.
  for (const auto& step : order == Order::kPushedFirst ? kPushedFirst : kFocusedFirst) {
    if (step.image == nullptr || (state & step.bit) == 0) continue;
    // For state 0x18 (hot and pushed) with no pushed image, skipping yields the hot image;
    // otherwise the empty pushed string is returned and Paint falls back to normal.
    if (skipEmpty && step.image->IsEmpty()) continue;
    return *step.image;
  }
  return normal;
}

bool StateImages::Paint(CControlUI& control, HDC dc, const StringW& chosen, const StringW& modifier) const {
  // Comparing addresses avoids trying the normal image twice when it cannot be drawn.
  if (&chosen != &normal && !chosen.IsEmpty() && control.DrawImage(dc, chosen, modifier)) return true;
  return !normal.IsEmpty() && control.DrawImage(dc, normal, modifier);
}

}  // namespace Dovra
