// Lines per second through the log file, one line flushed per call, against
// a raw WriteFile + FlushFileBuffers loop writing the same bytes: the floor
// the logger cannot beat. Prints both and their ratio for 1 and 4 threads.
//
//   bench_logger.exe [lines per run] [rounds]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Common/Utils/FileLogSink.h"
#include "Common/Utils/Logger.h"
#include "bench/bench_rounds.h"

namespace {

// Runs body(thread index, lines) on the threads until all are done.
template <typename Body>
void RunThreads(int threads, int lines, Body body) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(body, t, lines / threads);
  for (auto& worker : workers) worker.join();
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
  const int rounds = argc > 2 ? atoi(argv[2]) : 7;
  const std::wstring log_path = TempFile(L"vellomo_bench_logger.log");
  const std::wstring raw_path = TempFile(L"vellomo_bench_raw.log");
  DeleteFileW(log_path.c_str());
  ppx::SetLogFilePath(log_path);
  ppx::AddLogSink(ppx::FileLogSink::Instance(), ppx::LOG_INFO);
  ppx::SetConsoleLogLevel(ppx::LOG_ERROR);

  // A line as the logger writes it, for the raw loop to write the same bytes.
  const std::string sample =
      "[2021/08/13 18:41:38:007] [1234] [INFO] (bench_logger.cpp:99): bench line 123456\n";

  printf("log file lines, one flushed line per call, %d lines per round, %d alternating rounds\n", lines,
         rounds);
  // Disk flush times drift while the machine is busy: the two loops take
  // turns, and each reports the median and spread of its rounds.
  const int thread_counts[] = {1, 4};
  for (int threads : thread_counts) {
    RawWriter raw(raw_path);
    const bench::Pair pair = bench::Alternate(
        rounds,
        [&] {
          RunThreads(threads, lines, [](int, int count) {
            for (int i = 0; i < count; ++i) PPX_LOG(INFO) << "bench line " << 100000 + i;
          });
        },
        [&] {
          RunThreads(threads, lines, [&](int, int count) {
            for (int i = 0; i < count; ++i) raw.Write(sample);
          });
        });
    printf("%d thread%s: logger ", threads, threads == 1 ? "" : "s");
    bench::Print(pair.project, 1000, "ms");
    printf(", raw WriteFile+FlushFileBuffers ");
    bench::Print(pair.peer, 1000, "ms");
    printf(", time ratio %.2f (logger %.0f lines/s; goal: ratio <= 1.25)\n", pair.ratio(),
           pair.project.median > 0 ? lines / pair.project.median : 0.0);
  }
  DeleteFileW(raw_path.c_str());
  return 0;
}
