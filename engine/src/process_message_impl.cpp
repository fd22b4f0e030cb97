/*
 * Holds a message as a name and a shared argument node, with a flag that says whether it may still
 * change. A message from Create starts writable and MarkSent locks it, while a received one is
 * read-only from the start. ArgumentsOf gives out the node itself, not a copy.
 */
#include "engine/src/process_message_impl.h"

#include <atomic>
#include <utility>

namespace engine {
namespace {

class ProcessMessageImpl : public CefProcessMessage {
 public:
  ProcessMessageImpl(std::wstring name, NodePtr arguments, bool read_only)
      : name_(std::move(name)), arguments_(std::move(arguments)), read_only_(read_only) {}

  NodePtr arguments() const { return arguments_; }
  void MarkReadOnly() { read_only_ = true; }

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return read_only_; }
  // The copy gets its own arguments and is writable even when this message is read-only.
  CefRefPtr<CefProcessMessage> Copy() override {
    return new ProcessMessageImpl(name_, DeepCopy(*arguments_), false);
  }
  CefString GetName() override { return name_; }
  // Passes the flag as it stands at this call, over the same node the message holds.
  CefRefPtr<CefListValue> GetArgumentList() override { return MakeList(arguments_, read_only_, true); }

 private:
  const std::wstring name_;
  const NodePtr arguments_;
  std::atomic<bool> read_only_;
  IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace

CefRefPtr<CefProcessMessage> MakeReceivedMessage(const std::wstring& name, NodePtr arguments) {
  return new ProcessMessageImpl(name, std::move(arguments), true);
}

NodePtr ArgumentsOf(CefRefPtr<CefProcessMessage> message) {
  // The cast also gives null for a null message, so callers need no check of their own.
  auto* impl = dynamic_cast<ProcessMessageImpl*>(message.get());
  return impl ? impl->arguments() : nullptr;
}

void MarkSent(CefRefPtr<CefProcessMessage> message) {
  if (auto* impl = dynamic_cast<ProcessMessageImpl*>(message.get())) impl->MarkReadOnly();
}

}  // namespace engine

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new engine::ProcessMessageImpl(name.ToWString(), engine::NewNode(VTYPE_LIST), false);
}
