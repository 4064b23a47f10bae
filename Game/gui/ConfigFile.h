#pragma once
// The one-line files under save\config in which the option widgets remember the player's
// choices. The names come from the menu definition, so only plain names in that folder are
// accepted; the files are rewritten through a temporary file so that a crash never leaves a
// half-written one.
#include <cstddef>
#include <string>

constexpr size_t kConfigLineMax = 511;

// "save\config\<name>" with a plain name: no separator, not "." or "..", printable characters.
bool IsConfigFilePath(const char* path);

// The first line of the file, at most 511 characters, without its line end. A missing file is
// created empty; an existing one is never truncated. 1 when a line was read, 0 for an empty
// file, -1 (logged) when the path is refused or the file cannot be opened or created.
int ReadConfigLine(const char* path, std::string* line);

// Replaces the contents by the text, without a line end. False (logged) when the path is refused
// or the write failed; the old file is then left as it was.
bool WriteConfigLine(const char* path, const char* text);

// Numbers in these files are written "%.10g" and read whatever the process locale is.
std::string FormatConfigNumber(float value);
// Leading blanks and a '+' are skipped. False when the text does not start with a finite number.
bool ParseConfigNumber(const char* text, float* value);

// Called between the write of the temporary file and its rename; tests stop the process there.
extern void (*ConfigFileBeforeRename)();
