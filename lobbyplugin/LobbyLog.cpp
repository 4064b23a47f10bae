/*
 * Formats each line into a fixed buffer, cutting it at 1023 characters, and passes it to the sink,
 * held atomically so threads can swap it.
 */
#include "lobbyplugin/LobbyLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace lobby {

namespace {
std::atomic<LogSink> gSink{nullptr};
}

void SetLogSink(LogSink sink) { gSink = sink; }

void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (LogSink sink = gSink.load()) {
    sink(line);
  } else {
    std::fprintf(stderr, "lobby: %s\n", line);
  }
}

}  // namespace lobby
