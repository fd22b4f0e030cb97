// CefResourceManager of the wrapper library.
#include "include/wrapper/cef_resource_manager.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "include/base/cef_bind.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_stream_resource_handler.h"

namespace {

// A registered provider and its place in the queue. Copies share the provider, so a request
// holding a copy keeps it alive after its removal from the manager.
struct ProviderEntry {
  std::shared_ptr<CefResourceManager::Provider> provider;
  int order = 0;
  std::string identifier;
  uint64 sequence = 0;  // keeps insertion order among equal orders
};

// Cuts at whichever of ? and # comes first: "page.html?v=2#top" gives "page.html". With neither,
// find_first_of gives npos and the whole string is returned.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// Serves one fixed text for one URL.
class ContentProvider : public CefResourceManager::Provider {
 public:
  ContentProvider(const std::string& url, const std::string& content, const std::string& mime_type)
      : url_(WithoutQuery(url)), content_(content), mime_type_(mime_type) {}
  bool OnRequest(scoped_refptr<CefResourceManager::Request> request) override {
    // Both sides went through WithoutQuery, so a request for "page.html?v=2" gets the text
    // registered for "page.html".
    if (request->url() != url_) return false;
    CefRefPtr<CefStreamReader> stream =
        CefStreamReader::CreateForData(const_cast<char*>(content_.data()), content_.size());
    request->Continue(new CefStreamResourceHandler(mime_type_, stream));
    return true;
  }

 private:
  std::string url_;
  std::string content_;
  std::string mime_type_;
};

std::string MimeTypeOf(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"}, {".htm", "text/html"}, {".js", "application/javascript"},
      {".css", "text/css"},   {".png", "image/png"}, {".jpg", "image/jpeg"},
      {".gif", "image/gif"},  {".ttf", "font/ttf"},  {".json", "application/json"},
      {".txt", "text/plain"},
  };
  for (const auto& type : kTypes) {
    std::string tail = type.first;
    // The size test keeps the subtraction from wrapping on short paths. Case counts, so "a.HTML"
    // falls through to the default type. The order of the table does not matter: "a.json" does not
    // end in ".js".
    if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
      return type.second;
    }
  }
  return "application/octet-stream";
}

// Serves files of a folder for URLs under a prefix.
class DirectoryProvider : public CefResourceManager::Provider {
 public:
  DirectoryProvider(const std::string& url_path, const std::string& directory)
      : url_path_(url_path), directory_(directory) {
    // The closing slash makes the prefix end at a folder boundary: "app/" does not match
    // "apple/x.js", which "app" would.
    if (!url_path_.empty() && url_path_.back() != '/') url_path_ += '/';
    if (!directory_.empty() && directory_.back() != '\\' && directory_.back() != '/') directory_ += '\\';
  }
  bool OnRequest(scoped_refptr<CefResourceManager::Request> request) override {
    std::string url = request->url();
    if (url.compare(0, url_path_.size(), url_path_) != 0) return false;
    std::string relative = url.substr(url_path_.size());
    // Nothing outside the folder.
    if (relative.empty() || relative.find("..") != std::string::npos) return false;
    std::replace(relative.begin(), relative.end(), '/', '\\');
    CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForFile(directory_ + relative);
    // A file that gives no stream is declined, not answered with an error, so a later provider or
    // the network can still serve the URL.
    if (stream.get() == nullptr) return false;
    request->Continue(new CefStreamResourceHandler(MimeTypeOf(relative), stream));
    return true;
  }

 private:
  std::string url_path_;
  std::string directory_;
};

}  // namespace

struct CefResourceManager::State {
  std::mutex lock;  // guards providers and next_sequence; the rest is IO only
  std::vector<ProviderEntry> providers;
  uint64 next_sequence = 0;
  // Handlers a provider gave, by request identifier, until GetResourceHandler.
  std::map<uint64, CefRefPtr<CefResourceHandler>> handlers;

  // Sorts a copy by order, then by insertion: orders 5, 0, 5 come out as the 0, then the two 5s as
  // added. Providers are later called from the copy with the lock free, so they may add or remove
  // providers without a deadlock.
  std::vector<ProviderEntry> Snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<ProviderEntry> copy = providers;
    std::stable_sort(copy.begin(), copy.end(), [](const ProviderEntry& a, const ProviderEntry& b) {
      return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    return copy;
  }
};

struct CefResourceManager::Request::State {
  // Keeps the manager alive while a provider holds the request, since Continue writes to its
  // handlers.
  scoped_refptr<CefResourceManager> manager;
  CefRefPtr<CefRequest> request;
  CefRefPtr<CefRequestCallback> callback;
  std::string url;
  std::vector<ProviderEntry> providers;
  size_t next = 0;  // the provider to offer the request to next
  bool answered = false;
};

CefResourceManager::Request::Request(std::unique_ptr<State> state) : state_(std::move(state)) {}
CefResourceManager::Request::~Request() {}

std::string CefResourceManager::Request::url() const { return state_->url; }

CefRefPtr<CefRequest> CefResourceManager::Request::request() const { return state_->request; }

// Answers with |handler|, or lets the load go on without one when it is null. Off the IO thread it
// posts itself there, so |answered| and the handlers map stay on one thread and need no lock. A
// second answer is ignored.
void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler) {
  if (!CefCurrentlyOn(TID_IO)) {
    CefPostTask(TID_IO, base::Bind(&Request::Continue, this, handler));
    return;
  }
  if (state_->answered) return;
  state_->answered = true;
  // Stored before the callback runs, because the continued load looks it up in GetResourceHandler.
  if (handler.get() != nullptr) state_->manager->state_->handlers[state_->request->GetIdentifier()] = handler;
  state_->callback->Continue(true);
}

// Offers the request to the next provider. It serves both for the first offer and for a provider
// that took the request but then has no answer.
void CefResourceManager::Request::Stop() {
  if (!CefCurrentlyOn(TID_IO)) {
    CefPostTask(TID_IO, base::Bind(&Request::Stop, this));
    return;
  }
  if (state_->answered) return;
  scoped_refptr<Request> self(this);  // a provider may drop its reference
  while (state_->next < state_->providers.size()) {
    // |next| moves on before the call, so a later Stop resumes after this provider.
    std::shared_ptr<Provider> provider = state_->providers[state_->next++].provider;
    // True means the provider has claimed the request; the load waits until Continue or Stop is
    // called on it.
    if (provider->OnRequest(self)) return;
  }
  // No provider took it: on to the network.
  state_->answered = true;
  state_->callback->Continue(true);
}

CefResourceManager::CefResourceManager() : state_(new State) {}
CefResourceManager::~CefResourceManager() {}

void CefResourceManager::AddContentProvider(const std::string& url, const std::string& content,
                                            const std::string& mime_type, int order,
                                            const std::string& identifier) {
  AddProvider(new ContentProvider(url, content, mime_type), order, identifier);
}

void CefResourceManager::AddDirectoryProvider(const std::string& url_path, const std::string& directory_path,
                                              int order, const std::string& identifier) {
  AddProvider(new DirectoryProvider(url_path, directory_path), order, identifier);
}

// Takes ownership of |provider|. Requests already under way keep their own list and do not see it.
void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier) {
  if (provider == nullptr) return;
  std::lock_guard<std::mutex> hold(state_->lock);
  ProviderEntry entry;
  entry.provider.reset(provider);
  entry.order = order;
  entry.identifier = identifier;
  entry.sequence = state_->next_sequence++;
  state_->providers.push_back(entry);
}

// Removes each entry with this identifier. Requests under way still offer themselves to the
// removed providers.
void CefResourceManager::RemoveProviders(const std::string& identifier) {
  std::lock_guard<std::mutex> hold(state_->lock);
  auto& providers = state_->providers;
  providers.erase(std::remove_if(providers.begin(), providers.end(),
                                 [&](const ProviderEntry& entry) { return entry.identifier == identifier; }),
                  providers.end());
}

void CefResourceManager::RemoveAllProviders() {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->providers.clear();
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> /*browser*/,
                                                            CefRefPtr<CefFrame> /*frame*/,
                                                            CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefRequestCallback> callback) {
  std::vector<ProviderEntry> providers = state_->Snapshot();
  // With nobody to ask, the load goes on at once and |callback| is not used.
  if (providers.empty() || request.get() == nullptr || callback.get() == nullptr) return RV_CONTINUE;
  std::unique_ptr<Request::State> request_state(new Request::State);
  request_state->manager = this;
  request_state->request = request;
  request_state->callback = callback;
  request_state->url = WithoutQuery(request->GetURL().ToString());
  request_state->providers = std::move(providers);
  scoped_refptr<Request> pending(new Request(std::move(request_state)));
  // |pending| is released on return, so a provider that answers later must keep its own reference.
  // One that answers at once can run the callback before RV_CONTINUE_ASYNC is returned.
  pending->Stop();  // offers it to the first provider
  return RV_CONTINUE_ASYNC;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser> /*browser*/,
                                                                     CefRefPtr<CefFrame> /*frame*/,
                                                                     CefRefPtr<CefRequest> request) {
  if (request.get() == nullptr) return nullptr;
  auto it = state_->handlers.find(request->GetIdentifier());
  if (it == state_->handlers.end()) return nullptr;
  CefRefPtr<CefResourceHandler> handler = it->second;
  // A handler is given out once; a second call for the same identifier finds nothing unless
  // Continue stored another.
  state_->handlers.erase(it);
  return handler;
}
