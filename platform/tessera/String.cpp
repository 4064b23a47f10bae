/*
 * Formats printf-style text of any length onto the end of a string; format clears the old text
 * first, while appendFormat keeps it.
 */
#include "platform/tessera/String.h"

#include <cstdarg>
#include <cstdio>

namespace Tessera {
namespace {

void AppendV(std::string* out, const char* format, va_list args) {
  if (!format) return;
  // The first vsnprintf only measures and uses up args, so the second needs its own copy. The
  // extra byte holds the terminating zero and is trimmed afterwards.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  if (n > 0) {
    const size_t old = out->size();
    out->resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(out->data() + old, static_cast<size_t>(n) + 1, format, again);
    out->resize(old + static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace

void String::format(const char* format, ...) {
  text_.clear();
  va_list args;
  va_start(args, format);
  AppendV(&text_, format, args);
  va_end(args);
}

String String::printf(const char* format, ...) {
  String s;
  va_list args;
  va_start(args, format);
  AppendV(&s.text_, format, args);
  va_end(args);
  return s;
}

void String::append(const char* text) {
  if (text) text_ += text;
}

void String::appendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(&text_, format, args);
  va_end(args);
}

}  // namespace Tessera
