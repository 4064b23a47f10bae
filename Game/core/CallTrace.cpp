#include "core/StubTrace.h"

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

void StubTraceEnable(bool on) { T().on = on; }
bool StubTraceEnabled() { return T().on; }
void StubTraceClear() { T().lines.clear(); }
const std::vector<std::string>& StubTraceLog() { return T().lines; }

void StubTrace(const char* format, ...) {
  if (!T().on) return;
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  T().lines.emplace_back(buf);
}
