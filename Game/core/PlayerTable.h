#pragma once
// The 13 player slots of a mission (player 10 is neutral) and the index of this machine's player.
#include <cstdint>
#include <string>

#include "services/StringList.h"

class Entity;
class EAIController;
class AIT;
class GroupOrderQueue;
struct RangeCell;
struct PlaceRating;

enum PlayerControl { PLAYER_PASSIVE = 0, PLAYER_COMPUTER = 1, PLAYER_HUMAN = 2 };
// The order of stocks, capacities, production totals, statistics and warnings; special steel is the
// economy's high steel.
enum PlayerResource { RES_IRON = 0, RES_ALDINIUM, RES_STEEL, RES_SPECIAL_STEEL, RES_ENERGY, RES_WATER, RES_COUNT };
// What a producer makes, as a bit mask.
enum ProducerMask : uint32_t {
  PRODUCES_WATER = 0x01,
  PRODUCES_IRON = 0x02,
  PRODUCES_ALDINIUM = 0x04,
  PRODUCES_ENERGY = 0x08,
  PRODUCES_STEEL = 0x10,
  PRODUCES_HIGH_STEEL = 0x20,
};
inline constexpr uint32_t kProducerBitOf[RES_COUNT] = {PRODUCES_IRON,   PRODUCES_ALDINIUM,  PRODUCES_STEEL,
                                                       PRODUCES_HIGH_STEEL, PRODUCES_ENERGY, PRODUCES_WATER};

// The mission flag bits of a player (mission_flags[0]), set by mission.def.
enum PlayerMissionFlag : uint8_t {
  MF_ERASE_UNITS = 0x01,
  MF_ERASE_INFRASTRUCTURE = 0x02,
  MF_ERASE_RESEARCH = 0x04,
  MF_INIT_GAME_DATA = 0x08,
  MF_MOVE_ISLAND_UNITS = 0x10,
  MF_HQ_SAVE = 0x20,
  MF_UNDESTROYABLE_EHQ = 0x40,
  MF_ERASE_EHQ = 0x80,
};

constexpr int kNeutralPlayer = 10;
// The owner of every wreck (the scrap piles).
constexpr int kScrapOwner = 11;

struct PlayerRecord {
  static constexpr int kAIBufferSizes[4] = {1024, 693668, 101 * 101, 9600};

  PlayerRecord();
  ~PlayerRecord();
  PlayerRecord(const PlayerRecord&) = delete;
  PlayerRecord& operator=(const PlayerRecord&) = delete;

  // The mission reset, on mission load and unload.
  void Reset();
  // The AI's work buffers; the session allocates them for each player at mission start.
  void AllocAIBuffers();
  void FreeAIBuffers();
  // Takes an entity out of this record's list, whatever its owner says; false when it is not in it.
  bool UnlinkEntity(Entity* e);

  int control = PLAYER_PASSIVE;
  std::string name;
  std::string isle_directory;  // "add_isle": where the grid finds the isle's cluster files
  int unit_speed = 0;          // 0..3
  int values_a[2] = {};
  int visibility_mask = 0;
  int alliance = 0;
  int state_value = 0;
  unsigned min_turn_time = 0, max_turn_time = 0;  // seconds
  uint8_t mission_flags[4] = {};
  float resources[RES_COUNT] = {};
  float capacities[RES_COUNT] = {};  // storage; the economy headquarters' level sets them
  float warning_levels[RES_COUNT] = {};
  int counters[6] = {};
  uint8_t low_warning_latch[RES_COUNT] = {};
  uint8_t empty_warning_latch[RES_COUNT] = {};
  uint8_t lost = 0;
  StringList lists[2];
  int next_entity_id = 1;
  int unit_limit_count = -1;  // -1: not counted
  EAIController* economy = nullptr;
  AIT* tactical_ai = nullptr;
  GroupOrderQueue* group_orders = nullptr;
  Entity* first_entity = nullptr;
  int values_b[8] = {};
  uint8_t* ai_buffers[4] = {};
  int iq = 0;
  // Carried-over units of the next mission take these when their flags are set (mission.def).
  uint8_t average_level_set = 0, average_upgrade_set = 0;
  int average_level = 0, average_upgrade = 0;
  float production_totals[RES_COUNT] = {};  // what the player's producers made in this mission
  float statistics[RES_COUNT] = {};         // the values the economy tick reports once a second
  int produced_units = 0;
  // The AI buffers as the units' work buffers; null while they are not allocated.
  uint8_t* footprint_mask() const { return ai_buffers[0]; }  // 32 x 32
  RangeCell* range_map() const;                              // 101 x 101
  uint8_t* range_bytes() const { return ai_buffers[2]; }     // 101 x 101
  PlaceRating* place_grid() const;                           // 20 x 20
  int index = 0;  // the player number, for the log line of the destructor

 private:
  void SetResourceDefaults();
};

struct PlayerTable {
  static constexpr int kPlayers = 13;
  int local_player = 0;
  PlayerRecord* records = nullptr;
  int count = 0;  // 13 while the game data is loaded
  PlayerRecord* get(int index) { return records && index >= 0 && index < count ? &records[index] : nullptr; }
  // The local player's alliance; 0 while its record does not exist.
  int LocalAlliance() {
    const PlayerRecord* own = get(local_player);
    return own ? own->alliance : 0;
  }
  // Allocates and constructs the 13 records (the data preparation); does nothing when they exist.
  void Create();
  // Destroys the records (the data release).
  void Destroy();
};

// The table; its records exist from the first call on until Destroy.
PlayerTable& thePlayerTable();

// The owning player of an entity id: its top 4 bits.
inline int PlayerOfEntityId(uint32_t id) { return static_cast<int>(id >> 28); }
inline uint32_t MakeEntityId(int player, uint32_t counter) {
  return (static_cast<uint32_t>(player) << 28) | (counter & 0x0FFFFFFFu);
}
