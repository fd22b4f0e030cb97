// Lines per second through the log file, one line flushed per call, against
// a raw WriteFile + FlushFileBuffers loop writing the same bytes: the floor
// the logger cannot beat. Prints both and their ratio for 1 and 4 threads.
//
//   bench_logger.exe [lines per run]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Common/Utils/FileLogSink.h"
#include "Common/Utils/Logger.h"

namespace {

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Runs body(thread index, lines) on the threads and returns lines per second.
template <typename Body>
double LinesPerSecond(int threads, int lines, Body body) {
  std::vector<std::thread> workers;
  const double start = Now();
  for (int t = 0; t < threads; ++t) workers.emplace_back(body, t, lines / threads);
  for (auto& worker : workers) worker.join();
  return lines / (Now() - start);
}

std::wstring TempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

// The raw floor: the same open options, the same seek-write-flush per line,
// under one lock as the sink does.
class RawWriter {
 public:
  explicit RawWriter(const std::wstring& path) {
    DeleteFileW(path.c_str());
    file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    InitializeCriticalSection(&lock_);
  }
  ~RawWriter() {
    DeleteCriticalSection(&lock_);
    CloseHandle(file_);
  }
  void Write(const std::string& line) {
    EnterCriticalSection(&lock_);
    LARGE_INTEGER zero = {};
    SetFilePointerEx(file_, zero, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    FlushFileBuffers(file_);
    LeaveCriticalSection(&lock_);
  }

 private:
  HANDLE file_;
  CRITICAL_SECTION lock_;
};

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? atoi(argv[1]) : 2000;
  const std::wstring log_path = TempFile(L"vellomo_bench_logger.log");
  const std::wstring raw_path = TempFile(L"vellomo_bench_raw.log");
  DeleteFileW(log_path.c_str());
  ppx::SetLogFilePath(log_path);
  ppx::AddLogSink(ppx::FileLogSink::Instance(), ppx::LOG_INFO);
  ppx::SetConsoleLogLevel(ppx::LOG_ERROR);

  // A line as the logger writes it, for the raw loop to write the same bytes.
  const std::string sample =
      "[2021/08/13 18:41:38:007] [1234] [INFO] (bench_logger.cpp:99): bench line 123456\n";

  printf("log file lines per second, one flushed line per call, %d lines per run, best of 3\n", lines);
  // Disk flush times drift while the machine is busy: alternate the two
  // loops and keep the best run of each.
  const int thread_counts[] = {1, 4};
  for (int threads : thread_counts) {
    double raw_rate = 0;
    double logger_rate = 0;
    for (int round = 0; round < 3; ++round) {
      RawWriter raw(raw_path);
      const double raw_round = LinesPerSecond(threads, lines, [&](int, int count) {
        for (int i = 0; i < count; ++i) raw.Write(sample);
      });
      const double logger_round = LinesPerSecond(threads, lines, [](int, int count) {
        for (int i = 0; i < count; ++i) PPX_LOG(INFO) << "bench line " << 100000 + i;
      });
      if (raw_round > raw_rate) raw_rate = raw_round;
      if (logger_round > logger_rate) logger_rate = logger_round;
    }
    printf(
        "%d thread%s: logger %.0f lines/s, raw WriteFile+FlushFileBuffers %.0f lines/s, ratio %.2f (goal >= "
        "0.80)\n",
        threads, threads == 1 ? "" : "s", logger_rate, raw_rate, logger_rate / raw_rate);
  }
  DeleteFileW(raw_path.c_str());
  return 0;
}
