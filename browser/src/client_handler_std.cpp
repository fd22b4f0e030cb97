/*
 * Builds the base ClientHandler with false as its second argument, overrides none of its
 * callbacks, and adds only log lines of its own.
 */
#include "browser/src/client_handler_std.h"

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

ClientHandlerStd::ClientHandlerStd(Delegate* delegate, const std::string& startup_url)
    : ClientHandler(delegate, false, startup_url) {
  LOG(INFO) << "ppx::easy_cef::ClientHandlerStd::ClientHandlerStd";
}

ClientHandlerStd::~ClientHandlerStd() { LOG(INFO) << "ppx::easy_cef::ClientHandlerStd::~ClientHandlerStd"; }

}  // namespace easy_cef
}  // namespace ppx
