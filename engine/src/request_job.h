// One request of a browser through the pipeline, on the engine's IO thread:
// OnBeforeResourceLoad (continue, cancel or continue later through the
// callback), GetResourceHandler (a handler serves it) or the network,
// OnResourceLoadComplete with what was sent and received, then the
// job's completion. Every wait for the application has a bound.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/src/request_fetcher.h"
#include "engine/src/request_impl.h"
#include "include/cef_browser.h"
#include "include/cef_request_handler.h"

namespace engine {

struct JobResult {
  int error = 0;  // cef_errorcode_t; 0 for success
  CefRefPtr<RequestImpl> request;
  CefRefPtr<ResponseImpl> response;
  std::string body;
  std::string final_url;
};

// Keeps a browser's hooks on other threads apart from its closing: a hook
// runs only while the gate is open, and Close waits for the hooks under way,
// so that nothing is raised after OnBeforeClose.
class HookGate {
 public:
  HookGate() = default;
  HookGate(const HookGate&) = delete;
  HookGate& operator=(const HookGate&) = delete;

  void Close();
  bool closed();

 private:
  friend class HookScope;
  // A slim reader/writer lock owns no kernel object: every browser has a
  // gate, and this toolchain's std::shared_mutex leaves two semaphores
  // behind for each one destroyed.
  SRWLOCK lock_ = SRWLOCK_INIT;
  bool closed_ = false;  // guarded by lock_
};

// Holds a gate open for one hook; open() is false once the gate has closed.
// A null gate is always open.
class HookScope {
 public:
  explicit HookScope(HookGate* gate);
  ~HookScope();
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
  bool open() const { return open_; }

 private:
  HookGate* gate_;
  bool open_;
};

// Who the request belongs to.
struct JobOwner {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
  CefRefPtr<CefRequestHandler> handler;  // may be null
  std::shared_ptr<HookGate> gate;        // null: hooks always run
};

class RequestJob : public virtual CefBase {
 public:
  using Done = std::function<void(const JobResult&)>;

  // How long the application may keep a decision or a handler waiting.
  static const int kWaitLimitMs = 60000;

  // Starts |request| for |owner| on the IO thread; |done| runs there once.
  // Returns the job so that it can be cancelled; null when the IO thread is
  // gone (|done| then runs at once with ERR_FAILED).
  static CefRefPtr<RequestJob> Start(const JobOwner& owner, CefRefPtr<RequestImpl> request, Done done);

  // Ends the job with ERR_ABORTED unless it has ended. Any thread.
  void Cancel();

  // Engine side of the callbacks (IO thread).
  void OnDecision(int phase, bool allow);
  void OnHandlerContinue(int phase, bool allow);
  void OnWaitLimit(int phase);
  void OnFetched(FetchResult result);
  void OnCertificateDecision(int phase, bool allow);

 private:
  RequestJob(const JobOwner& owner, CefRefPtr<RequestImpl> request, Done done);
  void Begin();
  void Proceed();
  void AskAboutCertificate(int error);
  void StartNetwork();
  void StartHandler();
  void ReadHandler();
  void Complete(int error);
  bool Alive() const;
  void ArmWaitLimit();

  JobOwner owner_;
  CefRefPtr<RequestImpl> request_;
  CefRefPtr<ResponseImpl> response_;
  Done done_;
  CefRefPtr<CefResourceHandler> resource_handler_;
  std::string body_;
  std::string final_url_;
  // Each wait for the application has its own phase number; answers for an
  // older phase are stale and ignored.
  int phase_ = 0;
  enum class Stage {
    kDecision,
    kHandlerHeaders,
    kHandlerBody,
    kNetwork,
    kCertificate,
    kDone
  } stage_ = Stage::kDecision;
  int redirects_ = 0;
  bool certificate_accepted_ = false;
  int certificate_error_ = 0;  // what the network said of the certificate

  IMPLEMENT_REFCOUNTING(RequestJob);
};

}  // namespace engine
