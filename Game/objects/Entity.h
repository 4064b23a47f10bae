#pragma once
// STUB: the root class of every game object, reduced to the members the frame driver reads; the
// game object model replaces it with the full class.
#include <cstdint>

struct UnitTemplate;

constexpr uint32_t kEntityFlagHighlight = 1u << 21;
constexpr uint32_t kEntityFlagTurnFinished = 1u << 25;

struct EntityProps {
  uint32_t flags = 0;
  int transp_id = -1;
  float destruction_time = -1.0f;
  float is_dead = 0.0f;
  int owner = 0;
  float x = 0, y = 0, z = 0;
  // Two attack resource pairs: [pair][0] current value, [pair][1] required value.
  int attack[2][2] = {};
};

class Entity {
 public:
  virtual ~Entity() = default;
  virtual bool IsUnit() const { return false; }
  virtual bool IsBuilding() const { return false; }
  virtual void BuildActionPanel();
  virtual void ShowCommandMenu(Entity* target);
  virtual void HideCommandMenu(Entity* target);
  virtual void ScanAttackTargetsHere();

  uint32_t id = 0;
  const UnitTemplate* tmpl = nullptr;
  EntityProps props;
  Entity* nextOfPlayer = nullptr;
  Entity* nextSelected = nullptr;
  Entity* nextMoving = nullptr;  // the grid's moving-object list
};

// Bullets in flight.
class BulletList {
 public:
  static void Update(float gameTime);
};
