#pragma once
// A shot or an explosion: where it lands, when, which objects it hits and how much each takes. The
// whole outcome is decided when the bullet is made; the list only waits for the flight time, plays
// the impact and applies the damage.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/TAIUnitList.h"
#include "services/Vec3.h"

class Entity;
struct GroupFireQueue;

class Bullet {
 public:
  // The record's fixed part; each hit adds its id (4 bytes) and its damage (2 bytes).
  static constexpr size_t kRecordHeader = 43;
  static constexpr size_t kRecordPerHit = 6;

  Bullet();
  virtual ~Bullet();
  Bullet(const Bullet&) = delete;
  Bullet& operator=(const Bullet&) = delete;

  // A shot of shooter at aim (x, height, y) with an attack class; target may be null.
  void Create(Entity* shooter, const Vec3* aim, int attackClass, Entity* target);
  // The explosion of source at its own position.
  void CreateExplosion(Entity* source);
  // Direction, turn steps and the landing point; draws the miss roll and the spread.
  Vec3 ComputeImpactPoint(Entity* shooter, const Vec3* aim, Entity* target);
  // The record of the shot message, 43 + 6 n bytes.
  std::vector<uint8_t> WriteRecord() const;
  // False (with a log line, the bullet untouched) when the record is shorter than its hit count
  // says.
  bool ReadRecord(const uint8_t* record, size_t length);

  const Vec3& GetPosition() const { return impact; }
  float GetFlightTime() const { return flight_time; }
  float GetStartTime() const { return start_time; }
  void SetStartTime(float t) { start_time = t; }
  TAIUnitList* GetHits() { return &hits; }
  const std::vector<uint16_t>& GetDamages() const { return damages; }
  int GetDirection() const { return direction; }
  GroupFireQueue* GetQueue() const { return queue; }
  void SetAttackers(GroupFireQueue* q) { queue = q; }
  // Appends a hit with its damage.
  void AddHit(Entity* e, uint16_t damage);

  Vec3 impact = {0, 0, 0};
  float flight_time = 0.0f;
  float start_time = 0.0f;
  TAIUnitList hits;  // blank entries stay, so that damages line up
  GroupFireQueue* queue = nullptr;  // handed on, never freed here
  std::vector<uint16_t> damages;
  int32_t direction = 0;
  int8_t attack_class = -1;
  int32_t effect = -1;
  int32_t turn_steps_a = 0, turn_steps_b = 0;
  uint32_t serial = 0;
  uint32_t attacker_id = 0;
  uint8_t waiting = 0;

 private:
  // The candidates of the square impact +- r and of the movers within 200 units, each once.
  std::vector<Entity*> FindCandidates(int r) const;
};

// The bullets in flight; nodes own their bullets.
class BulletList {
 public:
  struct Node {
    Node* next = nullptr;
    Node* prev = nullptr;
    Bullet* bullet = nullptr;
  };
  // Resets the bullets' running number.
  BulletList();
  ~BulletList();
  BulletList(const BulletList&) = delete;
  BulletList& operator=(const BulletList&) = delete;

  Node* Add(Bullet* bullet);
  // Deletes the node's bullet; a node that is not in the list is left alone.
  void Remove(Node* node);
  void Clear();
  // In the list and not waiting for its shooter.
  bool IsActive(const Bullet* bullet) const;
  // Blanks the entity's entry in every hit list, keeping the damages aligned.
  void RemoveTarget(Entity* e);
  // Once per frame.
  void Update(float now);
  Node* Head() const { return head_; }

  static uint32_t serial_counter;

 private:
  Node* head_ = nullptr;
};
BulletList& theBulletList();
