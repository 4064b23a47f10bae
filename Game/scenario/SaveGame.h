#pragma once
// Saving and loading a game. Every owner writes its files into "save\work"; a slot is then
// replaced as a whole by a complete copy (a new sibling directory, checked and flushed, renamed
// into place), so a failed save leaves the previous one in the slot as it was.
#include <string>

// Writes the running game into "save\work" and, unless the target is "save\work" itself, copies it
// into the slot target. 0, or the negative code of the first writer that failed (logged; the game
// messages then say "Game not saved"). A save asked for while one is written waits for it.
// InBackground: the files are formed now and written by a writer thread (a slot only, not a
// network save); 0 once formed, and the result is shown when the writer is done
// (PollSaveWriter, WaitForSaveWriter).
enum class SaveWait { UntilWritten, InBackground };
int SaveGame(const char* target, bool continuation, bool network, SaveWait wait = SaveWait::UntilWritten);
// Waits for the save being written in the background, if any, and shows its result: 0 or its code.
// Everything that reads or changes save\work or a slot waits so (loads, mission starts, exit).
int WaitForSaveWriter();
// Empties "save\work" for a new game, once the save being written there is on the disk (it would
// put the last game's files back).
int EmptySaveWork();
// Once a frame: shows the result of a background save that has finished.
void PollSaveWriter();
bool SaveWriterBusy();
// Copies a slot into "save\work" and requests the load on the next frame. 0; -1 not a slot
// directory; -2 the copy failed; -3 its generic_data is missing or broken; -4 the files of its
// mission are missing (the player is told, and save\work and the running game stay as they were).
// No request unless 0.
int LoadGame(const char* slot);
// What a saved game lacks to be loaded into a world: "" when its generic_data reads and its
// mission's files are there (MissingMissionFiles), else what is missing.
std::string MissingSavedGameFiles(const char* slot);
// After a won campaign mission: the files of the mission that the next one must not take over.
void DeleteMissionSaveFiles(const char* dir);

// True for the directories a game is loaded from: save\quicksave, save\autosave1, save\save0001
// to save\save0010, save\crashsave and save\network\<plain name>.
bool IsSaveSlotDir(const char* dir);
// Puts back a slot that an interrupted save had set aside, and removes the leftovers of the swap.
void RepairSaveSlot(const char* slot);
// The same for every fixed slot, as the slot list does before it reads the titles.
void RepairSaveSlots();
