// MD5 throughput of Md5Hex against OpenSSL's MD5 over the same data, in
// alternating rounds, with the median and spread of each and their ratio.
//
//   bench_md5.exe [megabytes] [rounds]
#include <windows.h>

// MD5() is what the comparison is about, deprecated or not.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/md5.h"
#include "bench/bench_rounds.h"

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 64;
  const int rounds = argc > 2 ? atoi(argv[2]) : 9;
  std::string data(megabytes * 1024 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);

  std::string ours;
  unsigned char digest[MD5_DIGEST_LENGTH];
  const bench::Pair pair = bench::Alternate(
      rounds, [&] { ours = ppx::base::Md5Hex(data); },
      [&] { MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest); });
  char openssl_hex[33];
  for (int i = 0; i < 16; ++i) snprintf(openssl_hex + 2 * i, 3, "%02x", digest[i]);

  printf("MD5 over %zu MB, %d alternating rounds: Md5Hex ", megabytes, rounds);
  bench::Print(pair.project, 1000, "ms");
  printf(", OpenSSL ");
  bench::Print(pair.peer, 1000, "ms");
  printf(", time ratio %.2f (goal <= 1.43; Md5Hex %.0f MB/s)%s\n", pair.ratio(),
         pair.project.median > 0 ? megabytes / pair.project.median : 0.0,
         ours == openssl_hex ? "" : "  DIGESTS DIFFER");
  return 0;
}
