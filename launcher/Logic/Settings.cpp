#include "launcher/Logic/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Common/Utils/ChannelConfig.h"
#include "Common/Utils/ExePath.h"
#include "Common/Utils/FileLogSink.h"
#include "Common/Utils/Logger.h"
#include "base/encoding.h"
#include "base/ini.h"
#include "base/module_path.h"

using ppx::base::StringA;
using ppx::base::StringW;

namespace {

constexpr wchar_t kAppSection[] = L"app";
constexpr char kDefaultDescription[] = "Vellomo, your game box";
constexpr char kDefaultProcessName[] = "Vellomo";
constexpr wchar_t kSpecialFileVersion[] = L"1.0.0.200";

// Every piece of process-wide settings state lives behind this one lock; it
// is never held across a network request.
struct SettingsState {
  std::mutex lock;
  ppx::base::Ini config_ini;
  ppx::base::Ini ver_ini;
  StringW main_url;
  StringA channel;
  StringA description;
  StringA origin_game_id;
  StringA process_name;
  StringA country_code;
  StringA setup_name;
  StringW current_version;
  HANDLE quit_event = nullptr;
  bool log_ready = false;
};

SettingsState& State() {
  static SettingsState* state = new SettingsState();  // Lives to process exit.
  return *state;
}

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
  return GetPrivateProfileIntW(kAppSection, key, 0, path.c_str()) == 1;
}

StringW ReadPublishVersion() {
  const std::wstring sub_key = L"SoftWare\\" + ppx::GetExeBaseName();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub_key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return StringW();
  }
  DWORD type = 0;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, L"Publish", nullptr, &type, nullptr, &size);
  StringW value;
  if (result == ERROR_SUCCESS && size == 0) result = ERROR_FILE_NOT_FOUND;
  if (result == ERROR_SUCCESS) {
    // Room for a terminator the stored data may lack.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    DWORD read = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    result = RegQueryValueExW(key, L"Publish", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read);
    if (result == ERROR_SUCCESS && type != REG_SZ) result = ERROR_INVALID_DATATYPE;
    if (result == ERROR_SUCCESS) value = StringW(buffer.data());
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    PPX_LOG_SYSERR(INFO, result) << "Get PublishVersion Failed: ";
  }
  return value;
}

StringW ReadFileVersion() {
  const std::wstring path = ppx::GetExePath();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return StringW();
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return StringW();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return StringW();
  }
  StringW text;
  text.Format(L"%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
              HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  return text;
}

// A part as the standard decimal conversion reads it (leading blanks and a
// sign accepted, stopping at the first non-digit); false when it has no
// digits or leaves the int range.
bool ReadPart(const std::string& part, long* value) {
  const char* begin = part.c_str();
  char* end = nullptr;
  errno = 0;
  const long n = strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || n > INT_MAX || n < INT_MIN) return false;
  *value = n;
  return true;
}

std::vector<std::string> SplitAtDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    if (dot == std::string::npos) {
      if (start < text.size()) parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

void EnsureFolder(const std::wstring& folder) {
  // Every missing parent first; failures show up when the log file opens.
  for (size_t i = folder.find(L'\\', 3); i != std::wstring::npos; i = folder.find(L'\\', i + 1)) {
    CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
  }
}

StringA CurrentVersionUtf8() { return ppx::base::WideToUtf8(GetCurrentVersion()); }
std::string ChannelForConfig() { return ppx::base::AnsiToUtf8(GetChannel()).ToStdString(); }
std::string VersionForConfig() { return CurrentVersionUtf8().ToStdString(); }

}  // namespace

bool InitSettings() {
  SettingsState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.quit_event == nullptr) s.quit_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const StringW folder = ppx::base::GetModuleDirW();
    s.config_ini.SetPath((folder + L"bin\\config\\config.ini").GetData());
    s.ver_ini.SetPath((folder + L"bin\\config\\ver.ini").GetData());
  }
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
    s.log_ready = true;
  }
  const std::wstring folder = ppx::base::GetModuleDirW().ToStdWString() + L"bin\\logs\\";
  EnsureFolder(folder);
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

HANDLE GetQuitEvent() {
  SettingsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.quit_event;
}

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
  ReadVersionSources(&sources);
  const StringW version = ChooseVersion(sources.publish, sources.file_version, sources.ver_ini);
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.current_version.IsEmpty()) s.current_version = version;
  return s.current_version;
}

int CompareVersion(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  const std::vector<std::string> pa = SplitAtDots(a);
  const std::vector<std::string> pb = SplitAtDots(b);
  if (pa.size() != pb.size()) return pa.size() > pb.size() ? 1 : -1;
  for (size_t i = 0; i < pa.size(); ++i) {
    if (pa[i] == pb[i]) continue;
    long na = 0;
    long nb = 0;
    if (!ReadPart(pa[i], &na) || !ReadPart(pb[i], &nb)) return -1;
    return na > nb ? 1 : -1;
  }
  return 0;
}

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
