// The engine's CefStreamReader: over a file, over a copy of memory, or over
// an application's read handler.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "include/base/cef_logging.h"
#include "include/cef_stream.h"

namespace engine {
namespace {

// Wraps a C file handle that it owns and closes. One lock covers each call, so threads sharing the
// reader cannot disturb each other's position in the middle of an operation.
class FileStreamReader : public CefStreamReader {
 public:
  explicit FileStreamReader(FILE* file) : file_(file) {}
  ~FileStreamReader() override { fclose(file_); }

  size_t Read(void* ptr, size_t size, size_t n) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (ptr == nullptr || size == 0) return 0;
    return fread(ptr, size, n, file_);
  }
  int Seek(int64 offset, int whence) override {
    std::lock_guard<std::mutex> hold(lock_);
    return _fseeki64(file_, offset, whence);
  }
  int64 Tell() override {
    std::lock_guard<std::mutex> hold(lock_);
    return _ftelli64(file_);
  }
  int Eof() override {
    std::lock_guard<std::mutex> hold(lock_);
    // The flag is set only once a read has hit the end. Otherwise one byte is fetched and pushed
    // back, which leaves the position as it was; the lock keeps a Read from slipping in between.
    if (feof(file_)) return 1;
    // At the end without having read past it yet.
    int c = fgetc(file_);
    if (c == EOF) return 1;
    ungetc(c, file_);
    return 0;
  }
  bool MayBlock() override { return true; }

 private:
  std::mutex lock_;
  FILE* file_;  // owned

  IMPLEMENT_REFCOUNTING(FileStreamReader);
};

class DataStreamReader : public CefStreamReader {
 public:
  // The bytes are copied, so the caller may free its buffer after construction.
  DataStreamReader(const void* data, size_t size) : data_(static_cast<const char*>(data), size) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (ptr == nullptr || size == 0) return 0;
    // Only whole items are delivered. With 10 bytes, position 4 and items of 4, (10 - 4) / 4 gives
    // 1: position becomes 8 and the last 2 bytes wait for a smaller item size. The cap also keeps
    // items * size from overflowing.
    size_t items = std::min(n, (data_.size() - position_) / size);
    std::memcpy(ptr, data_.data() + position_, items * size);
    position_ += items * size;
    return items;
  }
  int Seek(int64 offset, int whence) override {
    std::lock_guard<std::mutex> hold(lock_);
    // A whence other than SEEK_SET or SEEK_CUR counts from the end.
    int64 base = whence == SEEK_SET ? 0
                                    : (whence == SEEK_CUR ? static_cast<int64>(position_)
                                                          : static_cast<int64>(data_.size()));
    int64 target = base + offset;
    // The end itself is a valid target. For 10 bytes, -3 from the end gives 7, while 11 from the
    // start fails and leaves the position unchanged.
    if (target < 0 || target > static_cast<int64>(data_.size())) return -1;
    position_ = static_cast<size_t>(target);
    return 0;
  }
  int64 Tell() override {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int64>(position_);
  }
  int Eof() override {
    std::lock_guard<std::mutex> hold(lock_);
    return position_ >= data_.size() ? 1 : 0;
  }
  bool MayBlock() override { return false; }

 private:
  std::mutex lock_;
  std::string data_;
  // Stays between 0 and data_.size(), so the subtraction in Read cannot wrap.
  size_t position_ = 0;

  IMPLEMENT_REFCOUNTING(DataStreamReader);
};

// Forwards without a lock of its own, so calls from several threads reach the handler
// unserialized. The handler must not be null; CreateForHandler checks that.
class HandlerStreamReader : public CefStreamReader {
 public:
  explicit HandlerStreamReader(CefRefPtr<CefReadHandler> handler) : handler_(handler) {}

  size_t Read(void* ptr, size_t size, size_t n) override { return handler_->Read(ptr, size, n); }
  int Seek(int64 offset, int whence) override { return handler_->Seek(offset, whence); }
  int64 Tell() override { return handler_->Tell(); }
  int Eof() override { return handler_->Eof(); }
  bool MayBlock() override { return handler_->MayBlock(); }

 private:
  CefRefPtr<CefReadHandler> handler_;

  IMPLEMENT_REFCOUNTING(HandlerStreamReader);
};

}  // namespace
}  // namespace engine

CefRefPtr<CefStreamReader> CefStreamReader::CreateForFile(const CefString& fileName) {
  if (fileName.empty()) return nullptr;
  // Binary mode avoids newline translation, so offsets in Seek and Tell are plain byte counts.
  FILE* file = _wfopen(fileName.ToWString().c_str(), L"rb");
  if (file == nullptr) {
    LOG(WARNING) << "CefStreamReader::CreateForFile cannot open " << fileName.ToString();
    return nullptr;
  }
  return new engine::FileStreamReader(file);
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(void* data, size_t size) {
  // Null is refused only when the size claims there are bytes to copy.
  if (data == nullptr && size > 0) return nullptr;
  return new engine::DataStreamReader(data, size);
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
  if (handler.get() == nullptr) return nullptr;
  return new engine::HandlerStreamReader(handler);
}
