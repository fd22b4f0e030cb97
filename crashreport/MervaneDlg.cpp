/*
 * Runs the crash dialog from its window messages. The "windowinit" notification finds the
 * countdown button and starts a periodic timer; each tick only posts a message, so the count and
 * the controls change on the UI thread. The restart is reached by the last countdown step or by a
 * click on the button, and both go through RestartTarget. The finished_ flag settles the race
 * between ticks, clicks and closing: whichever comes first sets it, and messages still queued then
 * find nothing to do.
 */
#include "crashreport/MervaneDlg.h"

#include <string>

#include "base/module_path.h"
#include "base/process.h"
#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "ui/controls/LabelUI.h"
#include "ui/core/ControlUI.h"

namespace {

const wchar_t kDefaultProduct[] = L"Tavimo Launcher";
const wchar_t kDefaultButtonColor[] = L"#FFD33930";
const DWORD kTickPeriodMs = 1000;
// The configuration's buffers.
const DWORD kValueLength = 260;

// The fallback is used when the file or key is missing; a key present with nothing after it gives
// an empty string. Values are cut to 259 characters plus the terminator.
std::wstring ReadConfig(const wchar_t* key, const wchar_t* fallback) {
  wchar_t value[kValueLength] = {};
  const std::wstring file = AppendConfigFileName(GetModuleFolder());
  GetPrivateProfileStringW(L"APP", key, fallback, value, kValueLength, file.c_str());
  return value;
}

}  // namespace

std::wstring GetModuleFolder() {
  // A function-local static is initialised once, on the first call, even if several threads arrive
  // together.
  static const std::wstring folder = ppx::base::GetModuleDirW().ToStdWString();
  return folder;
}

std::wstring AppendConfigFileName(const std::wstring& folder) { return folder + L"..\\config.ini"; }

// Returns a zero extent when the font or the memory DC cannot be created.
SIZE MeasureTextExtent(const std::wstring& text, const std::wstring& face, int size) {
  SIZE extent = {0, 0};
  LOGFONTW font_info = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font_info), &font_info);
  font_info.lfCharSet = DEFAULT_CHARSET;
  // A negative height asks for the character height, without internal leading; a positive one
  // would mean the cell height and give smaller glyphs.
  font_info.lfHeight = -size;
  // A face name longer than 31 characters is cut, since LOGFONTW has a fixed array with room for
  // the terminator.
  lstrcpynW(font_info.lfFaceName, face.c_str(), LF_FACESIZE);
  const ppx::base::ScopedFont font(CreateFontIndirectW(&font_info));
  if (!font) return extent;
  ppx::base::ScopedCreateDC dc;
  {
    // The screen's DC only serves to make a compatible one.
    const ppx::base::ScopedGetDC screen(nullptr);
    dc.Reset(CreateCompatibleDC(screen.Get()));
  }
  if (dc) {
    // This selection is scoped inside the block so that it ends before dc and font are destroyed;
    // GDI cannot properly delete a font that is still selected.
    const ppx::base::ScopedSelectObject select_font(dc.Get(), font.Get());
    SetBkMode(dc.Get(), TRANSPARENT);
    GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent);
  }
  return extent;
}

CMervaneDlg::CMervaneDlg(const wchar_t* command_line)
    : restart_target_(command_line != nullptr ? command_line : L""),
      timer_(this, &CMervaneDlg::PostTimerTick),
      product_name_(ReadConfig(L"Product", kDefaultProduct)),
      button_color_(ReadConfig(L"ButtonColor", kDefaultButtonColor)) {}

// Stops the timer while the whole dialog still exists: members declared after timer_ are destroyed
// before it, and a tick calls back into this object.
CMervaneDlg::~CMervaneDlg() { timer_.Stop(); }

void CMervaneDlg::OnWindowDestroyed(HWND window) {
  WindowImplBase::OnWindowDestroyed(window);
  // No window left to post the steps to.
  timer_.Stop();
  PostQuitMessage(0);
}

bool CMervaneDlg::HandleDefaultKey(WPARAM key) {
  if (key == VK_RETURN || key == VK_ESCAPE) return false;
  return WindowImplBase::HandleDefaultKey(key);
}

LRESULT CMervaneDlg::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  const LRESULT result = WindowImplBase::MessageHandler(message, wParam, lParam, handled);
  // Set after the base handler has run, because that call may write handled itself.
  if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) handled = true;
  return result;
}

LRESULT CMervaneDlg::OnOtherMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  switch (message) {
    case WM_COUNTDOWN_TICK:
      // Without a countdown button in the layout, ticks are dropped and no automatic restart takes
      // place.
      if (countdown_button_ != nullptr) CountdownStep();
      return 0;
    case WM_SHOW_ON_TOP:
      ShowOnTop();
      return 0;
    default:
      return WindowImplBase::OnOtherMessage(message, wParam, lParam, handled);
  }
}

void CMervaneDlg::Notify(Dovra::Notification& msg) {
  WindowImplBase::Notify(msg);
  if (msg.type == L"windowinit") {
    OnWindowInit();
    return;
  }
  if (msg.type != L"click" || msg.sender == nullptr) return;
  const Dovra::StringW name = msg.sender->GetName();
  if (name == L"btnClose" || name == L"btnClose2") {
    // Set before closing, so a tick already in the message queue cannot start the launcher after
    // the user has declined.
    finished_ = true;
    timer_.Stop();
    Close(1);
  } else if (name == L"countdown") {
    if (finished_) return;
    RestartTarget();
    Close(1);
  }
}

void CMervaneDlg::OnWindowInit() {
  countdown_button_ = paintManager_.FindControlByName(L"countdown");
  // A due time of 0 brings the first tick at once, so the button shows its number without waiting
  // a second.
  if (counts_down_ && !timer_.IsStarted() && !finished_) timer_.Start(0, kTickPeriodMs);
  // Posted rather than called, so the window is shown on top only after this handler has returned
  // to the message loop.
  PostToWindow(WM_SHOW_ON_TOP);
  if (Dovra::CControlUI* title = paintManager_.FindControlByName(L"title1")) {
    title->SetText(L"抱歉！" + product_name_ + L"不小心崩溃了");
  }
  if (Dovra::CControlUI* title = paintManager_.FindControlByName(L"title2")) {
    title->SetText(L"当前并未检测出可能引起" + product_name_ + L"崩溃的问题，请您重启试试！");
  }
  if (countdown_button_ != nullptr) {
    countdown_button_->SetAttribute(L"bkcolor", button_color_);
    // CountdownStep returns early in this mode, so the button's final text has to be set here.
    if (!counts_down_) {
      countdown_button_->SetText(L"立即重启" + product_name_);
      FitButtonToText(countdown_button_);
    }
  }
}

void CMervaneDlg::PostTimerTick() { PostToWindow(WM_COUNTDOWN_TICK); }

// One step per tick. Starting from 5, five ticks show 5 to 1, the sixth shows the
// immediate-restart text, the seventh only moves the count to -2 and the eighth restarts. The
// negative values thus leave the user about two more seconds to close the dialog.
void CMervaneDlg::CountdownStep() {
  if (finished_ || !counts_down_) return;
  const int count = countdown_;
  if (count > 0) {
    countdown_button_->SetText(L"重启" + product_name_ + L" (" + std::to_wstring(count) + L"s)");
    countdown_ = count - 1;
    FitButtonToText(countdown_button_);
  } else if (count == 0) {
    countdown_button_->SetText(L"立即重启" + product_name_);
    countdown_ = -1;
    FitButtonToText(countdown_button_);
  } else if (count == -1) {
    countdown_ = -2;
  } else {
    countdown_ = count - 1;
    RestartTarget();
    PostToWindow(WM_CLOSE);
  }
}

void CMervaneDlg::RestartTarget() {
  if (finished_) return;
  // Set before the wait and the start, so a start that fails is not tried again by a later tick or
  // click.
  finished_ = true;
  timer_.Stop();
  if (ending_program_.IsValid()) {
    // Blocks the UI thread while waiting; after a timeout the start goes ahead anyway.
    WaitForSingleObject(ending_program_.Get(), kEndingProgramWaitMs);
    ending_program_.Close();
  }
  // The quotes keep a path with spaces in one piece. They hold because wWinMain has already
  // refused targets containing a quote.
  const std::wstring command_line = L"\"" + GetModuleFolder() + restart_target_ + L"\"";
  PROCESS_INFORMATION info = {};
  if (ppx::base::EasyCreateProcess(command_line.c_str(), &info, FALSE)) {
    // Started and let go: nothing waits for the new process.
    const ppx::base::ScopedHandle thread(info.hThread);
    const ppx::base::ScopedHandle process(info.hProcess);
  } else {
    OutputDebugStringA("EasyCreateProcess Error: ");
  }
}

void CMervaneDlg::ShowOnTop() {
  Show(true, true);
  BringWindowToTop(window_);
  SetForegroundWindow(window_);
  CenterOnOwner();
  // Read after centring, so that SetWindowPos raises the window to topmost without moving or
  // resizing it.
  RECT rc = {0, 0, 0, 0};
  GetWindowRect(window_, &rc);
  SetWindowPos(window_, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0);
}

void CMervaneDlg::FitButtonToText(Dovra::CControlUI* control) {
  auto* label = static_cast<Dovra::CLabelUI*>(control->GetInterfaceByName(L"Label"));
  // A control without the Label interface asks for font id -1; when no font is found the button
  // keeps its size.
  Dovra::FontEntry* font = paintManager_.GetFontEntryById(label != nullptr ? label->GetFont() : -1);
  if (font == nullptr) return;
  // The width follows the current text, so callers set the text first. A text 120 wide gives a
  // button of 135.
  const SIZE extent =
      MeasureTextExtent(control->GetText().ToStdWString(), font->faceName.ToStdWString(), font->size);
  // Design units: the control scales them by the window's DPI.
  control->SetFixedWidth(extent.cx + 15);
  control->SetFixedHeight(30);
}
