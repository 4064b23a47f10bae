#pragma once
// Owned string copies: made with new[], freed by the owner with delete[].
char* StrDup(const char* text);  // null for null

// ASCII letters folded, everything else compared as unsigned bytes.
int StrCmpNoCase(const char* a, const char* b);
// At most n characters compared.
int StrNCmpNoCase(const char* a, const char* b, unsigned long n);
// Lower-cases one ASCII letter; the same folding the comparisons use.
inline int FoldAsciiCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
