/*
 * Answers whether the desktop is composed, from an atomic process-wide override first and from DWM
 * only while that is kAskSystem.
 */
#include "browser/src/desktop_composition.h"

#include <windows.h>

#include <dwmapi.h>

#include <atomic>

namespace ppx {
namespace easy_cef {

namespace {

std::atomic<DesktopComposition> g_answer(DesktopComposition::kAskSystem);

}  // namespace

void SetDesktopCompositionOverride(DesktopComposition answer) { g_answer.store(answer); }

bool IsDesktopCompositionEnabled() {
  switch (g_answer.load()) {
    case DesktopComposition::kEnabled:
      return true;
    case DesktopComposition::kDisabled:
      return false;
    case DesktopComposition::kAskSystem:
      break;
  }
  BOOL enabled = FALSE;
  // A failed call counts as no composition, whatever enabled holds.
  return SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
}

}  // namespace easy_cef
}  // namespace ppx
