// The launcher's settings (bin\config\config.ini [app] under the program
// folder), the current version chosen from three sources, and the log file.
//
// Free functions over process-wide state, callable from any thread. Text
// settings are read from the file while their cache is empty and never
// change once read; flags are read on every call.
#pragma once

#include <windows.h>

#include <string>

#include "base/string_a.h"
#include "base/string_w.h"

// Creates QuitEvent, fixes the two INI paths from the program folder and
// fills the channel, version, description and main-URL caches. Returns
// true. Only the browser process calls it.
bool InitSettings();

// Only fixes the two INI paths from the program folder (no event, no
// fetch): the engine's sub-processes, which skip InitSettings, then name a
// crash dump with the same channel and version as the browser process.
void InitSettingsPaths();

// Sets up the log file <program folder>bin\logs\<exe base name>.log with the
// file sink at INFO and the console at INFO. Later calls do nothing.
void InitLogFile();

// config.ini [app] texts. Narrow ones are in the ANSI code page.
ppx::base::StringW GetMainUrl();       // "main_url"; "" when unset.
ppx::base::StringA GetChannel();       // "channel"
ppx::base::StringA GetDescription();   // "description"; "Vellomo, your game box" when unset.
ppx::base::StringA GetOriginGameId();  // "origingameid"
ppx::base::StringA GetProcessName();   // "ProcessName"; "Vellomo" when unset.
ppx::base::StringA GetCountryCode();   // "CountryCode"
ppx::base::StringA GetSetupName();     // "SetupName"

// config.ini [app] flags: true only for the integer value 1; false before
// InitSettings.
bool IsTestMode();       // "test"
bool UseOsrWindow();     // "use_osr_window"
bool IsMultiLanguage();  // "MultiLanguage"

// The process-wide unnamed auto-reset event handed to the game core and
// signalled by the exit sequence; null before InitSettings.
HANDLE GetQuitEvent();
// Closes it and marks it closed (GetQuitEvent then gives null). Only after
// the game core has stopped: it may still wait on the handle.
void CloseQuitEvent();

// The three version sources, in the order they are read.
struct VersionSources {
  ppx::base::StringW publish;       // HKLM\SoftWare\<exe base name> "Publish" (32-bit view)
  ppx::base::StringW file_version;  // the executable's fixed file version
  ppx::base::StringW ver_ini;       // bin\config\ver.ini [basic] "ver"
};

// Fills sources; true when all three are non-empty.
bool ReadVersionSources(VersionSources* sources);

// The version reported to the update service, the page, the game core and
// the crash handler (cached once non-empty; "" while no source gives one).
ppx::base::StringW GetCurrentVersion();

// The choice GetCurrentVersion makes from publish (P), file version (F) and
// ver.ini (V).
ppx::base::StringW ChooseVersion(const ppx::base::StringW& publish, const ppx::base::StringW& file_version,
                                 const ppx::base::StringW& ver_ini);

// -1, 0 or 1 comparing dotted versions part by part: more parts is greater;
// at the first part that differs as text the numbers decide, and equal
// numbers with different text ("01" and "1") give -1. A part that is no
// number (or out of the int range) at that point also gives -1, so an
// unreadable version never counts as greater.
int CompareVersion(const std::string& a, const std::string& b);

// Empties every cache and forgets the INI paths and the log set-up flag
// (tests).
void ResetSettingsForTesting();
