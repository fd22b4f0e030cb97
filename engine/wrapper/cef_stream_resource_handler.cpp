// CefStreamResourceHandler of the wrapper library.
#include "include/wrapper/cef_stream_resource_handler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "include/base/cef_logging.h"
#include "include/cef_task.h"

namespace {

// Bytes read from a blocking stream on the FILE thread per trip.
const size_t kChunkSize = 64 * 1024;

}  // namespace

namespace {

// What the FILE thread has read of a stream that may block.
struct ReadBuffer {
  std::mutex lock;
  // Bytes read but not yet handed to the engine: the task appends at the end, ReadResponse takes
  // from the front.
  std::string bytes;
  bool eof = false;
  // Set when ReadResponse orders a read and cleared once the chunk is stored, so one task at a
  // time reads the stream and the chunks keep their order.
  bool pending = false;
  bool canceled = false;
};

}  // namespace

struct CefStreamResourceHandler::State {
  int status = 200;
  CefString status_text = "OK";
  CefString mime_type;
  CefResponse::HeaderMap headers;
  CefRefPtr<CefStreamReader> stream;
  // The read task holds its own reference, so it can still store its chunk when the handler has
  // gone meanwhile.
  std::shared_ptr<ReadBuffer> buffer = std::make_shared<ReadBuffer>();
};

namespace {

// Reads one chunk of a blocking stream on the FILE thread and wakes the
// engine through the read callback.
class ChunkReadTask : public CefTask {
 public:
  ChunkReadTask(CefRefPtr<CefStreamReader> stream, std::shared_ptr<ReadBuffer> buffer,
                CefRefPtr<CefCallback> callback)
      : stream_(stream), buffer_(buffer), callback_(callback) {}
  void Execute() override {
    std::string chunk(kChunkSize, '\0');
    size_t got = stream_->Read(&chunk[0], 1, chunk.size());
    chunk.resize(got);
    bool canceled = false;
    {
      std::lock_guard<std::mutex> hold(buffer_->lock);
      buffer_->bytes += chunk;
      // Only a read of 0 bytes marks the end: a short one, say 10 bytes, is stored like a full
      // chunk.
      if (got == 0) buffer_->eof = true;
      buffer_->pending = false;
      // Copied under the lock but used after it: Continue may lead back into ReadResponse, which
      // takes the same non-recursive mutex.
      canceled = buffer_->canceled;
    }
    if (!canceled) callback_->Continue();
  }

 private:
  CefRefPtr<CefStreamReader> stream_;
  std::shared_ptr<ReadBuffer> buffer_;
  CefRefPtr<CefCallback> callback_;
  IMPLEMENT_REFCOUNTING(ChunkReadTask);
};

}  // namespace

CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mime_type,
                                                   CefRefPtr<CefStreamReader> stream)
    : state_(new State) {
  state_->mime_type = mime_type;
  state_->stream = stream;
}

CefStreamResourceHandler::CefStreamResourceHandler(int status_code, const CefString& status_text,
                                                   const CefString& mime_type,
                                                   CefResponse::HeaderMap header_map,
                                                   CefRefPtr<CefStreamReader> stream)
    : state_(new State) {
  state_->status = status_code;
  state_->status_text = status_text;
  state_->mime_type = mime_type;
  state_->headers = header_map;
  state_->stream = stream;
}

CefStreamResourceHandler::~CefStreamResourceHandler() {}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest> /*request*/,
                                              CefRefPtr<CefCallback> callback) {
  // The headers need nothing from the stream, so the engine may ask for them at once.
  callback->Continue();
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64& response_length,
                                                  CefString& /*redirectUrl*/) {
  response->SetStatus(state_->status);
  response->SetStatusText(state_->status_text);
  response->SetMimeType(state_->mime_type);
  if (!state_->headers.empty()) response->SetHeaderMap(state_->headers);
  // -1 means that the length is unknown; the engine then reads until ReadResponse returns false.
  response_length = -1;
}

// A stream that does not block is read straight into data_out; one that may block is served from
// the buffer, which a task refills. True with bytes_read 0 tells the engine to wait for the
// callback, false ends the response. With 65536 bytes buffered, two calls for 40000 get 40000 and
// 25536, and the third finds the buffer empty and orders the next chunk.
bool CefStreamResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                            CefRefPtr<CefCallback> callback) {
  bytes_read = 0;
  if (state_->stream.get() == nullptr || data_out == nullptr || bytes_to_read <= 0) return false;
  if (!state_->stream->MayBlock()) {
    size_t got = state_->stream->Read(data_out, 1, static_cast<size_t>(bytes_to_read));
    bytes_read = static_cast<int>(got);
    return got > 0;
  }
  ReadBuffer& buffer = *state_->buffer;
  {
    std::lock_guard<std::mutex> hold(buffer.lock);
    if (!buffer.bytes.empty()) {
      size_t count = std::min(buffer.bytes.size(), static_cast<size_t>(bytes_to_read));
      std::memcpy(data_out, buffer.bytes.data(), count);
      buffer.bytes.erase(0, count);
      bytes_read = static_cast<int>(count);
      return true;
    }
    if (buffer.eof) return false;
    if (buffer.pending) return true;
    buffer.pending = true;
  }
  // The block above has released the lock by now, which Execute needs when it runs on this thread.
  CefRefPtr<ChunkReadTask> task = new ChunkReadTask(state_->stream, state_->buffer, callback);
  if (!CefPostTask(TID_FILE, task.get())) {
    // No FILE thread (the engine is going down): read where we are.
    task->Execute();
  }
  return true;
}

void CefStreamResourceHandler::Cancel() {
  std::lock_guard<std::mutex> hold(state_->buffer->lock);
  // A read under way still stores its chunk, but skips Continue if it finds this set.
  state_->buffer->canceled = true;
}
