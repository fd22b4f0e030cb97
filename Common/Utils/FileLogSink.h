// The log file: a process-wide sink that appends every line to the file named
// by GetLogFilePath(), flushing after each line.
//
// Opening writes a header; process exit writes "Log finished.\r\n". A log
// file of 20 MiB or more is deleted when it is opened. Every 8000 lines the
// size is checked, and a file above 20 MiB is closed and writing moves to
// <executable path without extension>_log01.txt, _log02.txt, _log03.txt,
// then _log01.txt again (emptied first).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "Common/Utils/Logger.h"
#include "base/critical_section.h"
#include "base/scoped_handle.h"
#include "base/string_w.h"

namespace ppx {

class FileLogSink : public LogSink {
 public:
  // The singleton. While the file is closed each call tries to open it;
  // while it is open each call counts one line toward the rotation check.
  static FileLogSink* Instance();

  // Appends the line whole, zeros included (through Instance(), so it
  // counts toward rotation).
  void Write(const std::string& line) override;
  // Formats and appends; does nothing while the file is not open.
  void Printf(const char* format, ...)
#if defined(__MINGW_PRINTF_FORMAT)
      __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#endif
      ;

  FileLogSink(const FileLogSink&) = delete;
  FileLogSink& operator=(const FileLogSink&) = delete;

 private:
  FileLogSink();
  ~FileLogSink() override;

  void Open(const base::StringW& path);
  void CheckRotation();
  void WriteHeader();
  // Caller holds write_lock_.
  void AppendLocked(const char* text, size_t size);

  static constexpr LONGLONG kMaxFileSize = 0x1400000;  // 20 MiB.
  static constexpr LONG kLinesPerSizeCheck = 8000;
  static constexpr int kRotationFiles = 3;

  base::ScopedHandle file_;           // Empty while closed.
  base::CriticalSection write_lock_;  // Around the open and every write.
  base::CriticalSection rotation_lock_;
  std::atomic<bool> opened_;
  int rotation_index_;  // 0 before the first rotation, then 1..3.
  std::atomic<LONG> write_count_;
};

}  // namespace ppx
