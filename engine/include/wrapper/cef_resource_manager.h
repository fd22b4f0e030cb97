// CefResourceManager: answers a browser's requests from an ordered list of
// providers before they reach the network. Part of the wrapper library that
// applications link statically.
//
// The request handler calls OnBeforeResourceLoad and GetResourceHandler from
// its own hooks of the same names (IO thread). Each request is offered to the
// providers by ascending order (equal orders in insertion order) until one
// takes it; a provider may answer later, from any thread, through the
// Request it was given. A request no provider takes continues to the network.
#ifndef CEF_INCLUDE_WRAPPER_CEF_RESOURCE_MANAGER_H_
#define CEF_INCLUDE_WRAPPER_CEF_RESOURCE_MANAGER_H_

#include <memory>
#include <string>

#include "include/base/cef_ref_counted.h"
#include "include/cef_request_handler.h"
#include "include/wrapper/cef_helpers.h"

class CefResourceManager : public base::RefCountedThreadSafe<CefResourceManager, CefDeleteOnIOThread> {
 public:
  // One request while the providers decide; usable from any thread.
  class Request : public base::RefCountedThreadSafe<Request, CefDeleteOnIOThread> {
   public:
    // The URL without query and fragment, as providers match it.
    std::string url() const;
    CefRefPtr<CefRequest> request() const;
    // Answers the request: with a handler it serves it, with null it goes on
    // to the network. Only the first answer counts.
    void Continue(CefRefPtr<CefResourceHandler> handler);
    // Offers the request to the next provider.
    void Stop();

    struct State;

   private:
    friend class CefResourceManager;
    friend struct CefDeleteOnThread<TID_IO>;
    explicit Request(std::unique_ptr<State> state);
    ~Request();

    std::unique_ptr<State> state_;
  };

  // Implemented by the application. Called on the IO thread.
  class Provider {
   public:
    virtual ~Provider() {}
    // True when this provider takes the request and will answer it through
    // Request::Continue (or pass it on with Request::Stop).
    virtual bool OnRequest(scoped_refptr<Request> request) = 0;
    // The request was cancelled before this provider answered.
    virtual void OnRequestCanceled(scoped_refptr<Request> /*request*/) {}
  };

  CefResourceManager();

  // Serves |content| for exactly |url|.
  void AddContentProvider(const std::string& url, const std::string& content, const std::string& mime_type,
                          int order, const std::string& identifier);
  // Serves files under |directory_path| for URLs under |url_path|.
  void AddDirectoryProvider(const std::string& url_path, const std::string& directory_path, int order,
                            const std::string& identifier);
  // Takes ownership of |provider|. Any thread.
  void AddProvider(Provider* provider, int order, const std::string& identifier);
  void RemoveProviders(const std::string& identifier);
  void RemoveAllProviders();

  // From CefRequestHandler::OnBeforeResourceLoad: RV_CONTINUE_ASYNC while
  // the providers decide, RV_CONTINUE when there are none.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefRequestCallback> callback);
  // From CefRequestHandler::GetResourceHandler: the handler a provider gave.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

  struct State;

 private:
  friend struct CefDeleteOnThread<TID_IO>;
  ~CefResourceManager();

  std::unique_ptr<State> state_;
};

#endif  // CEF_INCLUDE_WRAPPER_CEF_RESOURCE_MANAGER_H_
