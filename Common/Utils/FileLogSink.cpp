#include "Common/Utils/FileLogSink.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "Common/Utils/ExePath.h"
#include "base/encoding.h"
#include "base/long_path.h"

namespace ppx {

namespace {

constexpr int kFormatChunk = 512;

// Both through the "\\?\" form, which the file functions take for a log
// under a program folder of any length.
HANDLE OpenForAppend(const wchar_t* path, DWORD disposition) {
  return CreateFileW(base::ExtendedLengthPath(path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool FileSizeOf(const wchar_t* path, LONGLONG* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(base::ExtendedLengthPath(path).c_str(), GetFileExInfoStandard, &data))
    return false;
  *size = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// The executable's path with everything from its last '.' replaced by
// "_logNN.txt".
std::wstring RotatedFileName(int index) {
  std::wstring path = GetExePath();
  const size_t dot = path.find_last_of(L'.');
  const size_t slash = path.find_last_of(L"\\/");
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.erase(dot);
  wchar_t suffix[32];
  swprintf(suffix, sizeof(suffix) / sizeof(suffix[0]), L"_log%02d.txt", index);
  return path + suffix;
}

}  // namespace

FileLogSink* FileLogSink::Instance() {
  static FileLogSink sink;
  if (!sink.opened_.load()) {
    sink.Open(GetLogFilePath());
  } else {
    sink.CheckRotation();
  }
  return &sink;
}

FileLogSink::FileLogSink() : opened_(false), rotation_index_(0), write_count_(0) {}

FileLogSink::~FileLogSink() {
  // Nothing may reach this sink once it is gone: the trailer is the last line.
  ClearLogSinks();
  base::ScopedLock hold(&write_lock_);
  if (opened_.load()) {
    static const char kTrailer[] = "Log finished.\r\n";
    AppendLocked(kTrailer, sizeof(kTrailer) - 1);
    file_.Close();
    opened_.store(false);
  }
}

void FileLogSink::Open(const base::StringW& path) {
  if (opened_.load() || path.IsEmpty()) return;
  base::ScopedLock hold(&write_lock_);
  // Another thread may have opened it while this one waited.
  if (opened_.load()) return;
  LONGLONG size = 0;
  if (FileSizeOf(path.GetData(), &size) && size >= kMaxFileSize)
    DeleteFileW(base::ExtendedLengthPath(path.GetData()).c_str());
  base::ScopedHandle file(OpenForAppend(path.GetData(), OPEN_ALWAYS));
  if (!file.IsValid()) return;  // The next line tries again.
  file_ = std::move(file);
  LARGE_INTEGER zero = {};
  SetFilePointerEx(file_.Get(), zero, nullptr, FILE_END);
  opened_.store(true);
  WriteHeader();
}

void FileLogSink::WriteHeader() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string exe = base::WideToMultiByte(base::StringW(GetExePath()), CP_ACP).ToStdString();
  Printf("\r\n\r\n%s\r\n", std::string(80, '=').c_str());
  Printf(
      "Log is started on %04u-%02u-%02u, at %02u:%02u:%02u:%03u, executable: %s (PID: 0x%08x), compile "
      "time : %s %s.\r\n",
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, exe.c_str(),
      static_cast<unsigned>(GetCurrentProcessId()), __DATE__, __TIME__);
}

void FileLogSink::Write(const std::string& line) {
  // By its length, not through a format: a zero inside the line (a page's
  // text may hold one) must not cut off the rest and the line's end.
  FileLogSink* sink = Instance();
  if (!sink->opened_.load()) return;
  base::ScopedLock hold(&sink->write_lock_);
  sink->AppendLocked(line.data(), line.size());
}

void FileLogSink::Printf(const char* format, ...) {
  if (!opened_.load() || format == nullptr) return;
  int capacity = kFormatChunk;
  char* buffer = nullptr;
  int length = 0;
  for (;;) {
    free(buffer);
    buffer = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
    if (buffer == nullptr) return;  // The line is dropped.
    va_list args;
    va_start(args, format);
    length = vsnprintf(buffer, static_cast<size_t>(capacity), format, args);
    va_end(args);
    if (length < 0) {
      free(buffer);
      return;
    }
    if (length < capacity) break;
    // Grow in whole chunks straight to the size the formatter asked for.
    capacity = (length / kFormatChunk + 1) * kFormatChunk;
  }
  {
    base::ScopedLock hold(&write_lock_);
    AppendLocked(buffer, static_cast<size_t>(length));
  }
  free(buffer);
}

void FileLogSink::AppendLocked(const char* text, size_t size) {
  if (!file_.IsValid()) return;
  LARGE_INTEGER zero = {};
  SetFilePointerEx(file_.Get(), zero, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file_.Get(), text, static_cast<DWORD>(size), &written, nullptr);
  FlushFileBuffers(file_.Get());
}

void FileLogSink::CheckRotation() {
  if (write_count_.fetch_add(1) + 1 < kLinesPerSizeCheck) return;
  base::ScopedLock rotation(&rotation_lock_);
  // Another thread may have rotated while this one waited.
  if (write_count_.load() < kLinesPerSizeCheck) return;
  {
    base::ScopedLock write(&write_lock_);
    LARGE_INTEGER size = {};
    if (file_.IsValid() && GetFileSizeEx(file_.Get(), &size) && size.QuadPart > kMaxFileSize) {
      FlushFileBuffers(file_.Get());
      file_.Close();
      rotation_index_ = rotation_index_ % kRotationFiles + 1;
      const std::wstring name = RotatedFileName(rotation_index_);
      DeleteFileW(base::ExtendedLengthPath(name).c_str());
      // On failure the sink stays marked open without a usable file: lines
      // are lost until the process ends.
      file_ = base::ScopedHandle(OpenForAppend(name.c_str(), CREATE_ALWAYS));
    }
  }
  write_count_.store(0);
}

}  // namespace ppx
