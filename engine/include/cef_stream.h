// CefStreamReader: sequential reading from a file, from memory or from an
// application's CefReadHandler.
#ifndef CEF_INCLUDE_CEF_STREAM_H_
#define CEF_INCLUDE_CEF_STREAM_H_

#include "include/cef_base.h"

// Application-side source of a stream. |whence| is SEEK_SET, SEEK_CUR or
// SEEK_END; Seek answers 0 on success.
class CefReadHandler : public virtual CefBase {
 public:
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64 offset, int whence) = 0;
  virtual int64 Tell() = 0;
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};

class CefStreamReader : public virtual CefBase {
 public:
  // Null when the file cannot be opened. |fileName| is UTF-8 or wide text.
  CEF_EXPORT static CefRefPtr<CefStreamReader> CreateForFile(const CefString& fileName);
  // Copies |size| bytes.
  CEF_EXPORT static CefRefPtr<CefStreamReader> CreateForData(void* data, size_t size);
  CEF_EXPORT static CefRefPtr<CefStreamReader> CreateForHandler(CefRefPtr<CefReadHandler> handler);

  // Reads up to |n| items of |size| bytes; returns the count of whole items.
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64 offset, int whence) = 0;
  virtual int64 Tell() = 0;
  // Non-zero at the end.
  virtual int Eof() = 0;
  // True when reading may block (a file): read off the UI and IO threads.
  virtual bool MayBlock() = 0;
};

#endif  // CEF_INCLUDE_CEF_STREAM_H_
