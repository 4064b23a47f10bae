#pragma once
// The objects of a player file (a saved game's or a scenario's): one entity per "object" or
// "object2" block, read in the saved-object grammar.
#include <cstddef>

// How a player file's objects come into the mission.
struct ObjectLoadOptions {
  float step = 0.0f;         // the loading bar's share of the whole file
  bool refill = false;       // state points, energy and action points to their maxima
  int placement = 0;         // 0 as saved, 1 a free place near it, 2 near a "water"/"ground" helper
  bool carriedOver = false;  // units that came from the previous mission
  bool helpersOnly = false;  // only the editor helpers of the file (a save writes none)
  // The saved clocks move to this game's time; a mission's own files are rebased once all are in.
  bool rebase = true;
};

// The loading bar: the loader hands each block's share of the step here (null: no bar).
void SetObjectLoadProgress(void (*advance)(float delta));

// -1 when the file does not exist, else 0; a file that does not parse is logged and gives nothing.
// step moves the loading bar over the file's blocks; refill fills state points, energy and action
// points; placement 0 keeps the saved place, 1 finds a free place near it, 2 near a "water" or
// "ground" helper of player 11; carriedOver marks units that came from the previous mission.
int LoadObjects(const char* path, int player, float step = 0.0f, bool refill = false, int placement = 0,
                bool carriedOver = false);
int LoadObjects(const char* path, int player, const ObjectLoadOptions& options);
// The same for a file's text in memory.
int LoadObjectsFromText(const char* text, size_t size, int player, const ObjectLoadOptions& options = {});

// Every player file of the mission's isles and of the save work directory, with the carried-over
// units of the data directory when a campaign continues; span is the loading bar's share.
void LoadPlayerFiles(const char* dataDir, float span);
// The player's entities into one file per isle and one for no isle: 0, or -11 when a file cannot
// be written. continuation applies the player's mission flags.
int WritePlayerFiles(int player, const char* dir, bool continuation);
// The map editor's player file of a mission: every entity of the player, editor helpers too, in
// one file at path. 0, or -11 when it cannot be written (the old file then stays).
int WriteScenarioPlayerFile(int player, const char* path);
