#pragma once
// Reading a unit's range map: its cells, the conversions between cells and world points, the
// points the unit has beyond the map's budget and the best arrival slot of a cell. The placing
// searches and the tactical AI's steps share them.
#include <algorithm>
#include <cstdint>

#include "core/ObjectFactory.h"
#include "scenario/UnitTemplate.h"
#include "units/RangeMap.h"
#include "units/RangeSearch.h"
#include "units/UnitBase.h"

namespace rangecells {

// The move cells the AI's budget is taken over.
constexpr int kMoveCellsForBase = 45;

inline bool IsInfantry(const UnitBase& u) { return u.tmpl && u.tmpl->move_type == MOVE_INFANTRY; }
inline const RangeCell& Cell(const UnitBase& u, int i, int j) { return u.range_map[i * kRangeMapSide + j]; }
inline int CellOf(int world, int unitAt, int cellSize) { return (world - unitAt) / cellSize + kRangeMapCentre; }
inline int WorldOf(int cell, int unitAt, int cellSize) { return (cell - kRangeMapCentre) * cellSize + unitAt; }
inline bool InMap(int i, int j) { return i >= 0 && i < kRangeMapSide && j >= 0 && j < kRangeMapSide; }
inline int64_t SquaredCellDistance(int ax, int ay, int bx, int by) {
  const int64_t dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

// What the unit has beyond the budget its map was searched with: a cell value v leaves
// base + v / 10 points.
inline int APBase(const UnitBase& u) {
  const int64_t reach = int64_t{u.props.ap_per_move} * kMoveCellsForBase * u.GetCellSize();
  return static_cast<int>(u.props.ap - std::min<int64_t>(u.props.ap, reach));
}

// The slot with the most points left (the first on ties) and its value; a soldier's single entry
// with the slot it arrived in.
struct BestSlot {
  int slot = 0;
  int value = 0;
};
inline BestSlot BestSlotOf(const UnitBase& u, const RangeCell& c) {
  if (IsInfantry(u)) return {ArrivalOf(c.marks[0]), c.ap[0]};
  BestSlot b{0, c.ap[0]};
  for (int s = 1; s < 8; ++s)
    if (c.ap[s] > b.value) b = {s, c.ap[s]};
  return b;
}

}  // namespace rangecells
