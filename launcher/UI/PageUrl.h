// The launcher page's address: the query that identifies version, channel,
// machine and time, and the address-based URL used when the page's host fails
// its health check and is resolved through HTTP-DNS.
#pragma once

#include <cstdint>
#include <string>

// The values of the page query, in the order they are appended. Empty
// optional values are left out.
struct PageQuery {
  std::wstring version;
  std::wstring channel;
  std::wstring origin_game_id;  // Optional; never in the address-based URL.
  std::wstring setup_name;      // Optional.
  std::wstring mac;             // "" when no adapter qualifies ("&mac=" stays).
  std::wstring country_code;    // Optional.
  int64_t timestamp = 0;        // Whole seconds since 1970-01-01 UTC.
};

// url + "/?ver=" (or "&ver=" when url already holds "/?", "?ver=" when it
// ends with '/') + version
// + "&channel=" ... + "&timestamp=". Each value goes through
// EncodeQueryValue.
std::wstring AppendPageQuery(const std::wstring& url, const PageQuery& query, bool with_origin_game_id);

// A value as it may stand in a query: its UTF-8 bytes, each that cannot
// stand raw (space, '#', '&', '+', '%', anything not ASCII, ...) as '%' and
// two upper-case hex digits. Letters, digits and - . _ ~ ! $ ' ( ) * , ; : @
// / ? = stay as they are.
std::wstring EncodeQueryValue(const std::wstring& value);

// The host of an address: the text after the first "://" up to the first
// '/', '?' or '#' ("host" or "host:port"); "" without "://".
std::wstring PageHostOf(const std::wstring& url);
// What follows the host: path, query and fragment as given ("" for none).
std::wstring PagePathOf(const std::wstring& url);

// The page address with scheme and host replaced: scheme + address + the
// page's own path and query, then the page query without origingameid.
// "" when address is not a dotted-quad IPv4 address with an optional port:
// there is then nothing to load.
std::wstring BuildAddressUrl(const std::wstring& page_url, const std::wstring& scheme,
                             const std::string& address, const PageQuery& query);

// Seconds since 1970-01-01 UTC from the system clock.
int64_t CurrentUnixTime();
