#include "units/ShipUnit.h"

#include <algorithm>
#include <cmath>

#include "buildings/BShipyard.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/Detection.h"
#include "objects/EntityFlags.h"
#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/Quat.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/MovementCostTable.h"
#include "units/RangeMap.h"
#include "units/RangePlanning.h"
#include "units/RangeSearch.h"
#include "units/UnitPath.h"
#include "units/UnitProjection.h"

namespace {

const RangeProfile& Profile() { return RangeProfile::Ship(); }

// The tactical AI's searches take the ship's own movement type: with the small-water row a ship on
// Water tiles (every harbour's berth) could never move.
int SearchMoveType(const UnitTemplate* t) { return t && t->move_type == MOVE_WATER ? MOVE_WATER : MOVE_SMALL_WATER; }

constexpr float kPi = 3.14159265358979f;
constexpr int kCell = 9;
constexpr int kCommandMove = 0x2000040, kCommandAttack = 0x2000041;
// The range map's corner lies 454 units below the ship and spans 909.
constexpr int kMapHalfSpan = 454, kMapSpan = kRangeMapSide * kCell;
// The turn window: 31 x 31 cells from 139 units below the ship.
constexpr int kTurnWindow = 31, kTurnHalfSpan = 139;
// The exit mask: 71 x 71 cells from 319 units below the point.
constexpr int kExitHalfSpan = 319;
constexpr int kTypeShipyard = 53, kTypeTidalPlant = 60, kTypeHarbour = 65;
constexpr int kPlayers = 13;

uint32_t LocalSide() { return SightManager::SideMask(thePlayerTable().local_player); }

// The terrain kind at a world point as the grid stores it; deep water where no cells are loaded.
int WaterKindAt(int64_t wx, int64_t wy) {
  const int64_t gx = wx + kGridWorldHalf, gy = wy + kGridWorldHalf;
  if (!theGrid || gx < 0 || gy < 0 || gx >= 2 * kGridWorldHalf || gy >= 2 * kGridWorldHalf) return TK_DeepWater;
  if (!theGrid->get_cell(static_cast<unsigned>(gx) >> 3, static_cast<unsigned>(gy) >> 3)) return TK_DeepWater;
  return theGrid->get_tile_terrain(static_cast<unsigned>(gx) >> 4, static_cast<unsigned>(gy) >> 4) & 15;
}

// A square of cells of 9 from a world corner: the range map, the turn window or the exit mask.
struct WaterArea {
  int64_t x0, y0;
  int span;  // world units covered from the corner
  bool Cell(int64_t wx, int64_t wy, int* i, int* j) const {
    if (wx < x0 || wy < y0 || wx - x0 >= span || wy - y0 >= span) return false;
    *i = static_cast<int>((wx - x0) / kCell);
    *j = static_cast<int>((wy - y0) / kCell);
    return true;
  }
};

// The footprint map centred on the entity's position, read with facing d.
template <typename F>
void ForEachFootprintPoint(const Entity* e, const UnitProjection* p, int d, F f) {
  const int n = p ? p->get_size() : 0;
  for (int k = 0; k < n; ++k)
    for (int r = 0; r < n; ++r)
      if (p->get_value(d, k, r)) f(int64_t{e->props.x} - n / 2 + k, int64_t{e->props.y} - n / 2 + r);
}

bool IsWaterBuilding(const Entity* e) {
  const int t = e->TypeId();
  return t == kTypeShipyard || t == kTypeTidalPlant || t == kTypeHarbour;
}

// A shipyard building with ships in its queue and a ship in its dock covers its second footprint.
const UnitProjection* WaterBuildingFootprint(Entity* e) {
  if (auto* yard = dynamic_cast<BShipyard*>(e); yard && !e->props.creations.empty() && !yard->IsDockFree())
    if (const UnitProjection* second = yard->GetProjection()) return second;
  return e->tmpl ? e->tmpl->projection.get() : nullptr;
}

// Every water building of every player, in the range-map facing of its direction.
template <typename F>
void ForEachWaterBuilding(F f) {
  for (int p = 0; p < kPlayers; ++p) {
    const PlayerRecord* rec = thePlayerTable().get(p);
    for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
      if (IsWaterBuilding(e)) f(e);
  }
}

// Whether a mover blocks a ship's plan: detected, not flying, not a boat below the surface.
bool BlocksShips(const Entity* self, const Entity* e, uint32_t side) {
  if (e == self || !e->IsBlocking() || !e->tmpl || e->tmpl->move_type == MOVE_AIR) return false;
  return !IsSubmergedBoat(e) && IsDetectedBy(e, side);
}

void SetSlope(RangeCell* map, int i, int j, int slope) {
  uint8_t& t = map[i * kRangeMapSide + j].terrain;
  t = static_cast<uint8_t>((t & ~kRangeSlopeMask) | slope << kRangeSlopeShift);
}

// Blocks the water buildings and the movers in the range-map cells of the area.
void BlockInMap(const ShipUnit* self, RangeCell* map, const WaterArea& area, uint32_t side, bool submergedView) {
  auto block = [&](Entity* e, const UnitProjection* p) {
    ForEachFootprintPoint(e, p, ToRangeFacing(e->props.direction), [&](int64_t wx, int64_t wy) {
      int i = 0, j = 0;
      if (area.Cell(wx, wy, &i, &j)) SetSlope(map, i, j, kSlopeBlocked);
    });
  };
  ForEachWaterBuilding([&](Entity* e) { block(e, WaterBuildingFootprint(e)); });
  if (!theGrid) return;
  for (Entity* e : theGrid->moving_objects()) {
    const bool blocks = submergedView ? e != self && IsSubmergedBoat(e) && IsDetectedBy(e, side) : BlocksShips(self, e, side);
    if (blocks) block(e, e->tmpl ? e->tmpl->projection.get() : nullptr);
  }
}

float CostOf(int moveType, uint32_t word) {
  const int kind = static_cast<int>((word & kExitTerrainMask) >> kExitTerrainShift);
  const int slope = static_cast<int>((word & kExitSlopeMask) >> kExitSlopeShift);
  if (moveType < 0 || moveType >= kCostMoveTypes || kind >= kCostTerrainKinds || slope >= kSlopeClasses)
    return kCostRefused;
  return MovementCostTable[moveType][kind][slope];
}

// Aircraft in the air; a landed one stands on the water like a ship.
bool InTheAir(const Entity* e) {
  if (!e->tmpl || e->tmpl->move_type != MOVE_AIR) return false;
  const auto* a = dynamic_cast<const AircraftUnit*>(e);
  return !a || a->air_status == AircraftUnit::kInTheAir;
}

bool InMap(int i, int j) { return i >= 0 && i < kRangeMapSide && j >= 0 && j < kRangeMapSide; }

}  // namespace

// ---- Life ----

ShipUnit::ShipUnit() {
  props.sight_half_angle = kPi;
  props.sight_cos = -1.0f;
  props.SetGridMode(GRID_MODE_MOVING);
  // An attack turns the turret or the aim, never the hull first.
  props.flags &= ~kEntityFlagTurnsToFire;
  min_ap_fraction = 0.04f;
}

ShipUnit::~ShipUnit() = default;

void ShipUnit::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(kCommandMove);
  AddPrimaryCommand(kCommandAttack);
}

int ShipUnit::InitModel() {
  UnitBase::InitModel();
  // The template is shared by every ship of the type.
  if (tmpl) const_cast<UnitTemplate*>(tmpl)->flags |= kTemplateFlagRadarVisible;
  return 0;
}

void ShipUnit::SetPosition(int x, int y, int, bool setDrawingPosition, bool regrid) {
  UnitBase::SetPosition(x, y, kWaterLevel, setDrawingPosition, regrid);
}

void ShipUnit::GetPosition(int* x, int* y, int* height) {
  if (x) *x = props.x;
  if (y) *y = props.y;
  if (height) *height = kWaterLevel;
}

// ---- The update on the water ----

bool ShipUnit::ShipMoveStep(float time) {
  if (props.keyframes.empty()) return false;
  MoveFrame f;
  if (PathMoveStep(time, &f) != 0) return true;
  AlignToTerrain(f.x, f.y, 0.0f, false);
  if (spume_nodes)
    for (const char* const* name = spume_nodes; *name; ++name) SetNamedNodeEffect(*name, true);
  if (props.mesh) {
    // The hull heels into turns.
    static const Vec3 kUp = {0, 1, 0}, kLong = {1, 0, 0};
    Quat heading, heel, q;
    heading.FromAxisAngle(&kUp, f.yaw);
    heel.FromAxisAngle(&kLong, f.lean / 5.0f);
    heel.Multiply(&heading, &q);
    SetOrientation(&q);
  }
  MoveFrameHook();
  return true;
}

bool ShipUnit::ShipAttackStep(float time) {
  if (!props.the_attack.bullet_ptr) return false;
  AttackFrame f;
  if (AttackSequenceStep(time, &f) != 0) return true;
  if (props.mesh) {
    static const Vec3 kUp = {0, 1, 0};
    Quat q;
    q.FromAxisAngle(&kUp, f.yaw);
    SetOrientation(&q);
    RelightAllNodes();
  }
  AttackFrameHook();
  return true;
}

void ShipUnit::RideWaves(float time) {
  const float x = static_cast<float>(props.x), y = static_cast<float>(props.y);
  props.anim_position.y = static_cast<float>(kWaterLevel) + 0.5f * theEngineServices().GetWaveHeight(x, y, time);
}

int ShipUnit::Update(float time) {
  // A frame with both a path and an attack runs both, the attack after the move.
  ShipMoveStep(time);
  ShipAttackStep(time);
  RideWaves(time);
  EmptyUpdateHook();
  if (sending_out && SendAllOutStep()) sending_out = 0;
  DestructionProgress progress;
  UpdateDestruction(time, &progress);
  return 0;
}

// ---- Planning on the water ----

void ShipUnit::ComputeMoveRange() { ComputeProfileRange(*this, Profile(), MOVE_WATER); }

UnitPath* ShipUnit::MakePath(int x, int y, int arrivalDir) {
  const float body = tmpl && tmpl->projection ? static_cast<float>(tmpl->projection->height) : 0.0f;
  return MakeProfilePath(*this, Profile(), x, y, arrivalDir, false, static_cast<float>(kWaterLevel) + body);
}

UnitPath* ShipUnit::MakePathWithSighting(int x, int y, int arrivalDir) {
  const float body = tmpl && tmpl->projection ? static_cast<float>(tmpl->projection->height) : 0.0f;
  return MakeProfilePath(*this, Profile(), x, y, arrivalDir, true, static_cast<float>(kWaterLevel) + body);
}

ReachInfo* ShipUnit::GetReachInfo(int x, int y) { return ProfileReachInfo(*this, Profile(), x, y); }
ReachInfo* ShipUnit::GetReachInfoAtCell(int cellX, int cellY) {
  return ProfileReachInfoAtCell(*this, Profile(), cellX, cellY);
}
int ShipUnit::GetArrivalDir(int x, int y) { return ProfileArrivalDir(*this, Profile(), x, y); }
int ShipUnit::RTFindRangeRun1() { return ProfileRangeRun1(*this, Profile()); }
int ShipUnit::RTFindRangeRun2() { return ProfileRangeRun2(*this, Profile()); }
bool ShipUnit::FindRoutePlace(const std::function<bool(int*, int*)>& goal, int* x, int* y, int* slot) {
  return ProfileRoutePlace(*this, Profile(), SearchMoveType(tmpl), goal, x, y, slot);
}

void ShipUnit::BuildFootprintMask(const UnitTemplate* t) {
  if (!t) t = tmpl;
  if (!footprint_mask || !t) return;
  BuildShipFootprintMask(footprint_mask, t->footprint.length, t->footprint.width, t->type_id, false);
}

void ShipUnit::BuildExitFootprintMask(const UnitTemplate* t) {
  if (!t) t = tmpl;
  if (!footprint_mask || !t) return;
  BuildShipFootprintMask(footprint_mask, t->footprint.length, t->footprint.width, t->type_id, true);
}

void ShipUnit::SetRangeCell(int f, int w, int ap, int energy, int cellX, int cellY) {
  if (!range_map || !range_bytes || !InMap(cellX, cellY)) return;
  RangeSearch(Profile(), range_map, range_bytes, MOVE_WATER).StoreRangeCell(cellX, cellY, f & 7, w & 15, ap, energy);
}

void ShipUnit::RelaxRangeCell(int cellX, int cellY, int f, int, int ap, int energy) {
  if (!range_map || !range_bytes || !InMap(cellX, cellY)) return;
  RangeSearch(Profile(), range_map, range_bytes, MOVE_WATER).SetRangeCell(cellX, cellY, f & 7, ap, energy);
}

void ShipUnit::FillWaterTerrain(int cx, int cy) {
  if (!range_map) return;
  const int64_t x0 = int64_t{cx} - kMapHalfSpan, y0 = int64_t{cy} - kMapHalfSpan;
  for (int i = 0; i < kRangeMapSide; ++i)
    for (int j = 0; j < kRangeMapSide; ++j)
      range_map[i * kRangeMapSide + j].terrain = static_cast<uint8_t>(WaterKindAt(x0 + kCell * i, y0 + kCell * j));
}

void ShipUnit::BlockWaterObstacles(int cx, int cy, uint32_t side, bool submergedView) {
  if (!range_map) return;
  const WaterArea area{int64_t{cx} - kMapHalfSpan, int64_t{cy} - kMapHalfSpan, kMapSpan};
  BlockInMap(this, range_map, area, side, submergedView);
}

void ShipUnit::ClearOwnCells(int cx, int cy) {
  if (!range_map || !tmpl) return;
  const WaterArea area{int64_t{cx} - kMapHalfSpan, int64_t{cy} - kMapHalfSpan, kMapSpan};
  ForEachFootprintPoint(this, tmpl->projection.get(), ToRangeFacing(props.direction), [&](int64_t wx, int64_t wy) {
    int i = 0, j = 0;
    if (area.Cell(wx, wy, &i, &j)) range_map[i * kRangeMapSide + j].terrain = TK_DeepWater;
  });
}

void ShipUnit::FillRangeMapTerrain() {
  UnitBase* owner = RangeMapOwner();
  if (!RangeMapOwnerRecorded() || !owner || !range_map) return;
  const int cx = owner->props.x, cy = owner->props.y;
  FillWaterTerrain(cx, cy);
  BlockWaterObstacles(cx, cy, LocalSide(), false);
  // The ship is never blocked by what lies under itself.
  ClearOwnCells(cx, cy);
}

void ShipUnit::UpdateTurnMask() {
  if (!range_map || !range_bytes || !footprint_mask) return;
  ClearRangeBuffers(*this);
  BuildFootprintMask(nullptr);
  const WaterArea area{int64_t{props.x} - kTurnHalfSpan, int64_t{props.y} - kTurnHalfSpan, kTurnWindow * kCell};
  for (int i = 0; i < kTurnWindow; ++i)
    for (int j = 0; j < kTurnWindow; ++j)
      range_map[i * kRangeMapSide + j].terrain =
          static_cast<uint8_t>(WaterKindAt(area.x0 + kCell * i, area.y0 + kCell * j));
  BlockInMap(this, range_map, area, LocalSide(), false);
  RangeSearch search(Profile(), range_map, range_bytes, MOVE_SMALL_WATER);
  RangeFootprintPass(search, footprint_mask, range_bytes, 0, kTurnWindow - 1);
  props.turn_mask = range_bytes[(kTurnWindow / 2) * kRangeMapSide + kTurnWindow / 2];
}

void ShipUnit::FillExitMaskTerrain(int x, int y, float) {
  ExitMaskRows m = AttackInterface::ExitMask();
  const WaterArea area{int64_t{x} - kExitHalfSpan, int64_t{y} - kExitHalfSpan, kExitMaskSize * kCell};
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      const uint32_t kind = static_cast<uint32_t>(WaterKindAt(area.x0 + kCell * i, area.y0 + kCell * j));
      m[i][j] = (m[i][j] & ~(kExitTerrainMask | kExitSlopeMask)) | kind << kExitTerrainShift;
    }
  auto block = [&](const Entity* e, const UnitProjection* p) {
    ForEachFootprintPoint(e, p, ToRangeFacing(e->props.direction), [&](int64_t wx, int64_t wy) {
      int i = 0, j = 0;
      if (area.Cell(wx, wy, &i, &j)) m[i][j] = (m[i][j] & ~kExitSlopeMask) | uint32_t{kSlopeBlocked} << kExitSlopeShift;
    });
  };
  ForEachWaterBuilding([&](Entity* e) { block(e, WaterBuildingFootprint(e)); });
  if (!theGrid) return;
  // Placement sees everything alive but aircraft in the air.
  for (Entity* e : theGrid->moving_objects()) {
    if (e->props.BeingDestroyed() || !e->tmpl) continue;
    if (InTheAir(e)) continue;
    block(e, e->tmpl->projection.get());
  }
}

void ShipUnit::ComputeExits(int x, int y, const UnitTemplate* t, int) {
  if (!t) t = tmpl;
  LogTai("\n Computing exits for water units ( %s )", t ? t->name.c_str() : "");
  BuildExitFootprintMask(t);
  FillExitMaskTerrain(x, y, 0.0f);
  if (!footprint_mask) return;
  const int moveType = t ? t->move_type : MOVE_WATER;
  ExitMaskRows m = AttackInterface::ExitMask();
  constexpr int c = 15;
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      if (!IsCostRefused(CostOf(moveType, m[i][j]))) continue;
      for (int r = std::max(0, c - i); r < kFootprintMaskSide && i - c + r < kExitMaskSize; ++r) {
        const uint8_t* mrow = footprint_mask + r * kFootprintMaskSide;
        for (int s = std::max(0, c - j); s < kFootprintMaskSide && j - c + s < kExitMaskSize; ++s)
          m[i - c + r][j - c + s] &= ~kExitBits | mrow[s];
      }
    }
}

// A ship needs no fill start: its fill keeps no state.
int ShipUnit::RTFindRangeStart() {
  return StartRangeSearchState(*this, SearchMoveType(tmpl)) ? kRtStateFillTerrain : kRangeRtDone;
}

int ShipUnit::RTFindRangeFillTerrain() {
  FillWaterTerrain(props.x, props.y);
  return kRtStateFillUnits;
}

int ShipUnit::RTFindRangeFillUnits() {
  BlockWaterObstacles(props.x, props.y, SightManager::SideMask(props.owner), false);
  // As for the player's map: a ship launched in its shipyard's dock stands inside the yard's
  // footprint, and blocked there it could never sail out.
  ClearOwnCells(props.x, props.y);
  return kRtStateRun1;
}
