// A label that shows a date as "yyyy-mm-dd" (the year padded with spaces)
// and, while focused, opens the system date picker over itself; the date
// chosen there is read back into the control and its text. Escape in the
// picker puts back the date shown before it opened. Layout element
// "DateTime". UI thread only.
#pragma once

#include "ui/controls/NativeInputUI.h"

namespace Dovra {

class CDateTimeWnd;

// What CDateTimeUI::UpdateText writes.
enum : int {
  kDateTimeKeepText = 0,
  kDateTimeShowDate = 1,
  kDateTimeClearText = 2,
};

class CDateTimeUI : public CNativeInputUI {
 public:
  // The date is today's, shown as the text.
  CDateTimeUI();
  // Closes an open picker first.
  ~CDateTimeUI() override;

  StringW GetClassName() const override;  // "DateTime"
  // "DateTime" matched with case, else the label's answer.
  void* GetInterfaceByName(const StringW& name) override;

  SYSTEMTIME GetTime() const { return date_; }
  // Stores the date and shows it. A date that is not one (month 13, the
  // 30th of February, a year beyond 9999, a time of day out of range) is
  // refused: false, and the date and text are kept.
  bool SetTime(const SYSTEMTIME& date);
  // Asks the next UpdateText for the date (kDateTimeShowDate) or for an
  // empty text (kDateTimeClearText).
  void SetUpdateRequest(int request) { updateRequest_ = request; }
  int GetUpdateRequest() const { return updateRequest_; }
  void UpdateText();
  // The open picker window, null while closed.
  HWND GetNativeWindow() const;

 private:
  // ---- CNativeInputUI ----
  bool HasNativeWindow() const override;
  void OpenOnFocus() override;
  void OnPress(const ControlEvent& event) override;
  bool OnHover(const ControlEvent& event, bool enabled) override;

  friend class CDateTimeWnd;

  void OpenOrRefresh();

  SYSTEMTIME date_ = {};
  int updateRequest_ = kDateTimeKeepText;
  CDateTimeWnd* window_ = nullptr;  // Deletes itself and clears this when destroyed.
};

}  // namespace Dovra
