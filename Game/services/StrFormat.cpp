/*
 * Formats printf-style text in two passes through AppendV, the first measuring the result and the
 * second writing it at the string's end.
 */
#include "services/StrFormat.h"

#include <cstdarg>
#include <cstdio>

namespace {

void AppendV(std::string* out, const char* format, va_list args) {
  // Measuring consumes a va_list, so it gets a copy and args stays fresh for writing.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A format error or an empty result leaves *out unchanged.
  if (n <= 0) return;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(n));
  // vsnprintf writes its terminating NUL into the string's own terminator slot.
  std::vsnprintf(out->data() + at, static_cast<size_t>(n) + 1, format, args);
}

}  // namespace

std::string StrFormat(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  AppendV(&out, format, args);
  va_end(args);
  return out;
}

void StrAppendFormat(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(out, format, args);
  va_end(args);
}
