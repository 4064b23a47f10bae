#pragma once
// A group of the tactical AI: own units that move, fight, repair or travel together, or a cluster
// of enemy units that the AI recognised and tracks. The group keeps each unit's per-player group
// link and registration bit in step with its list.
#include <cstdint>
#include <memory>

#include "ai/TAIUnitList.h"

class Entity;
class PathPointList;
class TAIGroupList;
class TAIIsleCluster;

class TAIGroup {
 public:
  // Own statuses (status, savedStatus).
  enum Status : uint8_t {
    FREE = 0, WAIT_FOR_CONTACT = 1, DEFENCE = 2, KAMIKAZE_DEFENCE = 3, EXPLORE = 4, MOVE = 5, JOIN = 6,
    DEFEND_POINT = 7, DEFEND_UNIT = 8, PATROL = 9, BUILDING = 10, FIGHT = 11, DESTROYED = 12, DAMAGED = 13,
    FLEE = 14, REPAIR = 15, COLLECT = 16, CONVOY = 17, GROWING = 18, INTER_ISLE = 19
  };
  // Enemy statuses; values below ENEMY_FIRST are own groups.
  enum EnemyStatus : uint8_t {
    ENEMY_IN_CONTACT = 50, ENEMY_AGAINST_BUILDING = 51, ENEMY_HAS_OPPONENT = 52, ENEMY_NO_OPPONENT = 53,
    ENEMY_DESTROYED = 54, ENEMY_AROUND_BUILDING = 55
  };
  static constexpr uint8_t ENEMY_FIRST = 50;
  // Fight statuses.
  enum FightStatus : uint8_t {
    NO_FIGHT = 0, NEAR_TO_VICTORY = 1, WINNING = 2, FIGHT_ATTACK_MODE = 3, FIGHT_DEFENCE_MODE = 4, CLOSE = 5,
    LOSSING = 6, NEAR_TO_LOSS = 7, FIGHT_FLEE = 8, FIGHT_BUILDING = 20
  };
  // Flag bits.
  static constexpr uint32_t WAS_ATTACKED = 0x1;
  static constexpr uint32_t CHOOSED = 0x2;
  static constexpr uint32_t HELP = 0x4;
  static constexpr uint32_t REPAIR_HELP = 0x8;
  static constexpr uint32_t MOVING = 0x10;
  static constexpr uint32_t VISIBLE = 0x20;
  static constexpr int kVisibleBufferShift = 6;
  static constexpr uint32_t kVisibleBufferMask = 3u << kVisibleBufferShift;
  static constexpr int kTypeShift = 8;
  static constexpr uint32_t kTypeMask = 3u << kTypeShift;
  static constexpr uint32_t STATE_CHANGED = 0x400;
  static constexpr uint32_t REPAIR_BOOKED = 0x800;  // cleared with REPAIR_HELP
  // Group types (bits 8-9).
  enum Type : uint32_t { TYPE_UNKNOWN = 0, TYPE_LAND = 1, TYPE_AIR = 2, TYPE_WATER = 3 };
  static constexpr uint8_t kNoPlayer = 255;

  // An enemy or temporary group: no player.
  TAIGroup();
  // An own group of the player, in the isle's lists.
  TAIGroup(uint8_t player, TAIGroupList* ownList, TAIGroupList* enemyList);
  // Clears the link and bit of every unit still in it (unless it has no player).
  virtual ~TAIGroup();
  TAIGroup(const TAIGroup&) = delete;
  TAIGroup& operator=(const TAIGroup&) = delete;

  // Takes the list over; links written, maximum health added to startEnergy.
  void SetUnits(TAIUnitList* list, uint8_t newStatus);
  // Nothing for a null or dying unit.
  void AddUnit(Entity* unit);
  // A group left empty is destroyed at once.
  void RemoveUnit(Entity* unit);
  void RemoveUnitAt(uint16_t index);
  void AbsorbGroup(TAIGroup* other);
  void UpdateGroupType();
  uint32_t GroupType() const { return (flags & kTypeMask) >> kTypeShift; }
  bool CanAcceptUnit(Entity* unit);
  // The first UnitAnt or UnitSpider.
  Entity* FindServiceUnit() const;
  bool CanAttackObjects();
  bool EnergyReserveOk() const;
  bool IsSmall() const;
  bool IsLowEnergy();
  // Strong enough to leave for an attack, by the settings of its player's AI.
  bool GrowingGroupReady();
  // No repairer outside the group serves ships or aircraft: both false, the argument untouched.
  bool FindOutsideWaterRepairer(Entity** repairer) const;
  bool FindOutsideAirRepairer(Entity** repairer) const;
  static bool HasAnt(const Entity* e);
  // Squared world distance within which the group has arrived.
  int ArrivalRadius() const;
  // The movement type of the group's path search; 10 for an empty group.
  int GroupMoveType() const;
  // Turn close.
  void ResetTurnMarks();
  bool IsOwn() const { return status < ENEMY_FIRST; }
  Entity* FirstUnit() const;
  void ComputeEnergyRatio();
  // Every unit scans its sight; what they saw goes into seenEnemies and the player's masks.
  void SightPass();
  // Drops the entries whose unit no longer exists.
  void RemoveMissingUnits();

  float damageRatio = 0.0f;
  float energyRatio = 1.0f;
  float myPower = 0.0f;
  float compareGroup = 0.0f;
  bool pathEnded = false;
  bool hasCargo = false;
  bool convoyReady = false;
  bool pathChanged = false;
  int32_t startEnergy = 0;
  int32_t losses = 0, damages = 0;
  int32_t repairEnergy = 0;
  int32_t pathPoint = 0, nextPathPoint = 0;
  uint32_t flags = 0;
  uint8_t player = kNoPlayer;
  uint8_t status = FREE, savedStatus = FREE;
  uint8_t fightStatus = NO_FIGHT;
  std::unique_ptr<TAIUnitList> units;
  TAIGroup* enemyGroup = nullptr;
  TAIGroup* attackerGroup = nullptr;
  std::unique_ptr<TAIUnitList> seenEnemies;  // made on first use
  TAIGroupList* ownList = nullptr;
  TAIGroupList* enemyList = nullptr;
  TAIGroup* targetGroup = nullptr;
  uint32_t targetId = 0;
  uint32_t repairerId = 0;
  TAIGroup* secondTargetGroup = nullptr;
  std::unique_ptr<TAIUnitList> dangerList;
  std::unique_ptr<TAIUnitList> orderList;
  TAIIsleCluster* homeCell = nullptr;
  int32_t targetCellX = -1, targetCellY = -1;
  std::unique_ptr<PathPointList> path;
  // The number its AI gives it for the log; 0 for a group made outside an AI.
  uint32_t serial = 0;
  // Where an enemy group's last unit was seen, for handing its role on when it empties.
  int32_t lastX = 0, lastY = 0;
  // The squared grid reach of this turn's move.
  int32_t reachSquared = 0;

 private:
  void Link(Entity* unit);
  void Unlink(Entity* unit);
  void AfterRemoval();
};

// Distances in world units squared; the sentinels make a missing party lose every nearest search.
constexpr float kNoUnitDistance = 1000000.0f;
constexpr float kNoGroupDistance = 10000000.0f;
float UnitDistance3D(const Entity* a, const Entity* b);
float DistanceToFirstUnit(const TAIGroup* group, const Entity* e);
float GroupDistance(const TAIGroup* a, const TAIGroup* b);
float MinGroupDistance(const TAIGroup* a, const TAIGroup* b);
// The 2D distance divided by the larger placement step of the two (1 up to a step of 3).
float ScaledDistance(const Entity* a, const Entity* b);

// The groups of an isle, in order; the list does not own them.
class TAIGroupList {
 public:
  static constexpr uint16_t kGrowStep = 5;

  TAIGroupList();
  virtual ~TAIGroupList() = default;
  TAIGroupList(const TAIGroupList&) = delete;
  TAIGroupList& operator=(const TAIGroupList&) = delete;

  void Push(TAIGroup* group);
  // Ordered by the zone of the home cell: groups near the headquarters first.
  void InsertByPriority(TAIGroup* group);
  // With clearTargets, no remaining group keeps it as its target group.
  void Remove(TAIGroup* group, bool clearTargets);
  void RemoveAt(uint16_t index);
  TAIGroup* Get(uint16_t index) const { return index < count ? groups[index] : nullptr; }
  uint16_t Count() const { return count; }
  bool Contains(const TAIGroup* group) const;
  void Clear();
  uint16_t Capacity() const { return capacity; }

 private:
  void Grow();

  uint16_t count = 0;
  uint16_t capacity = kGrowStep;
  std::unique_ptr<TAIGroup*[]> groups;
};
