#pragma once
// Small file-name helpers of the tile-set code.

// True when the text after the last '.' begins with the three characters of ext (exact case).
bool HasExtension(const char* path, const char* ext);
// The number formed by the digits at the end of the text; 9999 when it does not end in a digit.
int TrailingNumber(const char* text);
// Copies source to out (room for the whole source) and ends it at its last '.'; that position, or
// null when there is none.
char* StripExtension(const char* source, char* out);
