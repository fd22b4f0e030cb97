/*
 * Draws a bar whose filled part follows value_ between min_ and max_, as a plain colour, an image
 * or both. The setters store and invalidate, and SetValue also rebuilds the percentage text. Both
 * paint methods first call NormaliseRange, because the range setters accept any order of limits,
 * and then let Portion turn the value into pixels. A horizontal bar fills from the left, a
 * vertical one from the bottom.
 */
#include "ui/controls/ProgressUI.h"

#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

// part x numerator / denominator in 64 bits: the product of two extents can
// pass 32 bits.
int Portion(int part, long long numerator, long long denominator) {
  // The long long numerator widens part before the multiplication. The result is cut towards zero:
  // 200 pixels at 1 of 3 give 66.
  return static_cast<int>(part * numerator / denominator);
}

}  // namespace

CProgressUI::CProgressUI() {
  textStyle_ = DT_CENTER | DT_SINGLELINE;
  SetFixedHeight(12);
}

CProgressUI::~CProgressUI() = default;

StringW CProgressUI::GetClassName() const { return L"Progress"; }

void* CProgressUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"Progress")) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterfaceByName(name);
}

void CProgressUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"hor")) {
    SetHorizontal(ParseBoolValue(value));
  } else if (Is(name, L"min")) {
    SetMinValue(ParseIntValue(value.GetData()));
  } else if (Is(name, L"max")) {
    SetMaxValue(ParseIntValue(value.GetData()));
  } else if (Is(name, L"value")) {
    SetValue(ParseIntValue(value.GetData()));
  } else if (Is(name, L"isstretchfore")) {
    SetStretchForeImage(ParseBoolValue(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CProgressUI::SetHorizontal(bool horizontal) {
  if (horizontal_ == horizontal) return;
  horizontal_ = horizontal;
  Invalidate();
}

void CProgressUI::SetStretchForeImage(bool stretch) {
  if (stretchForeImage_ == stretch) return;
  stretchForeImage_ = stretch;
  Invalidate();
}

void CProgressUI::SetMinValue(int value) {
  min_ = value;
  Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
  max_ = value;
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  // A value outside the range is dropped, not clamped, so the limits must be set first: 150 is
  // ignored while max_ is still 100.
  if (value == value_ || value < min_ || value > max_) return;
  value_ = value;
  Invalidate();
  UpdateText();
}

void CProgressUI::UpdateText() {
  if (!showText_) return;
  // An empty range reads as 0 % rather than a division by zero.
  const float range = max_ > min_ ? static_cast<float>(max_) - static_cast<float>(min_) : 1.0f;
  StringW text;
  // For 30 in a range of 20 to 60 this is 10 * 100 / 40, shown as 25%. Subtracting as floats keeps
  // distant limits from overflowing int.
  text.Format(L"%.0f%%", (static_cast<float>(value_) - static_cast<float>(min_)) * 100.0f / range);
  SetText(text);
}

void CProgressUI::NormaliseRange() {
  // Keeps the range at 1 or more, so Portion never divides by zero, and moves a value left outside
  // by changed limits back in. Limits of 50 and 50 become 50 and 51.
  if (max_ <= min_) max_ = min_ + 1;
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
}

void CProgressUI::PaintForeColor(HDC dc) {
  if (foreColor_ == 0) return;
  NormaliseRange();
  const long long range = static_cast<long long>(max_) - min_;
  CUiRect rc = itemRect_;
  if (horizontal_) {
    rc.right = rc.left + Portion(rc.GetWidth(), static_cast<long long>(value_) - min_, range);
  } else {
    // The top edge moves down by the unfilled share: at 30 of 0 to 100 and a height of 200 it
    // drops 140, leaving 60 filled at the bottom.
    rc.top = rc.top + Portion(rc.GetHeight(), static_cast<long long>(max_) - value_, range);
  }
  CDrawEngine::FillColor(dc, rc, AdjustColorByHsl(foreColor_));
}

void CProgressUI::PaintForeImage(HDC dc) {
  if (foreImage_.IsEmpty()) return;
  NormaliseRange();
  const long long range = static_cast<long long>(max_) - min_;
  const int width = itemRect_.GetWidth();
  const int height = itemRect_.GetHeight();
  int w = width;
  int h = height;
  int y = 0;
  if (horizontal_) {
    w = Portion(width, static_cast<long long>(value_) - min_, range);
  } else {
    y = Portion(height, static_cast<long long>(max_) - value_, range);
  }
  // The image string's rectangles are in design units.
  const int scale = manager_ != nullptr ? manager_->GetDpiScaler()->GetScale() : 100;
  // Scale is a percentage, so 300 pixels at 150 become 200 design units.
  const int right = MulDiv(w, 100, scale);
  const int top = MulDiv(y, 100, scale);
  const int bottom = top + MulDiv(h - y, 100, scale);
  // Stretching shrinks only the destination, so the image is scaled to the filled part. Otherwise
  // the source gets the same rectangle, and a growing value uncovers more of the image at a
  // constant size.
  if (stretchForeImage_) {
    foreModifier_.Format(L"dest='%d,%d,%d,%d'", 0, top, right, bottom);
  } else {
    foreModifier_.Format(L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", 0, top, right, bottom, 0, top, right,
                         bottom);
  }
  DrawImage(dc, foreImage_, foreModifier_);
}

}  // namespace Dovra
