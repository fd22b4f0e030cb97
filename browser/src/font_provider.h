// ClientHandler::FontProvider: answers every font request of the page with
// the one font file the program carries (MainContext::GetFontPath), whatever
// the request's URL, so that pages look the same on every system. Added to a
// client handler's resource manager when its browser has been created and
// the file exists.
#pragma once

#include "browser/src/client_handler.h"
#include "include/wrapper/cef_resource_manager.h"

namespace ppx {
namespace easy_cef {

class ClientHandler::FontProvider : public CefResourceManager::Provider {
 public:
  // The identifier it is added to the resource manager under.
  static const char kIdentifier[];

  // True for font requests while the font file exists: the file is opened
  // on the engine's FILE thread and the request answered on the IO thread
  // (loading normally when the file cannot be opened). IO thread.
  bool OnRequest(scoped_refptr<CefResourceManager::Request> request) override;
};

}  // namespace easy_cef
}  // namespace ppx
