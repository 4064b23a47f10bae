#pragma once
// Owned string copies: made with new[], freed by the owner with delete[].
char* StrDup(const char* text);  // null for null

// ASCII letters folded, everything else compared as unsigned bytes.
int StrCmpNoCase(const char* a, const char* b);
