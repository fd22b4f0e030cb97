/*
 * Runs blocking HTTP GET transfers through one libcurl handle that lives as long as the object.
 * Get and GetWithHeaders both lead to Perform, which sets the options, runs the transfer and
 * cleans up. Meanwhile libcurl passes body bytes to WriteCallback, which appends them to the sink,
 * and header lines to HeaderCallback, which fills the map. As the handle is shared by all calls,
 * one object must not run two requests at once.
 */
#include "base/net/http_request.h"

#include <climits>

#include "base/net/buffer_queue.h"

namespace ppx {
namespace net {

HttpRequest::HttpRequest() : curl_(curl_easy_init()) {}

HttpRequest::~HttpRequest() {
  if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

CURLcode HttpRequest::Get(const base::StringA& url, BufferQueue* sink,
                          const std::vector<base::StringA>* headers) {
  return Perform(url, sink, headers, nullptr, nullptr);
}

CURLcode HttpRequest::GetWithHeaders(const base::StringA& url, BufferQueue* sink,
                                     const std::vector<base::StringA>* headers, HeaderMap* response_headers,
                                     long* status) {
  return Perform(url, sink, headers, response_headers, status);
}

CURLcode HttpRequest::Perform(const base::StringA& url, BufferQueue* sink,
                              const std::vector<base::StringA>* headers, HeaderMap* response_headers,
                              long* status) {
  // Set before the first return, so zero means that no response code was obtained.
  if (status != nullptr) *status = 0;
  if (curl_ == nullptr) return CURLE_FAILED_INIT;
  // The handle is reused across calls: start every transfer from defaults so
  // no option (headers, header function) leaks from the previous one.
  curl_easy_reset(curl_);
  curl_easy_setopt(curl_, CURLOPT_URL, url.GetData());
  curl_easy_setopt(curl_, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &HttpRequest::WriteCallback);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, static_cast<void*>(sink));
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms_));
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_ms_));
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
  if (response_headers != nullptr) {
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &HttpRequest::HeaderCallback);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, static_cast<void*>(response_headers));
  }
  curl_slist* list = nullptr;
  if (headers != nullptr) {
    for (const base::StringA& line : *headers) {
      // A failed append returns null and leaves the old list intact, so list is kept apart from
      // the result and can still be freed.
      curl_slist* grown = curl_slist_append(list, line.GetData());
      if (grown == nullptr) {
        curl_slist_free_all(list);
        return CURLE_OUT_OF_MEMORY;
      }
      list = grown;
    }
    // libcurl keeps only the pointer, so the list must outlive the transfer.
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
  }
  const CURLcode result = curl_easy_perform(curl_);
  // Also read after a failed transfer: a code of 200 can accompany an error when the body broke
  // off, so callers need the result too.
  if (status != nullptr) {
    long code = 0;
    if (curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) *status = code;
  }
  // Detached before it is freed, so the handle keeps no dangling pointer.
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(list);
  return result;
}

size_t HttpRequest::WriteCallback(char* data, size_t size, size_t count, void* sink) {
  // libcurl may call with zero bytes for an empty body part: that is no error.
  if (size == 0 || count == 0) return 0;
  if (data == nullptr || sink == nullptr) return 0;
  // The division tests the product without computing it, and keeps it within the int that Append
  // takes.
  if (count > static_cast<size_t>(INT_MAX) / size) return 0;
  const size_t bytes = size * count;
  // Reporting fewer bytes than were delivered makes libcurl abort the transfer with a write error.
  if (!static_cast<BufferQueue*>(sink)->Append(data, static_cast<int>(bytes))) return 0;
  return bytes;
}

size_t HttpRequest::HeaderCallback(char* data, size_t size, size_t count, void* header_map) {
  if (size == 0 || count == 0) return 0;
  if (data == nullptr || header_map == nullptr) return 0;
  const size_t bytes = size * count;
  // Dividing back exposes a product that wrapped around.
  if (bytes / size != count || bytes > static_cast<size_t>(INT_MAX)) return 0;
  base::StringA line(data, static_cast<int>(bytes));
  line.Trim();
  // The blank line that ends the headers counts as consumed; returning 0 would abort the transfer.
  if (line.IsEmpty()) return bytes;
  HeaderMap* map = static_cast<HeaderMap*>(header_map);
  const int colon = line.Find(":");
  if (colon < 0) {
    // A status line such as "HTTP/1.1 200 OK" lands here and becomes a key with an empty value,
    // its case unchanged.
    map->emplace(line, base::StringA());
    return bytes;
  }
  // "Content-Type: text/html" is stored as "content-type" with the value "text/html", so lookups
  // must use lower-case names.
  base::StringA name = line.Left(colon);
  name.MakeLower();
  base::StringA value = line.Mid(colon + 1);
  value.Trim();
  map->emplace(name, value);  // Never replaces: the first occurrence wins.
  return bytes;
}

}  // namespace net
}  // namespace ppx
