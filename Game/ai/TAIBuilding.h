#pragma once
// The tactical AI's entry for one building or armed tower that it knows, own or enemy, and the
// per-isle list of such entries. An own armed tower chooses its targets and fires through its
// entry during the real-time isle walk.
#include <cstdint>
#include <memory>

class Entity;
class TAIIsleCluster;

class TAIBuilding {
 public:
  static constexpr uint32_t REPAIR_HELP = 0x2;  // chosen to repair a group

  TAIBuilding(uint32_t id, TAIIsleCluster* where) : entityId(id), cell(where) {}
  virtual ~TAIBuilding() = default;

  // The attack target with the highest weighted value; gone, neutral and scrap entries leave the
  // entity's target list first.
  Entity* GetBestTarget();
  // Orders the attack; returns the next real-time state.
  int RTCommandAttack(Entity* target);
  // 12 while the entity is busy with its action, else 13.
  int AfterFireState();
  Entity* GetEntity() const;

  uint32_t entityId = 0;
  TAIIsleCluster* cell = nullptr;
  uint32_t buildingFlags = 0;
};

// Unique by entity id; owns its entries.
class TAIBuildingList {
 public:
  static constexpr uint16_t kGrowStep = 5;

  TAIBuildingList();
  virtual ~TAIBuildingList();
  TAIBuildingList(const TAIBuildingList&) = delete;
  TAIBuildingList& operator=(const TAIBuildingList&) = delete;

  // Nothing when the entity is listed already (or is null).
  void AddBuilding(Entity* entity, TAIIsleCluster* cell);
  TAIBuilding* Get(uint16_t index) const { return index < count ? entries[index] : nullptr; }
  uint16_t Count() const { return count; }
  bool Contains(uint32_t id) const;
  // Both free the entry.
  void Remove(TAIBuilding* entry);
  void RemoveAt(uint16_t index);
  // Frees every entry.
  void Clear();
  uint16_t Capacity() const { return capacity; }

 private:
  uint16_t count = 0;
  uint16_t capacity = kGrowStep;
  std::unique_ptr<TAIBuilding*[]> entries;
};
