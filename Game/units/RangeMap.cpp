/*
 * Prepares the terrain bytes that movement searches read, works out the points a search may spend,
 * and paints the searched map into a texture. Each fill writes tile terrain first and then blocks
 * the cells under object footprints; the order matters because the terrain pass overwrites what
 * was blocked before. The planning fill does this in one call for what the local player detects,
 * while the real-time fill runs as steps that return the next state number and keep their data in
 * props.rt_state. Drawing comes after a search, since it reads the points left in the cells.
 */
#include "units/RangeMap.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "buildings/BTubeCenter.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/SightManager.h"
#include "render/CrTexture.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/RangeSearch.h"
#include "units/UnitBase.h"
#include "units/UnitProjection.h"

namespace {

constexpr int kCell = 3;  // world units per cell of the ground maps
// The exit mask: from its centre to its lower corner, and its span.
constexpr int kExitHalfSpan = 106;
constexpr int kExitSpan = kExitMaskSize * kCell;
// Ground more than this far above the reference height counts as blocked in the exit mask.
constexpr float kExitClimb = 20.0f;
// The real-time fill gathers object cells this far beyond its origin.
constexpr int kFillCellReach = 366;
// Object cells are 64 units wide, so 2048 of them cover offsets 0 to 131071.
constexpr int kObjectCellShift = 6;
constexpr int kObjectCells = 2048;

// The overlay: the band limits without attacks, the blues of an even and an odd number of attacks,
// the refusal colour and the alpha of every painted cell.
constexpr int64_t kNoAttackLimit = 124999;
constexpr int kBlueEven = 100, kBlueOdd = 244, kRefused = 144, kOverlayAlpha = 56;
constexpr int kOverlaySide = 128;
constexpr int kMaxAttackBands = 4;

UnitBase* theOwner = nullptr;
// Stays true after the owner is forgotten; FillRangeMapTerrain tests this flag and not the
// pointer.
bool theOwnerRecorded = false;

// The entities a fill looks at, each once.
class Candidates {
 public:
  // An entity can turn up in several object cells and again among the moving objects, so
  // duplicates are skipped. Entries past the cap are dropped, which also keeps the count within
  // RangeFillState::ids.
  void Add(Entity* e) {
    if (count_ >= kMaxBlockingCandidates) return;
    for (int i = 0; i < count_; ++i)
      if (list_[i] == e) return;
    list_[count_++] = e;
  }
  Entity* const* begin() const { return list_; }
  Entity* const* end() const { return list_ + count_; }

 private:
  Entity* list_[kMaxBlockingCandidates];
  int count_ = 0;
};

bool InWorld(const Entity* e) { return e->props.transp_id == -1; }
bool Airborne(const Entity* e) { return AttackInterface::IsAirborne(e); }
bool NonSolidTubeCenter(const Entity* e) { return e->TypeId() == kTypeTubeCenterId && !BTubeCenter::IsSolid(e); }
// The overlay fills see what the local player detects; the real-time fill uses the side of the
// unit's owner instead.
uint32_t LocalSide() { return SightManager::SideMask(thePlayerTable().local_player); }

// A ground offset as the grid takes it; the world's edge is as far as a map reaches.
unsigned Offset(int64_t v) { return static_cast<unsigned>(std::clamp<int64_t>(v, 0, 2 * kGridWorldHalf - 1)); }

// The cells of a square map of side cells (lower corner at world (x0, y0)) under the entity's
// footprint, laid centred on its position with one world unit per square. mirrored: the square r
// rows up in world y reads footprint row n - 1 - r.
template <typename F>
void ForEachFootprintCell(const Entity* e, bool mirrored, int64_t x0, int64_t y0, int side, F mark) {
  // An entity without a template or projection has size 0 and marks nothing.
  const UnitProjection* p = e->tmpl ? e->tmpl->projection.get() : nullptr;
  const int n = p ? p->get_size() : 0;
  const int64_t span = int64_t{side} * kCell;
  for (int k = 0; k < n; ++k) {
    // With n = 5 and x = 100 the columns cover world 98 to 102; with n = 4 they cover 98 to 101.
    const int64_t dx = int64_t{e->props.x} - n / 2 + k - x0;
    // Tested before the division: -1 / 3 truncates to 0 and would wrongly land in the first cell.
    if (dx < 0 || dx >= span) continue;
    for (int r = 0; r < n; ++r) {
      const int64_t dy = int64_t{e->props.y} - n / 2 + r - y0;
      if (dy < 0 || dy >= span) continue;
      // Up to nine squares fall into one cell, so mark may run repeatedly for it and must give the
      // same result each time.
      if (p->get_value(e->props.direction, k, mirrored ? n - 1 - r : r))
        mark(static_cast<int>(dx / kCell), static_cast<int>(dy / kCell));
    }
  }
}

// Replaces the slope class and keeps the other bits: 0x23 (kind 3, slope 2) becomes 0x43.
void BlockCell(RangeCell* map, int i, int j) {
  uint8_t& t = map[i * kRangeMapSide + j].terrain;
  t = static_cast<uint8_t>((t & ~kRangeSlopeMask) | kSlopeBlocked << kRangeSlopeShift);
}

// Terrain kind under the weather and slope class of the tile at each cell's lower corner; the map's
// lower corner is at offset (ox, oy).
void FillTerrain(RangeCell* map, int64_t ox, int64_t oy) {
  const int weather = static_cast<int>(theGameStateStruct().get_current_weather()->type);
  for (int i = 0; i < kRangeMapSide; ++i) {
    // Tiles are 16 units wide, so about five neighbouring cells read the same one. Cells beyond
    // the world's edge take the edge tile, because Offset clamps.
    const unsigned tx = Offset(ox + kCell * i) >> 4;
    for (int j = 0; j < kRangeMapSide; ++j) {
      const unsigned ty = Offset(oy + kCell * j) >> 4;
      const int kind = WeatherTerrainKind(theGrid->get_tile_terrain(tx, ty), weather);
      const int slope = theGrid->get_tile_slope(tx, ty);
      // Writes the whole byte, so blocks from an earlier fill vanish and footprints have to be
      // laid afterwards.
      map[i * kRangeMapSide + j].terrain =
          static_cast<uint8_t>((kind & kRangeKindMask) | (slope << kRangeSlopeShift & kRangeSlopeMask));
    }
  }
}

// The fill state of a unit, null (with a line) when its fill was never started.
RangeFillState* FillStateOf(UnitBase* u, const char* step) {
  // The cast also gives null when rt_state holds another kind of state; the callers then go back
  // to kRtStateFillStart.
  auto* s = dynamic_cast<RangeFillState*>(u->props.rt_state.get());
  if (!s) LogTai("\n%s: %08x has no range fill running, starting again", step, u->props.id);
  return s;
}

// The texture's pixels while it is locked for the overlay; nothing is drawn for a bad or empty slot.
class LockedTexture {
 public:
  explicit LockedTexture(int slot) : slot_(slot), locked_(crTLock(slot) == 0) {}
  ~LockedTexture() {
    if (locked_) crTUnlock(slot_);
  }
  // A copy would unlock the same slot a second time.
  LockedTexture(const LockedTexture&) = delete;
  LockedTexture& operator=(const LockedTexture&) = delete;
  void Clear(int side) {
    for (int y = 0; y < side && locked_; ++y)
      for (int x = 0; x < side; ++x) crTPutPixel(slot_, x, y, 0, 0, 0, 0);
  }
  void Put(int x, int y, int r, int g, int b, int a) {
    if (locked_) crTPutPixel(slot_, x, y, r, g, b, a);
  }

 private:
  int slot_;
  bool locked_;
};

}  // namespace

// ---- Budgets and the owner ----

int UnitBase::GetCellSize() const {
  if (!tmpl) return kCell;
  if (tmpl->move_type == MOVE_AIR) return 6;
  if (tmpl->move_type == MOVE_SMALL_WATER || tmpl->move_type == MOVE_WATER) return 9;
  return kCell;
}

int PlanningRangeCells() { return ShortRangePlanning ? kRangeCellsShort : kRangeCellsLong; }

// Example: 500 action points, 2 per move, 45 cells of size 3 give a reach of 270, so ap = 270.
// That pays for 135 moves, and energy is capped at the cost of those moves.
RangeBudgets GetRangeBudgets(const UnitBase* unit, int cells) {
  RangeBudgets b;
  // Also keeps the division by ap_per_move below from seeing zero.
  if (!unit || unit->props.ap_per_move <= 0) return b;
  const EntityProps& p = unit->props;
  // Only unchecked template data gets near the cap; beyond it the stored tenths would wrap.
  const int64_t reach = int64_t{p.ap_per_move} * cells * unit->GetCellSize();
  const int64_t ap = std::clamp<int64_t>(std::min<int64_t>(p.ap, reach), 0, kMaxRangeBudget);
  // The division comes first so that only whole moves count: 7 points at 2 per move pay energy for
  // 3 moves.
  const int64_t energy = std::min<int64_t>(p.energy, ap / p.ap_per_move * p.energy_per_move);
  b.ap = static_cast<int>(ap);
  b.energy = static_cast<int>(std::clamp<int64_t>(energy, 0, kMaxRangeBudget));
  return b;
}

uint16_t ToTenths(int64_t value) {
  // Clamping before the multiplication rules out overflow. 6553 gives 65530; 6554 and above give
  // 65540, which the next line holds at 65535. Negative values become 0.
  const int64_t tenths = std::clamp<int64_t>(value, 0, kMaxRangeBudget + 1) * 10;
  return static_cast<uint16_t>(std::min<int64_t>(tenths, 65535));
}

void SetRangeMapOwner(UnitBase* unit) {
  theOwner = unit;
  theOwnerRecorded = true;
}
UnitBase* RangeMapOwner() { return theOwner; }
bool RangeMapOwnerRecorded() { return theOwnerRecorded; }
// Call before the unit is destroyed, as DrawFootprint dereferences the owner. Another unit's
// record is left alone.
void ForgetRangeMapOwner(const UnitBase* unit) {
  if (theOwner == unit) theOwner = nullptr;
}

// An object listed in several cells is passed to f once per cell; callers that need it once
// collect through Candidates.
void ForEachCellObject(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const std::function<void(Entity*)>& f) {
  if (!theGrid) return;
  // The shift rounds negative offsets down, so they end below 0 and are clamped. Offsets 130 to
  // 432 give cells 2 to 6.
  const int64_t cx0 = std::max<int64_t>(x0 >> kObjectCellShift, 0), cy0 = std::max<int64_t>(y0 >> kObjectCellShift, 0);
  const int64_t cx1 = std::min<int64_t>(x1 >> kObjectCellShift, kObjectCells - 1);
  const int64_t cy1 = std::min<int64_t>(y1 >> kObjectCellShift, kObjectCells - 1);
  for (int64_t cx = cx0; cx <= cx1; ++cx)
    for (int64_t cy = cy0; cy <= cy1; ++cy) {
      // get_cell counts in 8-unit cells, hence the factor 8; the object list is read from the
      // first grid cell of each object cell.
      const GridCell* cell = theGrid->get_cell(static_cast<unsigned>(cx * 8), static_cast<unsigned>(cy * 8));
      if (!cell) continue;
      for (Entity* e : cell->objects)
        if (!e->props.BeingDestroyed()) f(e);
    }
}

// ---- The fills ----

void UnitBase::FillRangeMapTerrain() {
  if (!theOwnerRecorded || !range_map || !theGrid) return;
  // The corner lies 151 units below the unit, so cell 50 spans -1 to +1 around it and the unit
  // sits in the middle of the centre cell.
  const int64_t ox = int64_t{props.x} + kGridWorldHalf - kRangeMapHalfSpan;
  const int64_t oy = int64_t{props.y} + kGridWorldHalf - kRangeMapHalfSpan;
  FillTerrain(range_map, ox, oy);

  const uint32_t side = LocalSide();
  Candidates found;
  ForEachCellObject(ox, oy, ox + kRangeMapSpan - 1, oy + kRangeMapSpan - 1, [&](Entity* e) { found.Add(e); });
  // Moving objects come from their own list. Filtering here keeps irrelevant ones from using up
  // the candidate limit.
  for (Entity* e : theGrid->moving_objects())
    if (e != this && IsDetectedBy(e, side) && !Airborne(e)) found.Add(e);

  for (Entity* e : found) {
    // Objects from the cells were added unfiltered, so detection and the other conditions are
    // tested here for them too.
    if (!e->IsBlocking() || !InWorld(e) || e == this || !IsDetectedBy(e, side) || Airborne(e) ||
        NonSolidTubeCenter(e))
      continue;
    // Entity positions are world coordinates, so the offset corner is converted back.
    ForEachFootprintCell(e, true, ox - kGridWorldHalf, oy - kGridWorldHalf, kRangeMapSide,
                         [this](int i, int j) { BlockCell(range_map, i, j); });
  }
}

// (x, y) is the centre of the mask. Unlike the range map, the terrain kind is taken without the
// weather.
void UnitBase::FillExitMaskTerrain(int x, int y, float referenceHeight) {
  if (!theGrid) return;
  ExitMaskRows mask = AttackInterface::ExitMask();
  const int64_t x0 = int64_t{x} - kExitHalfSpan, y0 = int64_t{y} - kExitHalfSpan;
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      const unsigned ox = Offset(x0 + kCell * i + kGridWorldHalf), oy = Offset(y0 + kCell * j + kGridWorldHalf);
      const unsigned kind = static_cast<unsigned>(theGrid->get_tile_terrain(ox >> 4, oy >> 4)) & 15u;
      unsigned slope = static_cast<unsigned>(theGrid->get_tile_slope(ox >> 4, oy >> 4)) & 7u;
      if (const GridCell* cell = theGrid->get_cell(ox >> 3, oy >> 3)) {
        const int wx = static_cast<int>(ox) - kGridWorldHalf, wy = static_cast<int>(oy) - kGridWorldHalf;
        // Water surface counts as ground where it is higher. With a reference of 100, ground at
        // 120 still passes and 121 is blocked; lower ground is not blocked by this test.
        const float ground = std::max(theGrid->sample_height(wx, wy), static_cast<float>(cell->water_level));
        if (ground > referenceHeight + kExitClimb) slope = kSlopeBlocked;
      }
      uint32_t& word = mask[i][j];
      // Only the terrain and slope bits are replaced; the rest of the word belongs to other users
      // of the mask.
      word = (word & ~(kExitTerrainMask | kExitSlopeMask)) | kind << kExitTerrainShift | slope << kExitSlopeShift;
    }

  // Placement sees every object, whoever knows of it.
  Candidates found;
  const int64_t ox = x0 + kGridWorldHalf, oy = y0 + kGridWorldHalf;
  ForEachCellObject(ox, oy, ox + kExitSpan - 1, oy + kExitSpan - 1, [&](Entity* e) { found.Add(e); });
  for (Entity* e : theGrid->moving_objects())
    if (!Airborne(e)) found.Add(e);
  for (Entity* e : found) {
    // Dying entities are tested again because the moving list, unlike ForEachCellObject, does not
    // leave them out.
    if (!e->IsBlocking() || e->props.BeingDestroyed() || Airborne(e) || NonSolidTubeCenter(e)) continue;
    ForEachFootprintCell(e, true, x0, y0, kExitMaskSize, [mask](int i, int j) {
      mask[i][j] = (mask[i][j] & ~kExitSlopeMask) | uint32_t{kSlopeBlocked} << kExitSlopeShift;
    });
  }
}

// Fixes the map corner for the whole fill, so the later steps agree on it even if the position
// changes in between. A state already in rt_state is discarded.
int UnitBase::RTFindRangeFillStart() {
  auto state = std::make_unique<RangeFillState>();
  state->origin_x = props.x + kGridWorldHalf - kRangeMapHalfSpan;
  state->origin_y = props.y + kGridWorldHalf - kRangeMapHalfSpan;
  state->terrain_rows = 0;
  props.rt_state = std::move(state);
  return kRtStateFillTerrain;
}

// Runs twice: the first call fills the terrain and returns its own state, the second collects the
// ids and moves on.
int UnitBase::RTFindRangeFillTerrain() {
  RangeFillState* s = FillStateOf(this, "RTFindRangeFillTerrain");
  if (!s) return kRtStateFillStart;
  if (s->terrain_rows < kRangeMapSide) {
    if (range_map && theGrid) FillTerrain(range_map, s->origin_x, s->origin_y);
    // Set even without a map or grid; otherwise this step would repeat forever.
    s->terrain_rows = kRangeMapSide;
    return kRtStateFillTerrain;
  }
  // The ids are looked up again when the footprints are laid, a frame later.
  s->count = 0;
  if (!theGrid) return kRtStateFillUnits;
  Candidates found;
  ForEachCellObject(s->origin_x, s->origin_y, int64_t{s->origin_x} + kFillCellReach,
                    int64_t{s->origin_y} + kFillCellReach, [&](Entity* e) {
                      if (e->IsBlocking()) found.Add(e);
                    });
  const uint32_t side = SightManager::SideMask(props.owner);
  for (Entity* e : theGrid->moving_objects())
    if (e->IsBlocking() && e != this && IsDetectedBy(e, side) && !Airborne(e)) found.Add(e);
  // Ids are kept instead of pointers, since an entity may be deleted before the next step.
  for (Entity* e : found) s->ids[s->count++] = static_cast<int32_t>(e->props.id);
  return kRtStateFillUnits;
}

int UnitBase::RTFindRangeFillUnits() {
  RangeFillState* s = FillStateOf(this, "RTFindRangeFillUnits");
  if (!s) return kRtStateFillStart;
  const uint32_t side = SightManager::SideMask(props.owner);
  const int64_t x0 = int64_t{s->origin_x} - kGridWorldHalf, y0 = int64_t{s->origin_y} - kGridWorldHalf;
  for (int i = 0; i < s->count && range_map; ++i) {
    // Whatever died since the ids were taken is gone.
    Entity* e = theGameServer().FindEntityById(static_cast<uint32_t>(s->ids[i]));
    if (!e || !e->IsBlocking() || !InWorld(e) || e == this || !IsDetectedBy(e, side) || Airborne(e)) continue;
    ForEachFootprintCell(e, false, x0, y0, kRangeMapSide, [this](int ci, int cj) { BlockCell(range_map, ci, cj); });
  }
  // Frees the state, so s must not be used past this point.
  props.rt_state.reset();
  return kRtStateRun1;
}

// ---- The overlay ----

void UnitBase::DrawMoveRange(int textureSlot) {
  LockedTexture texture(textureSlot);
  // Cleared before the early return, so a unit that cannot move shows an empty overlay and not the
  // previous one.
  texture.Clear(kOverlaySide);
  if (props.ap_per_move <= 0 || !range_map) return;

  // Limits are in tenths like the cells. Without an attack cost the first band starts so high that
  // ordinary units stay in the lowest one.
  const int64_t a = props.ap_per_attack == 0 ? kNoAttackLimit : int64_t{props.ap_per_attack} * 10;
  const int64_t b = props.ap_per_attack == 0 ? kNoAttackLimit : int64_t{props.energy_per_attack} * 10;
  // The budget the search built the map with, so the bands agree with the reach queries; a map no
  // search recorded is read with the unit's own.
  RangeBudgets budget = RecordedRangeBudget(range_map);
  if (budget.ap == 0 && budget.energy == 0)
    budget = GetRangeBudgets(this, IsWaterUnit() ? kRangeCellsShort : kRangeCellsLong);
  // Cells hold what is left of the search budget, so the points outside it are added back. With
  // 500 points, a budget of 270 and a cell of 1000, the unit keeps 2300 + 1000 = 3300 tenths; at
  // 100 points per attack that is 3 attacks if the energy suffices, drawn in the odd blue.
  const int64_t apBase = int64_t{props.ap} * 10 - int64_t{budget.ap} * 10;
  const int64_t energyBase = int64_t{props.energy} * 10 - int64_t{budget.energy} * 10;

  for (int x = 0; x < kRangeMapSide; ++x)
    for (int y = 0; y < kRangeMapSide; ++y) {
      const RangeCell& c = range_map[x * kRangeMapSide + y];
      int best = 0, mark = 0;
      for (int s = 0; s < 8; ++s) {
        if (c.ap[s] > c.ap[best]) best = s;
        // If slots carry different refusal marks, the last nonzero one decides the colour.
        if (const int m = (c.marks[s] & kRangeMarkMask) >> kRangeMarkShift) mark = m;
      }
      // Map y runs along the texture's x, and map x runs upwards: x = 100 is row 1, x = 0 is row
      // 101. Row and column 0 stay transparent.
      const int px = y + 1, py = kRangeMapSide - x;
      // A cell counts as reachable only with both action points and energy left; refusal marks
      // show just on the others.
      if (c.ap[best] != 0 && c.energy[best] != 0) {
        const int64_t ap = c.ap[best] + apBase, energy = c.energy[best] + energyBase;
        int attacks = 0;
        while (attacks < kMaxAttackBands && ap >= (attacks + 1) * a && energy >= (attacks + 1) * b) ++attacks;
        texture.Put(px, py, 0, 0, attacks % 2 ? kBlueOdd : kBlueEven, kOverlayAlpha);
      } else if (mark == 1) {
        texture.Put(px, py, 0, kRefused, 0, kOverlayAlpha);
      } else if (mark != 0) {
        texture.Put(px, py, kRefused, 0, 0, kOverlayAlpha);
      }
    }
}

// Draws the recorded owner's footprint, not this unit's; without an owner the texture is only
// cleared.
void UnitBase::DrawFootprint(int dir, int textureSlot) {
  const TextureEntry* entry = crTGetEntry(textureSlot);
  if (!entry) return;
  const int side = std::min(entry->width, entry->height);
  LockedTexture texture(textureSlot);
  texture.Clear(side);
  const UnitProjection* p = theOwner && theOwner->tmpl ? theOwner->tmpl->projection.get() : nullptr;
  const int n = p ? p->get_size() : 0;
  // The footprint is centred: in a texture of side 64, a size of 10 covers pixels 27 to 36.
  for (int k = 0; k < n; ++k)
    for (int r = 0; r < n; ++r)
      if (p->get_value(dir, k, r)) texture.Put(side / 2 - n / 2 + k, side / 2 - n / 2 + r, 255, 255, 255, 255);
}

int RangeSlopeClassAt(int x, int y) {
  if (!theGrid) return 0;
  const unsigned gx = Offset(int64_t{x} + kGridWorldHalf) >> 3, gy = Offset(int64_t{y} + kGridWorldHalf) >> 3;
  const int h[5] = {theGrid->get_height(gx, gy), theGrid->get_height(gx + 1, gy), theGrid->get_height(gx - 1, gy),
                    theGrid->get_height(gx, gy + 1), theGrid->get_height(gx, gy - 1)};
  const auto [lo, hi] = std::minmax_element(h, h + 5);
  // Heights from 40 to 54 give 14 / 4 = 3; a difference of 16 or more gives the blocked class.
  return std::min((*hi - *lo) / 4, kSlopeBlocked);
}

// The window is written into cells 0 to 30 of the range map on both axes, with the unit in window
// cell 15. Those cells no longer hold the map's own terrain afterwards.
void FillTurnWindow(UnitBase* unit) {
  if (!unit || !unit->range_map || !theGrid) return;
  const int64_t x0 = int64_t{unit->props.x} - kTurnWindowHalf, y0 = int64_t{unit->props.y} - kTurnWindowHalf;
  for (int i = 0; i < kTurnWindowSide; ++i)
    for (int j = 0; j < kTurnWindowSide; ++j) {
      const unsigned tx = Offset(x0 + kCell * i + kGridWorldHalf) >> 4, ty = Offset(y0 + kCell * j + kGridWorldHalf) >> 4;
      const int kind = theGrid->get_tile_terrain(tx, ty), slope = theGrid->get_tile_slope(tx, ty);
      unit->range_map[i * kRangeMapSide + j].terrain =
          static_cast<uint8_t>((kind & kRangeKindMask) | (slope << kRangeSlopeShift & kRangeSlopeMask));
    }
  Candidates found;
  const int64_t ox = x0 + kGridWorldHalf, oy = y0 + kGridWorldHalf;
  // Searches further than the 93-unit window, so objects standing past its upper edge can still
  // block cells with their footprints.
  ForEachCellObject(ox, oy, ox + kTurnWindowReach, oy + kTurnWindowReach, [&](Entity* e) { found.Add(e); });
  const uint32_t side = LocalSide();
  for (Entity* e : theGrid->moving_objects())
    if (e != unit && IsDetectedBy(e, side) && !Airborne(e)) found.Add(e);
  for (Entity* e : found) {
    if (e == unit || !e->IsBlocking() || !InWorld(e) || Airborne(e) || NonSolidTubeCenter(e)) continue;
    ForEachFootprintCell(e, true, x0, y0, kTurnWindowSide,
                         [unit](int i, int j) { BlockCell(unit->range_map, i, j); });
  }
}
