#pragma once
// The facing range search shared by the movement classes: from the unit's cell it spreads over the
// range map, one entry per cell and facing, keeping in each entry the action points and energy
// left (in tenths), the facing it arrived in and the step that brought it there. A profile holds
// what differs between vehicles, infantry, aircraft and ships.
#include <cstdint>

#include "objects/Entity.h"
#include "units/RangeMap.h"
#include "units/UnitWorkBuffers.h"

// Range-map directions: k odd is diagonal; world direction d is (8 - k) mod 8.
constexpr int kRangeDX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kRangeDY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kStartStep = 10;  // the last-step field of the start cell

// Marks word of an entry.
constexpr uint16_t kStateMask = 7;
constexpr uint16_t kStateWaiting = 3, kStateExpanded = 2;
constexpr int kArrivalShift = 3, kLastStepShift = 6;
constexpr uint16_t kArrivalMask = 7u << kArrivalShift, kLastStepMask = 15u << kLastStepShift;
constexpr int kMarkSpare = 1, kMarkAxis = 2, kMarkPoints = 3;

inline int RangeAxisBit(int k) { return 1 << (k & 3); }
inline int RangeTurnSteps(int a, int b) {
  const int d = a > b ? a - b : b - a;
  return d < 8 - d ? d : 8 - d;
}
// The axes the body passes turning from a to b the short way, both ends included.
int RangeSweepMask(int a, int b);
inline int ToRangeFacing(int worldDir) { return (8 - (worldDir & 7)) & 7; }
inline int ToWorldDir(int facing) { return (8 - (facing & 7)) & 7; }

inline int ArrivalOf(uint16_t marks) { return (marks & kArrivalMask) >> kArrivalShift; }
inline int LastStepOf(uint16_t marks) { return (marks & kLastStepMask) >> kLastStepShift; }
inline int RefusalOf(uint16_t marks) { return (marks & kRangeMarkMask) >> kRangeMarkShift; }
// The facing a vehicle drove into the cell with, for its entry in facing f: the entry may have been
// made by a turn in place, so the arrival facing is followed twice.
inline int EnteredFacing(const RangeCell& c, int f) { return ArrivalOf(c.marks[ArrivalOf(c.marks[f])]); }

// A one-state cell (infantry) keeps its values in entry 0: d, the last step into it, is also the
// facing there.
inline void SetOneStateCell(RangeCell& c, int d, int ap, int energy) {
  c.ap[0] = static_cast<uint16_t>(ap);
  c.energy[0] = static_cast<uint16_t>(energy);
  c.marks[0] = static_cast<uint16_t>((c.marks[0] & ~(kArrivalMask | kLastStepMask)) | (d & 7) << kArrivalShift |
                                     (d & 15) << kLastStepShift);
}

// What a movement class changes in the search.
struct RangeProfile {
  int cell_size = 3;       // world units per cell; also the walk step of a path
  bool one_state = false;  // one entry per cell, its facing in the marks (infantry)
  bool cell_cost = true;   // the AP step is multiplied by the cost of the cell entered
  bool zero_cost_enters = false;  // a cost of 0 is a free cell rather than a closed one (aircraft)
  bool reverse = true;
  bool reverse_by_cost = true;  // the reverse step pays the cell's cost too
  bool sidesteps = true;
  bool spare_marks = true;  // refusals beyond the capped budget get mark 01 when points are left
  int turn_cost = 1;        // tenths per 45 degrees turned in place
  // Step costs in tenths per APMove / AccMove: straight = cell_size x 10 and cell_size; the
  // diagonal AP step is ap_diag x APMove, the diagonal energy step AccMove x energy_diag truncated.
  int ap_straight = 30, ap_diag = 42;
  int energy_straight = 3;
  float energy_diag = 4.2f;
  // When set, the diagonal AP step is APMove x ap_diag_factor truncated (ships: one tenth short of
  // 126); the tactical AI's search pays sliced_ap_diag x APMove instead.
  float ap_diag_factor = 0.0f;
  int sliced_ap_diag = 0;
  // When set, the tactical AI's forward moves and sidesteps ending in a diagonal facing pay the
  // straight step times this (aircraft: 1.41); its reverse moves keep ap_diag.
  float sliced_forward_diag = 0.0f;
  // The tactical AI's reverse step of ships: step x (1.25 x cost + t) - t, t the turn steps.
  bool sliced_reverse_turn = false;
  // World points map to trunc(d / cell_size + 50.5): for every operation (ships) or only for the
  // reach queries and the arrival direction (aircraft); otherwise 50 + d / cell_size.
  bool rounded_cells = false;
  bool rounded_query_cells = false;
  bool log_struck = true;  // opening the start facing writes "Avoiding unit struck"
  enum WalkHeight : uint8_t { kWalkGround, kWalkSurface, kWalkFixed };
  WalkHeight walk_height = kWalkGround;  // what a path's test height follows, before its offset

  static const RangeProfile& Vehicle();
  static const RangeProfile& Infantry();
  static const RangeProfile& Aircraft();
  static const RangeProfile& Ship();
};

// The four step costs of one search, in tenths.
struct RangeStepCosts {
  uint16_t ap_diag = 0, ap_straight = 0, energy_diag = 0, energy_straight = 0;
};
// sliced: the costs of the tactical AI's search.
RangeStepCosts ComputeRangeStepCosts(const RangeProfile& p, int apMove, int accMove, bool sliced = false);

// Whether the unit keeps points beyond the capped budget: it decides mark 01 against 11.
bool ComputeRangeSpare(const RangeProfile& p, int ap, int energy, const RangeBudgets& b, int apMove, int accMove);

// The eight work lists, threaded through the cells' link fields; (0, 0) is empty.
struct RangeLists {
  uint8_t head_x[8] = {}, head_y[8] = {}, tail_x[8] = {}, tail_y[8] = {};
  bool Empty() const;
};

// The time-sliced search's record while it runs.
struct RangeSearchState : RealTimeState {
  RangeLists lists;
  uint8_t start_facing = 0;
  uint8_t move_type = 0;
  RangeStepCosts costs;
};

class RangeSearch {
 public:
  RangeSearch(const RangeProfile& profile, RangeCell* map, uint8_t* bytes, int moveType);

  // The cost of the cell's terrain for the movement type; above 10 it cannot hold the unit.
  float CellCost(int x, int y) const { return cost_[map_[x * kRangeMapSide + y].terrain]; }
  // Turns in place from facing c to every facing the body can sweep to (the turn closure).
  void SetRangeCell(int x, int y, int c, int ap, int energy);
  // Arrives at a cell in facing c by step w, then the turn closure.
  void StoreRangeCell(int x, int y, int c, int w, int ap, int energy);
  // The start entry with its turn closure; the only work is that entry.
  void Start(int x, int y, int facing, int ap, int energy);
  // One pop per facing list; false once every list is empty after the pass.
  bool Pass();
  void Run() {
    while (Pass()) {
    }
  }

  RangeStepCosts costs;
  bool spare = false;
  bool sliced = false;  // the tactical AI's form: neighbours bound-checked, no refusal marks
  RangeLists lists;

 private:
  RangeCell& At(int x, int y) { return map_[x * kRangeMapSide + y]; }
  void Expand(int x, int y, int f);
  void ExpandOneState(int x, int y);
  void OfferOneState(int x, int y, int w, float ap, int energy);
  void Refuse(int x, int y, int facing, bool blocked);
  void Offer(int x, int y, int facing, int w, float ap, int energy);
  void Append(int f, int x, int y);
  void PushFront(int f, int x, int y);
  void Requeue(int f, int x, int y, int stateBefore);

  const RangeProfile& profile_;
  RangeCell* map_;
  uint8_t* bytes_;
  float cost_[256];
};

// Footprint masks: entry (r, c) holds the axes open for a centre at (r - 15, c - 15) from an
// obstacle cell. lengthCells and widthCells are whole cells; exit adds one cell of margin.
void BuildRangeFootprintMask(uint8_t* mask, int lengthCells, int widthCells, bool exit);
// Ships, from the hull's extents in world units: cells of 9 made odd, the tested square at most 7
// (8 for exits) cells; the exit mask keeps a cell more and ignores UnitOrca's narrower width.
void BuildShipFootprintMask(uint8_t* mask, int length, int width, int typeId, bool exit);
// Aircraft, from the footprint's width and depth in world units (cells of 6 made odd); UnitEID and
// UnitGenom may stand in the cells right beside the obstacle. Exits use the same mask.
void BuildAircraftFootprintMask(uint8_t* mask, int width, int depth, int typeId);
// ANDs the mask around every cell of lo..hi (both axes) that cannot hold the unit.
void RangeFootprintPass(const RangeSearch& search, const uint8_t* mask, uint8_t* bytes, int lo, int hi);

// The budgets a range map was built with; the reach queries answer with them.
void RecordRangeBudget(const RangeCell* map, const RangeBudgets& b);
RangeBudgets RecordedRangeBudget(const RangeCell* map);
