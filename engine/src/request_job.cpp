/*
 * Carries a request through a small state machine whose steps run on the IO thread. Begin asks the
 * hook, Proceed picks a resource handler or the network, and the ends shown here meet in Complete,
 * which reports once and releases what the job holds. Answers from other threads come back as
 * posted tasks carrying the phase they were made for. A step acts only if stage_ still fits and,
 * where it has a phase, if that equals phase_, so late or repeated answers and old timers fall
 * through. Hooks can re-enter the job, so stage_ is read again after them.
 */
#include "engine/src/request_job.h"

#include <algorithm>

#include "engine/src/request_url.h"
#include "include/base/cef_bind.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

// Largest body the engine keeps of one resource.
const size_t kMaxBodyBytes = 64 * 1024 * 1024;
// Ten redirects are followed; the eleventh ends the job with ERR_TOO_MANY_REDIRECTS.
const int kMaxRedirects = 10;

// An answer the application gives through a CefRequestCallback (the
// decision of OnBeforeResourceLoad, or about a certificate the network
// refused): callable from any thread, once; it reaches |answer| on the IO
// thread.
class AnswerCallback : public CefRequestCallback {
 public:
  using Answer = void (RequestJob::*)(int phase, bool allow);
  AnswerCallback(CefRefPtr<RequestJob> job, int phase, Answer answer)
      : job_(job), phase_(phase), answer_(answer) {}
  void Continue(bool allow) override { Reply(allow); }
  void Cancel() override { Reply(false); }

 private:
  // Swapping the job out under the lock makes the first answer win: a second call finds null and
  // returns. It also drops the callback's reference, so an application that keeps the callback no
  // longer keeps the job alive. The answer is posted even from the IO thread, so it never runs
  // inside the hook that gave it.
  void Reply(bool allow) {
    CefRefPtr<RequestJob> job;
    {
      std::lock_guard<std::mutex> hold(lock_);
      job.swap(job_);
    }
    if (job.get() == nullptr) return;
    CefPostTask(TID_IO, base::Bind(answer_, job.get(), phase_, allow));
  }
  std::mutex lock_;
  CefRefPtr<RequestJob> job_;
  const int phase_;
  const Answer answer_;
  IMPLEMENT_REFCOUNTING(AnswerCallback);
};

// Covers -299 to -200 inclusive: -202 counts as a certificate error, -300 does not.
bool IsCertificateError(int error) { return error <= -200 && error > -300; }

// The continuation a resource handler calls when headers or data are ready.
class HandlerCallback : public CefCallback {
 public:
  HandlerCallback(CefRefPtr<RequestJob> job, int phase) : job_(job), phase_(phase) {}
  void Continue() override { Answer(true); }
  void Cancel() override { Answer(false); }

 private:
  // Same take-once swap as in AnswerCallback. Posting also keeps a handler that calls Continue
  // inside ReadResponse from recursing into ReadHandler.
  void Answer(bool allow) {
    CefRefPtr<RequestJob> job;
    {
      std::lock_guard<std::mutex> hold(lock_);
      job.swap(job_);
    }
    if (job.get() == nullptr) return;
    CefPostTask(TID_IO, base::Bind(&RequestJob::OnHandlerContinue, job.get(), phase_, allow));
  }
  std::mutex lock_;
  CefRefPtr<RequestJob> job_;
  int phase_;
  IMPLEMENT_REFCOUNTING(HandlerCallback);
};

}  // namespace

RequestJob::RequestJob(const JobOwner& owner, CefRefPtr<RequestImpl> request, Done done)
    : owner_(owner), request_(request), response_(new ResponseImpl()), done_(std::move(done)) {}

CefRefPtr<RequestJob> RequestJob::Start(const JobOwner& owner, CefRefPtr<RequestImpl> request, Done done) {
  CefRefPtr<RequestJob> job = new RequestJob(owner, request, done);
  if (request->GetIdentifier() == 0) request->SetIdentifier(RequestImpl::NextIdentifier());
  // If the post fails, Begin never runs and Complete is never reached, so the caller's own copy of
  // done is called here instead.
  if (!CefPostTask(TID_IO, base::Bind(&RequestJob::Begin, job.get()))) {
    JobResult result;
    result.error = ERR_FAILED;
    result.request = request;
    result.response = job->response_;
    if (done) done(result);
    return nullptr;
  }
  return job;
}

// The exclusive lock is granted only after all HookScope holders have let go. The lock is not
// recursive, so calling this from inside a hook on the same thread would deadlock.
void HookGate::Close() {
  AcquireSRWLockExclusive(&lock_);
  closed_ = true;
  ReleaseSRWLockExclusive(&lock_);
}

bool HookGate::closed() {
  AcquireSRWLockShared(&lock_);
  const bool closed = closed_;
  ReleaseSRWLockShared(&lock_);
  return closed;
}

// The shared lock is kept for the scope's whole life, also when the gate turns out closed, which
// is why the destructor releases it without looking at open_.
HookScope::HookScope(HookGate* gate) : gate_(gate), open_(true) {
  if (gate_ == nullptr) return;
  AcquireSRWLockShared(&gate_->lock_);
  open_ = !gate_->closed_;
}

HookScope::~HookScope() {
  if (gate_ != nullptr) ReleaseSRWLockShared(&gate_->lock_);
}

// Only a snapshot: the gate may close right after. Code that raises a hook still has to check its
// own HookScope.
bool RequestJob::Alive() const { return !owner_.gate || !owner_.gate->closed(); }

// The timer is never cancelled. It remembers the current phase_, so once the job moves on
// OnWaitLimit ignores it. It must therefore be armed after phase_ was raised for the wait.
void RequestJob::ArmWaitLimit() {
  CefPostDelayedTask(TID_IO, base::Bind(&RequestJob::OnWaitLimit, this, phase_), kWaitLimitMs);
}

void RequestJob::Cancel() {
  if (!CefCurrentlyOn(TID_IO)) {
    CefPostTask(TID_IO, base::Bind(&RequestJob::Cancel, this));
    return;
  }
  if (stage_ == Stage::kDone) return;
  // The handler hears of the cancel before Complete, which drops the reference to it. A fetch
  // under way is not told; OnFetched discards its result by the stage.
  if (resource_handler_.get() != nullptr) resource_handler_->Cancel();
  Complete(ERR_ABORTED);
}

void RequestJob::Begin() {
  if (stage_ == Stage::kDone) return;
  stage_ = Stage::kDecision;
  ++phase_;
  if (owner_.handler.get() == nullptr || !Alive()) {
    Proceed();
    return;
  }
  CefRefPtr<AnswerCallback> callback = new AnswerCallback(this, phase_, &RequestJob::OnDecision);
  int phase = phase_;
  // Stays in force when the gate closed after the Alive check: the request then goes on unasked.
  cef_return_value_t answer = RV_CONTINUE;
  {
    HookScope scope(owner_.gate.get());
    if (scope.open()) {
      answer =
          owner_.handler->OnBeforeResourceLoad(owner_.browser, owner_.frame, request_.get(), callback.get());
    }
  }
  // The hook may have cancelled the job while it ran on this thread; its return value no longer
  // matters then.
  if (stage_ != Stage::kDecision || phase != phase_) return;
  switch (answer) {
    case RV_CONTINUE:
      OnDecision(phase_, true);
      break;
    case RV_CANCEL:
      OnDecision(phase_, false);
      break;
    case RV_CONTINUE_ASYNC:
      // The callback answers, perhaps already has: its answer is posted.
      ArmWaitLimit();
      break;
  }
}

void RequestJob::OnDecision(int phase, bool allow) {
  if (stage_ != Stage::kDecision || phase != phase_) return;
  ++phase_;  // later answers for this decision are stale
  if (!allow) {
    Complete(ERR_ABORTED);
    return;
  }
  Proceed();
}

void RequestJob::OnWaitLimit(int phase) {
  if (stage_ == Stage::kDone || phase != phase_) return;
  LOG(WARNING) << "No answer for " << request_->url_utf8() << " within " << kWaitLimitMs
               << " ms; request failed";
  if (resource_handler_.get() != nullptr) resource_handler_->Cancel();
  Complete(ERR_TIMED_OUT);
}

void RequestJob::Proceed() {
  // What the hooks left in the request is what goes out.
  request_->SetReadOnly(true);
  final_url_ = request_->url_utf8();
  if (owner_.handler.get() != nullptr) {
    HookScope scope(owner_.gate.get());
    if (scope.open()) {
      // Asked after the URL is settled and before the scheme check, so a handler can serve schemes
      // the network branch below turns down.
      resource_handler_ = owner_.handler->GetResourceHandler(owner_.browser, owner_.frame, request_.get());
    }
  }
  if (stage_ == Stage::kDone) return;
  if (resource_handler_.get() != nullptr) {
    StartHandler();
    return;
  }
  std::string scheme = UrlScheme(final_url_);
  if (scheme != "http" && scheme != "https") {
    Complete(scheme.empty() ? ERR_INVALID_URL : ERR_UNKNOWN_URL_SCHEME);
    return;
  }
  StartNetwork();
}

void RequestJob::StartNetwork() {
  stage_ = Stage::kNetwork;
  // The lambda's reference keeps the job alive until the fetch reports, even if the caller has
  // dropped its own.
  CefRefPtr<RequestJob> self(this);
  FetchRequest fetch = request_->ToFetchRequest();
  fetch.ignore_certificate_errors = certificate_accepted_;
  RequestFetcher::Get().Fetch(fetch, [self](FetchResult result) {
    if (!CefPostTask(TID_IO, base::Bind(&RequestJob::OnFetched, self.get(), result))) {
      LOG(WARNING) << "Request finished after the IO thread ended: " << result.final_url;
    }
  });
}

void RequestJob::OnFetched(FetchResult result) {
  if (stage_ != Stage::kNetwork) return;
  final_url_ = result.final_url;
  response_->SetFromFetch(result);
  // The headers that went out: the request's own plus those the network
  // layer adds (agent, language).
  CefRequest::HeaderMap sent;
  for (const auto& header : result.request_headers) sent.emplace(header.first, header.second);
  // The read-only mark is lifted just for this write. It happens before the error checks, so the
  // completion hook sees the sent headers for a failed fetch too.
  request_->SetReadOnly(false);
  request_->SetHeaderMap(sent);
  request_->SetReadOnly(true);
  // Asked at most once per job: after an accepted certificate, another certificate error ends the
  // job like other network errors.
  if (IsCertificateError(result.error) && !certificate_accepted_) {
    AskAboutCertificate(result.error);
    return;
  }
  if (result.error != 0) {
    Complete(result.error);
    return;
  }
  body_ = std::move(result.body);
  Complete(0);
}

void RequestJob::AskAboutCertificate(int error) {
  stage_ = Stage::kCertificate;
  certificate_error_ = error;
  ++phase_;
  if (owner_.handler.get() == nullptr || !Alive()) {
    Complete(error);
    return;
  }
  // The application is asked on the UI thread; without an answer the
  // request fails with the certificate's error.
  CefRefPtr<AnswerCallback> callback = new AnswerCallback(this, phase_, &RequestJob::OnCertificateDecision);
  // Copies for the UI thread, because Complete may reset owner_ on the IO thread before the lambda
  // runs.
  CefRefPtr<CefRequestHandler> handler = owner_.handler;
  CefRefPtr<CefBrowser> browser = owner_.browser;
  std::string url = final_url_;
  int phase = phase_;
  CefRefPtr<RequestJob> self(this);
  std::shared_ptr<HookGate> gate = owner_.gate;
  auto ask = [handler, browser, error, url, callback, self, phase, gate]() {
    bool answers = false;
    {
      HookScope scope(gate.get());
      answers = scope.open() && handler->OnCertificateError(browser, static_cast<cef_errorcode_t>(error), url,
                                                            nullptr, callback.get());
    }
    // A false return or a closed gate counts as a refusal. If the hook also answered through the
    // callback, that answer was posted first and has moved phase_ on, so this one is ignored.
    if (!answers)
      CefPostTask(TID_IO, base::Bind(&RequestJob::OnCertificateDecision, self.get(), phase, false));
  };
  if (!CefPostTask(TID_UI, base::Bind(ask))) {
    Complete(error);
    return;
  }
  ArmWaitLimit();
}

void RequestJob::OnCertificateDecision(int phase, bool allow) {
  if (stage_ != Stage::kCertificate || phase != phase_) return;
  if (!allow) {
    Complete(certificate_error_);
    return;
  }
  certificate_accepted_ = true;
  ++phase_;
  StartNetwork();
}

void RequestJob::StartHandler() {
  stage_ = Stage::kHandlerHeaders;
  ++phase_;
  CefRefPtr<HandlerCallback> callback = new HandlerCallback(this, phase_);
  if (!resource_handler_->ProcessRequest(request_.get(), callback.get())) {
    Complete(ERR_ABORTED);
    return;
  }
  // Skipped when ProcessRequest led to a cancel, since the job is then done.
  if (stage_ == Stage::kHandlerHeaders) ArmWaitLimit();
}

void RequestJob::OnHandlerContinue(int phase, bool allow) {
  if (phase != phase_ || (stage_ != Stage::kHandlerHeaders && stage_ != Stage::kHandlerBody)) return;
  if (!allow) {
    resource_handler_->Cancel();
    Complete(ERR_ABORTED);
    return;
  }
  if (stage_ == Stage::kHandlerHeaders) {
    int64 length = -1;
    CefString redirect;
    // Preset so that a handler that sets no status reports 200; the check below repairs an
    // explicit 0. The length it gives is not used: the body ends when ReadResponse returns false.
    response_->SetStatus(200);
    resource_handler_->GetResponseHeaders(response_.get(), length, redirect);
    if (!redirect.empty()) {
      if (++redirects_ > kMaxRedirects) {
        Complete(ERR_TOO_MANY_REDIRECTS);
        return;
      }
      // A redirect starts over: the old handler goes, the target is resolved against the current
      // URL, and Begin puts the new URL before the hooks again with a fresh response.
      resource_handler_ = nullptr;
      request_->SetReadOnly(false);
      request_->ForceURL(ResolveUrl(final_url_, redirect.ToString()));
      response_ = new ResponseImpl();
      Begin();
      return;
    }
    if (response_->GetStatus() == 0) response_->SetStatus(200);
    stage_ = Stage::kHandlerBody;
  }
  ReadHandler();
}

void RequestJob::ReadHandler() {
  char buffer[32 * 1024];
  for (;;) {
    if (stage_ != Stage::kHandlerBody) return;
    // A new phase per read makes a callback from an earlier read stale, so it cannot start a
    // second read loop.
    ++phase_;
    CefRefPtr<HandlerCallback> callback = new HandlerCallback(this, phase_);
    int read = 0;
    bool more =
        resource_handler_->ReadResponse(buffer, static_cast<int>(sizeof(buffer)), read, callback.get());
    if (stage_ != Stage::kHandlerBody) return;
    // Bytes reported together with a false return are not appended.
    if (!more) {
      Complete(0);
      return;
    }
    if (read <= 0) {
      ArmWaitLimit();  // the callback says when data is ready
      return;
    }
    // Clamped because a handler that reports more than the buffer holds would make append read
    // past its end.
    body_.append(buffer, static_cast<size_t>(std::min<int>(read, static_cast<int>(sizeof(buffer)))));
    // Checked after the append: 2048 full reads of 32 KiB give exactly the limit and pass, the
    // next byte fails the job.
    if (body_.size() > kMaxBodyBytes) {
      LOG(ERROR) << "Response of " << final_url_ << " is larger than " << kMaxBodyBytes << " bytes; cut off";
      resource_handler_->Cancel();
      Complete(ERR_FAILED);
      return;
    }
  }
}

void RequestJob::Complete(int error) {
  if (stage_ == Stage::kDone) return;
  // Set before the hook and done run, so a Cancel from either returns at once.
  stage_ = Stage::kDone;
  ++phase_;
  request_->SetReadOnly(true);
  cef_urlrequest_status_t status = error == 0 ? UR_SUCCESS : (error == ERR_ABORTED ? UR_CANCELED : UR_FAILED);
  if (owner_.handler.get() != nullptr) {
    HookScope scope(owner_.gate.get());
    if (scope.open()) {
      owner_.handler->OnResourceLoadComplete(owner_.browser, owner_.frame, request_.get(), response_.get(),
                                             status, static_cast<int64>(body_.size()));
    }
  }
  response_->SetReadOnly(true);
  JobResult result;
  result.error = error;
  result.request = request_;
  result.response = response_;
  result.body = std::move(body_);
  // final_url_ is still empty when the job ends before Proceed, for instance when the first
  // decision is a refusal.
  result.final_url = final_url_.empty() ? request_->url_utf8() : final_url_;
  // Moved to a local and called last, when the job has already let go of its handler and owner.
  Done done = std::move(done_);
  done_ = nullptr;
  resource_handler_ = nullptr;
  owner_ = JobOwner();  // lets go of the browser
  if (done) done(result);
}

}  // namespace engine
