/*
 * Copies C strings and compares them by folded bytes, returning the difference at the first
 * mismatch.
 */
#include "services/StrDup.h"

#include <cstring>

char* StrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  // The caller owns the copy and must release it with delete[].
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

int StrCmpNoCase(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    int d = FoldAsciiCase(*p) - FoldAsciiCase(*q);
    // With d zero, a terminator in a means b ended too, so neither string is read past its end.
    if (d != 0 || *p == 0) return d;
  }
}

int StrNCmpNoCase(const char* a, const char* b, unsigned long n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (unsigned long i = 0; i < n; ++i, ++p, ++q) {
    int d = FoldAsciiCase(*p) - FoldAsciiCase(*q);
    if (d != 0 || *p == 0) return d;
  }
  // The first n characters matched: "abcX" and "abcY" with n = 3 give 0, as does n = 0.
  return 0;
}
