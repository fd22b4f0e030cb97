// The client handler's own rewrite of requests: requests to an address the
// application mapped carry the host's name, and requests to the chosen
// domains go to the address that HTTP-DNS gives, with the name in a "Host"
// header.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string>

#include "Common/Utils/DNSUtils.h"
#include "browser/src/client_handler.h"
#include "browser/src/http_dns_resolver.h"
#include "include/base/cef_logging.h"
#include "include/cef_task.h"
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

bool IsHostHeader(const std::string& name) {
  if (name.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (tolower(static_cast<unsigned char>(name[i])) != "host"[i]) return false;
  }
  return true;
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
  // from the IO thread, at the latest after a wait of its own bound, so
  // that it goes out unchanged before the engine gives up on it.
  CefRefPtr<ClientHandler> self(this);
  std::shared_ptr<std::atomic<bool>> answered = std::make_shared<std::atomic<bool>>(false);
  CefPostDelayedTask(TID_IO, ::base::Bind([self, browser, frame, request, callback, url, host, answered]() {
                       if (answered->exchange(true)) return;
                       LOG(WARNING) << "ppx::easy_cef::ClientHandler::OnBeforeResourceLoad no answer for "
                                    << host << " within " << kHttpDnsWaitLimitMs << " ms";
                       self->ContinueAfterLookup(browser, frame, request, callback, url, host, std::string());
                     }),
                     kHttpDnsWaitLimitMs);
  HttpDnsResolveAsync(
      host, [self, browser, frame, request, callback, url, host, answered](const std::string& address) {
        auto go_on = [self, browser, frame, request, callback, url, host, answered, address]() {
          if (answered->exchange(true)) return;
          self->ContinueAfterLookup(browser, frame, request, callback, url, host, address);
        };
        if (!CefPostTask(TID_IO, ::base::Bind(go_on))) {
          // The engine is going down; the request must not hang on us.
          LOG(WARNING) << "ppx::easy_cef::ClientHandler::ContinueAfterLookup no IO thread, host=" << host;
          if (!answered->exchange(true)) callback->Continue(true);
        }
      });
  return true;
}

void ClientHandler::KeepMappedHostNamesOnTheirAddresses(CefRefPtr<CefRequest> request) {
  if (request.get() == nullptr) return;
  // Every request of the page comes here: most carry no Host of their own.
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  auto is_host = [](const CefRequest::HeaderMap::value_type& h) { return IsHostHeader(h.first.ToString()); };
  if (std::none_of(headers.begin(), headers.end(), is_host)) return;
  const std::string target = CDNSUtils::GetHostFromUrl(request->GetURL().ToString());
  bool dropped = false;
  {
    std::lock_guard<std::mutex> hold(host_mapping_lock_);
    if (!host_mapping_set_) return;
    auto own = ip_to_host_.find(target);
    const std::string name_of_target = own != ip_to_host_.end() ? own->second : std::string();
    auto names_a_mapped_host = [this](const std::string& value) {
      return std::any_of(
          ip_to_host_.begin(), ip_to_host_.end(),
          [&value](const std::pair<const std::string, std::string>& entry) { return entry.second == value; });
    };
    for (auto it = headers.begin(); it != headers.end();) {
      const std::string value = it->second.ToString();
      if (is_host(*it) && value != name_of_target && value != target && names_a_mapped_host(value)) {
        LOG(INFO) << "ppx::easy_cef::ClientHandler::OnBeforeResourceLoad Host " << value << " not sent to "
                  << target;
        it = headers.erase(it);
        dropped = true;
      } else {
        ++it;
      }
    }
  }
  if (dropped) request->SetHeaderMap(headers);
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
