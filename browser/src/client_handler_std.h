// The client handler of a windowed browser.
#pragma once

#include <string>

#include "browser/src/client_handler.h"

namespace ppx {
namespace easy_cef {

class ClientHandlerStd : public ClientHandler {
 public:
  ClientHandlerStd(Delegate* delegate, const std::string& startup_url);
  ~ClientHandlerStd() override;

 private:
  IMPLEMENT_REFCOUNTING(ClientHandlerStd);
};

}  // namespace easy_cef
}  // namespace ppx
