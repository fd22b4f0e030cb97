#include "launcher/UI/PageUrl.h"

#include <windows.h>

#include "Common/Utils/Ipv4Address.h"

namespace {

void AppendIfSet(std::wstring* url, const wchar_t* key, const std::wstring& value) {
  if (!value.empty()) *url += key + value;
}

size_t HostBegin(const std::wstring& url) {
  const size_t scheme = url.find(L"://");
  return scheme == std::wstring::npos ? std::wstring::npos : scheme + 3;
}

size_t HostEnd(const std::wstring& url, size_t begin) {
  const size_t end = url.find_first_of(L"/?#", begin);
  return end == std::wstring::npos ? url.size() : end;
}

}  // namespace

std::wstring AppendPageQuery(const std::wstring& url, const PageQuery& query, bool with_origin_game_id) {
  std::wstring out = url;
  out += url.find(L"/?") == std::wstring::npos ? L"/?ver=" : L"&ver=";
  out += query.version;
  out += L"&channel=" + query.channel;
  if (with_origin_game_id) AppendIfSet(&out, L"&origingameid=", query.origin_game_id);
  AppendIfSet(&out, L"&SetupName=", query.setup_name);
  out += L"&mac=" + query.mac;
  AppendIfSet(&out, L"&countrycode=", query.country_code);
  out += L"&timestamp=" + std::to_wstring(query.timestamp);
  return out;
}

std::wstring PageHostOf(const std::wstring& url) {
  const size_t begin = HostBegin(url);
  if (begin == std::wstring::npos) return std::wstring();
  return url.substr(begin, HostEnd(url, begin) - begin);
}

std::wstring PagePathOf(const std::wstring& url) {
  const size_t begin = HostBegin(url);
  if (begin == std::wstring::npos) return std::wstring();
  return url.substr(HostEnd(url, begin));
}

std::wstring BuildAddressUrl(const std::wstring& page_url, const std::wstring& scheme,
                             const std::string& address, const PageQuery& query) {
  if (!ppx::IsIpv4Address(address, true)) return std::wstring();
  std::wstring path = PagePathOf(page_url);
  if (path == L"/") path.clear();  // The query brings its own "/?".
  const std::wstring base = scheme + std::wstring(address.begin(), address.end()) + path;
  return AppendPageQuery(base, query, false);
}

int64_t CurrentUnixTime() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return static_cast<int64_t>((ticks.QuadPart - 116444736000000000ULL) / 10000000ULL);
}
