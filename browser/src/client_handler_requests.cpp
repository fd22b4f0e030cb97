// The client handler's own rewrite of requests: requests to an address the
// application mapped carry the host's name, and requests to the chosen
// domains go to the address that HTTP-DNS gives, with the name in a "Host"
// header.
#include <string>

#include "Common/Utils/DNSUtils.h"
#include "browser/src/client_handler.h"
#include "browser/src/http_dns_resolver.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace ppx {
namespace easy_cef {

namespace {

// The name travels beside any "Host" entry the request already has.
void AddHostHeader(CefRefPtr<CefRequest> request, const std::string& host) {
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  headers.insert(std::make_pair(CefString("Host"), CefString(host)));
  request->SetHeaderMap(headers);
}

// Tells the engine what the resource manager decided for a request whose
// decision was put off.
void Answer(cef_return_value_t answer, CefRefPtr<CefRequestCallback> callback) {
  if (answer == RV_CONTINUE) callback->Continue(true);
  if (answer == RV_CANCEL) callback->Continue(false);
  // RV_CONTINUE_ASYNC: the manager answers the callback itself.
}

}  // namespace

bool ClientHandler::RewriteRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) {
  if (request.get() == nullptr) return false;
  {
    std::lock_guard<std::mutex> hold(host_mapping_lock_);
    if (!host_mapping_set_) return false;
  }
  const std::string url = request->GetURL().ToString();
  const std::string host = CDNSUtils::GetHostFromUrl(url);
  if (url.empty() || host.empty()) return false;

  if (IsAddressHost(host)) {
    std::string name;
    {
      std::lock_guard<std::mutex> hold(host_mapping_lock_);
      auto it = ip_to_host_.find(host);
      if (it == ip_to_host_.end()) return false;
      name = it->second;
    }
    AddHostHeader(request, name);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(host_mapping_lock_);
    if (dns_domains_.count(host) == 0) return false;
  }
  const std::string cached = HttpDnsCachedAddress(host);
  if (!cached.empty()) {
    request->SetURL(ReplaceFirst(url, host, cached));
    AddHostHeader(request, host);
    return false;
  }
  if (callback.get() == nullptr) return false;

  // Not resolved yet: the request waits for the lookup, the IO thread does
  // not. The lookup answers on a thread of its own; the request goes on
  // from the IO thread.
  CefRefPtr<ClientHandler> self(this);
  HttpDnsResolveAsync(host, [self, browser, frame, request, callback, url, host](const std::string& address) {
    if (!CefPostTask(TID_IO, base::Bind(&ClientHandler::ContinueAfterLookup, self.get(), browser, frame,
                                        request, callback, url, host, address))) {
      // The engine is going down; the request must not hang on us.
      LOG(WARNING) << "ppx::easy_cef::ClientHandler::ContinueAfterLookup no IO thread, host=" << host;
      callback->Continue(true);
    }
  });
  return true;
}

void ClientHandler::ContinueAfterLookup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback,
                                        const std::string& url, const std::string& host,
                                        const std::string& address) {
  if (address.empty()) {
    LOG(INFO) << "ppx::easy_cef::ClientHandler::OnBeforeResourceLoad no address for " << host
              << ", the request goes out unchanged";
  } else {
    request->SetURL(ReplaceFirst(url, host, address));
    AddHostHeader(request, host);
  }
  Answer(resource_manager_->OnBeforeResourceLoad(browser, frame, request, callback), callback);
}

}  // namespace easy_cef
}  // namespace ppx
