// The countdown dialog on real windows, with its layout from the program's
// zip resource. This program lives in the folder bin\crashreport under a
// stand-in launcher folder that holds Vellomo.exe, so the dialog restarts
// "..\..\Vellomo.exe" as it does after a crash, and reads its configuration
// from bin\config.ini there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <string>
#include <vector>

#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "crashreport/MervaneDlg.h"
#include "crashreport/TaskbarButton.h"
#include "tests/support/process_test_support.h"
#include "tests/support/temp_dir.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/PaintManagerUI.h"

namespace {

using ppx_test::Narrow;

using ::testing::ElementsAre;
using ::testing::SizeIs;

const DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
const wchar_t kTarget[] = L"..\\..\\Vellomo.exe";
const wchar_t kProbeRelease[] = L"MervaneRestartProbeRelease";

std::wstring LauncherFolder() {
  wchar_t full[MAX_PATH] = {};
  GetFullPathNameW((GetModuleFolder() + L"..\\..\\").c_str(), MAX_PATH, full, nullptr);
  return full;
}

std::wstring ConfigPath() { return AppendConfigFileName(GetModuleFolder()); }
std::wstring RecordPath() { return LauncherFolder() + L"restart_record.txt"; }

// The configuration as a UTF-16 file, so that any product name survives.
void WriteConfig(const std::wstring& product, const std::wstring& color) {
  std::wstring text = L"\xFEFF[APP]\r\n";
  if (!product.empty()) text += L"Product=" + product + L"\r\n";
  if (!color.empty()) text += L"ButtonColor=" + color + L"\r\n";
  ASSERT_TRUE(ppx_test::WriteFileBytes(
      ConfigPath(), std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t))));
}

// Starts of the stand-in launcher, by the records they wrote.
size_t RecordedRestarts() {
  const std::string record = ppx_test::ReadFileBytes(RecordPath());
  size_t count = 0;
  for (size_t at = record.find("end\n"); at != std::string::npos; at = record.find("end\n", at + 1)) ++count;
  return count;
}

// Stand-in launchers started by this process that are still running (they
// wait for the release event). Wine lists a process only once it runs, which
// on a loaded machine can be seconds after CreateProcess returned: look once
// its record is there.
std::vector<DWORD> RunningRestarts() {
  std::vector<DWORD> ids;
  const ppx::base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return ids;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId() &&
        _wcsicmp(entry.szExeFile, L"Vellomo.exe") == 0) {
      ids.push_back(entry.th32ProcessID);
    }
  }
  return ids;
}

// What a missing restart left: the stand-in's record so far (it writes its
// command line first and "end" last) and how many stand-ins still run.
std::string RestartTrace() {
  return "record so far: [" + ppx_test::ReadFileBytes(RecordPath()) + "], stand-ins running: " +
         std::to_string(RunningRestarts().size());
}

// One dialog window, driven through the framework's message loop steps.
class Dialog {
 public:
  Dialog() : dialog_(new CMervaneDlg(kTarget)) {}
  ~Dialog() {
    if (dialog_->GetHWND() != nullptr) DestroyWindow(dialog_->GetHWND());
    Pump(0);
  }

  // Creates the window as the program does and waits for the first
  // countdown step ("windowinit" starts the timer at once).
  bool Open() {
    if (dialog_->Create(nullptr, L"Mervane", kDialogStyle, 0, 0, 0, 600, 400) == nullptr) return false;
    dialog_->Show(true, true);
    return PumpUntil([&] { return Control(L"countdown") != nullptr && !Text(L"countdown").empty(); }, 30000);
  }

  // The program's message loop for a while: stops when done() holds, the
  // window is gone or the time is up. Notes the quit message.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quit_ = true;
          continue;
        }
        if (!Dovra::CPaintManagerUI::PreDispatchMessage(&msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        if (done()) return true;
      }
      if (done()) return true;
      if (GetTickCount() - start >= timeout_ms) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  void Pump(DWORD ms) {
    PumpUntil([] { return false; }, ms);
  }
  bool PumpUntilClosed(DWORD timeout_ms = 30000) {
    return PumpUntil([&] { return dialog_->GetHWND() == nullptr; }, timeout_ms);
  }

  Dovra::CControlUI* Control(const wchar_t* name) {
    return dialog_->GetPaintManager().FindControlByName(name);
  }
  std::wstring Text(const wchar_t* name) {
    Dovra::CControlUI* control = Control(name);
    return control != nullptr ? control->GetText().ToStdWString() : L"<none>";
  }
  // A press and release in the middle of the control.
  void Click(const wchar_t* name) {
    const RECT pos = Control(name)->GetPos();
    const LPARAM point = MAKELPARAM((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
    SendMessageW(hwnd(), WM_MOUSEMOVE, 0, point);
    SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(hwnd(), WM_LBUTTONUP, 0, point);
  }
  void Tick() { SendMessageW(hwnd(), WM_COUNTDOWN_TICK, 0, 0); }

  HWND hwnd() const { return dialog_->GetHWND(); }
  CMervaneDlg& dialog() { return *dialog_; }
  bool quit() const { return quit_; }

 private:
  // The window destroys the dialog's framework state first; the object goes
  // last, as in the program.
  std::unique_ptr<CMervaneDlg> dialog_;
  bool quit_ = false;
};

class MervaneDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dovra::CPaintManagerUI::SetModuleInstance(GetModuleHandleW(nullptr));
    Dovra::CPaintManagerUI::SetResourceKind(4);
    Dovra::CPaintManagerUI::LoadResourceZip(105, L"ZIPRES");
  }
  void SetUp() override {
    release_ = ppx::base::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, kProbeRelease));
    DeleteFileW(ConfigPath().c_str());
    DeleteFileW(RecordPath().c_str());
  }
  void TearDown() override {
    SetEvent(release_.Get());
    for (DWORD id : RunningRestarts()) {
      const ppx::base::ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
      if (process.IsValid()) WaitForSingleObject(process.Get(), 5000);
    }
    release_.Close();
    DeleteFileW(ConfigPath().c_str());
    DeleteFileW(RecordPath().c_str());
  }

  ppx::base::ScopedHandle release_;
};

TEST_F(MervaneDialogTest, TitlesAndButtonFollowTheConfiguration) {
  struct Case {
    const wchar_t* product;  // Null: no configuration file.
    const wchar_t* color;
    std::wstring title1;
    std::wstring title2;
    DWORD bkcolor;
  };
  const Case cases[] = {
      {nullptr, nullptr, L"抱歉！Tavimo Launcher不小心崩溃了",
       L"当前并未检测出可能引起Tavimo Launcher崩溃的问题，请您重启试试！", 0xFFD33930},
      {L"Zelvar 游戏", L"#FF2080C0", L"抱歉！Zelvar 游戏不小心崩溃了",
       L"当前并未检测出可能引起Zelvar 游戏崩溃的问题，请您重启试试！", 0xFF2080C0},
      {L"Kesto", L"", L"抱歉！Kesto不小心崩溃了", L"当前并未检测出可能引起Kesto崩溃的问题，请您重启试试！",
       0xFFD33930},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.product != nullptr ? c.product : L"no configuration file"));
    if (c.product != nullptr) WriteConfig(c.product, c.color);
    Dialog dialog;
    ASSERT_TRUE(dialog.Open());
    wchar_t class_name[32] = {};
    GetClassNameW(dialog.hwnd(), class_name, 32);
    EXPECT_STREQ(class_name, L"CMervaneDlg");
    EXPECT_EQ(dialog.Text(L"title1"), c.title1);
    EXPECT_EQ(dialog.Text(L"title2"), c.title2);
    EXPECT_EQ(dialog.Control(L"countdown")->GetBkColor(), c.bkcolor);
    RECT client = {};
    GetClientRect(dialog.hwnd(), &client);
    EXPECT_EQ(client.right, 490);
    EXPECT_EQ(client.bottom, 224);
    DeleteFileW(ConfigPath().c_str());
  }
}

TEST_F(MervaneDialogTest, CountsDownFromFiveThenRestartsTheLauncherOnce) {
  WriteConfig(L"Kesto", L"");
  Dialog dialog;
  ASSERT_TRUE(dialog.Open());
  std::vector<std::string> texts = {Narrow(dialog.Text(L"countdown"))};
  // One step a second: the restart comes about 7 s after the window opened.
  EXPECT_TRUE(dialog.PumpUntil(
      [&] {
        if (dialog.hwnd() == nullptr) return true;
        const std::string text = Narrow(dialog.Text(L"countdown"));
        if (text != texts.back()) texts.push_back(text);
        return false;
      },
      15000));
  EXPECT_THAT(texts, ElementsAre("重启Kesto (5s)", "重启Kesto (4s)", "重启Kesto (3s)", "重启Kesto (2s)",
                                 "重启Kesto (1s)", "立即重启Kesto"));
  dialog.Pump(100);
  EXPECT_TRUE(dialog.quit()) << "the destroyed dialog ends the message loop";
  ASSERT_TRUE(dialog.PumpUntil([] { return RecordedRestarts() > 0; }, 30000)) << RestartTrace();
  dialog.Pump(500);
  EXPECT_THAT(RunningRestarts(), SizeIs(1));
  // A quoted reporter folder followed directly by the target; the launcher
  // runs in its own folder.
  std::wstring launcher_folder = LauncherFolder();
  launcher_folder.pop_back();
  EXPECT_EQ(ppx_test::ReadFileBytes(RecordPath()), "cmd=\"" + Narrow(GetModuleFolder()) +
                                                       "..\\..\\Vellomo.exe\"\n" +
                                                       "cwd=" + Narrow(launcher_folder) + "\nend\n");
}

TEST_F(MervaneDialogTest, ButtonWidthFollowsItsTextAtEveryScale) {
  struct Case {
    const wchar_t* product;
    int dpi;
  };
  const Case cases[] = {{L"A", 96}, {L"A much longer product name", 96}, {L"A", 144}, {L"Kesto", 192}};
  int narrow_width = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.product) + " at " + std::to_string(c.dpi) + " dpi");
    WriteConfig(c.product, L"");
    Dialog dialog;
    ASSERT_TRUE(dialog.Open());
    Dovra::CPaintManagerUI& manager = dialog.dialog().GetPaintManager();
    manager.GetDpiScaler()->SetDpi(c.dpi);
    dialog.Tick();
    Dovra::CControlUI* button = dialog.Control(L"countdown");
    const std::wstring text = button->GetText().ToStdWString();
    EXPECT_EQ(text, std::wstring(L"重启") + c.product + L" (4s)");
    // Measured independently: the manager's own font 1 (unscaled here).
    SIZE extent = {};
    {
      const ppx::base::ScopedCreateDC dc(CreateCompatibleDC(nullptr));
      const ppx::base::ScopedSelectObject font(dc.Get(), manager.GetFontById(1));
      GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent);
    }
    const int scale = manager.GetDpiScaler()->GetScale();
    EXPECT_EQ(button->GetFixedWidth(), MulDiv(extent.cx + 15, scale, 100));
    EXPECT_EQ(button->GetFixedHeight(), MulDiv(30, scale, 100));
    if (c.dpi == 96 && narrow_width == 0) narrow_width = button->GetFixedWidth();
    if (c.dpi == 96 && narrow_width != button->GetFixedWidth()) {
      EXPECT_GT(button->GetFixedWidth(), narrow_width + 100) << "a longer name gives a wider button";
    }
  }
}

TEST_F(MervaneDialogTest, ReturnAndEscapeDoNothing) {
  Dialog dialog;
  ASSERT_TRUE(dialog.Open());
  EXPECT_FALSE(dialog.dialog().HandleDefaultKey(VK_RETURN));
  EXPECT_FALSE(dialog.dialog().HandleDefaultKey(VK_ESCAPE));
  // Not even through a focused button: neither the close nor the restart
  // button takes them.
  for (const wchar_t* focused : {L"btnClose", L"countdown", L"btnClose2"}) {
    SCOPED_TRACE(Narrow(focused));
    dialog.dialog().GetPaintManager().SetFocusControl(dialog.Control(focused));
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
      PostMessageW(dialog.hwnd(), WM_KEYDOWN, key, 1);
      PostMessageW(dialog.hwnd(), WM_KEYUP, key, 0xC0000001);
    }
    dialog.Pump(200);
    ASSERT_NE(dialog.hwnd(), nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog.hwnd()));
  }
  EXPECT_FALSE(dialog.quit());
  EXPECT_THAT(RunningRestarts(), SizeIs(0));
}

TEST_F(MervaneDialogTest, RestartsAtMostOnceAndNeverAfterAClose) {
  // Steps: "tick" runs one countdown step now, "queue" posts one as the
  // timer does, "click:<name>" clicks a button. The first step of the
  // countdown (5 s) has run when the steps begin.
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    size_t restarts;
  };
  const std::vector<std::string> to_minus_two(6, "tick");  // 4s .. 1s, now, -2.
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> steps = to_minus_two;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  };
  const Case cases[] = {
      {"the restart button", {"click:countdown"}, 1},
      {"a queued step after the restart button", with({"queue", "click:countdown"}), 1},
      {"the restart button after the countdown's restart", with({"tick", "click:countdown"}), 1},
      {"steps after the countdown's restart", with({"tick", "tick", "tick"}), 1},
      {"the close button, then steps and the restart button",
       {"click:btnClose", "tick", "tick", "tick", "tick", "tick", "tick", "tick", "tick", "click:countdown"},
       0},
      {"the second close button with a step queued", with({"queue", "click:btnClose2"}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog dialog;
    ASSERT_TRUE(dialog.Open());
    for (const std::string& step : c.steps) {
      if (dialog.hwnd() == nullptr) break;
      if (step == "tick") {
        dialog.Tick();
      } else if (step == "queue") {
        PostMessageW(dialog.hwnd(), WM_COUNTDOWN_TICK, 0, 0);
      } else {
        std::wstring name(step.begin() + 6, step.end());
        dialog.Click(name.c_str());
      }
    }
    EXPECT_TRUE(dialog.PumpUntilClosed()) << "the dialog closes";
    dialog.Pump(100);
    EXPECT_TRUE(dialog.quit());
    // A start may still be on its way: wait for the expected one, then give
    // a second one time to show.
    if (c.restarts > 0) {
      EXPECT_TRUE(dialog.PumpUntil([] { return RecordedRestarts() > 0; }, 30000)) << RestartTrace();
    }
    dialog.Pump(500);
    EXPECT_EQ(RecordedRestarts(), c.restarts);
    EXPECT_THAT(RunningRestarts(), SizeIs(c.restarts));
    TearDown();
    SetUp();
  }
}

TEST_F(MervaneDialogTest, InACrashLoopOnlyTheUserRestarts) {
  struct Case {
    const wchar_t* button;  // Clicked after the countdown's time.
    size_t restarts;
  };
  const Case cases[] = {{L"countdown", 1}, {L"btnClose2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.button));
    WriteConfig(L"Kesto", L"");
    Dialog dialog;
    dialog.dialog().WaitForTheUser();
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(Narrow(dialog.Text(L"countdown")), "立即重启Kesto");
    EXPECT_FALSE(dialog.dialog().counting_down());
    // Steps enough for the whole countdown and its restart change nothing.
    for (int i = 0; i < 10; ++i) dialog.Tick();
    dialog.Pump(100);
    ASSERT_NE(dialog.hwnd(), nullptr) << "the dialog closed by itself";
    EXPECT_EQ(Narrow(dialog.Text(L"countdown")), "立即重启Kesto");
    dialog.Click(c.button);
    EXPECT_TRUE(dialog.PumpUntilClosed());
    if (c.restarts > 0) {
      EXPECT_TRUE(dialog.PumpUntil([] { return RecordedRestarts() > 0; }, 30000)) << RestartTrace();
    }
    dialog.Pump(500);
    EXPECT_EQ(RecordedRestarts(), c.restarts);
    TearDown();
    SetUp();
  }
}

TEST_F(MervaneDialogTest, TheDialogLeavesTheTaskbar) {
  Dialog dialog;
  ASSERT_TRUE(dialog.Open());
  if (!HideTaskbarButton(dialog.hwnd())) GTEST_SKIP() << "the shell's taskbar list cannot be created here";
  // The taskbar list is kept: a second window uses the same object.
  Dialog second;
  ASSERT_TRUE(second.Open());
  EXPECT_TRUE(HideTaskbarButton(second.hwnd()));
}

}  // namespace
