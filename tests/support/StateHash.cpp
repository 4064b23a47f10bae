/*
 * Reduces the game state to one 64-bit number by copying the living entities of every player into
 * plain rows, sorting the rows, and feeding their fields and then the turn, alliance and weather
 * data to a byte-wise hasher. StateHashWithText does the work, and the other two functions reach
 * it with no text. The optional text is written beside the hashing, so that the states of two
 * peers that disagree can be compared line by line.
 */
#include "support/StateHash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"

namespace testsupport {

namespace {

// Each byte is xored in before the multiplication, so the result depends on the order of the Add
// calls as well as on the values. The product wraps modulo 2^64.
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Hashes the raw bytes of the value, so the width of T is part of the result and a struct with
  // padding must not be passed whole.
  template <typename T>
  void Add(T v) {
    Bytes(&v, sizeof v);
  }
};

struct EntityRow {
  uint32_t id;
  int32_t type, owner, alive, health;
  uint32_t cellX, cellY;
  bool operator<(const EntityRow& o) const { return id < o.id; }
};

}  // namespace

uint64_t StateHash(int turnNumber) { return StateHashWithText(turnNumber, nullptr); }

uint64_t StateHashWithText(int turnNumber, std::string* text) {
  std::vector<EntityRow> rows;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < PlayerTable::kPlayers; ++p) {
    const PlayerRecord* rec = players.get(p);
    // A player without a record counts as one with no entities.
    for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
      // One whose destruction has begun goes in a frame of each machine's own clock: at a turn's
      // start it may still stand on one peer and be gone on another.
      if (e->props.alive == 0) continue;
      // Type -1 stands for an entity without a template, and the cell stays 0xFFFFFFFF twice when
      // no grid is loaded.
      EntityRow r{e->props.id, e->tmpl ? e->tmpl->type_id : -1, e->props.owner, e->props.alive,
                  e->props.health, 0xFFFFFFFFu, 0xFFFFFFFFu};
      // A unit's cell while it moves depends on the frame; the network game starts no moves yet
      // (its commands come later), so every cell counts.
      if (theGrid) theGrid->world_to_grid(e->props.x, e->props.y, &r.cellX, &r.cellY);
      rows.push_back(r);
    }
  }
  // Sorting by id makes the hash independent of the order in which the entities are linked and of
  // which player's list holds them.
  std::sort(rows.begin(), rows.end());
  Hasher h;
  char line[200];
  for (const EntityRow& r : rows) {
    if (text) {
      std::snprintf(line, sizeof line, "entity %08x type %d owner %d alive %d health %d cell %u %u\n", r.id, r.type,
                    r.owner, r.alive, r.health, r.cellX, r.cellY);
      *text += line;
    }
    h.Add(r.id);
    h.Add(r.type);
    h.Add(r.owner);
    h.Add(r.alive);
    h.Add(r.health);
    h.Add(r.cellX);
    h.Add(r.cellY);
  }
  const GameStateStruct& gs = theGameStateStruct();
  h.Add(turnNumber);
  h.Add(gs.TurnAlliance());
  h.Add(gs.key_count);
  for (int i = 0; i < gs.key_count; ++i) {
    const WeatherKey& k = gs.keys[static_cast<size_t>(i)];
    const WeatherKey& f = gs.forecasts[static_cast<size_t>(i)];
    // Floats go in bit for bit while the text rounds to three decimals: 0.1 and 0.10001 both print
    // as 0.100 but hash differently.
    for (float v : {k.windStrength, k.windDirection, k.temperature, k.startTime, f.temperature, f.windStrength}) h.Add(v);
    h.Add(k.type);
    h.Add(f.type);
    if (text) {
      std::snprintf(line, sizeof line, "weather %d: %d %.3f %.3f %.3f %.3f | %d %.3f %.3f\n", i, k.type, k.windStrength,
                    k.windDirection, k.temperature, k.startTime, f.type, f.temperature, f.windStrength);
      *text += line;
    }
  }
  if (text) {
    std::snprintf(line, sizeof line, "turn %d alliance %d weather records %d\n", turnNumber, gs.TurnAlliance(),
                  gs.key_count);
    *text += line;
  }
  return h.h;
}

std::string StateHashText(int turnNumber) {
  char text[20];
  // Zero-padded to 16 digits, which with the terminator take 17 of the 20 bytes.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(StateHash(turnNumber)));
  return text;
}

}  // namespace testsupport
