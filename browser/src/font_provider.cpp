// The font provider and its set-up: the font file is opened on the engine's
// FILE thread, never on the IO thread that serves requests.
#include "browser/src/font_provider.h"

#include <windows.h>

#include <string>

#include "base/encoding.h"
#include "browser/src/main_context.h"
#include "include/base/cef_logging.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_stream_resource_handler.h"

namespace ppx {
namespace easy_cef {

namespace {

using ManagerRequest = scoped_refptr<CefResourceManager::Request>;

// The engine takes UTF-8, which holds any folder name.
std::string FontPathUtf8() {
  return ppx::base::WideToUtf8(ppx::base::StringW(MainContext::Get()->GetFontPathW())).ToStdString();
}

bool FontFileExists() {
  const std::wstring path = MainContext::Get()->GetFontPathW();
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// IO thread: serves the opened file, or lets the request load normally.
void ServeFont(ManagerRequest request, CefRefPtr<CefStreamReader> stream) {
  if (stream.get() == nullptr) {
    LOG(ERROR) << "ppx::easy_cef::ClientHandler::FontProvider cannot open the font file; " << request->url()
               << " loads normally";
    request->Continue(nullptr);
    return;
  }
  request->Continue(new CefStreamResourceHandler("application/octet-stream", stream));
}

// FILE thread.
void OpenFont(ManagerRequest request, std::string path) {
  CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForFile(CefString(path));
  if (!CefPostTask(TID_IO, ::base::Bind(&ServeFont, request, stream))) {
    LOG(WARNING) << "ppx::easy_cef::ClientHandler::FontProvider no IO thread for " << request->url();
  }
}

}  // namespace

const char ClientHandler::FontProvider::kIdentifier[] = "FontProvider";

bool ClientHandler::FontProvider::OnRequest(ManagerRequest request) {
  CefRefPtr<CefRequest> cef_request = request->request();
  if (cef_request.get() == nullptr || cef_request->GetResourceType() != RT_FONT_RESOURCE) return false;
  if (!FontFileExists()) return false;
  LOG(INFO) << "ppx::easy_cef::ClientHandler::FontProvider::OnRequest url=" << request->url();
  if (!CefPostTask(TID_FILE, ::base::Bind(&OpenFont, request, FontPathUtf8()))) {
    // No FILE thread (the engine is going down): the request loads normally.
    request->Continue(nullptr);
  }
  return true;
}

void ClientHandler::SetupFontProvider() {
  if (!FontFileExists()) {
    LOG(INFO) << "ppx::easy_cef::ClientHandler::SetupFontProvider no font file, fonts load normally";
    return;
  }
  if (!CefCurrentlyOn(TID_IO)) {
    CefPostTask(TID_IO, ::base::Bind(&ClientHandler::SetupFontProvider, this));
    return;
  }
  LOG(INFO) << "ppx::easy_cef::ClientHandler::SetupFontProvider";
  resource_manager_->AddProvider(new FontProvider(), 0, FontProvider::kIdentifier);
}

}  // namespace easy_cef
}  // namespace ppx
