/*
 * Finds extensions and trailing digits in path text by plain character scans; each function
 * accepts null.
 */
#include "terrain/GridFileNames.h"

#include <cstring>

bool HasExtension(const char* path, const char* ext) {
  if (!path || !ext) return false;
  const char* dot = std::strrchr(path, '.');
  return dot && std::strncmp(dot + 1, ext, 3) == 0;
}

int TrailingNumber(const char* text) {
  if (!text) return 9999;
  size_t n = std::strlen(text), i = n;
  while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
  if (i == n) return 9999;
  int v = 0;
  // Nine digits at most are read, so v cannot overflow an int.
  for (size_t k = i; k < n && k < i + 9; ++k) v = v * 10 + (text[k] - '0');
  return v;
}

char* StripExtension(const char* source, char* out) {
  if (!source || !out) return nullptr;
  // memmove lets out be source itself.
  std::memmove(out, source, std::strlen(source) + 1);
  char* dot = std::strrchr(out, '.');
  if (dot) *dot = '\0';
  return dot;
}
