/*
 * Spreads a unit's points and energy outward from its start cell over a square map, keeping for a
 * cell and facing the best points found so far. The caller closes axes in the byte map, for which
 * RangeFootprintPass lays a body mask round refused cells, sets the step costs, calls Start and
 * then Pass until it returns false. A pass pops entries from lists threaded through the cells,
 * Expand prices the eight neighbours, and Offer stores an improvement, spreads it by turns in
 * place and queues it again. One-state profiles do the same with slot 0 and a single list. Budgets
 * are recorded by map address for later queries.
 */
#include "units/RangeSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "units/MovementCostTable.h"

namespace {

constexpr int kMaskSide = kFootprintMaskSide;
constexpr int kMaskCentre = 15;
// Sidesteps at 45 and 135 degrees, and backing up.
constexpr float kSidestepNear = 1.25f;
constexpr float kReverseFactor = 1.25f;

// m[a][b] holds the axis bits the body sweeps when it turns in place from facing a to b the
// shorter way, both ends included. From 7 to 1 the difference modulo 8 is 2, so it counts up
// through 7, 0, 1; from 0 to 6 it is 6, so it counts down through 0, 7, 6. A half turn needs all
// four axes, whichever way it goes.
struct SweepTable {
  uint8_t m[8][8];
  SweepTable() {
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b) {
        const int t = RangeTurnSteps(a, b);
        const int dir = ((b - a + 8) & 7) < 5 ? 1 : -1;
        int bits = 0;
        for (int i = 0, k = a; i <= t; ++i, k = (k + dir + 8) & 7) bits |= RangeAxisBit(k);
        m[a][b] = static_cast<uint8_t>(t == 4 ? 15 : bits);
      }
  }
};
const SweepTable theSweep;

// The key is the address of the map, so a budget belongs to the buffer and not to the unit. The
// static sits inside the function so that it exists at the first call.
std::unordered_map<const RangeCell*, RangeBudgets>& BudgetRecords() {
  static std::unordered_map<const RangeCell*, RangeBudgets> records;
  return records;
}

bool Inside(int x, int y) { return x >= 0 && x < kRangeMapSide && y >= 0 && y < kRangeMapSide; }

}  // namespace

int RangeSweepMask(int a, int b) { return theSweep.m[a & 7][b & 7]; }

const RangeProfile& RangeProfile::Vehicle() {
  static const RangeProfile p;
  return p;
}

// A soldier turns in place for a tenth per 45 degrees and never backs up or sidesteps.
const RangeProfile& RangeProfile::Infantry() {
  static const RangeProfile p{.one_state = true, .reverse = false, .sidesteps = false};
  return p;
}

// No terrain under an aircraft: the Air row only says where other aircraft hover.
const RangeProfile& RangeProfile::Aircraft() {
  // With cell_cost off the terrain factor is 1, and zero_cost_enters admits cells of cost 0, so
  // cells are closed to it by the axis bits of the byte map alone.
  static const RangeProfile p{.cell_size = 6, .cell_cost = false, .zero_cost_enters = true, .reverse_by_cost = false,
                              .ap_straight = 60, .ap_diag = 84, .energy_straight = 6, .energy_diag = 8.4f,
                              .sliced_forward_diag = 1.41f, .rounded_query_cells = true, .log_struck = false,
                              .walk_height = kWalkSurface};
  return p;
}

const RangeProfile& RangeProfile::Ship() {
  static const RangeProfile p{.cell_size = 9, .spare_marks = false, .ap_straight = 90, .ap_diag = 126,
                              .energy_straight = 9, .energy_diag = 12.59999943f, .ap_diag_factor = 125.99999237f,
                              .sliced_ap_diag = 126, .sliced_reverse_turn = true, .rounded_cells = true,
                              .log_struck = false, .walk_height = kWalkFixed};
  return p;
}

namespace {
// The single-precision constants lie a little below 4.2, 8.4, 12.6 and 126, and the product is
// kept wide before the truncation: AccMove 10 gives 41 and 125, APMove 1 gives 125.
uint16_t Truncated(int n, float factor) {
  // The step through int makes a product above 65535 wrap to 16 bits, where a direct conversion
  // from floating point would be undefined.
  return static_cast<uint16_t>(static_cast<int>(static_cast<double>(n) * static_cast<double>(factor)));
}
}  // namespace

// Costs are in tenths, like the budgets that callers multiply by 10. For the diagonal a sliced
// figure goes first, then the float factor, then the plain figure: a ship with apMove 1 pays 126
// in a sliced search and 125 in a whole one.
RangeStepCosts ComputeRangeStepCosts(const RangeProfile& p, int apMove, int accMove, bool sliced) {
  RangeStepCosts c;
  c.ap_straight = static_cast<uint16_t>(p.ap_straight * apMove);
  if (sliced && p.sliced_ap_diag)
    c.ap_diag = static_cast<uint16_t>(p.sliced_ap_diag * apMove);
  else if (p.ap_diag_factor > 0.0f)
    c.ap_diag = Truncated(apMove, p.ap_diag_factor);
  else
    c.ap_diag = static_cast<uint16_t>(p.ap_diag * apMove);
  c.energy_straight = static_cast<uint16_t>(p.energy_straight * accMove);
  c.energy_diag = Truncated(accMove, p.energy_diag);
  return c;
}

// The result picks the mark Refuse leaves on an entry that failed for reasons other than a closed
// axis. Profiles without spare_marks, such as the ship's, always get the points mark there.
bool ComputeRangeSpare(const RangeProfile& p, int ap, int energy, const RangeBudgets& b, int apMove, int accMove) {
  if (!p.spare_marks) return false;
  const uint16_t apLeft = static_cast<uint16_t>(ap - b.ap);
  const uint16_t energyLeft = static_cast<uint16_t>(energy - b.energy / 10);
  return apLeft > static_cast<uint16_t>(p.ap_straight * apMove) &&
         energyLeft > static_cast<uint16_t>(p.energy_straight * accMove);
}

// Coordinates (0, 0) mean no cell, both as a list head and as a link, so the corner cell itself
// can never wait in a list.
bool RangeLists::Empty() const {
  for (int f = 0; f < 8; ++f)
    if (head_x[f] || head_y[f]) return false;
  return true;
}

// Costs for all 256 terrain bytes are worked out once, because the search looks them up for every
// neighbour. A move type, kind or slope outside the table is refused and does not read past it.
// The map and byte pointers are kept, so both buffers must outlive the search.
RangeSearch::RangeSearch(const RangeProfile& profile, RangeCell* map, uint8_t* bytes, int moveType)
    : profile_(profile), map_(map), bytes_(bytes) {
  for (int t = 0; t < 256; ++t) {
    const int kind = t & kRangeKindMask, slope = (t & kRangeSlopeMask) >> kRangeSlopeShift;
    if (moveType < 0 || moveType >= kCostMoveTypes || kind >= kCostTerrainKinds || slope >= kSlopeClasses)
      cost_[t] = kCostRefused;
    else
      cost_[t] = MovementCostTable[moveType][kind][slope];
  }
}

// Offers the points of arrival facing c to the other facings of the same cell, where every axis
// swept on the way is open. With a turn cost of 1, 100 points and 40 energy at facing 0 give 98
// and 38 at facing 2. The arrival bits then name c, which is how a path finds the entry really
// driven into. These entries are not queued, since Expand charges the turn itself.
void RangeSearch::SetRangeCell(int x, int y, int c, int ap, int energy) {
  RangeCell& cell = At(x, y);
  const int open = bytes_[x * kRangeMapSide + y];
  for (int j = 0; j < 8; ++j) {
    if ((RangeSweepMask(c, j) & ~open) != 0) continue;
    const int t = RangeTurnSteps(c, j) * profile_.turn_cost;
    if (cell.ap[j] < ap - t && energy - t >= 0) {
      cell.ap[j] = static_cast<uint16_t>(ap - t);
      cell.energy[j] = static_cast<uint16_t>(energy - t);
      cell.marks[j] = static_cast<uint16_t>((cell.marks[j] & ~kArrivalMask) | c << kArrivalShift);
    }
  }
}

// Naming c as its own arrival marks an entry that was driven into, not turned to. The state bits
// are left alone for Requeue to change.
void RangeSearch::StoreRangeCell(int x, int y, int c, int w, int ap, int energy) {
  RangeCell& cell = At(x, y);
  cell.ap[c] = static_cast<uint16_t>(ap);
  cell.energy[c] = static_cast<uint16_t>(energy);
  cell.marks[c] =
      static_cast<uint16_t>((cell.marks[c] & ~(kArrivalMask | kLastStepMask)) | c << kArrivalShift | w << kLastStepShift);
  SetRangeCell(x, y, c, ap, energy);
}

// ap and energy come in tenths and must fit 16 bits. The lists are built afresh, so anything still
// waiting from an earlier search is forgotten.
void RangeSearch::Start(int x, int y, int facing, int ap, int energy) {
  RangeCell& cell = At(x, y);
  if (profile_.one_state) {
    SetOneStateCell(cell, facing, ap, energy);
    cell.marks[0] = static_cast<uint16_t>((cell.marks[0] & ~(kStateMask | kLastStepMask)) | kStateWaiting |
                                          kStartStep << kLastStepShift);
    cell.next_x[0] = cell.next_y[0] = 0;
    lists = RangeLists();
    lists.head_x[0] = lists.tail_x[0] = static_cast<uint8_t>(x);
    lists.head_y[0] = lists.tail_y[0] = static_cast<uint8_t>(y);
    return;
  }
  cell.ap[facing] = static_cast<uint16_t>(ap);
  cell.energy[facing] = static_cast<uint16_t>(energy);
  cell.marks[facing] =
      static_cast<uint16_t>((cell.marks[facing] & ~(kStateMask | kArrivalMask)) | kStateWaiting | facing << kArrivalShift);
  SetRangeCell(x, y, facing, ap, energy);
  // Every facing gets the start step, even those the unit cannot turn to, so that a route traced
  // back to this cell ends whichever entry it looks at.
  for (uint16_t& m : cell.marks) m = static_cast<uint16_t>((m & ~kLastStepMask) | kStartStep << kLastStepShift);
  cell.next_x[facing] = cell.next_y[facing] = 0;
  lists = RangeLists();
  lists.head_x[facing] = lists.tail_x[facing] = static_cast<uint8_t>(x);
  lists.head_y[facing] = lists.tail_y[facing] = static_cast<uint8_t>(y);
}

// Takes at most one entry from each list and returns whether any still wait. An entry that facing
// 0 adds to list 1 can be popped within the same pass.
bool RangeSearch::Pass() {
  if (profile_.one_state) {
    // One list: a pass is one pop.
    if (lists.Empty()) return false;
    const int x = lists.head_x[0], y = lists.head_y[0];
    RangeCell& cell = At(x, y);
    lists.head_x[0] = cell.next_x[0];
    lists.head_y[0] = cell.next_y[0];
    if (!lists.head_x[0] && !lists.head_y[0]) lists.tail_x[0] = lists.tail_y[0] = 0;
    cell.marks[0] = static_cast<uint16_t>((cell.marks[0] & ~kStateMask) | kStateExpanded);
    cell.next_x[0] = cell.next_y[0] = 0;
    ExpandOneState(x, y);
    return !lists.Empty();
  }
  for (int n = 0; n < 8; ++n) {
    // An empty list is not skipped: it yields cell (0, 0), which is handled like any other and
    // dropped by the x test below.
    const int x = lists.head_x[n], y = lists.head_y[n];
    RangeCell& cell = At(x, y);
    lists.head_x[n] = cell.next_x[n];
    lists.head_y[n] = cell.next_y[n];
    if (!lists.head_x[n] && !lists.head_y[n]) lists.tail_x[n] = lists.tail_y[n] = 0;
    cell.marks[n] = static_cast<uint16_t>((cell.marks[n] & ~kStateMask) | kStateExpanded);
    cell.next_x[n] = cell.next_y[n] = 0;
    // If the arrival is another facing, a turn in place has since beaten this entry. That facing
    // is queued in its own right and its expansion pays for the turn, so expanding here would
    // repeat the work.
    if (ArrivalOf(cell.marks[n]) == n && x != 0) Expand(x, y, n);
  }
  return !lists.Empty();
}

// A closed axis takes precedence over a lack of points. The mark goes on the neighbour's entry
// even if another route has reached it, and storing a route does not clear it, so a mark alone
// does not prove the entry unreached; its ap tells that.
void RangeSearch::Refuse(int x, int y, int facing, bool blocked) {
  if (sliced) return;
  const int mark = blocked ? kMarkAxis : spare ? kMarkSpare : kMarkPoints;
  uint16_t& m = At(x, y).marks[facing];
  m = static_cast<uint16_t>((m & ~kRangeMarkMask) | mark << kRangeMarkShift);
}

// The links live in the cells, one per facing, so a cell can stand in a given list just once.
// Appending one that already waits would cut off everything behind it; Requeue checks the state to
// prevent that.
void RangeSearch::Append(int f, int x, int y) {
  RangeCell& c = At(x, y);
  c.next_x[f] = c.next_y[f] = 0;
  if (!lists.head_x[f] && !lists.head_y[f]) {
    lists.head_x[f] = static_cast<uint8_t>(x);
    lists.head_y[f] = static_cast<uint8_t>(y);
  } else {
    RangeCell& tail = At(lists.tail_x[f], lists.tail_y[f]);
    tail.next_x[f] = static_cast<uint8_t>(x);
    tail.next_y[f] = static_cast<uint8_t>(y);
  }
  lists.tail_x[f] = static_cast<uint8_t>(x);
  lists.tail_y[f] = static_cast<uint8_t>(y);
}

void RangeSearch::PushFront(int f, int x, int y) {
  RangeCell& c = At(x, y);
  // The old head must be copied into the link before it is replaced, or the rest of the list is
  // lost.
  c.next_x[f] = lists.head_x[f];
  c.next_y[f] = lists.head_y[f];
  if (!lists.head_x[f] && !lists.head_y[f]) {
    lists.tail_x[f] = static_cast<uint8_t>(x);
    lists.tail_y[f] = static_cast<uint8_t>(y);
  }
  lists.head_x[f] = static_cast<uint8_t>(x);
  lists.head_y[f] = static_cast<uint8_t>(y);
}

namespace {
// The points a step leaves, formed wide as the energy step is and rounded once to single
// precision: 175 - 60 x 2.4 leaves 30.99999 (30 stored), 42 - 30 x 1.4 a little above 0.
float RangeStepLeft(int ap, double step, double turn) {
  return static_cast<float>(static_cast<double>(ap) - step - turn);
}
}  // namespace

void RangeSearch::Offer(int x, int y, int facing, int w, float ap, int energy) {
  const int a = static_cast<int>(ap);
  RangeCell& cell = At(x, y);
  if (cell.ap[facing] >= a) return;
  // Read before the store so that Requeue judges the entry by its state before this improvement.
  const int stateBefore = cell.marks[facing] & kStateMask;
  StoreRangeCell(x, y, facing, w, a, energy);
  Requeue(facing, x, y, stateBefore);
}

// An improved entry waits again: a new one at the tail, an expanded one at the head.
void RangeSearch::Requeue(int f, int x, int y, int stateBefore) {
  uint16_t& marks = At(x, y).marks[f];
  const bool listEmpty = !lists.head_x[f] && !lists.head_y[f];
  auto wait = [&] { marks = static_cast<uint16_t>((marks & ~kStateMask) | kStateWaiting); };
  if (stateBefore == 0) {
    wait();
    Append(f, x, y);
  } else if (stateBefore == kStateExpanded) {
    // Pushing the cell that already heads the list would make it its own successor, and the list
    // would never end.
    if (lists.head_x[f] != x || lists.head_y[f] != y) {
      wait();
      PushFront(f, x, y);
    }
  } else if (stateBefore == kStateWaiting && listEmpty) {
    Append(f, x, y);
  }
}

// Tries each direction w twice: backing into the neighbour with the facing opposite to w, then
// going forward or, failing that, sidestepping. Turns happen in this cell, so swept axes are
// checked against pc, while the body must also fit in the next cell, pn.
void RangeSearch::Expand(int x, int y, int f) {
  const RangeCell& here = At(x, y);
  const int a = here.ap[f], e = here.energy[f];
  const int pc = bytes_[x * kRangeMapSide + y];
  for (int w = 0; w < 8; ++w) {
    const int nx = x + kRangeDX[w], ny = y + kRangeDY[w];
    if (sliced && !Inside(nx, ny)) continue;
    const int pn = bytes_[nx * kRangeMapSide + ny];
    const float cost = CellCost(nx, ny);
    const double factor = profile_.cell_cost ? cost : 1.0;
    const bool enters = profile_.zero_cost_enters || cost != 0.0f;
    const int axis = RangeAxisBit(w);
    const bool blocked = !(axis & pn);
    // Odd facings are the diagonals. Where a profile has its own sliced forward factor, the two
    // modes differ: an aircraft with apMove 1 pays about 84.6 for a diagonal in a sliced search
    // and 84 otherwise.
    auto stepAP = [&](int facing, bool reverse = false) {
      if (!(facing & 1)) return static_cast<double>(costs.ap_straight);
      if (sliced && !reverse && profile_.sliced_forward_diag > 0.0f)
        return static_cast<double>(costs.ap_straight) * static_cast<double>(profile_.sliced_forward_diag);
      return static_cast<double>(costs.ap_diag);
    };
    auto stepEnergy = [&](int facing) { return facing & 1 ? costs.energy_diag : costs.energy_straight; };

    if (profile_.reverse) {
      // The opposite facing lies on the same axis, so the one axis test serves both. Going in
      // direction 2 means facing 6; the entry is stored under 6 with last step 2, and a path
      // traced back still moves along 2.
      const int r = w ^ 4;
      const bool allowed = (axis & pc) && !blocked && (RangeSweepMask(f, r) & ~pc) == 0 && enters;
      const double turn = RangeTurnSteps(f, r) * profile_.turn_cost;
      double step = profile_.reverse_by_cost ? stepAP(r, true) * kReverseFactor * factor : stepAP(r, true) * kReverseFactor;
      // Here the turn scales the step as well: with a straight cost of 90, factor 1 and a turn of
      // 1, the step is 90 x 2.25 = 202.5, against 112.5 without it.
      if (sliced && profile_.sliced_reverse_turn) step = stepAP(r, true) * (kReverseFactor * factor + turn);
      const float ap = RangeStepLeft(a, step, turn);
      const int energy = e - stepEnergy(r);
      if (!allowed || ap <= 0.0f || energy < 1)
        Refuse(nx, ny, r, blocked);
      else
        Offer(nx, ny, r, w, ap, energy);
    }

    int facing = w;
    bool allowed = false;
    float ap = 0.0f;
    int energy = 0;
    // When the axis is open in both cells but the turn to it is not, the step is refused and no
    // sidestep is tried.
    if (!blocked && (axis & pc)) {
      allowed = (RangeSweepMask(f, w) & ~pc) == 0 && enters;
      ap = RangeStepLeft(a, stepAP(w) * factor, RangeTurnSteps(f, w) * profile_.turn_cost);
      energy = e - stepEnergy(w);
    } else if (!blocked && profile_.sidesteps) {
      const int t = RangeTurnSteps(f, w);
      const int own = RangeAxisBit(f);
      // A sidestep keeps the facing, so its axis must be open in both cells, and it is priced by
      // the parity of the facing, not of the direction. Facing 0 and moving along 1 with a
      // straight cost of 60 and factor 1 takes 60 x 1.25 = 75.
      if ((own & pc) && (own & pn) && (t == 1 || t == 3) && enters) {
        allowed = true;
        facing = f;
        ap = RangeStepLeft(a, stepAP(f) * factor * (t == 1 ? kSidestepNear : kSidestepCostFactor), 0.0);
        energy = e - stepEnergy(f);
      }
    }
    if (!allowed || ap <= 0.0f || energy < 1)
      Refuse(nx, ny, facing, blocked);
    else
      Offer(nx, ny, facing, w, ap, energy);
  }
}

// Byte 0 closes a cell; a turn costs AP only, and a candidate must beat the cell's points before
// truncation.
void RangeSearch::ExpandOneState(int x, int y) {
  const RangeCell& here = At(x, y);
  const int a = here.ap[0], e = here.energy[0], f = ArrivalOf(here.marks[0]);
  for (int w = 0; w < 8; ++w) {
    const int nx = x + kRangeDX[w], ny = y + kRangeDY[w];
    if (sliced && !Inside(nx, ny)) continue;
    if (bytes_[nx * kRangeMapSide + ny] == 0) {
      Refuse(nx, ny, 0, true);
      continue;
    }
    const float cost = CellCost(nx, ny);
    const double step = w & 1 ? costs.ap_diag : costs.ap_straight;
    const float ap = RangeStepLeft(a, step * cost, RangeTurnSteps(f, w) * profile_.turn_cost);
    const int energy = e - (w & 1 ? costs.energy_diag : costs.energy_straight);
    if (cost == 0.0f || ap <= 0.0f || energy <= 0)
      Refuse(nx, ny, 0, false);
    else
      OfferOneState(nx, ny, w, ap, energy);
  }
}

// Because the comparison precedes the truncation, 30.4 replaces a stored 30 and is itself stored
// as 30, with the newer step and energy.
void RangeSearch::OfferOneState(int x, int y, int w, float ap, int energy) {
  RangeCell& cell = At(x, y);
  if (!(ap > static_cast<float>(cell.ap[0]))) return;
  const int stateBefore = cell.marks[0] & kStateMask;
  SetOneStateCell(cell, w, static_cast<int>(ap), energy);
  Requeue(0, x, y, stateBefore);
}

namespace {

// The body's half length hl and half width hw in cells; the square of half side `square` around
// the obstacle is tested, and within it whatever lies R + 0.7 or farther away stays open.
void FillFootprintMask(uint8_t* mask, int hl, int hw, int square) {
  const float reach = std::sqrt(static_cast<float>(hl * hl + hw * hw)) + 0.7f;
  for (int r = 0; r < kMaskSide; ++r)
    for (int c = 0; c < kMaskSide; ++c) {
      const int dr = r - kMaskCentre, dc = c - kMaskCentre;
      uint8_t v = 15;
      if (std::abs(dr) <= square && std::abs(dc) <= square &&
          std::sqrt(static_cast<float>(dr * dr + dc * dc)) < reach) {
        v = 0;
        if (std::abs(dc) > hw) v |= 1;
        if (std::abs(dr) > hw) v |= 4;
        if (std::abs(dr + dc) > 2 * hw) v |= 2;
        if (std::abs(dr - dc) > 2 * hw) v |= 8;
      }
      mask[r * kMaskSide + c] = v;
    }
}

constexpr int kTypeEID = 12, kTypeGenom = 16, kTypeOrca = 27;

}  // namespace

// Halves are rounded down before the margin: 5 by 3 cells give hl 2, hw 1 and a square of 3; with
// exit they become 3, 2 and 4.
void BuildRangeFootprintMask(uint8_t* mask, int lengthCells, int widthCells, bool exit) {
  const int margin = exit ? 1 : 0;
  const int hl = lengthCells / 2 + margin;
  FillFootprintMask(mask, hl, widthCells / 2 + margin, hl + 1);
}

void BuildShipFootprintMask(uint8_t* mask, int length, int width, int typeId, bool exit) {
  // Narrowing comes before the division into cells, so it can cost a whole cell: a width of 60
  // becomes 51, and hw drops from 3 to 2.
  if (typeId == kTypeOrca && !exit) width = static_cast<int>(static_cast<float>(width) * 0.85f);
  // Cell counts made odd: the half extents are then half the whole cells.
  const int hl = length / 9 / 2, hw = width / 9 / 2;
  // The caps limit the margin for long hulls: a length of 140 gives hl 7, which stays 7 with exit,
  // and the tested square stops at 8.
  if (exit)
    FillFootprintMask(mask, std::min(hl + 1, 7), std::min(hw + 1, 7), std::min(hl + 2, 8));
  else
    FillFootprintMask(mask, hl, hw, std::min(hl + 1, 7));
}

void BuildAircraftFootprintMask(uint8_t* mask, int width, int depth, int typeId) {
  const int hl = std::max(width, depth) / 6 / 2, hs = std::min(width, depth) / 6 / 2;
  const float reach = std::sqrt(static_cast<float>(hs * hs + hl * hl)) + 0.7f;
  // The axes by the body's shape: along the rows when it is at least as wide as deep.
  const bool wide = depth <= width;
  // A body deeper than it is wide is the same shape turned by 90 degrees, so the offset tests
  // below stay as they are and the bits swap in pairs.
  const uint8_t a0 = wide ? 1 : 4, a1 = wide ? 8 : 2, a2 = wide ? 4 : 1, a3 = wide ? 2 : 8;
  for (int r = 0; r < kMaskSide; ++r)
    for (int c = 0; c < kMaskSide; ++c) {
      const int dr = r - kMaskCentre, dc = c - kMaskCentre;
      uint8_t v = 15;
      if (std::abs(dr) <= hl + 1 && std::abs(dc) <= hl + 1 &&
          std::sqrt(static_cast<float>(dr * dr + dc * dc)) < reach) {
        v = 0;
        if (std::abs(dc) >= hs + 1) v |= a0;
        if (std::abs(dr) >= hs + 1) v |= a2;
        if (std::abs(dr - dc) >= 2 * hs + 1) v |= a1;
        // With hs 1 a sum of 2 opens this axis, while on the other side -2 is still closed and -3
        // is the first to open.
        if (dr + dc <= -(2 * hs + 1) || dr + dc >= 2 * hs) v |= a3;  // the band is one-sided
      }
      mask[r * kMaskSide + c] = v;
    }
  if (typeId != kTypeEID && typeId != kTypeGenom) return;
  // These two may hover right beside another aircraft, in every facing not pointing at it.
  auto at = [mask](int dr, int dc) -> uint8_t& { return mask[(kMaskCentre + dr) * kMaskSide + kMaskCentre + dc]; };
  // These writes replace what the loop put in the inner three by three cells, so they must follow
  // it. The centre stays closed, and each neighbour loses just the one axis that points at it.
  at(0, 0) = 0;
  at(0, 1) = at(0, -1) = static_cast<uint8_t>(15 - a2);
  at(1, 0) = at(-1, 0) = static_cast<uint8_t>(15 - a0);
  at(-1, -1) = at(1, 1) = static_cast<uint8_t>(15 - a1);
  at(-1, 1) = at(1, -1) = static_cast<uint8_t>(15 - a3);
}

// Bits are only ever cleared, so the byte map must start open, and the order of the obstacles does
// not matter. Refused cells outside lo..hi close nothing, though masks from inside may reach
// beyond it.
void RangeFootprintPass(const RangeSearch& search, const uint8_t* mask, uint8_t* bytes, int lo, int hi) {
  for (int x = lo; x <= hi; ++x)
    for (int y = lo; y <= hi; ++y) {
      if (!IsCostRefused(search.CellCost(x, y))) continue;
      // Clips the mask to the map: for x = 3 the first row used is 12, which lands on map row 3 -
      // 15 + 12 = 0.
      const int r0 = std::max(0, kMaskCentre - x), r1 = std::min(kMaskSide, kRangeMapSide - x + kMaskCentre);
      const int c0 = std::max(0, kMaskCentre - y), c1 = std::min(kMaskSide, kRangeMapSide - y + kMaskCentre);
      for (int r = r0; r < r1; ++r) {
        uint8_t* row = bytes + (x - kMaskCentre + r) * kRangeMapSide + (y - kMaskCentre);
        const uint8_t* m = mask + r * kMaskSide;
        for (int c = c0; c < c1; ++c) row[c] &= m[c];
      }
    }
}

// Must be renewed whenever a map is filled with another budget, since reach queries subtract it: a
// unit with 50 points, a budget of 40 and an entry of 250 tenths has 50 + 25 - 40 = 35 left.
void RecordRangeBudget(const RangeCell* map, const RangeBudgets& b) { BudgetRecords()[map] = b; }

// A map with no record yields a default RangeBudgets, and the lookup adds no entry for it.
RangeBudgets RecordedRangeBudget(const RangeCell* map) {
  const auto it = BudgetRecords().find(map);
  return it == BudgetRecords().end() ? RangeBudgets() : it->second;
}
