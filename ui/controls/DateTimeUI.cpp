/*
 * Shows a date as label text and puts a system date picker window over the control while it is
 * edited. Focus or a press opens the picker, Init hands it the control's date, and ReadBack copies
 * a change into date_ and rewrites the text. UpdateText obeys updateRequest_, so code that changes
 * the date sets the request first. The picker ends by posting itself WM_CLOSE; once destroyed, it
 * clears the control's pointer and deletes itself.
 */
#include "ui/controls/DateTimeUI.h"

#include <commctrl.h>

#include "base/debug_print.h"
#include "ui/controls/NativeWindowPos.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/WindowMessages.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

// The system date picker ("SysDateTimePick32") over a CDateTimeUI.
class CDateTimeWnd : public CWindowWnd {
 public:
  explicit CDateTimeWnd(CDateTimeUI* owner) : owner_(owner) {}

  // Creates the window on the first call, then (again on every call) puts
  // the owner's date in and focuses it. False when it cannot be created.
  bool Init();
  // Messages can still reach the window after this, which is why ReadBack, the Escape key and
  // OnWindowDestroyed test owner_ for null.
  void Detach() { owner_ = nullptr; }

  const wchar_t* WindowClassName() const override { return L"DateTimeWnd"; }
  const wchar_t* SuperclassName() const override { return DATETIMEPICK_CLASSW; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND window) override;

 private:
  ~CDateTimeWnd() override = default;
  // Lets the control reach the private destructor, which it needs for a picker whose window was
  // never created.
  friend class CDateTimeUI;

  void ReadBack();

  CDateTimeUI* owner_;
  bool initialised_ = false;
  bool created_ = false;  // A failed creation leaves the deletion to the owner.
  // Set from DTN_DROPDOWN until DTN_CLOSEUP, so that losing the focus to the calendar does not
  // close the picker.
  bool droppedDown_ = false;
  // The date Escape puts back, taken afresh on every successful Init and not just when the window
  // is made.
  SYSTEMTIME saved_ = {};
};

bool CDateTimeWnd::Init() {
  owner_->updateRequest_ = kDateTimeKeepText;
  CPaintManagerUI* manager = owner_->GetManager();
  if (window_ == nullptr) {
    if (manager == nullptr || manager->GetHostWindow() == nullptr) return false;
    const RECT rc = ClipToAncestors(owner_, owner_->GetPos());
    if (CreateInRect(manager->GetHostWindow(), nullptr, WS_CHILD, 0, rc) == nullptr) return false;
    // Set only after creation succeeded. While it is false OnWindowDestroyed does not delete the
    // object, so OpenOrRefresh can delete it after a failure without a double delete.
    created_ = true;
    SendToWindow(WM_SETFONT, reinterpret_cast<WPARAM>(manager->GetFontById(owner_->GetFont())), TRUE);
  }
  // An empty text means no date is on show, so the picker starts from the current time and not
  // from an old date_.
  if (owner_->GetText().IsEmpty()) ::GetLocalTime(&owner_->date_);
  saved_ = owner_->date_;
  SendToWindow(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&owner_->date_));
  ::ShowWindow(window_, SW_SHOWNOACTIVATE);
  ::SetFocus(window_);
  initialised_ = true;
  return true;
}

void CDateTimeWnd::ReadBack() {
  if (owner_ == nullptr) return;
  SYSTEMTIME date = {};
  // The picker answers GDT_VALID only when it holds a date; on another answer date_ keeps its
  // value and the text is written from that.
  if (SendToWindow(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) == GDT_VALID) owner_->date_ = date;
  owner_->updateRequest_ = kDateTimeShowDate;
  owner_->UpdateText();
}

LRESULT CDateTimeWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The close is posted, not sent, so this message finishes before the window and this object go
    // away.
    case WM_KILLFOCUS:
      // The calendar takes the focus while it is dropped down.
      if (!droppedDown_) PostToWindow(WM_CLOSE);
      break;
    case WM_KEYDOWN:
      // Returning 0 keeps the key from the picker's own handling, after the saved date is back in
      // the control and its text.
      if (wParam == VK_ESCAPE) {
        if (owner_ != nullptr) {
          owner_->date_ = saved_;
          owner_->updateRequest_ = kDateTimeShowDate;
          owner_->UpdateText();
        }
        PostToWindow(WM_CLOSE);
        return 0;
      }
      break;
    case WM_REFLECT_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      // A picker's notifications go to its parent and arrive here reflected; those from another
      // window, such as a child, are passed over.
      if (header == nullptr || header->hwndFrom != window_) break;
      if (header->code == DTN_DATETIMECHANGE) {
        ReadBack();
      } else if (header->code == DTN_DROPDOWN) {
        droppedDown_ = true;
      } else if (header->code == DTN_CLOSEUP) {
        ReadBack();
        PostToWindow(WM_CLOSE);
        droppedDown_ = false;
      }
      break;
    }
    default:
      break;
  }
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

void CDateTimeWnd::OnWindowDestroyed(HWND /*window*/) {
  if (!created_) return;
  if (owner_ != nullptr) {
    // With the pointer cleared, the next focus or press makes a new picker.
    owner_->window_ = nullptr;
    owner_->Invalidate();
  }
  delete this;
}

CDateTimeUI::CDateTimeUI() {
  ::GetLocalTime(&date_);
  // The request starts as kDateTimeKeepText, with which UpdateText would write nothing.
  updateRequest_ = kDateTimeShowDate;
  UpdateText();
}

CDateTimeUI::~CDateTimeUI() { CloseDetached(window_); }

StringW CDateTimeUI::GetClassName() const { return L"DateTime"; }

void* CDateTimeUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"DateTime")) return this;
  return CLabelUI::GetInterfaceByName(name);
}

HWND CDateTimeUI::GetNativeWindow() const { return window_ != nullptr ? window_->GetHWND() : nullptr; }

namespace {

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A calendar date the text can show (four-digit year) and the picker can
// take: month and day within the month, time of day in range.
bool IsValidDate(const SYSTEMTIME& date) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays: month 0 would read element -1.
  if (date.wYear < 1 || date.wYear > 9999 || date.wMonth < 1 || date.wMonth > 12) return false;
  int days = kDays[date.wMonth - 1];
  if (date.wMonth == 2 && IsLeapYear(date.wYear)) ++days;
  if (date.wDay < 1 || date.wDay > days) return false;
  return date.wHour < 24 && date.wMinute < 60 && date.wSecond < 60 && date.wMilliseconds < 1000;
}

}  // namespace

bool CDateTimeUI::SetTime(const SYSTEMTIME& date) {
  if (!IsValidDate(date)) {
    ppx::base::DebugPrintW(L"Dovra: %d-%d-%d is not a date; the date is kept.\n", date.wYear, date.wMonth,
                           date.wDay);
    return false;
  }
  date_ = date;
  updateRequest_ = kDateTimeShowDate;
  UpdateText();
  return true;
}

// The request is not reset afterwards, so a repeated call writes the same again; kDateTimeKeepText
// matches neither branch and leaves the text alone.
void CDateTimeUI::UpdateText() {
  if (updateRequest_ == kDateTimeClearText) {
    SetText(StringW());
  } else if (updateRequest_ == kDateTimeShowDate) {
    StringW text;
    // 5 March 2024 gives "2024-03-05"; year 987 gives " 987-03-05".
    text.Format(L"%4d-%02d-%02d", date_.wYear, date_.wMonth, date_.wDay);
    SetText(text);
  }
}

void CDateTimeUI::OpenOrRefresh() {
  if (window_ == nullptr) {
    window_ = new CDateTimeWnd(this);
    if (!window_->Init()) {
      delete window_;
      window_ = nullptr;
    }
    return;
  }
  window_->Init();
}

bool CDateTimeUI::HasNativeWindow() const { return window_ != nullptr; }

void CDateTimeUI::OpenOnFocus() {
  OpenOrRefresh();
  if (window_ != nullptr) window_->Show();
}

// A press opens the picker only when the control already has the focus. If the picker is open,
// Init gives it the current date and the focus again. The last test is needed because opening can
// fail and leave window_ null.
void CDateTimeUI::OnPress(const ControlEvent& /*event*/) {
  if (IsFocused() && window_ == nullptr) {
    OpenOrRefresh();
  } else if (window_ != nullptr) {
    window_->Init();
  }
  if (window_ != nullptr) window_->Show();
}

// The picker shows no hot state.
bool CDateTimeUI::OnHover(const ControlEvent& /*event*/, bool /*enabled*/) { return true; }

}  // namespace Dovra
