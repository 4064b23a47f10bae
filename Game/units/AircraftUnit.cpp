/*
 * Carries an aircraft through take-off, flight, attack and landing, and decides where it may set
 * down, rise and fly. A command first asks CanLand or CanTakeOff; Land and TakeOff then only
 * record a manoeuvre and a target height, and Update works through it frame by frame and changes
 * air_status at the end. The landing, take-off and exit tests share one exit mask: obstacles are
 * written into it as slope, then the axes the body would cover are closed around them, so a result
 * must be read before the next mask is built. Range searches and paths go through the common
 * profile functions, while this code marks the aircraft that stand in the way.
 */
#include "units/AircraftUnit.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/SightManager.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/DefBlock.h"
#include "services/GameConstants.h"
#include "services/NumberUtils.h"
#include "services/StrFormat.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/MovementCostTable.h"
#include "units/RangeMap.h"
#include "units/RangePlanning.h"
#include "units/TransitionLines.h"
#include "units/UnitProjection.h"

namespace {

const RangeProfile& Profile() { return RangeProfile::Aircraft(); }

// World units per cell, for the range map and the exit mask alike; SetPosition snaps aircraft to
// multiples of it.
constexpr int kCell = 6;
constexpr int kCentre = kRangeMapCentre;
constexpr int kCommandMove = 0x2000040, kCommandAttack = 0x2000041;
constexpr int kCommandLand = 0x200004A, kCommandTakeOff = 0x200004B;
constexpr int kVoiceLand = 7, kVoiceTakeOff = 8;
constexpr int kNetFlight = 8;
// The landing test of the move marker looks at a small square.
constexpr int kSmallLandingMask = 17;
// The 31 x 31 window of the turn mask, the aircraft in cell (15, 15).
constexpr int kTurnWindow = 31;
constexpr float kTwoPi = 6.28318530718f;
constexpr uint32_t kLandingFieldBits = 0x7FF;  // axis, terrain and slope bits of an exit-mask word

bool InCell(int x, int y) { return x >= 0 && x < kRangeMapSide && y >= 0 && y < kRangeMapSide; }

uint32_t LocalSide() { return SightManager::SideMask(thePlayerTable().local_player); }

// An aircraft in the air; anything else of movement type 0 (a drone) flies too.
bool InTheAir(const Entity* e) {
  // air_status changes only when a manoeuvre ends, so a descending aircraft still counts as in the
  // air and a climbing one still counts as landed. An entity without a template never counts.
  if (!e || !e->tmpl || e->tmpl->move_type != MOVE_AIR) return false;
  const auto* a = dynamic_cast<const AircraftUnit*>(e);
  return !a || a->air_status == AircraftUnit::kInTheAir;
}

// Entities a test looks at, each once and at most 768.
class Obstacles {
 public:
  void Add(Entity* e) {
    // Once the list is full, further entities are left out without notice, so the tests then see
    // only those added first.
    if (!e || list_.size() >= static_cast<size_t>(kMaxBlockingCandidates)) return;
    if (std::find(list_.begin(), list_.end(), e) == list_.end()) list_.push_back(e);
  }
  const std::vector<Entity*>& list() const { return list_; }

 private:
  std::vector<Entity*> list_;
};

// Every world square of the entity's footprint map, centred on its position, read with facing d.
template <typename F>
void ForEachFootprintPoint(const Entity* e, int d, F f) {
  // A template without a projection has size 0 and yields no points. With size 12 and x = 600 the
  // columns run from 594 to 605; 64-bit sums keep positions near the int limits from overflowing.
  const UnitProjection* p = e->tmpl ? e->tmpl->projection.get() : nullptr;
  const int n = p ? p->get_size() : 0;
  for (int k = 0; k < n; ++k)
    for (int r = 0; r < n; ++r)
      if (p->get_value(d, k, r)) f(int64_t{e->props.x} - n / 2 + k, int64_t{e->props.y} - n / 2 + r);
}

// The range-map cell of a world point around (cx, cy), false off the map.
bool RangeCellOf(int cx, int cy, int64_t wx, int64_t wy, int* i, int* j) {
  *i = kCentre + static_cast<int>((wx - cx) / kCell);
  *j = kCentre + static_cast<int>((wy - cy) / kCell);
  // The indices are written even when the point is off the map, so callers must check the result
  // before using them. Division rounds toward zero, so offsets from -5 to 5 all fall in the centre
  // cell and 6 starts the next.
  return InCell(*i, *j);
}

// Replaces only the slope bits of the cell; the other bits of the terrain byte stay as they were.
void SetSlope(RangeCell* map, int i, int j, int slope) {
  uint8_t& t = map[i * kRangeMapSide + j].terrain;
  t = static_cast<uint8_t>((t & ~kRangeSlopeMask) | slope << kRangeSlopeShift);
}

// Slope class 4 under the footprints of the other aircraft in the air that side perceives.
void MarkFlyingAround(const AircraftUnit* self, RangeCell* map, int cx, int cy, uint32_t side, bool blockingOnly) {
  if (!theGrid) return;
  for (Entity* e : theGrid->moving_objects()) {
    // Aircraft the side does not perceive are skipped, so the range it is shown does not give them
    // away.
    if (e == self || !InTheAir(e) || !IsDetectedBy(e, side) || (blockingOnly && !e->IsBlocking())) continue;
    ForEachFootprintPoint(e, ToRangeFacing(e->props.direction), [&](int64_t wx, int64_t wy) {
      int i = 0, j = 0;
      if (RangeCellOf(cx, cy, wx, wy, &i, &j)) SetSlope(map, i, j, kSlopeBlocked);
    });
  }
}

void ClearTerrainClasses(RangeCell* map) {
  for (int i = 0; i < kRangeMapCells; ++i) map[i].terrain &= static_cast<uint8_t>(~kRangeKindMask);
}

// ---- The landing mask: a square of the exit mask with 6-unit cells ----

struct LandingSquare {
  // A view of the one mask that AttackInterface holds, not a copy: Block is const and still writes
  // through it, and every square built overwrites the same cells.
  ExitMaskRows m;
  int n;
  int64_t x0, y0;  // world lower corner
  bool Inside(int64_t wx, int64_t wy, int* i, int* j) const {
    // This test must come before the division: an offset of -1 divided by 6 rounds to 0 and would
    // wrongly fall in the first cell.
    if (wx < x0 || wy < y0) return false;
    *i = static_cast<int>((wx - x0) / kCell);
    *j = static_cast<int>((wy - y0) / kCell);
    return *i < n && *j < n;
  }
  // Obstacles are recorded as slope, so one test on the word catches both steep ground and things
  // standing on it. Axis and terrain bits are kept.
  void Block(int i, int j) const { m[i][j] = (m[i][j] & ~kExitSlopeMask) | uint32_t{kSlopeBlocked} << kExitSlopeShift; }
};

// The extra half cell puts the point in the middle of the centre cell. With n = 17 and cx = 600
// the corner is 600 - 48 - 3 = 549, and cell 8 covers 597 to 602.
LandingSquare SquareAround(int cx, int cy, int n) {
  return {AttackInterface::ExitMask(), n, int64_t{cx} - (n / 2) * kCell - kCell / 2,
          int64_t{cy} - (n / 2) * kCell - kCell / 2};
}

// Later steps can only take axis bits away, so all of them have to be open at the start. Bits
// outside the landing fields are kept.
void OpenAxes(const LandingSquare& sq) {
  for (int i = 0; i < sq.n; ++i)
    for (int j = 0; j < sq.n; ++j) sq.m[i][j] = (sq.m[i][j] & ~kLandingFieldBits) | kExitBits;
}

// The tile's terrain and slope class at each cell's lower corner; no cluster there: water, steep.
void FillLandingTerrain(const LandingSquare& sq) {
  for (int i = 0; i < sq.n; ++i)
    for (int j = 0; j < sq.n; ++j) {
      // Adding half the world size makes coordinates run from 0, as the shifts into grid cells and
      // tiles below need.
      const int64_t ox = sq.x0 + kCell * i + kGridWorldHalf, oy = sq.y0 + kCell * j + kGridWorldHalf;
      // Both defaults fail LandingBlocked on their own, so a cell outside the world can never be
      // landed on.
      uint32_t kind = 8, slope = kSlopeBlocked;
      const bool inWorld = ox >= 0 && oy >= 0 && ox < 2 * kGridWorldHalf && oy < 2 * kGridWorldHalf;
      if (inWorld && theGrid && theGrid->get_cell(static_cast<unsigned>(ox) >> 3, static_cast<unsigned>(oy) >> 3)) {
        // A tile is 16 units wide, so neighbouring cells often share one: corners at 0, 6 and 12
        // read tile 0, and 18 reads tile 1. The masks stop a value from spilling into the next
        // field of the word.
        kind = static_cast<uint32_t>(theGrid->get_tile_terrain(static_cast<unsigned>(ox) >> 4, static_cast<unsigned>(oy) >> 4)) & 15u;
        slope = static_cast<uint32_t>(theGrid->get_tile_slope(static_cast<unsigned>(ox) >> 4, static_cast<unsigned>(oy) >> 4)) & 7u;
      }
      uint32_t& w = sq.m[i][j];
      w = (w & ~(kExitTerrainMask | kExitSlopeMask)) | kind << kExitTerrainShift | slope << kExitSlopeShift;
    }
}

// Buildings, ground units, objects and landed aircraft: an aircraft lands as if it saw everything.
void MarkGroundObstacles(const LandingSquare& sq) {
  if (!theGrid) return;
  Obstacles found;
  const int64_t ox = sq.x0 + kGridWorldHalf, oy = sq.y0 + kGridWorldHalf, span = int64_t{sq.n} * kCell;
  // The upper bounds are inclusive, hence the -1. Moving objects are gathered separately below
  // from the whole list; those far away drop out at the Inside test.
  ForEachCellObject(ox, oy, ox + span - 1, oy + span - 1, [&](Entity* e) { found.Add(e); });
  for (Entity* e : theGrid->moving_objects())
    if (!InTheAir(e)) found.Add(e);
  for (Entity* e : found.list()) {
    // The second InTheAir test also covers what the cell scan added, which was not filtered there.
    if (!e->tmpl || e->tmpl->kind > TEMPLATE_OBJECT || InTheAir(e)) continue;
    ForEachFootprintPoint(e, e->props.direction, [&](int64_t wx, int64_t wy) {
      int i = 0, j = 0;
      if (sq.Inside(wx, wy, &i, &j)) sq.Block(i, j);
    });
  }
}

// Closes, around every cell the predicate blocks, the axes the body would cover there.
template <typename Blocked>
void CloseAroundBlocked(const LandingSquare& sq, const uint8_t* fp, Blocked blocked) {
  // Row and column of the footprint mask that lie on the blocked cell itself.
  constexpr int c = 15;
  for (int i = 0; i < sq.n; ++i)
    for (int j = 0; j < sq.n; ++j) {
      // The predicates read only terrain and slope while the loop changes only axis bits, so cells
      // already treated do not affect later ones.
      if (!blocked(sq.m[i][j])) continue;
      // The start and end of r clip the body mask to the square. For i = 3, r starts at 12 and the
      // first row written is 3 - 15 + 12 = 0.
      for (int r = std::max(0, c - i); r < kFootprintMaskSide && i - c + r < sq.n; ++r) {
        uint32_t* row = sq.m[i - c + r];
        // A set bit in the mask byte means that axis stays usable at this offset from the
        // obstacle; a cleared bit closes it. Bits outside kExitBits pass through unchanged.
        const uint8_t* mrow = fp + r * kFootprintMaskSide;
        for (int s = std::max(0, c - j); s < kFootprintMaskSide && j - c + s < sq.n; ++s)
          row[j - c + s] &= ~kExitBits | mrow[s];
      }
    }
}

// Terrain 0 to 6 with slope 0 to 2 is fit for landing. The blocked slope class written by Block
// lies above that limit.
bool LandingBlocked(uint32_t w) {
  return ((w & kExitTerrainMask) >> kExitTerrainShift) > 6 || ((w & kExitSlopeMask) >> kExitSlopeShift) > 2;
}

// The axis bits follow range facings, so a world direction has to be converted before it is looked
// up.
bool AxisOpen(uint32_t word, int worldDir) { return (word & static_cast<uint32_t>(RangeAxisBit(ToRangeFacing(worldDir)))) != 0; }

}  // namespace

// ---- Life ----

AircraftUnit::AircraftUnit() {
  props.flags = (props.flags & ~kEntityGridMask) | uint32_t{GRID_MODE_MOVING} << kEntityGridShift;
  // A half angle of 120 degrees. sight_cos below is its cosine, so the two have to change
  // together.
  props.sight_half_angle = kTwoPi / 3.0f;
  props.sight_cos = -0.5f;
  min_ap_fraction = 0.03f;
}

AircraftUnit::~AircraftUnit() = default;

// Leaves height and target_height alone; with no manoeuvre set, Update does not read the target.
void AircraftUnit::ResetFlightState() {
  air_status = kInTheAir;
  flight_state = kNoManoeuvre;
}

// ---- The object text block ----

void AircraftUnit::Save(std::string* text) {
  if (!text) return;
  UnitBase::Save(text);
  SaveTransitionLines(text, "air_status", air_status, "landing_state", target_height, manoeuvre_start,
                      static_cast<unsigned>(flight_state));
}

void AircraftUnit::LoadCommand(const DefCommand* command) {
  if (!command) return;
  // The loader writes through an int pointer while air_status is a single byte, so the value
  // passes through a local.
  int status = air_status;
  // The aircraft's own lines are tried first; only a line not recognised here goes on to the base
  // class.
  if (LoadTransitionLine(command, "air_status", &status, "landing_state", &target_height, &manoeuvre_start,
                         &flight_state)) {
    air_status = static_cast<uint8_t>(status);
    return;
  }
  UnitBase::LoadCommand(command);
}

// ---- Commands ----

void AircraftUnit::RegisterCommands() {
  // Clearing first lets this run again without listing a command twice.
  ClearCommands();
  AddPrimaryCommand(kCommandMove);
  AddPrimaryCommand(kCommandAttack);
  AddSecondaryCommand(kCommandLand);
  AddSecondaryCommand(kCommandTakeOff);
}

void AircraftUnit::OnCommand(int command) {
  // The landing and take-off tests work in the shared buffers. The player's own are bound again at
  // the end, so an early return in between would leave the wrong ones in place.
  BindSharedWorkBuffers();
  GameServer& server = theGameServer();
  if (command == kCommandLand) {
    // A refused landing says nothing.
    if (air_status == kInTheAir && CanLand()) {
      // The value sent is 0 for a landing and 1 for a take-off. Land is called directly here only
      // while a network game is active.
      server.ChangeEntityParam(props.id, kNetFlight, 0);
      if (server.NetworkGameActive) Land();
      theEngineServices().PlayUnitSound(kVoiceLand, this);
    }
  } else if (command == kCommandTakeOff) {
    // While the aircraft climbs, air_status still says landed; a repeated order is stopped by the
    // flight_state test in CanTakeOff.
    if (air_status != kInTheAir && CanTakeOff()) {
      server.ChangeEntityParam(props.id, kNetFlight, 1);
      if (server.NetworkGameActive) TakeOff();
      theEngineServices().PlayUnitSound(kVoiceTakeOff, this);
    }
  } else {
    UnitBase::OnCommand(command);
  }
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
  BindPlayerWorkBuffers();
}

// ---- Model and effects ----

void AircraftUnit::BindMeshNodes() {
  // Swapping with an empty vector also frees the storage, and it keeps a second binding from
  // adding the same nodes again.
  std::vector<int>().swap(jet_nodes);
  std::vector<int>().swap(land_nodes);
  if (const ConstAnim* anim = props.mesh) {
    for (int i = 0; i < anim->node_count(); ++i) {
      const char* name = anim->node_name(i);
      if (!name) continue;
      // Only the prefix counts and case is ignored, so a node named "_JET_left" is taken too.
      if (strncasecmp(name, "_jet", 4) == 0) jet_nodes.push_back(i);
      if (strncasecmp(name, "_land", 5) == 0) land_nodes.push_back(i);
    }
  }
  UnitBase::BindMeshNodes();
}

namespace {
void ShowNodeEffects(AircraftUnit* a, const std::vector<int>& nodes, bool show) {
  if (show) {
    if (a->props.mesh)
      for (int node : nodes) a->SetNodeEffect(node, true, -1.0f);
    // Turning effects on does not decide who sees them: visibility is set afterwards from what the
    // local player's side perceives, even when there is no mesh.
    a->SetNodeEffectsVisible(IsDetectedBy(a, LocalSide()));
  } else if (!a->props.node_effects.empty()) {
    for (int node : nodes) a->SetNodeEffect(node, false, -1.0f);
  }
}
}  // namespace

void AircraftUnit::ShowJetEffects(bool show) { ShowNodeEffects(this, jet_nodes, show); }
void AircraftUnit::ShowLandEffects(bool show) { ShowNodeEffects(this, land_nodes, show); }

int AircraftUnit::InitModel() {
  // Aircraft show on ordinary radar; the template is shared by every aircraft of the type.
  if (tmpl) const_cast<UnitTemplate*>(tmpl)->flags |= kTemplateFlagRadarVisible;
  // Uses the nodes BindMeshNodes has gathered; while that list is empty, this only refreshes the
  // visibility of effects.
  ShowJetEffects(true);
  return UnitBase::InitModel();
}

// ---- Take-off, landing and flight ----

void AircraftUnit::TakeOff() {
  props.flags |= kEntityFlagUnitIsActive;
  // Costs are not tested here, so callers must have asked CanTakeOff. From now until Update ends
  // the climb, new landing and take-off tests fail.
  flight_state = kTakingOff;
  // Measured from the present height: an altitude of 60 above a height of 2 gives a target of 62.
  target_height = static_cast<float>(GetFlightAltitude() + props.height);
  manoeuvre_start = theEngineServices().GetGameTime();
  ShowLandEffects(false);
}

void AircraftUnit::Land() {
  props.flags |= kEntityFlagUnitIsActive;
  flight_state = kLanding;
  const float fx = static_cast<float>(props.x), fy = static_cast<float>(props.y);
  // The target is the ground under the aircraft's position, not a height relative to the aircraft.
  // Without a grid the ground counts as 0.
  target_height = (theGrid ? theGrid->ground_height_at(fx, fy) : 0.0f) + kLandedHeight;
  manoeuvre_start = theEngineServices().GetGameTime();
}

float AircraftUnit::HoverOffset(float now) const {
  // Ids differing modulo 32 give different phases, so a group does not bob in step: id 33 runs one
  // radian ahead of id 32. The result stays between -1 and 1.
  const float phase = static_cast<float>(props.id & 31u);
  return std::sin(std::fmod(phase + now, kTwoPi));
}

namespace {
// Charged when the manoeuvre ends; held at 0 so that a constant changed meanwhile cannot wrap the
// range search's 16-bit budgets.
void Charge(int* value, int cost) { *value = std::max(0, *value - cost); }
}  // namespace

int AircraftUnit::Update(float now) {
  EntityProps& p = props;
  // One branch runs per frame, in order of precedence: a manoeuvre, then a path, then an attack,
  // and hovering when none of these is under way.
  if (flight_state == kTakingOff || flight_state == kLanding) {
    // The whole time since the start is added to the height reached so far: the manoeuvre speeds
    // up with every frame.
    const float step = (now - manoeuvre_start) * p.speed;
    const bool up = flight_state == kTakingOff;
    // With speed 2 and frames at 1, 2 and 3 seconds after the start, the steps are 2, 4 and 6, a
    // climb of 12 in all.
    const float h = p.anim_position.y + (up ? step : -step);
    if (up ? h >= target_height : h <= target_height) {
      // The last step usually overshoots, so the height is set to the target exactly.
      p.anim_position.y = target_height;
      p.height = TruncToInt(target_height);
      Charge(&p.ap, up ? AirUnit_TakeingOff_ActionPoints : AirUnit_Landing_ActionPoints);
      Charge(&p.energy, up ? AirUnit_TakeingOff_EnergyPoints : AirUnit_Landing_EnergyPoints);
      // TakeOff and Land set this flag; it has to be dropped here or the unit would stay marked as
      // active after the manoeuvre.
      p.flags &= ~kEntityFlagUnitIsActive;
      flight_state = kNoManoeuvre;
      air_status = up ? kInTheAir : kLanded;
      // The landing effects appear only after touchdown, while TakeOff hides them as soon as the
      // climb begins.
      if (!up) ShowLandEffects(true);
      theHud().refreshRequest = true;
    } else {
      p.anim_position.y = h;
      p.height = TruncToInt(h);
    }
  } else if (!p.keyframes.empty()) {
    MoveFrame f;
    // Only a result of 0 comes with a frame to draw; otherwise the aircraft keeps its last pose.
    if (PathMoveStep(now, &f) == 0) {
      if (p.mesh) {
        static const Vec3 kUp = {0, 1, 0}, kLong = {1, 0, 0};
        Quat heading, bank;
        heading.FromAxisAngle(&kUp, f.yaw);
        bank.FromAxisAngle(&kLong, f.lean / 10.0f);
        bank.Multiply(&heading, &p.orientation);
        RelightAllNodes();
      }
      // The height is taken from the ground below at each step, so a flying aircraft follows the
      // terrain at its fixed altitude.
      const Vec3 at = {f.x, (theGrid ? theGrid->height_at(f.x, f.y) : 0.0f) + static_cast<float>(GetFlightAltitude()),
                       f.y};
      SetRenderPosition(&at);
      MoveFrameHook();
    }
  } else if (p.the_attack.bullet_ptr) {
    AttackFrame f;
    if (AttackSequenceStep(now, &f) == 0) {
      if (p.mesh) {
        static const Vec3 kUp = {0, 1, 0};
        Quat q;
        q.FromAxisAngle(&kUp, f.yaw);
        SetOrientation(&q);
        RelightAllNodes();
      }
      // Called after the heading is set, so a type can change the pose for this frame without
      // having it overwritten.
      FlightFrameHook(now, &f);
    }
  } else {
    // The offset goes only into the drawn position; p.height stays fixed, so the bobbing does not
    // add up over time.
    p.anim_position.y = static_cast<float>(p.height) + HoverOffset(now);
  }
  // Runs in every state, a manoeuvre included, until the step reports that it is finished.
  if (sending_out && SendAllOutStep()) sending_out = 0;
  DestructionProgress progress;
  UpdateDestruction(now, &progress);
  return 0;
}

// Default for types that keep their ordinary pose while attacking.
void AircraftUnit::FlightFrameHook(float, AttackFrame*) {}

// ---- Position and armour ----

void AircraftUnit::SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) {
  const int alt = GetFlightAltitude();
  // The caller gives a height without the flight altitude and GetPosition takes it off again: with
  // altitude 60, a given 10 is stored as 70 and read back as 10.
  const int h = height + alt;
  // Taken out before the coordinates change and put back after the footprint cells are renewed, so
  // the grid never holds the aircraft under a position it has left.
  if (regrid) RemoveFromGrid();
  // Snaps toward zero to a cell multiple: 607 becomes 606 and -7 becomes -6. The cargo gets the
  // same snapped point.
  const int px = x / kCell * kCell, py = y / kCell * kCell;
  PlaceCargoAt(px, py, h);
  props.x = px;
  props.y = py;
  props.height = h;
  if (setDrawingPosition) {
    const float fx = static_cast<float>(px), fy = static_cast<float>(py);
    props.anim_position = {fx, (theGrid ? theGrid->height_at(fx, fy) : 0.0f) + static_cast<float>(alt), fy};
  }
  UpdateFootprintCells();
  if (regrid && theGrid) theGrid->insert_object(this);
}

void AircraftUnit::GetPosition(int* x, int* y, int* height) {
  if (x) *x = props.x;
  if (y) *y = props.y;
  if (height) *height = props.height - GetFlightAltitude();
}

// Halved and rounded down away from the air, so 25 becomes 12. A descending aircraft keeps full
// armour until touchdown, and a climbing one stays at half until it reaches its altitude.
int AircraftUnit::GetBaseArmor() { return air_status == kInTheAir ? props.armor_base : props.armor_base >> 1; }

// ---- Where an aircraft lands and takes off ----

namespace {

// The landing mask of side n around (cx, cy), built with the aircraft's own body.
LandingSquare BuildLandingMask(AircraftUnit& a, int cx, int cy, int n) {
  // The order matters: the terrain step rewrites the slope bits, so obstacles must be marked after
  // it, and axes can be closed only when every blocked cell is known.
  const LandingSquare sq = SquareAround(cx, cy, n);
  OpenAxes(sq);
  uint8_t local[kFootprintMaskSide * kFootprintMaskSide];
  // Without a work buffer of its own the aircraft uses a local one; otherwise footprint_mask is
  // overwritten with its body.
  uint8_t* fp = a.footprint_mask ? a.footprint_mask : local;
  const UnitTemplate* t = a.tmpl;
  BuildAircraftFootprintMask(fp, t ? t->footprint.length : 0, t ? t->footprint.width : 0, t ? t->type_id : 0);
  FillLandingTerrain(sq);
  MarkGroundObstacles(sq);
  CloseAroundBlocked(sq, fp, LandingBlocked);
  return sq;
}

// Only a test. The points are taken when Update completes the landing.
bool CanPayLanding(const EntityProps& p) {
  return p.ap >= AirUnit_Landing_ActionPoints && p.energy >= AirUnit_Landing_EnergyPoints;
}

}  // namespace

bool AircraftUnit::CanLand() {
  if (flight_state != kNoManoeuvre || !CanPayLanding(props)) return false;
  const LandingSquare sq = BuildLandingMask(*this, props.x, props.y, kExitMaskSize);
  // Only the present heading counts: a place that would do after a turn is still refused.
  return AxisOpen(sq.m[kExitMaskCentre][kExitMaskCentre], props.direction);
}

bool AircraftUnit::CanLandAt(int x, int y, int checkCosts) {
  // Unlike CanLand this does not look at flight_state, and with checkCosts at 0 the price is
  // ignored. The present heading is used for the new place as well.
  if (checkCosts && !CanPayLanding(props)) return false;
  const LandingSquare sq = BuildLandingMask(*this, x, y, kExitMaskSize);
  return AxisOpen(sq.m[kExitMaskCentre][kExitMaskCentre], props.direction);
}

bool AircraftUnit::CheckLandingPlace(int x, int y, int direction) {
  // The small square is cheaper to build, but it takes in obstacles only up to 8 cells from the
  // centre. Costs are not looked at.
  const LandingSquare sq = BuildLandingMask(*this, x, y, kSmallLandingMask);
  return AxisOpen(sq.m[kSmallLandingMask / 2][kSmallLandingMask / 2], direction);
}

bool AircraftUnit::CanTakeOff() {
  if (flight_state != kNoManoeuvre || props.ap < AirUnit_TakeingOff_ActionPoints ||
      props.energy < AirUnit_TakeingOff_EnergyPoints)
    return false;
  const LandingSquare sq = SquareAround(props.x, props.y, kExitMaskSize);
  // Terrain bits are left untouched, since the ground does not matter for rising. Slope must be
  // zeroed, because any slope left in a cell would count as an aircraft overhead.
  for (int i = 0; i < sq.n; ++i)
    for (int j = 0; j < sq.n; ++j) sq.m[i][j] = (sq.m[i][j] & ~(kExitBits | kExitSlopeMask)) | kExitBits;
  uint8_t local[kFootprintMaskSide * kFootprintMaskSide];
  uint8_t* fp = footprint_mask ? footprint_mask : local;
  BuildAircraftFootprintMask(fp, tmpl ? tmpl->footprint.length : 0, tmpl ? tmpl->footprint.width : 0,
                             tmpl ? tmpl->type_id : 0);
  // Only aircraft in the air above it keep it down.
  if (theGrid) {
    Obstacles found;
    for (Entity* e : theGrid->moving_objects())
      if (e != this && InTheAir(e)) found.Add(e);
    for (Entity* e : found.list())
      ForEachFootprintPoint(e, e->props.direction, [&](int64_t wx, int64_t wy) {
        int i = 0, j = 0;
        if (sq.Inside(wx, wy, &i, &j)) sq.Block(i, j);
      });
  }
  CloseAroundBlocked(sq, fp, [](uint32_t w) { return (w & kExitSlopeMask) != 0; });
  return AxisOpen(sq.m[kExitMaskCentre][kExitMaskCentre], props.direction);
}

bool AircraftUnit::FindLandingPlace(int* x, int* y, int* direction) {
  // The outputs start as the present position and heading, and keep these values when no place is
  // found.
  if (x) *x = props.x;
  if (y) *y = props.y;
  if (direction) *direction = props.direction;
  const LandingSquare sq = BuildLandingMask(*this, props.x, props.y, kExitMaskSize);
  constexpr int c = kExitMaskCentre;
  // Square rings from the centre outward, so the first hit lies on the nearest ring. For r = 2 the
  // outer columns give 5 cells each and the three between give 2 each: 16, the whole ring.
  for (int r = 0; r <= c; ++r)
    for (int i = c - r; i <= c + r; ++i) {
      // The first and last columns whole, the ones between at their two ends.
      const int stride = (i == c - r || i == c + r) ? 1 : std::max(1, 2 * r);
      for (int j = c - r; j <= c + r; j += stride) {
        // The lowest open axis is taken, even if the present heading would also fit. The zero test
        // below guarantees that the search for a set bit ends.
        const uint32_t bits = sq.m[i][j] & kExitBits;
        if (!bits) continue;
        int b = 0;
        while (!(bits & (1u << b))) ++b;
        if (x) *x = props.x + (i - c) * kCell;
        if (y) *y = props.y + (j - c) * kCell;
        if (direction) *direction = ToWorldDir(b);
        return true;
      }
    }
  return false;
}

// ---- The air range search ----

void AircraftUnit::ComputeMoveRange() { ComputeProfileRange(*this, Profile(), MOVE_AIR, air_status == kInTheAir); }

UnitPath* AircraftUnit::MakePath(int x, int y, int arrivalDir) {
  // Flight altitude plus body height is handed to the path builder: 48 with a body of 6 gives 54.
  // Without a projection the body counts as 0.
  const float body = tmpl && tmpl->projection ? static_cast<float>(tmpl->projection->height) : 0.0f;
  return MakeProfilePath(*this, Profile(), x, y, arrivalDir, false, static_cast<float>(GetFlightAltitude()) + body);
}

UnitPath* AircraftUnit::MakePathWithSighting(int x, int y, int arrivalDir) {
  const float body = tmpl && tmpl->projection ? static_cast<float>(tmpl->projection->height) : 0.0f;
  return MakeProfilePath(*this, Profile(), x, y, arrivalDir, true, static_cast<float>(GetFlightAltitude()) + body);
}

ReachInfo* AircraftUnit::GetReachInfo(int x, int y) { return ProfileReachInfo(*this, Profile(), x, y); }
ReachInfo* AircraftUnit::GetReachInfoAtCell(int cellX, int cellY) { return ProfileReachInfoAtCell(*this, Profile(), cellX, cellY); }
int AircraftUnit::GetArrivalDir(int x, int y) { return ProfileArrivalDir(*this, Profile(), x, y); }
int AircraftUnit::RTFindRangeRun1() { return ProfileRangeRun1(*this, Profile()); }
int AircraftUnit::RTFindRangeRun2() { return ProfileRangeRun2(*this, Profile()); }

void AircraftUnit::BuildFootprintMask(const UnitTemplate* t) {
  if (!t) t = tmpl;
  // Without a buffer nothing is built, so callers that need the mask have to test footprint_mask
  // themselves.
  if (!footprint_mask || !t) return;
  BuildAircraftFootprintMask(footprint_mask, t->footprint.length, t->footprint.width, t->type_id);
}

// An exit uses the same body mask as flight, so ComputeExits can read footprint_mask right after
// this call.
void AircraftUnit::BuildExitFootprintMask(const UnitTemplate* t) { BuildFootprintMask(t); }

void AircraftUnit::SetRangeCell(int f, int w, int ap, int energy, int cellX, int cellY) {
  if (!range_map || !range_bytes || !InCell(cellX, cellY)) return;
  // Facing and w are wrapped to 3 and 4 bits, so a facing of 8 is stored as 0. The cell is not
  // wrapped; the bounds test above has to reject it.
  RangeSearch(Profile(), range_map, range_bytes, MOVE_AIR).StoreRangeCell(cellX, cellY, f & 7, w & 15, ap, energy);
}

void AircraftUnit::RelaxRangeCell(int cellX, int cellY, int f, int, int ap, int energy) {
  if (!range_map || !range_bytes || !InCell(cellX, cellY)) return;
  RangeSearch(Profile(), range_map, range_bytes, MOVE_AIR).SetRangeCell(cellX, cellY, f & 7, ap, energy);
}

void AircraftUnit::FillRangeMapTerrain() {
  // The map is centred on its recorded owner, which need not be this aircraft, so all cells below
  // are counted from the owner's position.
  UnitBase* owner = RangeMapOwner();
  if (!RangeMapOwnerRecorded() || !owner || !range_map) return;
  const int cx = owner->props.x, cy = owner->props.y;
  ClearTerrainClasses(range_map);
  // Ground units, buildings and landed aircraft do not hinder an aircraft in flight.
  MarkFlyingAround(this, range_map, cx, cy, LocalSide(), true);
  // Done last: another aircraft overlapping this one may have blocked the cells it occupies, and
  // those must be open for it to move off.
  ForEachFootprintPoint(this, ToRangeFacing(props.direction), [&](int64_t wx, int64_t wy) {
    int i = 0, j = 0;
    if (RangeCellOf(cx, cy, wx, wy, &i, &j)) SetSlope(range_map, i, j, 0);
  });
}

void AircraftUnit::UpdateTurnMask() {
  if (!range_map || !range_bytes || !footprint_mask) return;
  // The low corner of the range map serves as scratch space here, so a range computed earlier does
  // not survive this call.
  ClearRangeBuffers(*this);
  BuildFootprintMask(nullptr);
  // The window's lower corner lies 15 cells and a half below the aircraft.
  const int64_t x0 = int64_t{props.x} - (kTurnWindow / 2) * kCell - kCell / 2;
  // With y = 600 the corner is 600 - 90 - 3 = 507, so cell 15 covers 597 to 602.
  const int64_t y0 = int64_t{props.y} - (kTurnWindow / 2) * kCell - kCell / 2;
  for (int i = 0; i < kTurnWindow; ++i)
    for (int j = 0; j < kTurnWindow; ++j) range_map[i * kRangeMapSide + j].terrain &= static_cast<uint8_t>(~kRangeKindMask);
  if (theGrid) {
    const uint32_t side = LocalSide();
    for (Entity* e : theGrid->moving_objects()) {
      // Unlike the range fill, this does not ask whether the other aircraft is blocking: every
      // perceived one limits turning.
      if (e == this || !InTheAir(e) || !IsDetectedBy(e, side)) continue;
      ForEachFootprintPoint(e, ToRangeFacing(e->props.direction), [&](int64_t wx, int64_t wy) {
        if (wx < x0 || wy < y0) return;
        const int64_t i = (wx - x0) / kCell, j = (wy - y0) / kCell;
        if (i < kTurnWindow && j < kTurnWindow) SetSlope(range_map, static_cast<int>(i), static_cast<int>(j), kSlopeBlocked);
      });
    }
  }
  RangeSearch search(Profile(), range_map, range_bytes, MOVE_AIR);
  RangeFootprintPass(search, footprint_mask, range_bytes, 0, kTurnWindow - 1);
  // Only the cell under the aircraft is read; the rest of the window exists to let nearby
  // obstacles reach it.
  props.turn_mask = range_bytes[(kTurnWindow / 2) * kRangeMapSide + kTurnWindow / 2];
}

void AircraftUnit::FillExitMaskTerrain(int x, int y, float) {
  const LandingSquare sq = SquareAround(x, y, kExitMaskSize);
  // Ground is treated as terrain 0 and slope 0 everywhere, leaving aircraft as the only obstacles.
  // Axis bits are not opened here and keep what the mask already holds.
  for (int i = 0; i < sq.n; ++i)
    for (int j = 0; j < sq.n; ++j) sq.m[i][j] &= ~(kExitTerrainMask | kExitSlopeMask);
  if (!theGrid) return;
  // Placement sees every aircraft, whoever knows of it; only those in the air close exits.
  for (Entity* e : theGrid->moving_objects()) {
    // An aircraft that is already being destroyed does not hold an exit closed.
    if (!InTheAir(e) || e->props.BeingDestroyed()) continue;
    ForEachFootprintPoint(e, e->props.direction, [&](int64_t wx, int64_t wy) {
      int i = 0, j = 0;
      if (sq.Inside(wx, wy, &i, &j)) sq.Block(i, j);
    });
  }
}

void AircraftUnit::ComputeExits(int x, int y, const UnitTemplate* t, int) {
  LogTai("\n Computing exits for air units ");
  if (!t) t = tmpl;
  BuildExitFootprintMask(t);
  FillExitMaskTerrain(x, y, 0.0f);
  if (!footprint_mask) return;
  // The move type comes from the template passed in, so exits can be worked out for a type other
  // than this aircraft's own.
  const int moveType = t ? t->move_type : MOVE_AIR;
  auto refused = [moveType](uint32_t w) {
    const int kind = static_cast<int>((w & kExitTerrainMask) >> kExitTerrainShift);
    const int slope = static_cast<int>((w & kExitSlopeMask) >> kExitSlopeShift);
    // The word can hold more kinds and slopes than the cost table has, so values outside it are
    // refused before the lookup. A move type outside the table makes every cell count as blocked.
    if (moveType < 0 || moveType >= kCostMoveTypes || kind >= kCostTerrainKinds || slope >= kSlopeClasses) return true;
    return IsCostRefused(MovementCostTable[moveType][kind][slope]);
  };
  CloseAroundBlocked(SquareAround(x, y, kExitMaskSize), footprint_mask, refused);
}

// The aircraft needs no fill start: it goes straight to the terrain classes.
int AircraftUnit::RTFindRangeStart() {
  // A failed start ends the staged search at once; otherwise the stages run terrain, units, then
  // the first search run.
  return StartRangeSearchState(*this, tmpl ? tmpl->move_type : MOVE_AIR) ? kRtStateFillTerrain : kRangeRtDone;
}

int AircraftUnit::RTFindRangeFillTerrain() {
  // No ground classes are written in their place: for flight the terrain stage consists of this
  // clearing alone.
  if (range_map) ClearTerrainClasses(range_map);
  return kRtStateFillUnits;
}

int AircraftUnit::RTFindRangeFillUnits() {
  // The staged search sees with the eyes of the aircraft's owner and centres on the aircraft,
  // whereas FillRangeMapTerrain uses the local player's side and the recorded map owner.
  if (range_map) MarkFlyingAround(this, range_map, props.x, props.y, SightManager::SideMask(props.owner), true);
  return kRtStateRun1;
}
