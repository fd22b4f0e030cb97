/*
 * Holds the state of a request, its post data and a response behind one mutex per object, and
 * turns a request into the FetchRequest that the fetcher sends. Public setters test read_only_
 * under the same lock as the write and silently do nothing when it is set, while the engine-side
 * setters skip that test. Freezing runs down the tree, from request to post data to elements, and
 * collecting the body follows the same path. Each level copies its child references under its own
 * lock and calls the children after releasing it, so no two of these locks are held together. On
 * the way back, a FetchResult is copied into a response.
 */
#include "engine/src/request_impl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace engine {
namespace {

// Byte-wise lower case for comparing header names. The lambda takes unsigned char because
// std::tolower is undefined for negative char values, which bytes above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// --- RequestImpl ------------------------------------------------------------

RequestImpl::RequestImpl() = default;

// fetch_add returns the value before the increment, so calls yield 1, 2, 3 and so on. Zero, the
// initial identifier_, is not handed out, and no lock is needed because the counter is atomic.
uint64 RequestImpl::NextIdentifier() {
  static std::atomic<uint64> next{1};
  return next.fetch_add(1);
}

bool RequestImpl::IsReadOnly() {
  std::lock_guard<std::mutex> hold(lock_);
  return read_only_;
}

CefString RequestImpl::GetURL() {
  std::lock_guard<std::mutex> hold(lock_);
  return url_;
}

void RequestImpl::SetURL(const CefString& url) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) url_ = url;
}

CefString RequestImpl::GetMethod() {
  std::lock_guard<std::mutex> hold(lock_);
  return method_;
}

void RequestImpl::SetMethod(const CefString& method) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) method_ = method;
}

CefRefPtr<CefPostData> RequestImpl::GetPostData() {
  std::lock_guard<std::mutex> hold(lock_);
  return post_data_;
}

// Stores the reference, not a copy: a caller that keeps the post data can still change its
// elements through it until SetReadOnly freezes them.
void RequestImpl::SetPostData(CefRefPtr<CefPostData> postData) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) post_data_ = postData;
}

void RequestImpl::GetHeaderMap(HeaderMap& headerMap) {
  std::lock_guard<std::mutex> hold(lock_);
  headerMap = headers_;
}

void RequestImpl::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) headers_ = headerMap;
}

// Replaces all four values under one lock or none of them, so a concurrent ToFetchRequest cannot
// pair the new URL with the old method. Flags and the first party stay as they were.
void RequestImpl::Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> postData,
                      const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> hold(lock_);
  if (read_only_) return;
  url_ = url;
  method_ = method;
  post_data_ = postData;
  headers_ = headerMap;
}

int RequestImpl::GetFlags() {
  std::lock_guard<std::mutex> hold(lock_);
  return flags_;
}

void RequestImpl::SetFlags(int flags) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) flags_ = flags;
}

CefString RequestImpl::GetFirstPartyForCookies() {
  std::lock_guard<std::mutex> hold(lock_);
  return first_party_;
}

void RequestImpl::SetFirstPartyForCookies(const CefString& url) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) first_party_ = url;
}

CefRequest::ResourceType RequestImpl::GetResourceType() {
  std::lock_guard<std::mutex> hold(lock_);
  return resource_type_;
}

CefRequest::TransitionType RequestImpl::GetTransitionType() {
  std::lock_guard<std::mutex> hold(lock_);
  return transition_type_;
}

uint64 RequestImpl::GetIdentifier() {
  std::lock_guard<std::mutex> hold(lock_);
  return identifier_;
}

// Also freezes or thaws the post data attached at this moment. The cast gives null both for a
// request without post data and for a CefPostData of another class; then only the request's own
// flag changes.
void RequestImpl::SetReadOnly(bool read_only) {
  CefRefPtr<CefPostData> post;
  {
    std::lock_guard<std::mutex> hold(lock_);
    read_only_ = read_only;
    post = post_data_;
  }
  if (auto* impl = dynamic_cast<PostDataImpl*>(post.get())) impl->SetReadOnly(read_only);
}

void RequestImpl::SetResourceType(ResourceType type) {
  std::lock_guard<std::mutex> hold(lock_);
  resource_type_ = type;
}

void RequestImpl::SetTransitionType(TransitionType type) {
  std::lock_guard<std::mutex> hold(lock_);
  transition_type_ = type;
}

void RequestImpl::SetIdentifier(uint64 identifier) {
  std::lock_guard<std::mutex> hold(lock_);
  identifier_ = identifier;
}

// Leaves out the read_only_ test on purpose, so the URL can still change after the request is
// frozen.
void RequestImpl::ForceURL(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  url_ = url;
}

std::string RequestImpl::url_utf8() {
  std::lock_guard<std::mutex> hold(lock_);
  return url_.ToString();
}

// Takes URL, method and headers as one snapshot under the lock. Flags, first party and identifier
// are not carried over, and the timeout and certificate settings keep the FetchRequest defaults.
FetchRequest RequestImpl::ToFetchRequest() {
  CefRefPtr<CefPostData> post;
  FetchRequest fetch;
  {
    std::lock_guard<std::mutex> hold(lock_);
    fetch.url = url_.ToString();
    // An empty method becomes GET; any other is upper-cased, so "post" goes out as "POST".
    fetch.method = method_.empty() ? std::string("GET") : method_.ToString();
    std::transform(fetch.method.begin(), fetch.method.end(), fetch.method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const auto& header : headers_) {
      std::string name = header.first.ToString();
      // Header names and values cannot carry line breaks onto the wire.
      if (name.empty() || name.find_first_of("\r\n:") != std::string::npos) continue;
      std::string value = header.second.ToString();
      if (value.find_first_of("\r\n") != std::string::npos) continue;
      // The name is matched in any case. The header also stays in the list below, and if several
      // match, the last in map order sets referrer.
      if (Lower(name) == "referer") fetch.referrer = value;
      fetch.headers.emplace_back(name, value);
    }
    post = post_data_;
  }
  // Read after the lock is released, since Bytes takes the locks of the post data and its
  // elements. Without a PostDataImpl the body stays empty.
  if (auto* impl = dynamic_cast<PostDataImpl*>(post.get())) fetch.body = impl->Bytes();
  return fetch;
}

// --- PostDataImpl -----------------------------------------------------------

bool PostDataImpl::IsReadOnly() {
  std::lock_guard<std::mutex> hold(lock_);
  return read_only_;
}

size_t PostDataImpl::GetElementCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return elements_.size();
}

// Copies the list but not the elements: the caller shares them with this object, though adding to
// or removing from its own list changes nothing here.
void PostDataImpl::GetElements(ElementVector& elements) {
  std::lock_guard<std::mutex> hold(lock_);
  elements = elements_;
}

// Compares object identity, not content: another element with equal bytes is not removed, and the
// result is false.
bool PostDataImpl::RemoveElement(CefRefPtr<CefPostDataElement> element) {
  std::lock_guard<std::mutex> hold(lock_);
  if (read_only_) return false;
  for (auto it = elements_.begin(); it != elements_.end(); ++it) {
    if (it->get() == element.get()) {
      elements_.erase(it);
      return true;
    }
  }
  return false;
}

// Refuses null and an element already in the list, so Bytes can call each element without a null
// check and RemoveElement can stop at the first match.
bool PostDataImpl::AddElement(CefRefPtr<CefPostDataElement> element) {
  std::lock_guard<std::mutex> hold(lock_);
  if (read_only_ || element.get() == nullptr) return false;
  for (const auto& existing : elements_) {
    if (existing.get() == element.get()) return false;
  }
  elements_.push_back(element);
  return true;
}

void PostDataImpl::RemoveElements() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) elements_.clear();
}

// The flag lives in the element itself, so an element held by two post data objects follows
// whichever call came last.
void PostDataImpl::SetReadOnly(bool read_only) {
  ElementVector elements;
  {
    std::lock_guard<std::mutex> hold(lock_);
    read_only_ = read_only;
    elements = elements_;
  }
  for (auto& element : elements) {
    if (auto* impl = dynamic_cast<PostDataElementImpl*>(element.get())) impl->SetReadOnly(read_only);
  }
}

std::string PostDataImpl::Bytes() {
  ElementVector elements;
  GetElements(elements);
  std::string bytes;
  for (auto& element : elements) {
    size_t count = element->GetBytesCount();
    std::string part(count, '\0');
    // Count and copy are two separately locked calls, so the element may change in between. If it
    // shrinks from 10 bytes to 4, the resize drops the 6 unused zeros; if it grows, only the first
    // 10 bytes are taken.
    if (count > 0) part.resize(element->GetBytes(count, &part[0]));
    bytes += part;
  }
  return bytes;
}

// --- PostDataElementImpl ----------------------------------------------------

bool PostDataElementImpl::IsReadOnly() {
  std::lock_guard<std::mutex> hold(lock_);
  return read_only_;
}

void PostDataElementImpl::SetToEmpty() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) bytes_.clear();
}

void PostDataElementImpl::SetToBytes(size_t size, const void* bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  if (read_only_) return;
  // A null pointer stores an empty element whatever size says.
  if (bytes == nullptr) size = 0;
  bytes_.assign(static_cast<const char*>(bytes), size);
}

size_t PostDataElementImpl::GetBytesCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return bytes_.size();
}

// Copies from the start on every call, at most size bytes, and returns the number copied: with 10
// bytes stored and size 4, the first 4. A null buffer yields 0.
size_t PostDataElementImpl::GetBytes(size_t size, void* bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  if (bytes == nullptr) return 0;
  size_t count = std::min(size, bytes_.size());
  if (count > 0) std::memcpy(bytes, bytes_.data(), count);
  return count;
}

void PostDataElementImpl::SetReadOnly(bool read_only) {
  std::lock_guard<std::mutex> hold(lock_);
  read_only_ = read_only;
}

// --- ResponseImpl -----------------------------------------------------------

bool ResponseImpl::IsReadOnly() {
  std::lock_guard<std::mutex> hold(lock_);
  return read_only_;
}

int ResponseImpl::GetStatus() {
  std::lock_guard<std::mutex> hold(lock_);
  return status_;
}

void ResponseImpl::SetStatus(int status) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) status_ = status;
}

CefString ResponseImpl::GetStatusText() {
  std::lock_guard<std::mutex> hold(lock_);
  return status_text_;
}

void ResponseImpl::SetStatusText(const CefString& statusText) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) status_text_ = statusText;
}

CefString ResponseImpl::GetMimeType() {
  std::lock_guard<std::mutex> hold(lock_);
  return mime_type_;
}

void ResponseImpl::SetMimeType(const CefString& mimeType) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) mime_type_ = mimeType;
}

// Scans the whole map because its own key order is not relied on to ignore case. With repeated
// names the first in map order is returned; a missing header gives an empty string, just as an
// empty value does.
CefString ResponseImpl::GetHeader(const CefString& name) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string wanted = Lower(name.ToString());
  for (const auto& header : headers_) {
    if (Lower(header.first.ToString()) == wanted) return header.second;
  }
  return CefString();
}

void ResponseImpl::GetHeaderMap(HeaderMap& headerMap) {
  std::lock_guard<std::mutex> hold(lock_);
  headerMap = headers_;
}

void ResponseImpl::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!read_only_) headers_ = headerMap;
}

void ResponseImpl::SetReadOnly(bool read_only) {
  std::lock_guard<std::mutex> hold(lock_);
  read_only_ = read_only;
}

// Writes even when read-only. Old headers are dropped first, so nothing of an earlier answer
// remains; the error code, final URL, charset and body of the result are not kept here.
void ResponseImpl::SetFromFetch(const FetchResult& result) {
  std::lock_guard<std::mutex> hold(lock_);
  status_ = static_cast<int>(result.status);
  status_text_ = result.status_text;
  mime_type_ = result.mime_type;
  headers_.clear();
  for (const auto& header : result.response_headers) headers_.emplace(header.first, header.second);
}

}  // namespace engine

// --- Factories --------------------------------------------------------------

CefRefPtr<CefRequest> CefRequest::Create() { return new engine::RequestImpl(); }
// The new object starts out writable and empty; the returned CefRefPtr takes the first reference,
// and releasing the last one deletes it.
CefRefPtr<CefPostData> CefPostData::Create() { return new engine::PostDataImpl(); }
CefRefPtr<CefPostDataElement> CefPostDataElement::Create() { return new engine::PostDataElementImpl(); }
CefRefPtr<CefResponse> CefResponse::Create() { return new engine::ResponseImpl(); }
