#pragma once
// STUB: the root class of every game object, reduced to the members the core, the frame driver and
// the terrain grid use; the game object model replaces it with the full class and its operations.
#include <cstdint>
#include <vector>

#include "services/Quat.h"

struct UnitTemplate;
class ConstAnim;
class AnimPose;
class ObjectMeshRenderer;
struct TransparentObject;
class GuiWidget;
class TAIUnitList;

// Flag word bits.
constexpr uint32_t kEntityFlagEmittersPlaced = 1u << 1;   // visited by this frame's emitter pass
constexpr uint32_t kEntityFlagPickVisited = 1u << 5;
constexpr uint32_t kEntityFlagSelectable = 1u << 6;
constexpr uint32_t kEntityFlagAttackable = 1u << 7;
constexpr uint32_t kEntityFlagRestartOnLoop = 1u << 9;    // restart node emitters when the animation loops
constexpr uint32_t kEntityFlagRestartOnLoopB = 1u << 10;  // the same, for the buildings that set it
constexpr uint32_t kEntityFlagAnimLooped = 1u << 11;
constexpr uint32_t kEntityFlagAnimates = 1u << 12;
constexpr uint32_t kEntityFlagDamagedThisTurn = 1u << 16;
constexpr uint32_t kEntityFlagDamagedLastTurn = 1u << 17;
constexpr uint32_t kEntityFlagLocallyVisible = 1u << 20;  // seen, heard or on radar by the local side
constexpr uint32_t kEntityFlagHighlight = 1u << 21;
constexpr uint32_t kEntityFlagTurnFinished = 1u << 25;    // unit_is_active: an action is in progress
constexpr uint32_t kEntityFlagSwitchedOn = 1u << 28;
// Bits 14-15: where the grid keeps the entity.
constexpr int kEntityGridShift = 14;
constexpr uint32_t kEntityGridMask = 3u << kEntityGridShift;
enum { GRID_MODE_STATIC = 0, GRID_MODE_MOVING = 1, GRID_MODE_NONE = 2 };
// The four visibility masks, in their order.
enum { VIS_SEEN = 0, VIS_RADAR = 1, VIS_DEEP_RADAR = 2, VIS_HEARD = 3 };

class Entity;

// One entry of the creation queue: what is built and how many.
struct CreationEntry {
  const UnitTemplate* tmpl = nullptr;
  int count = 0;
};

struct EntityProps {
  uint32_t flags = 0;
  uint8_t alive = 1;
  uint8_t work_state = 0;        // building switched on
  uint8_t recharge_inside = 0;   // a pillbox recharges the units inside it at turn start
  float service_energy = 0.0f;   // maintenance budget of this turn
  int transp_id = -1;
  float destruction_time = -1.0f;
  float is_dead = 0.0f;
  int owner = 0;
  float x = 0, y = 0, z = 0;  // the drawing position: x, height, z
  // Two attack resource pairs: [pair][0] current value, [pair][1] required value.
  int attack[2][2] = {};
  int world_x = 0, world_z = 0;  // integer world position
  Quat orientation = {0, 0, 0, 1};
  int direction = 0;  // 0-7
  // Covered cells (a cell is 8 grid units), first and last column and row.
  int cell_x0 = 0, cell_x1 = -1, cell_y0 = 0, cell_y1 = -1;
  ConstAnim* model = nullptr;
  uint32_t frame = 0;
  AnimPose* pose = nullptr;
  std::vector<int> node_effects;  // per model node the running emitter, -1 none; empty: absent
  std::vector<int> emitters;      // the running effect emitters; empty: none
  // Per-player bits: sight, radar, deep radar, heard.
  uint32_t visibility[4] = {};
  void* path = nullptr;  // the active path move record, null when none
  int energy = 0, energy_max = 0;
  int ap = 0, ap_per_turn = 0;
  std::vector<Entity*> cargo;
  std::vector<CreationEntry> creations;
  TAIUnitList* group_list = nullptr;  // not owned

  int GridMode() const { return static_cast<int>((flags & kEntityGridMask) >> kEntityGridShift); }
  void SetGridMode(int mode) {
    flags = (flags & ~kEntityGridMask) | (static_cast<uint32_t>(mode & 3) << kEntityGridShift);
  }
  bool BeingDestroyed() const { return destruction_time >= 0.0f; }
};

class Entity {
 public:
  Entity();
  virtual ~Entity();
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  virtual bool IsUnit() const { return false; }
  virtual bool IsBuilding() const { return false; }
  // The first queued action.
  virtual void ProcessActions(float gameTime);
  // Per-frame update; may mark the entity dead or move its animation frame.
  virtual int Update(float gameTime);
  virtual void ClearActions() { action_count = 0; }
  // Shows or hides every mesh-node effect.
  virtual void SetNodeEffectsVisible(bool visible);
  virtual void UnbindMeshNodes() {}
  virtual void BindMeshNodes() {}
  virtual void BuildActionPanel();
  virtual void ShowCommandMenu(Entity* target);
  virtual void HideCommandMenu(Entity* target);
  virtual void ScanAttackTargetsHere();
  virtual bool IsSelectable() const { return true; }

  // Recomputes the covered cell rectangle from the position and the template's footprint size.
  void UpdateFootprintCells();
  // The mesh renderer relights every node at the next draw; nothing without a renderer.
  void ResetNodeAnimations();
  // STUB: the tree class draws its see-through crown here (entries the object renderer queued
  // for type-78 objects); the game object model replaces this with the class's own drawing.
  virtual void DrawTransparent(TransparentObject* entry, int pass);
  // Buildings, units and other objects except explosions.
  bool IsBlocking() const;
  int TypeId() const;

  uint32_t id = 0;
  const UnitTemplate* tmpl = nullptr;
  EntityProps props;
  ObjectMeshRenderer* renderer = nullptr;
  GuiWidget* help_tip = nullptr;
  int actions[16][5] = {};
  int action_count = 0;
  Entity* nextOfPlayer = nullptr;
  Entity* nextSelected = nullptr;
  Entity* nextVisible = nullptr;  // the grid's visible-entity list
};

// Bullets in flight.
class BulletList {
 public:
  static void Update(float gameTime);
  // Drops a deleted entity from every bullet's hit list.
  static void RemoveTarget(Entity* e);
};

// Recomputes the local player's visibility of every entity.
class SightManager {
 public:
  static void RecomputeAll();
};
