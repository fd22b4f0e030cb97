// The crash reporter's only window: a small frameless dialog built from
// "main.xml" that apologises for the crash in the configured product name,
// counts down on its main button and then starts the launcher again. The
// user can restart at once with that button or close the dialog without a
// restart. Destroying the dialog ends the program's message loop.
//
// Configuration: <reporter folder>..\config.ini, section "APP": "Product"
// (default "Tavimo Launcher") and "ButtonColor" (the countdown button's
// background, default "#FFD33930").
//
// UI thread only; the countdown timer's tick only posts WM_COUNTDOWN_TICK.
#pragma once

#include <windows.h>

#include <string>

#include "base/scoped_handle.h"
#include "crashreport/QueueTimer.h"
#include "ui/core/WindowImplBase.h"

// One countdown step; posted by the timer's tick, wParam and lParam 0.
constexpr UINT WM_COUNTDOWN_TICK = WM_USER + 2000;
// Posted by the "windowinit" handler: show the dialog on top.
constexpr UINT WM_SHOW_ON_TOP = WM_USER + 2001;

// The program's folder with a trailing backslash (computed once).
std::wstring GetModuleFolder();
// folder + "..\config.ini".
std::wstring AppendConfigFileName(const std::wstring& folder);
// The extent of text in the font face at size pixels (the stock GUI font's
// other properties, default character set), measured on a screen-compatible
// memory DC.
SIZE MeasureTextExtent(const std::wstring& text, const std::wstring& face, int size);

class CMervaneDlg : public Dovra::WindowImplBase {
 public:
  // command_line is the restart target, relative to the program's folder.
  // Reads the configuration.
  explicit CMervaneDlg(const wchar_t* command_line);
  // Deletes the timer, waiting for a running tick.
  ~CMervaneDlg() override;

  const wchar_t* WindowClassName() const override { return L"CMervaneDlg"; }
  // Posts the quit message that ends the program's message loop.
  void OnWindowDestroyed(HWND window) override;
  Dovra::StringW GetLayoutFile() const override { return L"main.xml"; }
  // Return and Escape do nothing.
  bool HandleDefaultKey(WPARAM key) override;
  // Swallows Return and Escape so that they do not reach the focused
  // button either: neither key closes or restarts.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnOtherMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void Notify(Dovra::Notification& msg) override;

  // Starts the restart target once (later calls do nothing) and stops the
  // countdown: "<program folder><target>" quoted, with the target's folder
  // as working folder. Waits first for the end of the process given to
  // AwaitBeforeRestart, at most kEndingProgramWaitMs.
  void RestartTarget();

  // The crashed program, still ending when the dialog was made (the dialog
  // owns the handle; null for none). A restart that came while it still
  // runs would find its single-instance event and window and give way to
  // it, leaving no launcher once it has ended.
  void AwaitBeforeRestart(HANDLE process) { ending_program_ = ppx::base::ScopedHandle(process); }
  static constexpr DWORD kEndingProgramWaitMs = 10000;

  // Called before the window is created, for a crash loop: no countdown,
  // the button shows the immediate-restart text from the start and only a
  // click restarts.
  void WaitForTheUser() { counts_down_ = false; }
  // Whether the countdown's timer runs.
  bool counting_down() const { return timer_.IsStarted(); }

  const std::wstring& product_name() const { return product_name_; }
  const std::wstring& button_color() const { return button_color_; }

 private:
  void OnWindowInit();
  // Timer tick, on a timer-queue thread.
  void PostTimerTick();
  void CountdownStep();
  void ShowOnTop();
  void FitButtonToText(Dovra::CControlUI* control);

  std::wstring restart_target_;
  Dovra::CControlUI* countdown_button_ = nullptr;  // Owned by the paint manager.
  Timer::TQueueTimer<CMervaneDlg> timer_;
  std::wstring product_name_;
  std::wstring button_color_;
  int countdown_ = 5;
  bool counts_down_ = true;
  ppx::base::ScopedHandle ending_program_;
  // Set once the dialog has restarted the target or the user closed it:
  // later steps, clicks and queued ticks change nothing.
  bool finished_ = false;
};
