#pragma once
// The objects of a player file (a saved game's or a scenario's): one entity per "object" or
// "object2" block, read in the saved-object grammar.
#include <cstddef>

// -1 when the file does not exist, else 0; a file that does not parse is logged and gives nothing.
int LoadObjects(const char* path, int player);
// The same for a file's text in memory.
int LoadObjectsFromText(const char* text, size_t size, int player);
