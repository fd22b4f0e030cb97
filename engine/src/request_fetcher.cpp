/*
 * Fetches http and https URLs with libcurl and keeps the process's cookies, with one worker thread
 * doing the work. Public methods wrap their work in tasks, which Post queues and Run executes
 * between rounds of driving the multi handle. Fetch's task files a Transfer in g_transfers;
 * DrainFinished or AbortTransfers later takes it out and calls its completion. Cookie methods work
 * on g_cookies, which the transfers share. Start's first task opens that store, so it has to run
 * before other tasks. Completions run on the worker thread, except that Fetch calls its own
 * directly when the fetcher is not running.
 */
#include "engine/src/request_fetcher.h"

#include <curl/curl.h>  // before windows.h: it brings winsock2.h

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>

#include "include/base/cef_logging.h"

namespace engine {
namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 would be as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path = "/";
};

UrlParts SplitUrl(const std::string& url) {
  UrlParts parts;
  size_t colon = url.find("://");
  if (colon == std::string::npos) return parts;
  parts.scheme = Lower(url.substr(0, colon));
  size_t host_begin = colon + 3;
  size_t host_end = url.find_first_of("/?#", host_begin);
  std::string authority =
      url.substr(host_begin, host_end == std::string::npos ? std::string::npos : host_end - host_begin);
  // User information goes first, since it may hold a colon of its own that the port search would
  // otherwise have to tell apart.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  size_t port = authority.rfind(':');
  // With a bracket in the authority the last colon may belong to an IPv6 address, so nothing is
  // cut.
  if (port != std::string::npos && authority.find(']') == std::string::npos)
    authority = authority.substr(0, port);
  parts.host = Lower(authority);
  if (host_end != std::string::npos && url[host_end] == '/') {
    size_t path_end = url.find_first_of("?#", host_end);
    parts.path =
        url.substr(host_end, path_end == std::string::npos ? std::string::npos : path_end - host_end);
  }
  return parts;
}

// libcurl's transfer result as the engine's network error.
int NetErrorOf(CURLcode code) {
  // Codes without a case become kNetFailed. FinishTransfer refines the result for oversized bodies
  // and for failed proxy connections.
  switch (code) {
    case CURLE_OK:
      return kNetOk;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kNetUnknownUrlScheme;
    case CURLE_URL_MALFORMAT:
      return kNetInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kNetNameNotResolved;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return kNetConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return kNetTimedOut;
    case CURLE_TOO_MANY_REDIRECTS:
      return kNetTooManyRedirects;
    case CURLE_GOT_NOTHING:
      return kNetEmptyResponse;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return kNetConnectionReset;
    case CURLE_PEER_FAILED_VERIFICATION:
      return kNetCertAuthorityInvalid;
    case CURLE_ABORTED_BY_CALLBACK:
      return kNetAborted;
    default:
      return kNetFailed;
  }
}

// Largest body kept of one response.
const size_t kMaxBodyBytes = 64 * 1024 * 1024;

// libcurl calls this once per header line, the status line included. The return value must be the
// full byte count, as any other number makes libcurl end the transfer.
size_t CollectHeader(char* data, size_t size, size_t count, void* out) {
  auto* result = static_cast<FetchResult*>(out);
  std::string line(data, size * count);
  line = Trim(line);
  if (line.compare(0, 5, "HTTP/") == 0) {
    // A new answer (after a redirect or a 100): only the last one counts.
    result->response_headers.clear();
    // The status text is what follows the second space: "HTTP/1.1 404 Not Found" gives "Not
    // Found". "HTTP/2 200" has no second space once trimmed and gives an empty text.
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    result->status_text = second == std::string::npos ? std::string() : line.substr(second + 1);
    return size * count;
  }
  size_t colon = line.find(':');
  // Cutting at the first colon keeps later ones in the value, as in a Location with a full URL.
  // The blank line that ends the headers has no colon and is passed over.
  if (colon != std::string::npos && colon > 0) {
    result->response_headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return size * count;
}

// The process's cookie store: libcurl's cookie engine, shared by every
// transfer through one share handle, used only on the worker thread.
struct CookieStore {
  CURLSH* share = nullptr;
  CURL* handle = nullptr;  // a handle that is never performed: the store's door

  // Runs as the first task after Start. A second call while the store is open does nothing, so the
  // cookies held are kept.
  void Open() {
    if (share != nullptr) return;
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // cookie engine on
  }
  // The easy handle goes first because libcurl refuses to clean up a share that is still in use.
  // For the same reason Run ends its transfers before it calls this.
  void Close() {
    if (handle != nullptr) curl_easy_cleanup(handle);
    if (share != nullptr) curl_share_cleanup(share);
    handle = nullptr;
    share = nullptr;
  }
  // Needs an open store. The cookie travels as one line in the Netscape cookie file format, which
  // CURLOPT_COOKIELIST accepts; libcurl replaces a stored cookie of the same name, domain and
  // path.
  void Add(const CookieRecord& cookie) {
    std::string line = CookieToLine(cookie);
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
  }
  // Returns copies, so callers may filter them freely. Lines that CookieFromLine rejects are left
  // out, and a failing query gives an empty list.
  std::vector<CookieRecord> All() {
    std::vector<CookieRecord> cookies;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) return cookies;
    for (curl_slist* item = list; item != nullptr; item = item->next) {
      CookieRecord cookie;
      if (CookieFromLine(item->data, &cookie)) cookies.push_back(cookie);
    }
    curl_slist_free_all(list);
    return cookies;
  }
  void Replace(const std::vector<CookieRecord>& cookies) {
    // "ALL" is libcurl's command to erase the cookies held in memory; the given ones are then
    // added one by one. Both steps run within one task, so no transfer makes progress between
    // them.
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    for (const CookieRecord& cookie : cookies) Add(cookie);
  }
};

CookieStore g_cookies;

// Cookie files are named in UTF-8; Windows wants the wide name.
std::wstring WidePath(const std::string& utf8) {
  // The first call measures and the second converts. With an explicit input size no terminator is
  // counted, so the length is exactly that of the text; empty or unconvertible input gives an
  // empty name.
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  return wide;
}

void LoadCookieFile(const std::string& path) {
  FILE* file = _wfopen(WidePath(path).c_str(), L"rb");
  if (file == nullptr) return;  // no jar saved yet
  std::string content;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) content.append(buffer, got);
  fclose(file);
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    CookieRecord cookie;
    // Comments, blank lines and damaged lines are skipped singly. Trim removes the carriage return
    // of a CRLF file and also the tab before an empty value, which CookieFromLine allows for.
    if (CookieFromLine(Trim(line), &cookie)) g_cookies.Add(cookie);
  }
}

// Writes the store to a temporary file next to the jar and then renames it over the jar. Without a
// configured file, cookies live in memory only.
void SaveCookieFile(const FetcherConfig& config) {
  if (config.cookie_file.empty()) return;
  std::string text = "# Netscape HTTP Cookie File\n";
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (const CookieRecord& cookie : g_cookies.All()) {
    // An expiry of 0 marks a session cookie, kept on disk only if configured so. Others are
    // dropped once their time has passed: with now at 1000, an expiry of 999 is left out and 1000
    // is written.
    if (cookie.expires == 0 && !config.persist_session_cookies) continue;
    if (cookie.expires != 0 && cookie.expires < now) continue;
    text += CookieToLine(cookie) + "\n";
  }
  std::wstring path = WidePath(config.cookie_file);
  std::wstring temp = path + L".tmp";
  FILE* file = _wfopen(temp.c_str(), L"wb");
  if (file == nullptr) return;
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered data may fail to reach the disk only at fclose, so its result counts too. It stands
  // first in the condition so that the file is closed even after a short write.
  written = fclose(file) == 0 && written;
  // The old jar is replaced only by a complete new one.
  if (!written || !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temp.c_str());
  }
}

// One transfer under way on the worker's multi handle.
struct Transfer {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  FetchResult result;
  std::function<void(FetchResult)> done;
  bool proxied = false;

  // The easy handle goes before the list: libcurl does not copy the list given as
  // CURLOPT_HTTPHEADER, so it has to outlive the handle's use of it.
  ~Transfer() {
    if (curl != nullptr) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
};

size_t CollectBody(char* data, size_t size, size_t count, void* out) {
  auto* result = static_cast<FetchResult*>(out);
  // Returning fewer bytes than were offered makes libcurl stop with CURLE_WRITE_ERROR, which
  // FinishTransfer logs as a body that is too large.
  if (result->body.size() + size * count > kMaxBodyBytes) return 0;  // ends the transfer
  result->body.append(data, size * count);
  return size * count;
}

// A transfer ready to be added to the multi handle; null when libcurl has
// no handle to give.
std::unique_ptr<Transfer> PrepareTransfer(const FetchRequest& request, const FetcherConfig& config) {
  std::unique_ptr<Transfer> transfer(new Transfer());
  // libcurl is given this address for its callbacks. It stays valid when the unique_ptr moves into
  // g_transfers, because the Transfer itself does not move.
  FetchResult& result = transfer->result;
  result.final_url = request.url;
  result.request_headers = request.headers;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return nullptr;
  transfer->curl = curl;
  curl_slist* headers = nullptr;
  bool has_agent = false;
  bool has_language = false;
  for (const auto& header : request.headers) {
    std::string name = Lower(header.first);
    // Names are compared in lower case, so a caller's own User-Agent or Accept-Language in
    // whatever case suppresses the configured default.
    has_agent = has_agent || name == "user-agent";
    has_language = has_language || name == "accept-language";
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    std::string line = header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
    headers = curl_slist_append(headers, line.c_str());
  }
  if (!has_language && !config.accept_language.empty()) {
    std::string line = "Accept-Language: " + config.accept_language;
    headers = curl_slist_append(headers, line.c_str());
    // Defaults are recorded in the result as well, so request_headers shows them beside the
    // caller's headers.
    result.request_headers.emplace_back("Accept-Language", config.accept_language);
  }
  transfer->headers = headers;
  if (!has_agent && !config.user_agent.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERAGENT, config.user_agent.c_str());
    result.request_headers.emplace_back("User-Agent", config.user_agent);
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  // Connecting gets at most 15 seconds of the whole time: a timeout of 30000 ms allows 15000 for
  // it, one of 5000 allows 5000.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(request.timeout_ms, 15000L));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // The two lists cover the first URL and redirect targets. Another scheme, such as ftp, ends as
  // CURLE_UNSUPPORTED_PROTOCOL, reported as kNetUnknownUrlScheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
  curl_easy_setopt(curl, CURLOPT_SHARE, g_cookies.share);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_PRIVATE, transfer.get());
  if (!request.referrer.empty()) curl_easy_setopt(curl, CURLOPT_REFERER, request.referrer.c_str());
  if (request.method == "POST" || request.method == "PUT") {
    // The size must be set before the copy: libcurl then copies that many bytes, so a body with
    // null bytes stays whole. A copy is needed because the request is gone once Fetch's task is
    // done, while the transfer goes on.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  }
  // For PUT the fields above make libcurl prepare a POST, and this replaces the method name sent.
  if (request.method != "GET" && request.method != "POST") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // no_proxy_server takes precedence over a configured proxy, and proxied stays false, so a failed
  // connect is not blamed on a proxy.
  if (config.no_proxy_server) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else if (!config.proxy_server.empty()) {
    transfer->proxied = true;
    curl_easy_setopt(curl, CURLOPT_PROXY, config.proxy_server.c_str());
    if (!config.proxy_bypass_list.empty()) {
      std::string bypass = config.proxy_bypass_list;
      // The configured list may separate hosts by semicolons while libcurl expects commas:
      // "a.test;b.test" becomes "a.test,b.test".
      std::replace(bypass.begin(), bypass.end(), ';', ',');
      curl_easy_setopt(curl, CURLOPT_NOPROXY, bypass.c_str());
    }
  }
  // Either setting alone turns off both checks, that of the certificate chain and that of the host
  // name.
  if (config.ignore_certificate_errors || request.ignore_certificate_errors) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  return transfer;
}

// Fills the transfer's result from libcurl once it has ended with |code|.
void FinishTransfer(Transfer* transfer, CURLcode code) {
  FetchResult& result = transfer->result;
  CURL* curl = transfer->curl;
  result.error = NetErrorOf(code);
  if (code == CURLE_WRITE_ERROR) {
    LOG(ERROR) << "Response of " << result.final_url << " is larger than " << kMaxBodyBytes << " bytes";
    result.error = kNetFailed;
  }
  // libcurl uses one code for both cases, so the proxied flag decides between the proxy's error
  // and kNetConnectionRefused.
  if (code == CURLE_COULDNT_CONNECT && transfer->proxied) result.error = kNetProxyConnectionFailed;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    result.final_url = effective;
  }
  char* type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
    std::string content_type = type;
    size_t semicolon = content_type.find(';');
    // "Text/HTML; charset=UTF-8" gives mime_type "text/html" and charset "utf-8". Without a
    // semicolon the position is npos and the whole value is the type.
    result.mime_type = Lower(Trim(content_type.substr(0, semicolon)));
    if (semicolon != std::string::npos) {
      std::string params = Lower(content_type.substr(semicolon + 1));
      size_t charset = params.find("charset=");
      if (charset != std::string::npos) result.charset = Trim(params.substr(charset + 8));
    }
  }
  // A failed transfer may have received part of its body; callers get none of it, while status and
  // headers stay.
  if (result.error != kNetOk) result.body.clear();
}

bool HostMatches(const std::string& domain, const std::string& host) {
  std::string bare = Lower(domain);
  bool tail = !bare.empty() && bare[0] == '.';
  if (tail) bare = bare.substr(1);
  if (host == bare) return true;
  return tail && host.size() > bare.size() &&
         host.compare(host.size() - bare.size(), bare.size(), bare) == 0 &&
         host[host.size() - bare.size() - 1] == '.';
}

}  // namespace

// Returns string literals, so the pointer stays valid and needs no release. Unknown numbers read
// as ERR_FAILED.
const char* NetErrorName(int error) {
  switch (error) {
    case kNetOk:
      return "OK";
    case kNetFailed:
      return "ERR_FAILED";
    case kNetAborted:
      return "ERR_ABORTED";
    case kNetTimedOut:
      return "ERR_TIMED_OUT";
    case kNetFileTooBig:
      return "ERR_FILE_TOO_BIG";
    case kNetConnectionReset:
      return "ERR_CONNECTION_RESET";
    case kNetConnectionRefused:
      return "ERR_CONNECTION_REFUSED";
    case kNetNameNotResolved:
      return "ERR_NAME_NOT_RESOLVED";
    case kNetProxyConnectionFailed:
      return "ERR_PROXY_CONNECTION_FAILED";
    case kNetCertCommonNameInvalid:
      return "ERR_CERT_COMMON_NAME_INVALID";
    case kNetCertAuthorityInvalid:
      return "ERR_CERT_AUTHORITY_INVALID";
    case kNetInvalidUrl:
      return "ERR_INVALID_URL";
    case kNetUnknownUrlScheme:
      return "ERR_UNKNOWN_URL_SCHEME";
    case kNetTooManyRedirects:
      return "ERR_TOO_MANY_REDIRECTS";
    case kNetEmptyResponse:
      return "ERR_EMPTY_RESPONSE";
    default:
      return "ERR_FAILED";
  }
}

// Applies the conditions one after another: HTTP-only, secure, expiry, domain, then path. An
// expiry of 0 means a session cookie, which does not run out here. A URL without a host matches no
// cookie.
bool CookieMatchesUrl(const CookieRecord& cookie, const std::string& url, bool include_http_only) {
  UrlParts parts = SplitUrl(url);
  if (parts.host.empty()) return false;
  if (cookie.httponly && !include_http_only) return false;
  if (cookie.secure && parts.scheme != "https") return false;
  if (cookie.expires != 0 && cookie.expires < static_cast<int64_t>(std::time(nullptr))) return false;
  if (!HostMatches(cookie.domain, parts.host)) return false;
  const std::string& path = cookie.path.empty() ? std::string("/") : cookie.path;
  if (parts.path.compare(0, path.size(), path) != 0) return false;
  // "/a" matches "/a", "/a/" and "/a/b", not "/ab".
  return parts.path.size() == path.size() || path.back() == '/' || parts.path[path.size()] == '/';
}

// Writes seven fields separated by tabs: domain, subdomain flag, path, secure flag, expiry, name
// and value. The flag follows from the domain's leading dot, and HTTP-only is a prefix on the
// domain. CookieFromLine reads the same form back.
std::string CookieToLine(const CookieRecord& cookie) {
  std::ostringstream line;
  bool tail = !cookie.domain.empty() && cookie.domain[0] == '.';
  line << (cookie.httponly ? "#HttpOnly_" : "") << cookie.domain << '\t' << (tail ? "TRUE" : "FALSE") << '\t'
       << (cookie.path.empty() ? "/" : cookie.path) << '\t' << (cookie.secure ? "TRUE" : "FALSE") << '\t'
       << cookie.expires << '\t' << cookie.name << '\t' << cookie.value;
  return line.str();
}

// Parses into a local record and assigns it at the end, so *cookie is untouched when the result is
// false.
bool CookieFromLine(const std::string& text, CookieRecord* cookie) {
  std::string line = text;
  CookieRecord parsed;
  const std::string http_only = "#HttpOnly_";
  // Tested before the comment rule, because an HTTP-only cookie's line also begins with '#'.
  if (line.compare(0, http_only.size(), http_only) == 0) {
    parsed.httponly = true;
    line = line.substr(http_only.size());
  } else if (line.empty() || line[0] == '#') {
    return false;
  }
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // std::getline yields no field after a trailing tab, so a line whose value is empty arrives with
  // six fields.
  if (fields.size() == 6) fields.emplace_back();  // an empty value
  if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) return false;
  parsed.domain = fields[0];
  // libcurl marks sub-domain matching by the flag and may drop the dot.
  if (fields[1] == "TRUE" && parsed.domain[0] != '.') parsed.domain = "." + parsed.domain;
  parsed.path = fields[2];
  parsed.secure = fields[3] == "TRUE";
  char* end = nullptr;
  long long expires = std::strtoll(fields[4].c_str(), &end, 10);
  // The expiry must be a whole, non-negative number. end still at the start means no digits were
  // read, and a character left at end means trailing text, as in "12x".
  if (end == fields[4].c_str() || *end != '\0' || expires < 0) return false;
  parsed.expires = expires;
  parsed.name = fields[5];
  parsed.value = fields[6];
  *cookie = parsed;
  return true;
}

RequestFetcher& RequestFetcher::Get() {
  static RequestFetcher* fetcher = new RequestFetcher();  // lives until process exit
  return *fetcher;
}

// Starts the worker, or on a running fetcher just replaces the configuration, which later calls of
// Config see. The cookie file is not read again in that case.
void RequestFetcher::Start(const FetcherConfig& config) {
  std::lock_guard<std::mutex> hold(lock_);
  config_ = config;
  if (running_) return;
  running_ = true;
  stopping_ = false;
  // Put at the front so that the store is open and loaded before tasks that were posted ahead of
  // Start.
  queue_.push_front([this] {
    g_cookies.Open();
    FetcherConfig copy = Config();
    if (!copy.cookie_file.empty()) LoadCookieFile(copy.cookie_file);
  });
  worker_ = std::thread([this] { Run(); });
}

// Asks the worker to finish and waits for it; tasks already queued are still run, transfers under
// way are aborted. It must not be called from a completion on the worker thread, which would then
// join itself.
void RequestFetcher::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without the lock, because Run takes it on its way out.
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> hold(lock_);
  running_ = false;
  stopping_ = false;
}

bool RequestFetcher::Running() const {
  std::lock_guard<std::mutex> hold(lock_);
  return running_ && !stopping_;
}

// Returns a copy, so the worker can use it without the lock while Start replaces the original.
FetcherConfig RequestFetcher::Config() const {
  std::lock_guard<std::mutex> hold(lock_);
  return config_;
}

namespace {

// The worker's multi handle and its transfers; the handle itself is read by
// Post (under the fetcher's lock) to wake the worker.
CURLM* g_multi = nullptr;
// Keyed by the easy handle, which is how libcurl names a transfer in its messages. An entry owns
// its Transfer until it ends or is aborted.
std::map<CURL*, std::unique_ptr<Transfer>> g_transfers;  // worker thread only

// Hands every ended transfer its result.
void DrainFinished(const FetcherConfig& config) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(g_multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* curl = message->easy_handle;
    // Copied out first, because the message is no longer valid once its handle is removed from the
    // multi handle.
    CURLcode code = message->data.result;
    curl_multi_remove_handle(g_multi, curl);
    auto it = g_transfers.find(curl);
    if (it == g_transfers.end()) continue;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    g_transfers.erase(it);
    FinishTransfer(transfer.get(), code);
    bool sets_cookie = false;
    for (const auto& header : transfer->result.response_headers) {
      sets_cookie = sets_cookie || Lower(header.first) == "set-cookie";
    }
    // libcurl has already put the cookies into the store by now; the headers serve only to tell
    // whether the jar on disk needs writing.
    if (sets_cookie) SaveCookieFile(config);
    std::function<void(FetchResult)> done = std::move(transfer->done);
    FetchResult result = std::move(transfer->result);
    // The handle and header list are released before the completion runs, so a long completion
    // does not hold them.
    transfer.reset();
    if (done) done(std::move(result));
  }
}

// Ends every transfer under way with ERR_ABORTED.
void AbortTransfers() {
  std::map<CURL*, std::unique_ptr<Transfer>> transfers;
  // The map is emptied before completions are called, so the loop walks a local map that other
  // code cannot reach.
  transfers.swap(g_transfers);
  for (auto& entry : transfers) {
    curl_multi_remove_handle(g_multi, entry.first);
    FetchResult result = std::move(entry.second->result);
    result.error = kNetAborted;
    result.body.clear();
    std::function<void(FetchResult)> done = std::move(entry.second->done);
    entry.second.reset();
    if (done) done(std::move(result));
  }
}

}  // namespace

// The worker may be asleep in one of two places: curl_multi_wakeup ends curl_multi_poll, and the
// condition variable ends the idle wait. g_multi is tested under the lock because Run creates and
// destroys it under the same lock.
void RequestFetcher::Post(Task task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(task));
    if (g_multi != nullptr) curl_multi_wakeup(g_multi);
  }
  wake_.notify_one();
}

// Each pass takes the queued tasks, runs them, then drives the transfers. After a stop request the
// loop leaves on the first pass that finds no tasks, so work queued before it is done first.
void RequestFetcher::Run() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    g_multi = curl_multi_init();
  }
  for (;;) {
    std::deque<Task> tasks;
    bool stopping = false;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // With transfers under way this wait is skipped and curl_multi_poll below does the sleeping.
      // Stop signals only the condition variable, so during transfers its request is noticed when
      // the poll returns, within about 100 ms.
      if (g_transfers.empty()) wake_.wait(hold, [this] { return !queue_.empty() || stopping_; });
      tasks.swap(queue_);
      stopping = stopping_;
    }
    // Run outside the lock, since tasks call Config, which takes it; the mutex is not recursive.
    for (Task& task : tasks) task();
    if (stopping && tasks.empty()) break;
    if (g_transfers.empty()) continue;
    int running = 0;
    curl_multi_perform(g_multi, &running);
    DrainFinished(Config());
    // Sleeps until the network or Post wakes it, never longer than this.
    if (!g_transfers.empty()) curl_multi_poll(g_multi, nullptr, 0, 100, nullptr);
  }
  // The order matters: aborted transfers release their handles, the jar is saved while the store
  // is still open, and then the store and the multi handle go.
  AbortTransfers();
  SaveCookieFile(Config());
  g_cookies.Close();
  std::lock_guard<std::mutex> hold(lock_);
  curl_multi_cleanup(g_multi);
  g_multi = nullptr;
}

// The completion gets a result in either case. When the fetcher is not running it is called before
// Fetch returns, on the caller's thread, so a caller should not hold a lock that the completion
// needs.
void RequestFetcher::Fetch(FetchRequest request, Completion done) {
  if (!Running()) {
    FetchResult result;
    result.error = kNetFailed;
    result.final_url = request.url;
    done(std::move(result));
    return;
  }
  Post([this, request = std::move(request), done = std::move(done)]() mutable {
    std::unique_ptr<Transfer> transfer = PrepareTransfer(request, Config());
    // done has not been moved into the transfer yet, so it can still report the failure here.
    if (!transfer || curl_multi_add_handle(g_multi, transfer->curl) != CURLM_OK) {
      FetchResult result;
      result.error = kNetFailed;
      result.final_url = request.url;
      done(std::move(result));
      return;
    }
    transfer->done = std::move(done);
    CURL* curl = transfer->curl;
    // The transfer begins in this same pass of Run, which calls curl_multi_perform after its
    // tasks.
    g_transfers[curl] = std::move(transfer);
  });
}

void RequestFetcher::SetCookie(const std::string& url, const CookieRecord& cookie,
                               std::function<void(bool)> done) {
  Post([this, url, cookie, done] {
    UrlParts parts = SplitUrl(url);
    CookieRecord stored = cookie;
    if (stored.domain.empty()) stored.domain = parts.host;
    if (stored.path.empty()) stored.path = "/";
    // Tabs and line breaks would split the line that CookieToLine builds. '=' is refused in the
    // name, where it would end the name, but allowed in the value.
    bool ok = !parts.host.empty() && !stored.name.empty() && HostMatches(stored.domain, parts.host) &&
              stored.name.find_first_of("\t\r\n;=") == std::string::npos &&
              stored.value.find_first_of("\t\r\n;") == std::string::npos;
    if (ok) {
      g_cookies.Add(stored);
      SaveCookieFile(Config());
    }
    if (done) done(ok);
  });
}

// An empty URL returns the whole store, and include_http_only then plays no part. Expired, secure
// and path rules are applied through CookieMatchesUrl when a URL is given.
void RequestFetcher::GetCookies(const std::string& url, bool include_http_only,
                                std::function<void(std::vector<CookieRecord>)> done) {
  Post([url, include_http_only, done] {
    std::vector<CookieRecord> cookies = g_cookies.All();
    if (!url.empty()) {
      cookies.erase(
          std::remove_if(cookies.begin(), cookies.end(),
                         [&](const CookieRecord& c) { return !CookieMatchesUrl(c, url, include_http_only); }),
          cookies.end());
    }
    done(std::move(cookies));
  });
}

// An empty URL deletes everything, whatever the name; a URL with an empty name deletes the cookies
// that match the URL, HTTP-only ones included. done gets the number deleted.
void RequestFetcher::DeleteCookies(const std::string& url, const std::string& name,
                                   std::function<void(int)> done) {
  Post([this, url, name, done] {
    std::vector<CookieRecord> cookies = g_cookies.All();
    std::vector<CookieRecord> kept;
    int deleted = 0;
    for (const CookieRecord& cookie : cookies) {
      bool hit =
          url.empty() || (CookieMatchesUrl(cookie, url, true) && (name.empty() || cookie.name == name));
      if (hit) {
        ++deleted;
      } else {
        kept.push_back(cookie);
      }
    }
    // The store is rebuilt from the cookies to keep rather than deleting single ones.
    g_cookies.Replace(kept);
    FetcherConfig copy = Config();
    SaveCookieFile(copy);
    if (done) done(deleted);
  });
}

// Queued behind earlier tasks, so changes made by cookie calls before it are in the file written.
// done tells that the attempt is over, not that it succeeded.
void RequestFetcher::FlushCookies(std::function<void()> done) {
  Post([this, done] {
    FetcherConfig copy = Config();
    SaveCookieFile(copy);
    if (done) done();
  });
}

}  // namespace engine
