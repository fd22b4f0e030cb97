/*
 * Decides whether a newer launcher build is on offer and starts the outside updater.
 * IsUpdateAvailable turns the current settings into the updater's argument text, parses that text
 * into a process-wide record, and CheckIDCUpdate builds its request from the record, waits for the
 * answer and stores what ReadAnswer took from it. StartUpdater composes the argument text anew
 * from the settings and does not use the record. One lock guards the argument and reply records;
 * it is held just to copy or fill them, never during the request.
 */
#include "launcher/Logic/Update/Update.h"

#include <windows.h>

#include <climits>
#include <cwchar>
#include <mutex>

#include "Common/Utils/ExePath.h"
#include "Common/Utils/HttpRequestUtils.h"
#include "Common/Utils/Logger.h"
#include "Common/Utils/SafeJson.h"
#include "Common/Utils/ServiceConfig.h"
#include "base/command_line.h"
#include "base/encoding.h"
#include "base/module_path.h"
#include "base/process.h"
#include "base/scoped_handle.h"
#include "base/url_encode.h"
#include "launcher/Logic/MainWindowMessages.h"
#include "launcher/Logic/Settings.h"

using ppx::base::StringA;
using ppx::base::StringW;

namespace {

// ParseArguments replaces the record only when each of these occurs in the text, so a key added
// here must also be written by BuildUpdaterArguments, or the record is never filled.
constexpr const wchar_t* kArgumentKeys[] = {L"channel", L"exename", L"url", L"prod", L"ver", L"quitmsgid"};
constexpr wchar_t kProductName[] = L"Vello\u8BD5\u73A9";
constexpr wchar_t kProductNameMultiLanguage[] = L"Vello\u8BD5\u73A9\u591A\u8BED\u8A00";
// Stands in for an empty channel in the request URL only; the updater's own arguments still carry
// the empty value.
constexpr char kDefaultChannel[] = "nbtest";

struct UpdateState {
  std::mutex lock;  // Guards both records.
  CUpdate::Arguments arguments;
  CUpdate::Reply reply;
};

UpdateState& State() {
  static UpdateState* state = new UpdateState();  // Lives to process exit.
  return *state;
}

std::string Utf8(const StringW& text) { return ppx::base::WideToUtf8(text).ToStdString(); }
std::string Ansi(const StringW& text) { return ppx::base::WideToMultiByte(text, CP_ACP).ToStdString(); }

// One value of the argument text: quoted when it holds white space, with
// double quotes dropped (the updater's parser cannot carry them).
StringW ArgumentValue(const StringW& value) {
  std::wstring text;
  bool blank = false;
  for (const wchar_t* p = value.GetData(); *p != 0; ++p) {
    // Dropped before the blank test, so the only quotes in the result are the pair added at the
    // end: my "box" becomes "my box", and "box" becomes plain box.
    if (*p == L'"') continue;
    if (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') blank = true;
    text.push_back(*p);
  }
  return blank ? StringW(L"\"" + text + L"\"") : StringW(text);
}

StringW ProductSite() {
  return ppx::base::AnsiToWide(StringA("https://" + ppx::GetServiceAddresses().product_host));
}

// Reads the update service's answer into *reply; true when it names a newer
// version with a download block. Every other outcome is false with the log
// line that says why (an absent "data" has none).
bool ReadAnswer(const std::string& body, const std::string& current, CUpdate::Reply* reply) {
  Json::Value root;
  if (!ppx::ParseJson(body, &root)) {
    PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate Prase Resp: " << body;
    return false;
  }
  const Json::Value* code = ppx::FindJsonMember(root, "code");
  int64_t code_value = 0;
  if (code == nullptr || !ppx::GetJsonInt64(*code, &code_value)) {
    PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate Lost Code Node: " << body;
    return false;
  }
  if (code_value != 0) {
    PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate Code Status " << body;
    return false;
  }
  const Json::Value* data = ppx::FindJsonMember(root, "data");
  // An empty array or object is the service's plain "nothing for you" and ends the check quietly.
  if (data == nullptr || ((data->isArray() || data->isObject()) && data->empty())) return false;
  const Json::Value* version = ppx::FindJsonMember(*data, "version");
  std::string newest;
  if (version == nullptr || !ppx::GetJsonString(*version, &newest)) {
    PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate Lose Version: " << body;
    return false;
  }
  // Set before the comparison, so the caller learns the newest version even when the answer turns
  // out to be no.
  reply->version = newest;
  if (CompareVersion(newest, current) <= 0) {
    PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate No Need Update, Newest Ver: " << newest
                  << " Current Ver : " << current;
    return false;
  }
  PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate Need Update, Newest Ver: " << newest
                << " Current Ver: " << current;
  const Json::Value* blocks = ppx::FindJsonMember(*data, "blockurl");
  if (blocks == nullptr || !blocks->isArray() || blocks->empty()) {
    PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate Block Url Lost: " << body;
    return false;
  }
  // Only the first block is used, later ones are ignored. The unsigned suffix picks the
  // array-index overload; a plain 0 could also convert to a null key pointer.
  const Json::Value& first = (*blocks)[0u];
  const Json::Value* url = ppx::FindJsonMember(first, "url");
  const Json::Value* md5 = ppx::FindJsonMember(first, "md5");
  std::string url_text;
  std::string md5_text;
  if (url == nullptr || md5 == nullptr || !ppx::GetJsonString(*url, &url_text) ||
      !ppx::GetJsonString(*md5, &md5_text)) {
    PPX_LOG(INFO) << "CUpdate::CheckIDCUpdate Block Url Lost Url Or Md5: " << body;
    return false;
  }
  reply->url = ppx::base::Utf8ToAnsi(StringA(url_text)).ToStdString();
  reply->md5 = md5_text;
  // Present but empty strings count as no download. The reply is then partly filled, which is why
  // the caller copies url and md5 only on true.
  return !reply->url.empty() && !reply->md5.empty();
}

}  // namespace

// Reads the settings on each call, so a MultiLanguage flag changed in between gives a different
// product name; channel and version come from their caches once filled.
StringW CUpdate::BuildUpdaterArguments() {
  const StringW channel = ppx::base::AnsiToWide(GetChannel());
  const StringW product = IsMultiLanguage() ? StringW(kProductNameMultiLanguage) : StringW(kProductName);
  return L"-channel:" + ArgumentValue(channel) + L" -ver:" + ArgumentValue(GetCurrentVersion()) +
         L" -exename:" + ArgumentValue(StringW(ppx::GetExeFileName())) + L" -quitmsgid:" +
         StringW(std::to_wstring(WM_UPDATER_QUIT)) + L" -url:" + ArgumentValue(ProductSite()) + L" -prod:" +
         ArgumentValue(product);
}

// When a key is missing the old record stays untouched, and the result then tells whether that
// older record has a product name.
bool CUpdate::ParseArguments(const StringW& text) {
  const std::wstring line = text.ToStdWString();
  bool all_keys = true;
  for (const wchar_t* key : kArgumentKeys) {
    // A plain substring search: the key merely has to occur somewhere in the text, with or without
    // its dash.
    if (line.find(key) == std::wstring::npos) all_keys = false;
  }
  UpdateState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (all_keys) {
    const ppx::base::CommandLine options(text);
    s.arguments.channel = options.GetValue(L"channel");
    s.arguments.exename = options.GetValue(L"exename");
    s.arguments.url = options.GetValue(L"url");
    s.arguments.prod = options.GetValue(L"prod");
    s.arguments.ver = options.GetValue(L"ver");
    // Text without leading digits gives 0, "2135" gives 2135.
    const long id = wcstol(options.GetValue(L"quitmsgid").GetData(), nullptr, 10);
    s.arguments.quitmsgid = id > INT_MAX || id < INT_MIN ? 0 : static_cast<int>(id);
  }
  if (s.arguments.prod.IsEmpty()) {
    PPX_LOG(INFO) << "Update: Product Name Empty";
    return false;
  }
  return true;
}

int CUpdate::ReadRequestType() {
  // A full path is needed: given a bare file name, the INI functions look in the Windows folder
  // instead.
  const std::wstring path = ppx::base::GetModuleDirW().ToStdWString() + L"Update.ini";
  wchar_t buffer[16] = {};
  GetPrivateProfileStringW(L"Update", L"test", L"2", buffer,
                           static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0])), path.c_str());
  // A missing file or key yields the default text "2" and so 2; "3x" gives 3 and "x" gives 0.
  const long type = wcstol(buffer, nullptr, 10);
  return type > INT_MAX || type < INT_MIN ? 0 : static_cast<int>(type);
}

std::string CUpdate::BuildCheckUrl() {
  // One copy taken under the lock, so channel, product and version belong to the same parse.
  // ParseArguments has to run first; before that, product and version go out empty.
  const Arguments arguments = GetArguments();
  // The channel and version travel as the ANSI code page's bytes (encoded,
  // so that an "&" cannot end the value early); the product name goes to
  // UTF-8 straight from the wide text: through the ANSI code page it would
  // not survive a non-Chinese system.
  const std::string channel =
      arguments.channel.IsEmpty() ? std::string(kDefaultChannel) : Ansi(arguments.channel);
  return "https://" + ppx::GetServiceAddresses().update_host + "/wenro-common-cloud/anon/autoBuild/get?" +
         "channel=" + ppx::base::UrlEncode(channel) +
         "&product=" + ppx::base::UrlEncode(Utf8(arguments.prod)) +
         "&ver=" + ppx::base::UrlEncode(Ansi(arguments.ver)) + "&type=" + std::to_string(ReadRequestType());
}

bool CUpdate::IsUpdateAvailable() {
  // The text built here contains all six keys, so the record is always replaced, and its product
  // name is never empty. The result therefore needs no test.
  ParseArguments(BuildUpdaterArguments());
  return CheckIDCUpdate();
}

bool CUpdate::CheckIDCUpdate() {
  const std::string url = BuildCheckUrl();
  PPX_LOG(ERROR) << "CheckIDCUpdate: " << url;
  // Blocks the calling thread until the request ends. No lock is held, so other threads can still
  // read both records meanwhile.
  const std::string body = ppx::CHttpRequestUtils::RequestGet(url, true);
  Reply reply;
  const bool need = ReadAnswer(body, Ansi(GetArguments().ver), &reply);
  UpdateState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!reply.version.empty()) s.reply.version = reply.version;
  // The url and md5 are replaced together, so the record cannot pair one answer's address with
  // another's checksum. After a "no" they keep their earlier values, so they describe this check
  // only when it returned true.
  if (need) {
    s.reply.url = reply.url;
    s.reply.md5 = reply.md5;
  }
  return need;
}

void CUpdate::StartUpdater() {
  // The path is quoted because the program folder may contain spaces, at which Windows could
  // otherwise end the program name.
  const StringW command =
      L"\"" + ppx::base::GetModuleDirW() + L"bin\\Update.exe\" -hwnd:0 " + BuildUpdaterArguments();
  PPX_LOG(INFO) << "Start Update.exe, path=" << Ansi(command);
  // The working folder is the updater's own, bin\.
  PROCESS_INFORMATION process = {};
  if (!ppx::base::EasyCreateProcess(command.GetData(), &process, FALSE)) {
    PPX_LOG_SYSERR(INFO, GetLastError()) << "Start Update.exe failed";
  }
  // Process creation hands the caller two handles to close. Closing them on return frees only the
  // handles; the updater runs on.
  const ppx::base::ScopedHandle thread(process.hThread);
  const ppx::base::ScopedHandle updater(process.hProcess);
}

// Returns a copy, so the caller can use it after the lock is released while another thread parses
// new arguments.
CUpdate::Arguments CUpdate::GetArguments() {
  UpdateState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.arguments;
}

CUpdate::Reply CUpdate::GetReply() {
  UpdateState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.reply;
}

void CUpdate::ResetForTesting() {
  UpdateState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.arguments = Arguments();
  s.reply = Reply();
}
