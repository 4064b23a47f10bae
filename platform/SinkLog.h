#pragma once
// The platform layers' log lines: each layer keeps its own sink (set by the game), and without one
// its lines go to stderr.
#include <cstdarg>
#include <cstdio>

namespace pplat {

inline void VLogToSink(void (*sink)(const char* line), const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  if (sink)
    sink(line);
  else
    std::fputs(line, stderr);
}

}  // namespace pplat
