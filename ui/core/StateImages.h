// The images a control shows for its states (normal, hot, pushed, focused,
// disabled): where the layout attributes put them, which one a state shows,
// and how it is drawn with the normal image as the fallback. The state is
// the controls' common state word: 0x01 focused, 0x04 disabled, 0x08 hot,
// 0x10 pushed.
#pragma once

#include <windows.h>

#include "base/string_w.h"

namespace Dovra {

class CControlUI;
using ppx::base::StringW;

class StateImages {
 public:
  // Bits of the state word.
  enum StateBit : UINT { kFocusedBit = 0x01, kDisabledBit = 0x04, kHotBit = 0x08, kPushedBit = 0x10 };
  // Which images an attribute may set.
  enum Slot : unsigned { kNormal = 1, kHot = 2, kPushed = 4, kFocused = 8, kDisabled = 16, kAll = 31 };
  // The order in which states are asked for their image.
  enum class Order {
    kPushedFirst,   // disabled, pushed, hot, focused (buttons, combo boxes, header items)
    kFocusedFirst,  // disabled, focused, hot (text inputs)
  };

  StringW normal;
  StringW hot;
  StringW pushed;
  StringW focused;
  StringW disabled;

  // The image that attribute `name` sets: `prefix` followed by "normalimage",
  // "hotimage", "pushedimage", "focusedimage" or "disabledimage", among the
  // slots in `accepted`; names are matched without case unless matchCase.
  // Null for any other name.
  StringW* Find(const StringW& name, unsigned accepted = kAll, const wchar_t* prefix = L"",
                bool matchCase = false);

  // The image of the first state in `order` that `state` holds; normal when
  // it holds none. With skipEmpty a state without an image gives way to the
  // next one in the order; without, its (empty) image is the answer.
  const StringW& Pick(UINT state, Order order, bool skipEmpty = false) const;

  // Draws `chosen` in the control (with the image modifier, when given);
  // when it is empty, is the normal image itself, or cannot be drawn, the
  // normal image (when there is one). True when an image was drawn.
  bool Paint(CControlUI& control, HDC dc, const StringW& chosen, const StringW& modifier = StringW()) const;
};

}  // namespace Dovra
