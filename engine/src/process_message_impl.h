// CefProcessMessage: a name and an argument list node.
#ifndef ENGINE_SRC_PROCESS_MESSAGE_IMPL_H_
#define ENGINE_SRC_PROCESS_MESSAGE_IMPL_H_

#include <string>

#include "engine/src/value_impl.h"
#include "include/cef_process_message.h"

namespace engine {

// A read-only message as it arrives from the other process.
CefRefPtr<CefProcessMessage> MakeReceivedMessage(const std::wstring& name, NodePtr arguments);
// The argument list of an engine message; null for one of another origin.
NodePtr ArgumentsOf(CefRefPtr<CefProcessMessage> message);
// After sending: the message and views taken from it from now on refuse changes.
void MarkSent(CefRefPtr<CefProcessMessage> message);

}  // namespace engine

#endif  // ENGINE_SRC_PROCESS_MESSAGE_IMPL_H_
