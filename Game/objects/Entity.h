#pragma once
// STUB: the root class of every game object, reduced to the members the core, the frame driver and
// the terrain grid use; the game object model replaces it with the full class and its operations.
#include <cstdint>
#include <vector>

#include "objects/EntityFlags.h"
#include "services/Quat.h"
#include "services/Vec3.h"

struct UnitTemplate;
class ConstAnim;
class AnimPose;
class ObjectMeshRenderer;
struct TransparentObject;
class GuiWidget;
class TAIUnitList;

class Entity;

// One entry of the creation queue: what is built and how many.
struct CreationEntry {
  const UnitTemplate* tmpl = nullptr;
  int count = 0;
};

struct EntityProps {
  uint32_t flags = 0;
  uint32_t id = 0;
  uint8_t alive = 1;
  uint8_t work_state = 0;        // building switched on
  uint8_t recharge_inside = 0;   // a pillbox recharges the units inside it at turn start
  float service_energy = 0.0f;   // maintenance budget of this turn
  int transp_id = -1;
  float destruction_time = -1.0f;
  float is_dead = 0.0f;
  int owner = 0;
  Vec3 anim_position = {0, 0, 0};  // the drawing position: x, height, y
  int x = 0, y = 0, height = 0;  // the game position in world units
  Quat orientation = {0, 0, 0, 1};
  int direction = 0;  // 0-7
  // Covered cells (a cell is 8 grid units), first and last column and row.
  int cell_x0 = 0, cell_x1 = -1, cell_y0 = 0, cell_y1 = -1;
  ConstAnim* mesh = nullptr;
  uint32_t frame = 0;
  AnimPose* pose = nullptr;
  std::vector<int> node_effects;  // per model node the running emitter, -1 none; empty: absent
  std::vector<int> emitters;      // the running effect emitters; empty: none
  // Per-player bits.
  uint32_t seen_mask = 0, radar_mask = 0, deep_radar_mask = 0, heard_mask = 0;
  void* path = nullptr;  // the active path move record, null when none
  int energy = 0, energy_max = 0, energy_per_attack = 0;
  int ap = 0, ap_per_turn = 0, ap_per_attack = 0;
  std::vector<Entity*> cargo;
  std::vector<CreationEntry> creations;
  TAIUnitList* attackable_list = nullptr;  // not owned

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
  void RelightAllNodes();
  // STUB: the tree class draws its see-through crown here (entries the object renderer queued
  // for type-78 objects); the game object model replaces this with the class's own drawing.
  virtual void DrawTransparent(TransparentObject* entry, int pass);
  // Buildings, units and other objects except explosions.
  bool IsBlocking() const;
  int TypeId() const;

  const UnitTemplate* tmpl = nullptr;
  EntityProps props;
  ObjectMeshRenderer* renderer = nullptr;
  GuiWidget* help_tip = nullptr;
  int actions[16][5] = {};
  int action_count = 0;
  Entity* next = nullptr;
  Entity* next_selected = nullptr;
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
