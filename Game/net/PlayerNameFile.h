#pragma once
// The player name the multiplayer pages remember: "save\config\playername", the name and its
// terminating zero.
#include <cstddef>

// Reads the name into buffer (bufferSize > 0, always terminated; a longer name is cut). True when
// the name is not empty.
bool ReadPlayerName(char* buffer, size_t bufferSize);
// The same from a file's bytes (the reader's own step, also for the fuzz harness).
bool ParsePlayerName(const void* data, size_t size, char* buffer, size_t bufferSize);
// Replaces the file (temporary file, then rename): 0, or -1 (logged).
int WritePlayerName(const char* name);
