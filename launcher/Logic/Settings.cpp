/*
 * Serves the launcher's settings from INI files, the registry and the executable's own version
 * resource, keeping texts in one process-wide record. A text getter looks in its cache under the
 * lock, releases it to read the source, then locks again and stores the value only if no other
 * thread stored one first; flags skip the cache. The version takes one step more: three sources
 * are gathered, ChooseVersion picks among them and the result is cached. InitSettings belongs
 * before the getters, since it fixes the file paths and registers the channel and version
 * callbacks.
 */
#include "launcher/Logic/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Common/Utils/ChannelConfig.h"
#include "Common/Utils/ExePath.h"
#include "Common/Utils/FileLogSink.h"
#include "Common/Utils/Logger.h"
#include "base/create_directories.h"
#include "base/encoding.h"
#include "base/file_info.h"
#include "base/ini.h"
#include "base/long_path.h"
#include "base/module_path.h"
#include "base/registry_key.h"
#include "base/scoped_handle.h"
#include "base/split_string.h"

using ppx::base::StringA;
using ppx::base::StringW;

namespace {

constexpr wchar_t kAppSection[] = L"app";
constexpr char kDefaultDescription[] = "Vellomo, your game box";
constexpr char kDefaultProcessName[] = "Vellomo";
// A file version equal to this one is never compared: ChooseVersion then goes by ver.ini, or by
// the registry when ver.ini gives nothing.
constexpr wchar_t kSpecialFileVersion[] = L"1.0.0.200";

// Every piece of process-wide settings state lives behind this one lock; it
// is never held across a network request.
struct SettingsState {
  // Not recursive: code that holds it must not call GetChannel, GetCurrentVersion or another
  // function here that locks it too, or the thread deadlocks.
  std::mutex lock;
  // Both Ini members serve only as holders of a path; reads go through a local Ini set to the same
  // path.
  ppx::base::Ini config_ini;
  ppx::base::Ini ver_ini;
  // In the texts from here to current_version, empty means "not read yet". A setting that is
  // missing and has no default is therefore looked up again on each call.
  StringW main_url;
  StringA channel;
  StringA description;
  StringA origin_game_id;
  StringA process_name;
  StringA country_code;
  StringA setup_name;
  StringW current_version;
  ppx::base::ScopedHandle quit_event;
  bool log_ready = false;
};

SettingsState& State() {
  static SettingsState* state = new SettingsState();  // Lives to process exit.
  return *state;
}

// Copies the path under the lock and reads through a local Ini after releasing it, so a slow disk
// does not hold up threads that only want a cached value.
StringW ReadConfig(const wchar_t* key) {
  SettingsState& s = State();
  ppx::base::Ini ini;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    ini.SetPath(s.config_ini.GetPath());
  }
  StringW value;
  ini.ReadString(kAppSection, key, &value);
  return value;
}

StringA ToAnsi(const StringW& text) { return ppx::base::WideToMultiByte(text, CP_ACP); }

// A narrow text setting: read while its cache is empty; fallback (when not
// null) is stored when the file gives nothing.
StringA CachedAnsi(StringA SettingsState::*cache, const wchar_t* key, const char* fallback) {
  SettingsState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!(s.*cache).IsEmpty()) return s.*cache;
  }
  StringA value = ToAnsi(ReadConfig(key));
  if (value.IsEmpty() && fallback != nullptr) value = StringA(fallback);
  std::lock_guard<std::mutex> hold(s.lock);
  // Another thread may have filled the cache while the file was being read. The first value stored
  // wins and is what both threads return, so callers never see two different answers.
  if ((s.*cache).IsEmpty()) s.*cache = value;
  return s.*cache;
}

bool ReadAppFlag(const wchar_t* key) {
  SettingsState& s = State();
  std::wstring path;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    path = s.config_ini.GetPath();
  }
  if (path.empty()) return false;
  // The INI functions take no path of MAX_PATH characters or more.
  return GetPrivateProfileIntW(kAppSection, key, 0, ppx::base::PathForMaxPathApi(path).c_str()) == 1;
}

// A key that cannot be opened gives an empty text silently, a value that cannot be read gives one
// with a log line. ChooseVersion copes with the empty text.
StringW ReadPublishVersion() {
  ppx::base::RegistryKey key((L"SoftWare\\" + ppx::GetExeBaseName()).c_str());
  if (key.Open(KEY_READ) != ERROR_SUCCESS) return StringW();
  StringW value;
  const HRESULT result = key.ReadString(L"Publish", &value);
  if (result != S_OK) {
    PPX_LOG_SYSERR(INFO, result) << "Get PublishVersion Failed: ";
    return StringW();
  }
  return value;
}

// "0.0.0.0" when the executable's version resource cannot be read.
StringW ReadFileVersion() {
  ppx::base::FileInfo info;
  info.Load(StringW(ppx::GetExePath()));
  return info.GetFileVersion();
}

// A part as the standard decimal conversion reads it (leading blanks and a
// sign accepted, stopping at the first non-digit); false when it has no
// digits or leaves the int range.
bool ReadPart(const std::string& part, long* value) {
  const char* begin = part.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 10 keeps a leading zero from meaning octal: "010" reads as 10. "12b" reads as 12, while
  // "b12" leaves end at begin and is refused.
  const long n = strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || n > INT_MAX || n < INT_MIN) return false;
  *value = n;
  return true;
}

// The configuration service reads the channel and version in the ANSI code
// page.
std::string ChannelForConfig() { return GetChannel().ToStdString(); }
std::string VersionForConfig() {
  return ppx::base::WideToMultiByte(GetCurrentVersion(), CP_ACP).ToStdString();
}

}  // namespace

void InitSettingsPaths() {
  SettingsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const StringW folder = ppx::base::GetModuleDirW();
  s.config_ini.SetPath((folder + L"bin\\config\\config.ini").GetData());
  s.ver_ini.SetPath((folder + L"bin\\config\\ver.ini").GetData());
}

bool InitSettings() {
  SettingsState& s = State();
  // Called before the lock is taken, because it takes the same lock. It also has to precede the
  // getters below, which read through these paths and keep what they find.
  InitSettingsPaths();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // A second call keeps the existing event, so a handle already given out by GetQuitEvent stays
    // the current one.
    if (!s.quit_event.IsValid())
      s.quit_event = ppx::base::ScopedHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  }
  // Registered before GetDescription runs, since that getter may start the fetch that needs both
  // values. The callbacks take the settings lock, so they must not be invoked while it is held.
  ppx::SetChannelConfigSource(&ChannelForConfig, &VersionForConfig);
  GetChannel();
  GetCurrentVersion();
  GetDescription();
  GetMainUrl();
  return true;
}

void InitLogFile() {
  SettingsState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.log_ready) return;
    // Claimed before the work starts, so two threads arriving together cannot both add the file
    // sink. The later one returns at once, possibly before the first has finished.
    s.log_ready = true;
  }
  const std::wstring folder = ppx::base::GetModuleDirW().ToStdWString() + L"bin\\logs\\";
  // A failure shows when the log file does not open.
  ppx::base::CreateDirectories(folder.c_str());
  ppx::SetLogFilePath(StringW(folder + ppx::GetExeBaseName() + L".log"));
  ppx::AddLogSink(ppx::FileLogSink::Instance(), ppx::LOG_INFO);
  ppx::SetConsoleLogLevel(ppx::LOG_INFO);
}

StringW GetMainUrl() {
  SettingsState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.main_url.IsEmpty()) return s.main_url;
  }
  const StringW value = ReadConfig(L"main_url");
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.main_url.IsEmpty()) s.main_url = value;
  return s.main_url;
}

StringA GetChannel() { return CachedAnsi(&SettingsState::channel, L"channel", nullptr); }
StringA GetOriginGameId() { return CachedAnsi(&SettingsState::origin_game_id, L"origingameid", nullptr); }
StringA GetProcessName() {
  return CachedAnsi(&SettingsState::process_name, L"ProcessName", kDefaultProcessName);
}
StringA GetCountryCode() { return CachedAnsi(&SettingsState::country_code, L"CountryCode", nullptr); }
StringA GetSetupName() { return CachedAnsi(&SettingsState::setup_name, L"SetupName", nullptr); }

StringA GetDescription() {
  SettingsState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.description.IsEmpty()) return s.description;
  }
  // Runs without the lock up to the final store: the IsChannelChecking call below can come back
  // through the registered callbacks into GetChannel and GetCurrentVersion, which lock the same
  // mutex.
  StringA value = ToAnsi(ReadConfig(L"description"));
  if (value.IsEmpty()) {
    // Asked for its side effect: the first use fetches the channel
    // configuration. The default is stored whatever the answer.
    ppx::IsChannelChecking();
    value = StringA(kDefaultDescription);
  }
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.description.IsEmpty()) s.description = value;
  return s.description;
}

bool IsTestMode() { return ReadAppFlag(L"test"); }
bool UseOsrWindow() { return ReadAppFlag(L"use_osr_window"); }
bool IsMultiLanguage() { return ReadAppFlag(L"MultiLanguage"); }

// The settings state keeps ownership of the handle; callers must not close it themselves.
HANDLE GetQuitEvent() {
  SettingsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.quit_event.Get();
}

void CloseQuitEvent() {
  SettingsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.quit_event.Close();
}

// Fills what it can even when it returns false; an empty field marks the source that gave nothing.
bool ReadVersionSources(VersionSources* sources) {
  sources->publish = ReadPublishVersion();
  ppx::base::Ini ver;
  {
    SettingsState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    ver.SetPath(s.ver_ini.GetPath());
  }
  sources->ver_ini.Clear();
  ver.ReadString(L"basic", L"ver", &sources->ver_ini);
  sources->file_version = ReadFileVersion();
  return !sources->publish.IsEmpty() && !sources->file_version.IsEmpty() && !sources->ver_ini.IsEmpty();
}

StringW ChooseVersion(const StringW& publish, const StringW& file_version, const StringW& ver_ini) {
  if (file_version == StringW(kSpecialFileVersion)) return !ver_ini.IsEmpty() ? ver_ini : publish;
  const std::string p = ToAnsi(publish).ToStdString();
  const std::string f = ToAnsi(file_version).ToStdString();
  const std::string v = ToAnsi(ver_ini).ToStdString();
  if (CompareVersion(p, f) < 0 || CompareVersion(v, f) < 0) return file_version;
  return publish == ver_ini ? publish : file_version;
}

StringW GetCurrentVersion() {
  SettingsState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.current_version.IsEmpty()) return s.current_version;
  }
  VersionSources sources;
  // The result is not needed, as ChooseVersion accepts empty sources. The call must stay outside
  // the lock, which it takes itself to copy the ver.ini path.
  ReadVersionSources(&sources);
  const StringW version = ChooseVersion(sources.publish, sources.file_version, sources.ver_ini);
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.current_version.IsEmpty()) s.current_version = version;
  return s.current_version;
}

int CompareVersion(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  const std::vector<std::string> pa = ppx::base::SplitString(a, ".");
  const std::vector<std::string> pb = ppx::base::SplitString(b, ".");
  // The number of parts decides before any value does: "1.0.0" is greater than "2.0".
  if (pa.size() != pb.size()) return pa.size() > pb.size() ? 1 : -1;
  for (size_t i = 0; i < pa.size(); ++i) {
    if (pa[i] == pb[i]) continue;
    long na = 0;
    long nb = 0;
    if (!ReadPart(pa[i], &na) || !ReadPart(pb[i], &nb)) return -1;
    // The first differing part settles it, as numbers and not as text: "1.10" against "1.9"
    // compares 10 with 9 and gives 1.
    return na > nb ? 1 : -1;
  }
  return 0;
}

// The next call of each text getter starts from its source again. The quit event is left open.
void ResetSettingsForTesting() {
  SettingsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.config_ini.SetPath(L"");
  s.ver_ini.SetPath(L"");
  s.main_url.Clear();
  s.channel.Clear();
  s.description.Clear();
  s.origin_game_id.Clear();
  s.process_name.Clear();
  s.country_code.Clear();
  s.setup_name.Clear();
  s.current_version.Clear();
}
