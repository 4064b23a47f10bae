#pragma once
// STUB: the unit base class, reduced to the move-range operations the frame driver calls; the
// units subsystem replaces it.
#include <cstdint>

#include "objects/Entity.h"

// A reach record: the arrival direction mask, then per direction two 16-bit costs and a third value.
struct ReachInfo {
  uint32_t directionMask = 0;
  struct { uint16_t cost1, cost2; uint32_t value; } dir[8] = {};
};

// The range search's "ship" flag, set for water and deep-water units.
extern bool theRangeSearchShipFlag;

class UnitBase : public Entity {
 public:
  bool IsUnit() const override { return true; }
  virtual bool IsWaterUnit() const { return false; }
  void BindSharedWorkBuffers();
  void ComputeMoveRange();
  void DrawMoveRange(int textureSlot);
  void FindTransporters();
  void BindPlayerWorkBuffers();
  // Newly allocated or null; the caller frees it.
  virtual ReachInfo* GetReachInfo(int x, int z);
  virtual int GetArrivalDir(int x, int z);  // 0..7, 200 unreachable
  uint8_t recharge_switch = 0;  // UnitAnt: recharge from the owner's energy reserve at turn start
  bool move_order_pending = false;  // the move-order state of a selected unit
};
