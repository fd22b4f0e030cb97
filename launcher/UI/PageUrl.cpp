/*
 * Builds the addresses of the launcher's pages and takes them apart. AppendPageQuery adds the
 * query to a page address, passing its text values through EncodeQueryValue so that none can end
 * its own parameter early. BuildAddressUrl puts an IPv4 address in place of a page's host, keeps
 * what follows the host and adds the same query without the origin game id. PageHostOf and
 * PagePathOf cut at the same bound, so the path starts exactly where the host ends.
 */
#include "launcher/UI/PageUrl.h"

#include <windows.h>

#include "Common/Utils/Ipv4Address.h"

namespace {

// Characters that stand raw in a query value and mean the same to every
// reader: letters, digits and the marks that neither end a value ('&', '#')
// nor turn into something else ('+' into a space, '%' into an escape).
bool StandsRawInQuery(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static const char kMarks[] = "-._~!$'()*,;:@/?=";
  for (const char* mark = kMarks; *mark != '\0'; ++mark) {
    if (static_cast<unsigned char>(*mark) == c) return true;
  }
  return false;
}

void AppendValue(std::wstring* url, const std::wstring& value) { *url += EncodeQueryValue(value); }

// Leaves out the key together with an empty value; parameters written through AppendValue directly
// appear even when empty, as in "&mac=".
void AppendIfSet(std::wstring* url, const wchar_t* key, const std::wstring& value) {
  if (value.empty()) return;
  *url += key;
  AppendValue(url, value);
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

std::wstring EncodeQueryValue(const std::wstring& value) {
  if (value.empty()) return std::wstring();
  std::string utf8;
  // Measures first; the explicit length keeps a terminating null out of the count. A failed
  // conversion leaves utf8 empty, and so the result.
  const int size = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), nullptr, 0,
                                       nullptr, nullptr);
  if (size > 0) {
    utf8.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), &utf8[0], size, nullptr,
                        nullptr);
  }
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  out.reserve(utf8.size());
  for (char byte : utf8) {
    // Unsigned before the shift, since a signed byte above 0x7F would give a negative index into
    // kHex. U+00E9 is C3 A9 in UTF-8 and becomes "%C3%A9".
    const unsigned char c = static_cast<unsigned char>(byte);
    if (StandsRawInQuery(c)) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::wstring AppendPageQuery(const std::wstring& url, const PageQuery& query, bool with_origin_game_id) {
  std::wstring out = url;
  if (url.find(L"/?") != std::wstring::npos) {
    out += L"&ver=";
  } else {
    // An address that already ends with its slash keeps just the one.
    out += !url.empty() && url.back() == L'/' ? L"?ver=" : L"/?ver=";
  }
  AppendValue(&out, query.version);
  out += L"&channel=";
  AppendValue(&out, query.channel);
  if (with_origin_game_id) AppendIfSet(&out, L"&origingameid=", query.origin_game_id);
  AppendIfSet(&out, L"&SetupName=", query.setup_name);
  out += L"&mac=";
  AppendValue(&out, query.mac);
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
  // Keeps any query and fragment; empty when nothing follows the host.
  return url.substr(HostEnd(url, begin));
}

std::wstring BuildAddressUrl(const std::wstring& page_url, const std::wstring& scheme,
                             const std::string& address, const PageQuery& query) {
  if (!ppx::IsIpv4Address(address, true)) return std::wstring();
  std::wstring path = PagePathOf(page_url);
  if (path == L"/") path.clear();  // The query brings its own "/?".
  // The scheme must bring its own "://", as nothing is put between it and the address.
  const std::wstring base = scheme + std::wstring(address.begin(), address.end()) + path;
  return AppendPageQuery(base, query, false);
}

int64_t CurrentUnixTime() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // FILETIME counts 100 ns steps from 1601; the subtraction moves the start to 1970, the division
  // leaves whole seconds.
  return static_cast<int64_t>((ticks.QuadPart - 116444736000000000ULL) / 10000000ULL);
}
