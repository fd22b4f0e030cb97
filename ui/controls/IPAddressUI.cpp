/*
 * Turns presses, the wheel and keys into changes of four octets and keeps the control's text in
 * step with them. A press picks the current octet (1 to 4, 0 for none); digits then gather in a
 * typing buffer that Commit turns into that octet, and UpdateText rewrites the text from the
 * octets. Painting reads the octets themselves and uses the text only to detect the empty state.
 */
#include "ui/controls/IPAddressUI.h"

#include "base/debug_print.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

constexpr int kOctetDigits = 3;

// Reads "a.b.c.d" with each part 1 to 3 decimal digits of value 0..255.
bool ParseAddress(const StringW& text, int octets[4]) {
  const wchar_t* p = text.GetData();
  for (int i = 0; i < 4; ++i) {
    int value = 0;
    int digits = 0;
    // Reads up to four digits, one more than allowed, so that "1234" fails the length test below;
    // the value stays under 10000 and cannot overflow.
    while (*p >= L'0' && *p <= L'9' && digits < kOctetDigits + 1) {
      value = value * 10 + (*p - L'0');
      ++digits;
      ++p;
    }
    if (digits == 0 || digits > kOctetDigits || value > 255) return false;
    octets[i] = value;
    if (i < 3 && *p++ != L'.') return false;
  }
  return *p == L'\0';
}

bool IsDigitKey(WPARAM key) { return (key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD9); }

wchar_t DigitOf(WPARAM key) {
  return static_cast<wchar_t>(key >= VK_NUMPAD0 ? L'0' + (key - VK_NUMPAD0) : key);
}

}  // namespace

CIPAddressUI::CIPAddressUI() {
  readOnly_ = true;
  UpdateText();
}

CIPAddressUI::~CIPAddressUI() = default;

StringW CIPAddressUI::GetClassName() const { return L"IPAddress"; }

void* CIPAddressUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"IPAddress")) return this;
  return CEditUI::GetInterfaceByName(name);
}

int CIPAddressUI::GetOctet(int index) const { return index >= 1 && index <= 4 ? octets_[index - 1] : 0; }

void CIPAddressUI::SetText(const StringW& text) {
  if (text.IsEmpty()) {
    // The empty state: no address shown and no octet current, until the
    // next press or key writes the octets again.
    for (int& octet : octets_) octet = 0;
    current_ = 0;
    buffer_.Clear();
    CEditUI::SetText(StringW());
    return;
  }
  // Parsed into a local array, because ParseAddress has already written the leading octets when a
  // later part fails.
  int octets[4] = {0, 0, 0, 0};
  if (!ParseAddress(text, octets)) {
    ppx::base::DebugPrintW(L"Dovra: \"%s\" is not an IPv4 address; the address is kept.\n", text.GetData());
    return;
  }
  for (int i = 0; i < 4; ++i) octets_[i] = octets[i];
  buffer_.Clear();
  UpdateText();
}

void CIPAddressUI::UpdateText() {
  StringW text;
  text.Format(L"%d.%d.%d.%d", octets_[0], octets_[1], octets_[2], octets_[3]);
  CEditUI::SetText(text);
}

// A shared edge counts to the left octet and the division's remainder to the last: at width 203 a
// quarter is 50, so x 50 is octet 1, 51 is octet 2 and 151 to 203 are octet 4.
int CIPAddressUI::SegmentAt(POINT point) const {
  const int q = (itemRect_.right - itemRect_.left) / 4;
  const int x = point.x - itemRect_.left;
  if (x <= q) return 1;
  if (x <= 2 * q) return 2;
  if (x <= 3 * q) return 3;
  return 4;
}

void CIPAddressUI::Commit() {
  if (current_ < 1 || current_ > 4) return;
  int value = 0;
  for (int i = 0; i < buffer_.GetLength(); ++i) value = value * 10 + (buffer_.GetAt(i) - L'0');
  octets_[current_ - 1] = value < 1 ? 0 : (value > 255 ? 255 : value);
  UpdateText();
}

void CIPAddressUI::AddDigit(wchar_t digit) {
  // A full octet takes no more digits.
  if (buffer_.GetLength() >= kOctetDigits) return;
  lastDigit_ = digit;
  buffer_ += StringW(digit);
  Commit();
  // Each digit is committed at once, so typing 2, 5, 6 gives 2, 25, then 255 (256 cut to the
  // limit), and the next octet starts with an empty buffer. The fourth octet has no successor: its
  // full buffer stays and refuses digits until something empties it, such as Delete or a new
  // press.
  if (buffer_.GetLength() == kOctetDigits && current_ < 4) {
    ++current_;
    buffer_.Clear();
  }
}

// Needs a current octet, since it indexes without a check; HandleEvent tests that first. The value
// stops at 0 and 255 and does not wrap.
void CIPAddressUI::Step(int delta) {
  int& octet = octets_[current_ - 1];
  octet += delta;
  if (octet > 255) octet = 255;
  if (octet < 0) octet = 0;
  UpdateText();
}

void CIPAddressUI::MoveTo(int octet) {
  if (!buffer_.IsEmpty()) {
    Commit();
    buffer_.Clear();
  }
  current_ = octet;
  Invalidate();
}

void CIPAddressUI::HandleEvent(ControlEvent& event) {
  const bool enabled = IsEnabled();
  switch (event.type) {
    case kEventKillFocus:
      if (enabled) {
        current_ = 0;
        // Digits typed before the focus left do not run on into the next
        // visit.
        buffer_.Clear();
        Invalidate();
      }
      break;
    case kEventButtonDown:
    case kEventDblClick:
    case kEventRButtonDown:
      if (!enabled) return;
      // With the buffer empty, the first digit replaces the octet instead of extending it.
      // UpdateText also brings the address back after the empty state.
      buffer_.Clear();
      current_ = SegmentAt(event.mouse);
      UpdateText();
      break;
    case kEventScrollWheel:
      if (!enabled) return;
      if (current_ != 0) Step(LOWORD(event.wParam) == 0 ? 1 : -1);
      break;
    case kEventKeyDown: {
      if (!enabled) return;
      // Keys mean nothing until an octet is chosen.
      if (current_ == 0) break;
      const WPARAM key = event.wParam;
      if (key == VK_DELETE || key == VK_BACK) {
        octets_[current_ - 1] = 0;
        buffer_.Clear();
        UpdateText();
      } else if (IsDigitKey(key)) {
        AddDigit(DigitOf(key));
      } else if (key == VK_LEFT) {
        if (current_ >= 2) MoveTo(current_ - 1);
      } else if (key == VK_RIGHT || key == VK_DECIMAL || key == VK_OEM_PERIOD) {
        if (current_ <= 3) MoveTo(current_ + 1);
      } else if (key == VK_UP) {
        Step(1);
      } else if (key == VK_DOWN) {
        Step(-1);
      }
      break;
    }
    default:
      break;
  }
  // Goes straight to the label's handler, past CEditUI::HandleEvent. A kill focus gets here even
  // when the box is disabled, so the focused flag is still cleared.
  CLabelUI::HandleEvent(event);
}

void CIPAddressUI::PaintText(HDC dc) {
  if (manager_ == nullptr || text_.IsEmpty()) return;
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  RECT area = itemRect_;
  area.left += textPadding_.left;
  area.top += textPadding_.top;
  area.right -= textPadding_.right;
  area.bottom -= textPadding_.bottom;
  const int q = (area.right - area.left) / 4;
  const DWORD argb = IsEnabled() ? textColor_ : disabledTextColor_;
  const COLORREF color = RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  const UINT style = textStyle_ | DT_SINGLELINE | DT_NOPREFIX;

  const int savedDc = ::SaveDC(dc);
  ::SelectObject(dc, manager_->GetFontById(font_));
  ::SetTextColor(dc, color);
  ::SetBkMode(dc, TRANSPARENT);
  for (int i = 1; i <= 3; ++i) {
    RECT rc = {area.left + i * q, area.top, area.left + (i + 1) * q, area.bottom};
    ::DrawTextW(dc, L".", 1, &rc, style);
  }
  // With all octets 0 and none current, as after construction, only the three dots are drawn.
  const bool allZero = octets_[0] == 0 && octets_[1] == 0 && octets_[2] == 0 && octets_[3] == 0;
  if (!(allZero && current_ == 0)) {
    for (int i = 1; i <= 4; ++i) {
      char digits[8] = {};
      const int length = wsprintfA(digits, "%d", octets_[i - 1]);
      // An octet takes the right half of its quarter: in an area 200 wide starting at 0, octet 2
      // gets 75 to 100, and the dots' cells start at 50, 100 and 150.
      RECT rc = {area.left + (i - 1) * q + q / 2, area.top, area.left + i * q, area.bottom};
      // The highlight is given as a COLORREF, whose low byte is red, so 0xFF9933 is a light blue.
      if (i == current_ && IsEnabled()) {
        ::SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
        ::SetBkColor(dc, 0xFF9933);
        ::SetBkMode(dc, OPAQUE);
      } else {
        ::SetTextColor(dc, color);
        ::SetBkMode(dc, TRANSPARENT);
      }
      ::DrawTextA(dc, digits, length, &rc, style);
    }
  }
  ::RestoreDC(dc, savedDc);
}

}  // namespace Dovra
