// MD5 throughput of Md5Hex against OpenSSL's MD5 over the same data, with
// their ratio.
//
//   bench_md5.exe [megabytes]
#include <windows.h>

// MD5() is what the comparison is about, deprecated or not.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/md5.h"

namespace {

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Body>
double BestMegabytesPerSecond(size_t bytes, Body body) {
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const double start = Now();
    body();
    const double rate = bytes / (1024.0 * 1024.0) / (Now() - start);
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 64;
  std::string data(megabytes * 1024 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);

  std::string ours;
  const double ours_rate = BestMegabytesPerSecond(data.size(), [&] { ours = ppx::base::Md5Hex(data); });
  unsigned char digest[MD5_DIGEST_LENGTH];
  const double openssl_rate = BestMegabytesPerSecond(
      data.size(), [&] { MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest); });
  char openssl_hex[33];
  for (int i = 0; i < 16; ++i) snprintf(openssl_hex + 2 * i, 3, "%02x", digest[i]);

  printf("MD5 over %zu MB (best of 5): Md5Hex %.0f MB/s, OpenSSL %.0f MB/s, ratio %.2f (goal >= 0.70)%s\n",
         megabytes, ours_rate, openssl_rate, ours_rate / openssl_rate,
         ours == openssl_hex ? "" : "  DIGESTS DIFFER");
  return 0;
}
