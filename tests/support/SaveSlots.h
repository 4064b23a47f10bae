#pragma once
// A save of the running game into a slot and the load of a slot, as the game's saved-game code
// does them.
// STUB: SaveGame and LoadGame of the saved-game code replace these two once they exist.
namespace testsupport {

// Every owner writes its files into save\work, which is then copied into the slot (a slot of
// save\work itself copies nothing). 0, or -1 when a writer or the copy failed.
int SaveRunningGame(const char* slot);
// The slot into save\work, and the mission its generic_data names requested with save\work as its
// data directory: the frame driver loads it on its next frame. False when nothing is requested.
bool RequestLoad(const char* slot);

}  // namespace testsupport
