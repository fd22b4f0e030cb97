/*
 * Turns mouse input into a value and draws a thumb where that value lies. HandleEvent keeps the
 * drag and hot bits in buttonState_, maps the point through ValueFromPoint, writes value_ and asks
 * for a repaint. The thumb's place is not stored: GetThumbRect works it out from value_ for
 * painting and for the hot test alike. The two fore painting methods replace the progress bar's
 * fill with the thumb, after RefreshStateBits has brought the focus and disabled bits up to date.
 */
#include "ui/controls/SliderUI.h"

#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

// value x numerator / denominator in 64 bits, 0 for an empty denominator
// (a range or a track with no room).
int Portion(long long value, long long numerator, long long denominator) {
  if (denominator <= 0) return 0;
  // Multiplying first keeps the precision until the one division, which drops the fraction: 25 x
  // 190 / 100 gives 47, while 25 / 100 first would give 0.
  return static_cast<int>(value * numerator / denominator);
}

}  // namespace

CSliderUI::CSliderUI() { textStyle_ = DT_CENTER | DT_SINGLELINE; }

CSliderUI::~CSliderUI() = default;

StringW CSliderUI::GetClassName() const { return L"Slider"; }

void* CSliderUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"Slider")) return static_cast<CSliderUI*>(this);
  return CProgressUI::GetInterfaceByName(name);
}

void CSliderUI::SetEnabled(bool enable) {
  CProgressUI::SetEnabled(enable);
  // This drops the drag bit too, so a drag in progress ends and later mouse moves leave the value
  // alone.
  if (!IsEnabled()) buttonState_ = 0;
}

void CSliderUI::SetThumbSize(int width, int height) {
  thumbWidth_ = width;
  thumbHeight_ = height;
}

// The thumb travels over the control's length less its own. With a control from 0 to 200, a scaled
// thumb of 10 and a range of 0 to 100, value 50 gives 50 x 190 / 100 = 95, so the thumb covers 95
// to 105. A vertical slider counts from the bottom: value 25 lifts the thumb by 47, to 143 to 153.
CUiRect CSliderUI::GetThumbRect() const {
  SIZE thumb = {thumbWidth_, thumbHeight_};
  if (manager_ != nullptr) manager_->GetDpiScaler()->ScaleSizeInPlace(&thumb);
  // Widened before subtracting, because the distance between two int limits may not fit an int.
  const long long range = static_cast<long long>(max_) - min_;
  const long long offset = static_cast<long long>(value_) - min_;
  if (horizontal_) {
    const int left = itemRect_.left + Portion(offset, itemRect_.GetWidth() - thumb.cx, range);
    const int top = (itemRect_.top + itemRect_.bottom - thumb.cy) / 2;
    return CUiRect(left, top, left + thumb.cx, top + thumb.cy);
  }
  const int bottom = itemRect_.bottom - Portion(offset, itemRect_.GetHeight() - thumb.cy, range);
  const int left = (itemRect_.left + itemRect_.right - thumb.cx) / 2;
  return CUiRect(left, bottom - thumb.cy, left + thumb.cx, bottom);
}

// The point is taken as the thumb's centre, so half a thumb at either end already gives the limit.
// With a control from 0 to 200, a thumb of 10 and a range of 0 to 100, x up to 5 gives 0, x from
// 195 gives 100, and x = 100 gives 100 x 95 / 190 = 50. Vertically the maximum is at the top.
int CSliderUI::ValueFromPoint(POINT point) const {
  const long long range = static_cast<long long>(max_) - min_;
  if (horizontal_) {
    const int half = thumbWidth_ / 2;
    if (point.x >= itemRect_.right - half) return max_;
    if (point.x <= itemRect_.left + half) return min_;
    return min_ + Portion(range, point.x - itemRect_.left - half, itemRect_.GetWidth() - thumbWidth_);
  }
  const int half = thumbHeight_ / 2;
  if (point.y >= itemRect_.bottom - half) return min_;
  if (point.y <= itemRect_.top + half) return max_;
  return min_ + Portion(itemRect_.bottom - half - point.y, range, itemRect_.GetHeight() - thumbHeight_);
}

void CSliderUI::SetValueByStep(int value) {
  if (buttonState_ & kSliderDragging) return;
  SetValue(value);
}

void CSliderUI::Notify(const wchar_t* type) {
  if (manager_ != nullptr) manager_->SendNotification(this, type, 0, 0);
}

void CSliderUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CLabelUI::HandleEvent(event); })) return;
  switch (event.type) {
    case kEventButtonDown:
    case kEventDblClick: {
      if (!IsEnabled()) return;
      // From here until the release SetValueByStep refuses changes, which is why the value is
      // written directly below.
      buttonState_ |= kSliderDragging;
      const int value = ValueFromPoint(event.mouse);
      if (value != value_ && value >= min_ && value <= max_) {
        value_ = value;
        Invalidate();
      }
      // A press updates the text but sends nothing; listeners hear of the value at the release.
      UpdateText();
      return;
    }
    case kEventButtonUp:
    case kEventRButtonUp: {
      if (!IsEnabled()) break;
      buttonState_ &= ~kSliderDragging;
      const int value = ValueFromPoint(event.mouse);
      // There is no test for a change: the press or drag has usually set this value already, and
      // the notification must still go out.
      if (value >= min_ && value <= max_) {
        value_ = value;
        Notify(L"valuechanged");
        Invalidate();
      }
      UpdateText();
      return;
    }
    case kEventContextMenu:
      return;
    case kEventScrollWheel:
      if (!IsEnabled()) break;
      if (event.wParam == 0 || event.wParam == 1) {
        // SetValue ignores a result outside the range instead of clamping it: at 98 with a step of
        // 7 and a maximum of 100, 105 is dropped and the value stays 98. The notification is sent
        // all the same.
        SetValueByStep(event.wParam == 0 ? value_ + step_ : value_ - step_);
        Notify(L"valuechanged");
        return;
      }
      break;
    case kEventMouseMove:
      if (buttonState_ & kSliderDragging) {
        value_ = ValueFromPoint(event.mouse);
        // Without sendMove_ the thumb still follows the mouse, but the text and the listeners
        // catch up only at the release.
        if (sendMove_) {
          UpdateText();
          Notify(L"movevaluechanged");
        }
        Invalidate();
      }
      {
        // Taken after the drag has written value_, since the rectangle depends on it; the hot test
        // then uses the thumb's new place.
        const CUiRect thumb = GetThumbRect();
        if (IsEnabled() && PtInRect(&thumb, event.mouse)) {
          buttonState_ |= kButtonHot;
        } else {
          buttonState_ &= ~kButtonHot;
        }
      }
      Invalidate();
      return;
    case kEventSetCursor:
      if (!IsEnabled()) break;
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      return;
    case kEventMouseLeave:
      if (IsEnabled()) {
        // Only the hot bit goes. The drag bit stays, so a drag can go on after the mouse has left
        // the control.
        buttonState_ &= ~kButtonHot;
        Invalidate();
      }
      return;
    default:
      break;
  }
  // Kinds not handled above, and those that broke out because the slider is disabled, go straight
  // to the base control and skip the label.
  CControlUI::HandleEvent(event);
}

void CSliderUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"thumbimage")) {
    SetThumbImage(value);
  } else if (Is(name, L"thumbhotimage")) {
    SetThumbHotImage(value);
  } else if (Is(name, L"thumbpushedimage")) {
    SetThumbPushedImage(value);
  } else if (Is(name, L"thumbfocusedimage")) {
    SetThumbFocusedImage(value);
  } else if (Is(name, L"thumbsize")) {
    int size[2] = {0, 0};
    ParseIntList(value.GetData(), size, 2);
    SetThumbSize(size[0], size[1]);
  } else if (Is(name, L"step")) {
    SetChangeStep(ParseIntValue(value.GetData()));
  } else if (Is(name, L"sendmove")) {
    SetCanSendMove(ParseBoolValue(value));
  } else if (Is(name, L"bkcolorwidth")) {
    SetBkColorWidth(ParseIntValue(value.GetData()));
  } else if (Is(name, L"bkcolorheight")) {
    SetBkColorHeight(ParseIntValue(value.GetData()));
  } else if (Is(name, L"thumbcolor")) {
    SetThumbColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"disabledthumbcolor")) {
    SetDisabledThumbColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"hotthumbcolor")) {
    SetHotThumbColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"focusedthumbcolor")) {
    SetFocusedThumbColor(ParseColorValue(value.GetData()));
  } else {
    CProgressUI::SetAttribute(name, value);
  }
}

void CSliderUI::SetBkColorWidth(int width) {
  bandWidth_ = width;
  Invalidate();
}

void CSliderUI::SetBkColorHeight(int height) {
  bandHeight_ = height;
  Invalidate();
}

void CSliderUI::SetThumbColor(DWORD color) {
  thumbColor_ = color;
  Invalidate();
}
void CSliderUI::SetHotThumbColor(DWORD color) {
  hotThumbColor_ = color;
  Invalidate();
}
void CSliderUI::SetPushedThumbColor(DWORD color) {
  pushedThumbColor_ = color;
  Invalidate();
}
void CSliderUI::SetFocusedThumbColor(DWORD color) {
  focusedThumbColor_ = color;
  Invalidate();
}
void CSliderUI::SetDisabledThumbColor(DWORD color) {
  disabledThumbColor_ = color;
  Invalidate();
}
void CSliderUI::SetThumbImage(const StringW& image) {
  thumbImage_ = image;
  Invalidate();
}
void CSliderUI::SetThumbHotImage(const StringW& image) {
  thumbHotImage_ = image;
  Invalidate();
}
void CSliderUI::SetThumbPushedImage(const StringW& image) {
  thumbPushedImage_ = image;
  Invalidate();
}
void CSliderUI::SetThumbFocusedImage(const StringW& image) {
  thumbFocusedImage_ = image;
  Invalidate();
}

// Focus and enabling are read afresh at each paint instead of being followed through events. The
// hot and drag bits are left as HandleEvent set them.
void CSliderUI::RefreshStateBits() {
  if (IsFocused()) {
    buttonState_ |= kButtonFocused;
  } else {
    buttonState_ &= ~kButtonFocused;
  }
  if (IsEnabled()) {
    buttonState_ &= ~kButtonDisabled;
  } else {
    buttonState_ |= kButtonDisabled;
  }
}

void CSliderUI::PaintBkColor(HDC dc) {
  if (bkColor_ == 0) return;
  CUiRect band = itemRect_;
  // Only the thickness across the slider counts, so a horizontal one ignores bandWidth_. The band
  // is centred: a height of 20 and a scaled band of 4 give an inset of 8 on both sides.
  if (horizontal_ && bandHeight_ != -1) {
    const int inset = (band.GetHeight() - Scale(bandHeight_)) / 2;
    band.top += inset;
    band.bottom -= inset;
  } else if (!horizontal_ && bandWidth_ != -1) {
    const int inset = (band.GetWidth() - Scale(bandWidth_)) / 2;
    band.left += inset;
    band.right -= inset;
  }
  // Any value other than "hor" gives a vertical gradient.
  const bool vertical = gradient_.CompareNoCase(L"hor") != 0;
  // The colours count in order: without the second one the third is ignored and the band is plain.
  if (bkColor2_ == 0) {
    CDrawEngine::FillColor(dc, band, AdjustColorByHsl(bkColor_));
  } else if (bkColor3_ == 0) {
    CDrawEngine::FillGradient(dc, band, AdjustColorByHsl(bkColor_), AdjustColorByHsl(bkColor2_), vertical,
                              16);
  } else {
    CUiRect first = band;
    CUiRect second = band;
    if (vertical) {
      // The halves share this edge and the second colour, so they meet without a gap or a jump: a
      // band from 0 to 20 splits at 10.
      first.bottom = second.top = (band.top + band.bottom) / 2;
    } else {
      first.right = second.left = (band.left + band.right) / 2;
    }
    CDrawEngine::FillGradient(dc, first, AdjustColorByHsl(bkColor_), AdjustColorByHsl(bkColor2_), vertical,
                              8);
    CDrawEngine::FillGradient(dc, second, AdjustColorByHsl(bkColor2_), AdjustColorByHsl(bkColor3_), vertical,
                              8);
  }
}

void CSliderUI::PaintForeColor(HDC dc) {
  RefreshStateBits();
  DWORD color = 0;
  // The first state that applies decides, in this order. If its colour is not set, the plain thumb
  // colour is used and not that of the next state: a drag without a pushed colour does not show
  // the hot one.
  if (buttonState_ & kButtonDisabled) {
    color = disabledThumbColor_;
  } else if (buttonState_ & kSliderDragging) {
    color = pushedThumbColor_;
  } else if (buttonState_ & kButtonHot) {
    color = hotThumbColor_;
  } else if (buttonState_ & kButtonFocused) {
    color = focusedThumbColor_;
  }
  if (color == 0) color = thumbColor_;
  if (color == 0) return;
  CDrawEngine::FillColor(dc, GetThumbRect(), AdjustColorByHsl(color));
}

void CSliderUI::PaintForeImage(HDC dc) {
  CUiRect thumb = GetThumbRect();
  // The destination is written relative to the control and in design units. The offset comes first
  // because itemRect_ is in scaled pixels, like the thumb.
  thumb.Offset(-itemRect_.left, -itemRect_.top);
  if (manager_ != nullptr) manager_->GetDpiScaler()->UnscaleRect(&thumb);
  imageModifier_.Format(L"dest='%d,%d,%d,%d'", thumb.left, thumb.top, thumb.right, thumb.bottom);
  RefreshStateBits();
  // Unlike the colours, images fall through: if the pushed image is not set or cannot be drawn,
  // the hot one is tried, then the focused one, then the plain one.
  if ((buttonState_ & kSliderDragging) && !thumbPushedImage_.IsEmpty() &&
      DrawImage(dc, thumbPushedImage_, imageModifier_)) {
    return;
  }
  if ((buttonState_ & kButtonHot) && !thumbHotImage_.IsEmpty() &&
      DrawImage(dc, thumbHotImage_, imageModifier_)) {
    return;
  }
  if ((buttonState_ & kButtonFocused) && !thumbFocusedImage_.IsEmpty() &&
      DrawImage(dc, thumbFocusedImage_, imageModifier_)) {
    return;
  }
  if (!thumbImage_.IsEmpty()) DrawImage(dc, thumbImage_, imageModifier_);
}

}  // namespace Dovra
