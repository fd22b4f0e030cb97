// The engine's CefRequest, CefPostData, CefPostDataElement and CefResponse:
// plain values behind a lock, so that hooks on the IO thread and
// applications on other threads may read and change them. A request becomes
// read-only once it goes out; a response once it has been handed to the
// application after the load.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/src/request_fetcher.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

namespace engine {

class RequestImpl : public CefRequest {
 public:
  RequestImpl();

  bool IsReadOnly() override;
  CefString GetURL() override;
  void SetURL(const CefString& url) override;
  CefString GetMethod() override;
  void SetMethod(const CefString& method) override;
  CefRefPtr<CefPostData> GetPostData() override;
  void SetPostData(CefRefPtr<CefPostData> postData) override;
  void GetHeaderMap(HeaderMap& headerMap) override;
  void SetHeaderMap(const HeaderMap& headerMap) override;
  void Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> postData,
           const HeaderMap& headerMap) override;
  int GetFlags() override;
  void SetFlags(int flags) override;
  CefString GetFirstPartyForCookies() override;
  void SetFirstPartyForCookies(const CefString& url) override;
  ResourceType GetResourceType() override;
  TransitionType GetTransitionType() override;
  uint64 GetIdentifier() override;

  // Engine side.
  void SetReadOnly(bool read_only);
  void SetResourceType(ResourceType type);
  void SetTransitionType(TransitionType type);
  void SetIdentifier(uint64 identifier);
  // Writes even when read-only (the engine's own changes).
  void ForceURL(const std::string& url);
  // What goes on the wire: URL, method, headers (in map order) and body.
  FetchRequest ToFetchRequest();
  std::string url_utf8();

  // A new identifier, unique in the process.
  static uint64 NextIdentifier();

 private:
  std::mutex lock_;
  bool read_only_ = false;
  CefString url_;
  CefString method_ = "GET";
  CefRefPtr<CefPostData> post_data_;
  HeaderMap headers_;
  int flags_ = 0;
  CefString first_party_;
  ResourceType resource_type_ = RT_MAIN_FRAME;
  TransitionType transition_type_ = TT_EXPLICIT;
  uint64 identifier_ = 0;

  IMPLEMENT_REFCOUNTING(RequestImpl);
};

class PostDataImpl : public CefPostData {
 public:
  bool IsReadOnly() override;
  size_t GetElementCount() override;
  void GetElements(ElementVector& elements) override;
  bool RemoveElement(CefRefPtr<CefPostDataElement> element) override;
  bool AddElement(CefRefPtr<CefPostDataElement> element) override;
  void RemoveElements() override;

  void SetReadOnly(bool read_only);
  // Every element's bytes in order.
  std::string Bytes();

 private:
  std::mutex lock_;
  bool read_only_ = false;
  ElementVector elements_;

  IMPLEMENT_REFCOUNTING(PostDataImpl);
};

class PostDataElementImpl : public CefPostDataElement {
 public:
  bool IsReadOnly() override;
  void SetToEmpty() override;
  void SetToBytes(size_t size, const void* bytes) override;
  size_t GetBytesCount() override;
  size_t GetBytes(size_t size, void* bytes) override;

  void SetReadOnly(bool read_only);

 private:
  std::mutex lock_;
  bool read_only_ = false;
  std::string bytes_;

  IMPLEMENT_REFCOUNTING(PostDataElementImpl);
};

class ResponseImpl : public CefResponse {
 public:
  bool IsReadOnly() override;
  int GetStatus() override;
  void SetStatus(int status) override;
  CefString GetStatusText() override;
  void SetStatusText(const CefString& statusText) override;
  CefString GetMimeType() override;
  void SetMimeType(const CefString& mimeType) override;
  CefString GetHeader(const CefString& name) override;
  void GetHeaderMap(HeaderMap& headerMap) override;
  void SetHeaderMap(const HeaderMap& headerMap) override;

  void SetReadOnly(bool read_only);
  // Status, text, MIME type and headers of a network answer.
  void SetFromFetch(const FetchResult& result);

 private:
  std::mutex lock_;
  bool read_only_ = false;
  int status_ = 0;
  CefString status_text_;
  CefString mime_type_;
  HeaderMap headers_;

  IMPLEMENT_REFCOUNTING(ResponseImpl);
};

}  // namespace engine
