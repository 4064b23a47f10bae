#pragma once
// Loads a cursor set into the GUI manager's 19 slots and selects slot 0: 0 loaded, 1 not.
int LoadCursorSet(const char* path);
