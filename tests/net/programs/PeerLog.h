#pragma once
// What the peer programs share: the log the tests read ("PEER: ..." lines, written through at
// once because a peer may end by SIGKILL), the real clock since the program started, and the
// peers' names.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

inline FILE* logFile = nullptr;

inline void Say(const std::string& text) {
  std::fprintf(logFile, "\nPEER: %s", text.c_str());
  std::fflush(logFile);
}

inline uint64_t RealMs() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

inline std::string Name(int id) { return "peer" + std::to_string(id); }
