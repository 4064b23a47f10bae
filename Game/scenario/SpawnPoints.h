#pragma once
// Spawn points: helpers of template "Spawn" (player 11) whose own name is a file describing a
// stream of unit waves for a player. The files live in the mission directory; a saved game keeps
// each point's timer in save\work\<name>.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct SpawnPoint {
  std::string name;  // the file name: the helper's own name
  int owner = 1;
  int x = 0, z = 0;
  std::vector<std::string> units;  // templates to choose from
  int ground = 0;                  // 1 land, 0 water
  int count_base = 0;
  int count_limit = 1;
  int enabled = -1;
  float interval_base = 600.0f;
  float interval_range = 240.0f;
  float remaining = -1.0f;  // seconds to the next wave; negative: not yet drawn
  float last_time = -1.0f;  // game time of the last update; negative: never
};

// Bounds of what a file may set: larger values are no spawn point the game wrote and would stall
// the frame with a wave of millions.
constexpr int kSpawnMaxUnitsPerWave = 256;
constexpr size_t kSpawnMaxTemplates = 256;
constexpr float kSpawnMaxInterval = 1.0e7f;
constexpr int kSpawnMaxFileSize = 256 * 1024;

std::vector<std::unique_ptr<SpawnPoint>>& theSpawnPoints();

// Clears the records and makes one for each "Spawn" helper of player 11 with a plain own name;
// save\work's files only for a mission loaded from a save.
void LoadSpawnPoints(const char* missionDir);
// save\work\<name> when loading a saved game and the library has it, else <missionDir>\<name>;
// appends a record unless the name or the file is refused (logged). True when a record was
// appended. save\work outlives a mission, so a mission started afresh or as the campaign's next
// one must not take the timers and units of the last game's points of the same name.
bool SpawnPoint_Load(const char* missionDir, const char* name, int x, int z, bool fromSave = true);
// Applies a spawn file's text over the defaults of *out: false (logged) when it is refused.
bool ParseSpawnPoint(const char* text, size_t size, SpawnPoint* out);
// The file text the saver writes for a record.
std::string FormatSpawnPoint(const SpawnPoint& p);
// Writes save\work\<name> for each record: 0, or -1 when any could not be written (logged; the
// others are still written).
int SaveSpawnPoints();
// Once per in-game frame while a grid exists: counts the timers down and sends the waves.
void UpdateSpawnPoints(float gameTime);
void ClearSpawnPoints();
