// Whether the desktop composes windows: an off-screen browser is made only
// then. Tests and diagnostics can answer in place of the system.
#pragma once

namespace ppx {
namespace easy_cef {

enum class DesktopComposition {
  kAskSystem,  // DwmIsCompositionEnabled (the default)
  kEnabled,
  kDisabled,
};

// Process-wide; read by every later CreateBrowser. Any thread.
void SetDesktopCompositionOverride(DesktopComposition answer);

// The override's answer, or the system's.
bool IsDesktopCompositionEnabled();

}  // namespace easy_cef
}  // namespace ppx
