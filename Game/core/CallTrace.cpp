/*
 * Formats each call into one line and appends it to a single shared log, but only while tracing is
 * on; switching it off keeps the lines already gathered.
 */
#include "core/CallTrace.h"

#include <cstdarg>
#include <cstdio>

namespace {
struct TraceState {
  bool on = false;
  std::vector<std::string> lines;
};
TraceState& T() {
  static TraceState t;
  return t;
}
}  // namespace

void CallTraceEnable(bool on) { T().on = on; }
bool CallTraceEnabled() { return T().on; }
void CallTraceClear() { T().lines.clear(); }
const std::vector<std::string>& CallTraceLog() { return T().lines; }

void CallTrace(const char* format, ...) {
  if (!T().on) return;
  char buf[256];
  va_list ap;
  va_start(ap, format);
  // Text past 255 characters is cut off.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  T().lines.emplace_back(buf);
}
