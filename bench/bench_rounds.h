// Timing for the benchmarks: rounds of one body, or of a project body and
// its peer taken in turn (A B A B ...) so that a slow stretch of the machine
// falls on both alike. Each side reports the median of its rounds and the
// spread (fastest and slowest round). Header only; Windows clock.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds of the rounds of one body.
struct Rounds {
  double median = 0;
  double fastest = 0;
  double slowest = 0;
};

inline Rounds Summarise(std::vector<double> seconds) {
  Rounds rounds;
  if (seconds.empty()) return rounds;
  std::sort(seconds.begin(), seconds.end());
  const size_t n = seconds.size();
  rounds.median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  rounds.fastest = seconds.front();
  rounds.slowest = seconds.back();
  return rounds;
}

template <typename Body>
double Time(Body& body) {
  const double start = Now();
  body();
  return Now() - start;
}

// `count` rounds of one body.
template <typename Body>
Rounds TimeRounds(int count, Body body) {
  std::vector<double> seconds;
  for (int i = 0; i < count; ++i) seconds.push_back(Time(body));
  return Summarise(seconds);
}

struct Pair {
  Rounds project;
  Rounds peer;
  double ratio() const { return peer.median > 0 ? project.median / peer.median : 0; }
};

// `count` rounds of each, taken in turn: project, peer, project, peer, ...
template <typename Project, typename Peer>
Pair Alternate(int count, Project project, Peer peer) {
  std::vector<double> a, b;
  for (int i = 0; i < count; ++i) {
    a.push_back(Time(project));
    b.push_back(Time(peer));
  }
  return Pair{Summarise(a), Summarise(b)};
}

// "1.23 ms (1.20-1.31)": median and spread, scaled (1000 for ms, 1e6 for us).
inline void Print(const Rounds& rounds, double scale, const char* unit) {
  std::printf("%.2f %s (%.2f-%.2f)", rounds.median * scale, unit, rounds.fastest * scale,
              rounds.slowest * scale);
}

}  // namespace bench
