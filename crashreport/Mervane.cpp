// The crash reporter's entry: started by the launcher's crash handler with
// the launcher's path relative to the reporter's folder, it shows the
// countdown dialog and starts the launcher again; the third crash within two
// minutes shows the dialog without the countdown.
#include <windows.h>

#include <objbase.h>

#include <string>

#include "crashreport/LaunchGuard.h"
#include "crashreport/MervaneDlg.h"
#include "crashreport/RecentCrashes.h"
#include "crashreport/RestartTargetCheck.h"
#include "crashreport/TaskbarButton.h"
#include "ui/core/PaintManagerUI.h"

namespace {

const UINT kLayoutZipId = 105;
const UINT kIconId = 103;
const DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR command_line, int /*show*/) {
  const std::wstring target = command_line != nullptr ? command_line : L"";
  if (!IsLaunchAllowed(target) || !CheckRestartTarget(target)) return 0;

  Dovra::CPaintManagerUI::SetModuleInstance(instance);
  Dovra::CPaintManagerUI::SetResourceKind(4);
  Dovra::CPaintManagerUI::LoadResourceZip(kLayoutZipId, L"ZIPRES");
  CoInitialize(nullptr);

  CMervaneDlg* dialog = new CMervaneDlg(target.c_str());
  dialog->AwaitBeforeRestart(OpenEndingParent(target));
  // A launcher that crashes at every start must not be restarted for ever.
  if (NoteCrashAndCheckLoop(GetModuleFolder() + kRecentCrashesFile, UnixTimeNow())) dialog->WaitForTheUser();
  if (dialog->Create(nullptr, L"Mervane", kDialogStyle, 0, 0, 0, 600, 400) != nullptr) {
    dialog->SetIcon(kIconId);
    dialog->CenterOnOwner();
    dialog->Show(true, true);
    HideTaskbarButton(dialog->GetHWND());
    Dovra::CPaintManagerUI::RunMessageLoop();
  } else {
    // Without a window nothing would ever end the message loop.
    OutputDebugStringA("Mervane: the dialog window cannot be created.");
  }

  delete dialog;
  Dovra::CPaintManagerUI::Shutdown();
  CoUninitialize();
  return 0;
}
