#pragma once
// printf-style formatting into std::string, for texts of any length.
#include <string>

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends the formatted text to *out.
void StrAppendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
