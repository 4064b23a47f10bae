#pragma once
// The mission directory's small text files (res, sounds, snd_cache, briefing.def, mission.def) and
// the saved game's game_data.def and event_flags.def, all in the mission resource grammar.
// A missing or broken file never stops a mission load: the reader logs and the defaults stay.
#include <string>

// <mission_dir>\res into the map environment; the tile set name goes to *tileset_out (when
// given) and the loading bar advances by progress_span over the file's commands.
void LoadMissionRes(const char* mission_dir, const char* mission_name, std::string* tileset_out,
                    float progress_span);
// What a mission lacks to start in a world: "" when <mission_dir>\res reads and names an isle whose
// terrain is there, else what is missing (the res file, or the isles' terrain). Changes nothing.
std::string MissingMissionFiles(const char* mission_dir);
// <dir>\sounds into the sound manager: the mission directory and each isle directory.
void LoadMissionSounds(const char* dir);
// The per-cluster sound caches of <mission_dir>\snd_cache (only with the sound cache option).
void LoadSoundCache(const char* mission_dir);
// One snd_cache file "sndXXYY" (XX, YY the cluster's x and y in hex): 0 loaded or no such
// cluster, negative (logged) when the name, the size or a list entry is refused.
int LoadSoundCacheFile(const char* path, const char* name);
// <mission_dir>\briefing.def into the briefing player's steps.
void LoadBriefing(const char* mission_dir);

// save\work\game_data.def when the library has it, else <dir>\game_data.def: clocks, resources,
// weather keys and turn. Always 0.
int LoadEngineAndGameData(const char* dir);
// Writes <dir>\game_data.def (or deletes it): 0, or a negative code when it cannot be written.
int SaveEngineAndGameData(const char* dir, bool deleteFile, bool continuation);

// <mission_dir>\mission.def: players, alliances, mission flags and limits. Always 0.
int LoadMissionDefFile(const char* mission_dir);

// A file name from a mission file that becomes part of a path: no directory part, not "." or
// "..", not empty, printable.
bool IsPlainFileName(const char* s);

// <dir>\event_flags.def into the event records. Always 0.
int LoadEventsFlags(const char* dir);
// Writes <dir>\event_flags.def: 0, or a negative code when it cannot be written.
int SaveEventsFlags(const char* dir);

// What the mission files set beside the map environment, the players and the weather.
struct MissionResState {
  std::string tileset = "default";
  std::string music;
  std::string title;                    // "mission_name"
  std::string techLimit, techLimitComputer;  // "data\game\%s", "data\game\c_%s"; empty none
  int computerMode = 1;                 // bit 0 regular, bit 1 fast fight
  // game_data.def's clock bases and the turn StartMission applies.
  float realClockBase = 0.0f, gameClockBase = -1.0f;
  int pendingAlliance = 0;
  int pendingTurnTimer = 4;
};
MissionResState& theMissionRes();

// The mission loader's "refill_mines" flag: set by res on a campaign continuation, read by the
// cluster reader of the terrain grid.
bool& theRefillMines();
