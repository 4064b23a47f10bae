#include "units/AttackInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "objects/DirectionTables.h"
#include "scenario/UnitTemplate.h"
#include "core/ObjectFactory.h"
#include "services/CLogManager.h"
#include "services/Vec3.h"
#include "units/AircraftUnit.h"
#include "units/MovementCostTable.h"
#include "units/InfantryUnit.h"
#include "units/ShipUnit.h"
#include "units/VehicleUnit.h"

namespace {

constexpr int kTypeCreator = 10;
constexpr int kTypeScrap = 46;
constexpr int kMoveWheel = 2;
constexpr float kTwoPi = 6.2831855f;
// Far beyond the 131072-unit world, still exact in a float and an int.
constexpr float kPointLimit = 1048576.0f;

uint32_t theExitMask[kExitMaskSize][kExitMaskSize];
int theExitReach = 0;

// The farthest entry of a footprint mask that closes an axis, in cells from its centre.
int FootprintReach(const uint8_t* mask) {
  constexpr int c = 15;
  int reach = 0;
  for (int r = 0; r < kFootprintMaskSide; ++r)
    for (int s = 0; s < kFootprintMaskSide; ++s)
      if ((mask[r * kFootprintMaskSide + s] & kExitBits) != kExitBits)
        reach = std::max({reach, std::abs(r - c), std::abs(s - c)});
  return reach;
}

// Whether every cell whose blocking could close the axes of cell (i, j) lies inside the mask.
bool Seen(int i, int j) {
  const int lo = theExitReach, hi = kExitMaskSize - 1 - theExitReach;
  return i >= lo && i <= hi && j >= lo && j <= hi;
}

// Movement type, terrain class or slope class outside the table: the cell cannot be entered.
float ExitCost(int moveType, int kind, int slope) {
  if (moveType < 0 || moveType >= kCostMoveTypes || kind >= kCostTerrainKinds || slope >= kSlopeClasses)
    return kCostRefused;
  return MovementCostTable[moveType][kind][slope];
}

int LowestBit(uint32_t bits) {
  int k = 0;
  while (!(bits & (1u << k))) ++k;
  return k;
}

// Fills the outputs from cell (i, j) of the mask; false when the cell has no exit.
bool TakeCell(int i, int j, const Vec3* point, int step, Vec3* place, int* direction, int* bits) {
  const uint32_t word = theExitMask[i][j];
  const uint32_t exits = word & kExitBits;
  if (!exits) return false;
  place->x = point->x + static_cast<float>(step * (i - kExitMaskCentre));
  place->z = point->z + static_cast<float>(step * (j - kExitMaskCentre));
  const int d = (8 - LowestBit(exits)) & 7;
  if (direction) *direction = d;
  if (bits) *bits = static_cast<int>(exits);
  LogTai("\n x : %d y : %d dirs : %d , steep : %d", i, j, static_cast<int>(exits),
         static_cast<int>((word & kExitSlopeMask) >> kExitSlopeShift));
  if (i == kExitMaskCentre && j == kExitMaskCentre)
    LogTai("\n choosed direction = %d", d);
  else
    LogTai("\n choosed direction : %d", d);
  return true;
}

int AxisCount(uint32_t word) {
  int n = 0;
  for (int k = 0; k < 4; ++k) n += (word >> k) & 1;
  return n;
}

// Visits the centre, then ring by ring the cells with exits, each ring by rows then columns, until
// visit returns true.
template <class Visit>
bool VisitExitCells(Visit visit) {
  constexpr int c = kExitMaskCentre;
  if ((theExitMask[c][c] & kExitBits) && visit(c, c)) return true;
  for (int r = 1; r <= kExitMaskRings; ++r)
    for (int i = c - r; i <= c + r; ++i) {
      // The first and last rows of the ring whole, the rows between at their two ends.
      const int stride = (i == c - r || i == c + r) ? 1 : 2 * r;
      for (int j = c - r; j <= c + r; j += stride)
        if ((theExitMask[i][j] & kExitBits) && visit(i, j)) return true;
    }
  return false;
}

bool IsVehicle(const UnitTemplate* t) {
  return t && t->move_type != MOVE_AIR && t->move_type != MOVE_INFANTRY && t->move_type != MOVE_SMALL_WATER &&
         t->move_type != MOVE_WATER;
}

}  // namespace

int AttackInterface::GetPlacementStep(const UnitTemplate* t) {
  if (!t) return 0;
  if (t->move_type == 0) return 6;
  if (t->move_type == 5 || t->move_type == 6) return 9;
  return 3;
}

int AttackInterface::AngleToDirection(float angle) {
  const float* table = theDirectionAngles();
  int best = 0;
  float nearest = std::fabs(angle - table[0]);
  for (int k = 1; k < 8; ++k) {
    const float d = std::fabs(angle - table[k]);
    if (d < nearest) {
      nearest = d;
      best = k;
    }
  }
  return std::fabs(angle - kTwoPi) < nearest ? 0 : best;
}

ExitMaskRows AttackInterface::ExitMask() { return theExitMask; }

int& AttackInterface::ExitReach() { return theExitReach; }

void AttackInterface::ComputeExitMask(int x, int y, const UnitTemplate* t, float height) {
  theExitReach = 0;
  for (auto& row : theExitMask)
    for (uint32_t& word : row) word |= kExitBits;
  if (t && t->move_type == MOVE_AIR) {
    uint8_t mask[kFootprintMaskSide * kFootprintMaskSide] = {};
    AircraftUnit unit;
    unit.footprint_mask = mask;
    unit.ComputeExits(x, y, t, static_cast<int>(height));
    unit.footprint_mask = nullptr;
    theExitReach = FootprintReach(mask);
  } else if (t && t->move_type == MOVE_INFANTRY) {
    InfantryUnit unit;
    unit.ComputeExits(x, y, t, static_cast<int>(height));
  } else if (t && (t->move_type == MOVE_SMALL_WATER || t->move_type == MOVE_WATER)) {
    uint8_t mask[kFootprintMaskSide * kFootprintMaskSide] = {};
    ShipUnit unit;
    unit.footprint_mask = mask;
    unit.ComputeExits(x, y, t, static_cast<int>(height));
    unit.footprint_mask = nullptr;
    theExitReach = FootprintReach(mask);
  } else if (t) {
    uint8_t mask[kFootprintMaskSide * kFootprintMaskSide] = {};
    VehicleUnit unit;
    unit.footprint_mask = mask;
    unit.ComputeExits(x, y, t, static_cast<int>(height));
    unit.footprint_mask = nullptr;
    theExitReach = FootprintReach(mask);
  }
  // Scrap piles are placed where a wheeled unit could drive.
  const int moveType = !t ? -1 : t->type_id == kTypeScrap ? kMoveWheel : t->move_type;
  for (auto& row : theExitMask)
    for (uint32_t& word : row) {
      const int kind = static_cast<int>((word & kExitTerrainMask) >> kExitTerrainShift);
      const int slope = static_cast<int>((word & kExitSlopeMask) >> kExitSlopeShift);
      if (IsCostRefused(ExitCost(moveType, kind, slope))) word &= ~kExitBits;
    }
}

bool AttackInterface::FindExitDirection(Vec3* point, float height, const UnitTemplate* t, Vec3* place,
                                        int* direction, int* bits, bool wayOff) {
  if (!point || !place || !t) return false;
  if (!(std::fabs(point->x) < kPointLimit && std::fabs(point->z) < kPointLimit)) {
    LogTai("\nAttackInterface::FindExitDirection: point (%g, %g) outside the world", point->x, point->z);
    return false;
  }
  const int step = GetPlacementStep(t);
  const float s = static_cast<float>(step);
  point->x = s * std::trunc(point->x / s);
  point->z = s * std::trunc(point->z / s);
  if (t->type_id == kTypeCreator) {
    *place = *point;
    if (direction) *direction = 0;
    return true;
  }
  ComputeExitMask(static_cast<int>(point->x), static_cast<int>(point->z), t, height);
  return SearchExitMask(point, step, place, direction, bits, wayOff && IsVehicle(t));
}

bool AttackInterface::SearchExitMask(const Vec3* point, int step, Vec3* place, int* direction, int* bits,
                                     bool wayOff) {
  int ti = -1, tj = -1;
  // An unloaded vehicle is not put where ground beyond the mask may leave it no room at all.
  VisitExitCells([&](int i, int j) {
    if (wayOff && !Seen(i, j)) return false;
    ti = i, tj = j;
    return true;
  });
  if (ti < 0) return false;
  // Where it can turn: on a cell that opens one axis only its group's moves drive it along its line
  // towards their goal, and a way off behind it, or beyond a turn's moves ahead, is never taken.
  if (wayOff)
    VisitExitCells([&](int i, int j) {
      if (!Seen(i, j) || AxisCount(theExitMask[i][j] & kExitBits) < 2) return false;
      ti = i, tj = j;
      return true;
    });
  return TakeCell(ti, tj, point, step, place, direction, bits);
}
