#pragma once
// STUB: the root class of every game object, reduced to the members the frame driver and the
// terrain grid read; the game object model replaces it with the full class.
#include <cstdint>

#include "services/Quat.h"

struct UnitTemplate;
class ConstAnim;
class AnimPose;
class ObjectMeshRenderer;
struct TransparentObject;

constexpr uint32_t kEntityFlagPickVisited = 1u << 5;
constexpr uint32_t kEntityFlagTextureScroll = 1u << 12;  // the materials' texture scroll runs
constexpr uint32_t kEntityFlagHighlight = 1u << 21;
constexpr uint32_t kEntityFlagTurnFinished = 1u << 25;
// Bits 14-15: where the grid keeps the entity.
constexpr int kEntityGridShift = 14;
constexpr uint32_t kEntityGridMask = 3u << kEntityGridShift;
enum { GRID_MODE_STATIC = 0, GRID_MODE_MOVING = 1, GRID_MODE_NONE = 2 };

struct EntityProps {
  uint32_t flags = 0;
  int transp_id = -1;
  float destruction_time = -1.0f;
  float is_dead = 0.0f;
  int owner = 0;
  float x = 0, y = 0, z = 0;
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
  // Per-player bits: sight, radar, deep radar, heard.
  uint32_t visibility[4] = {};
  void* path = nullptr;  // the active path move record, null when none

  int GridMode() const { return static_cast<int>((flags & kEntityGridMask) >> kEntityGridShift); }
  void SetGridMode(int mode) {
    flags = (flags & ~kEntityGridMask) | (static_cast<uint32_t>(mode & 3) << kEntityGridShift);
  }
  bool BeingDestroyed() const { return destruction_time >= 0.0f; }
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

  uint32_t id = 0;
  const UnitTemplate* tmpl = nullptr;
  EntityProps props;
  Entity* nextOfPlayer = nullptr;
  Entity* nextSelected = nullptr;
  Entity* nextVisible = nullptr;  // the grid's visible-entity list
  // STUB: the drawing state, created and freed by the object drawing code (null until bound).
  ObjectMeshRenderer* renderer = nullptr;
};

// Bullets in flight.
class BulletList {
 public:
  static void Update(float gameTime);
};
