/*
 * Handles a boat that dives, surfaces and fires torpedoes or rockets. A command first checks
 * points and room, then the transition starts, and Update moves the height until the target is
 * reached; only there are the points charged and the submerged state switched. The room checks
 * work on an exit mask shared through AttackInterface, so it has to be reset before each test,
 * with the shared work buffers bound around the command.
 */
#include "units/UnitOrca.h"

#include <algorithm>
#include <vector>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/EntityFlags.h"
#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/RangeMap.h"
#include "units/RangeSearch.h"
#include "units/UnitProjection.h"
#include "units/TransitionLines.h"
#include "units/UnitShots.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kCommandMove = 0x2000040, kCommandAttack = 0x2000041;
constexpr int kCommandSubmerge = 0x200004c, kCommandEmerge = 0x200004d;
constexpr int kNetDive = 9;
constexpr int kCell = 9, kExitHalfSpan = 319;
constexpr float kTransitionRate = 2.5f;

// Charged when the transition ends; held at 0 so that points spent meanwhile cannot wrap the range
// search's 16-bit budgets.
void Charge(int* value, int cost) { *value = std::max(0, *value - cost); }

// Entities of the moving list that pass the test, each once and at most 768.
template <typename Pred>
std::vector<Entity*> Candidates(Pred pred) {
  std::vector<Entity*> list;
  if (!theGrid) return list;
  for (Entity* e : theGrid->moving_objects()) {
    if (list.size() >= static_cast<size_t>(kMaxBlockingCandidates)) break;
    if (pred(e) && std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
  }
  return list;
}

// The transition test: the axis of the boat's facing at the mask's centre, with the footprints of
// the listed entities closing the axes around them.
bool TransitionOpen(UnitOrca* boat, const std::vector<Entity*>& blockers) {
  ExitMaskRows m = AttackInterface::ExitMask();
  uint8_t local[kFootprintMaskSide * kFootprintMaskSide];
  // The boat's own mask is overwritten when it has one; otherwise a local buffer serves for this
  // call.
  uint8_t* fp = boat->footprint_mask ? boat->footprint_mask : local;
  const UnitTemplate* t = boat->tmpl;
  BuildShipFootprintMask(fp, t ? t->footprint.length : 0, t ? t->footprint.width : 0, t ? t->type_id : 0, false);
  // The world position of the mask's corner. The boat itself lies 319 units in, which is cell 319
  // / 9 = 35. The 64-bit type keeps the subtraction from overflowing near the ends of the int
  // range.
  const int64_t x0 = int64_t{boat->props.x} - kExitHalfSpan, y0 = int64_t{boat->props.y} - kExitHalfSpan;
  constexpr int64_t span = int64_t{kExitMaskSize} * kCell;
  for (Entity* e : blockers) {
    const UnitProjection* p = e->tmpl ? e->tmpl->projection.get() : nullptr;
    const int n = p ? p->get_size() : 0;
    for (int k = 0; k < n; ++k)
      for (int r = 0; r < n; ++r) {
        // The projection has one value per world unit, centred on the entity and chosen by its
        // direction.
        if (!p->get_value(e->props.direction, k, r)) continue;
        const int64_t wx = int64_t{e->props.x} - n / 2 + k - x0, wy = int64_t{e->props.y} - n / 2 + r - y0;
        // The sign must be tested before the division: -3 / 9 is 0 and would block the edge cell
        // by mistake.
        if (wx < 0 || wy < 0 || wx >= span || wy >= span) continue;
        uint32_t& w = m[wx / kCell][wy / kCell];
        // Only the slope field is replaced; the cell's axis bits are cleared in the pass below.
        w = (w & ~kExitSlopeMask) | uint32_t{kSlopeBlocked} << kExitSlopeShift;
      }
  }
  constexpr int c = 15;
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      if (((m[i][j] & kExitSlopeMask) >> kExitSlopeShift) != kSlopeBlocked) continue;
      // The footprint's cell (15, 15) is laid on the blocked cell and clipped to the mask: for i =
      // 3, r starts at 12 and so at row 0. A cell keeps an exit bit only if the footprint has that
      // bit too, and its other bits are untouched.
      for (int r = std::max(0, c - i); r < kFootprintMaskSide && i - c + r < kExitMaskSize; ++r)
        for (int s = std::max(0, c - j); s < kFootprintMaskSide && j - c + s < kExitMaskSize; ++s)
          m[i - c + r][j - c + s] &= ~kExitBits | fp[r * kFootprintMaskSide + s];
    }
  // Only the centre cell and the axis of the present facing count, so a boat refused here may pass
  // after turning.
  return (m[kExitMaskCentre][kExitMaskCentre] & static_cast<uint32_t>(RangeAxisBit(ToRangeFacing(boat->props.direction)))) != 0;
}

void ResetExitMask() {
  ExitMaskRows m = AttackInterface::ExitMask();
  // All axes open and all slopes cleared. TransitionOpen only takes bits away, so blocks from an
  // earlier test would otherwise remain.
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) m[i][j] = (m[i][j] & ~(kExitBits | kExitSlopeMask)) | kExitBits;
}

}  // namespace

// The state changes at the end of a transition: a diving boat still counts as surfaced, and a
// surfacing one as submerged until it is up. Null gives false.
bool IsSubmergedBoat(const Entity* e) {
  const auto* boat = dynamic_cast<const UnitOrca*>(e);
  return boat && boat->submerged;
}

UnitOrca::UnitOrca() { shot_time_per_unit = 0.02f; }
UnitOrca::~UnitOrca() = default;

// ---- The object text block ----

void UnitOrca::Save(std::string* text) {
  if (!text) return;
  UnitBase::Save(text);
  // A running transition is written along with the state, so both sides of the block must keep the
  // same names.
  SaveTransitionLines(text, "sub_status", static_cast<unsigned>(submerged), "dive_state", dive_target, dive_start,
                      static_cast<unsigned>(dive_phase));
}

void UnitOrca::LoadCommand(const DefCommand* command) {
  if (!command) return;
  // The boat's own lines are tried first, and whatever they do not match goes to the base class.
  if (!LoadTransitionLine(command, "sub_status", &submerged, "dive_state", &dive_target, &dive_start, &dive_phase))
    UnitBase::LoadCommand(command);
}

// ---- Commands ----

void UnitOrca::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(kCommandMove);
  AddPrimaryCommand(kCommandAttack);
  AddSecondaryCommand(kCommandSubmerge);
  AddSecondaryCommand(kCommandEmerge);
}

void UnitOrca::OnCommand(int command) {
  // The room checks need these buffers. The player's own are bound again at the very end, so no
  // path through this method may return early.
  BindSharedWorkBuffers();
  GameServer& server = theGameServer();
  // A refused dive or surfacing says nothing.
  if (command == kCommandSubmerge) {
    if (!submerged && CanSubmerge()) {
      // The value 0 asks for a dive and 1 for surfacing. In a network game the transition is also
      // started directly here.
      server.ChangeEntityParam(props.id, kNetDive, 0);
      if (server.NetworkGameActive) Submerge();
    }
  } else if (command == kCommandEmerge) {
    if (submerged && CanEmerge()) {
      server.ChangeEntityParam(props.id, kNetDive, 1);
      if (server.NetworkGameActive) Emerge();
    }
  } else {
    UnitBase::OnCommand(command);
  }
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
  BindPlayerWorkBuffers();
}

int UnitOrca::InitModel() {
  BindMeshNodes();
  props.flags &= ~kEntityFlagTurnsToFire;
  // The flag is set on the template, so it applies to whatever else uses the same template.
  if (tmpl) const_cast<UnitTemplate*>(tmpl)->flags |= kTemplateFlagIndirectFire;
  return ShipUnit::InitModel();
}

// ---- Diving and surfacing ----

void UnitOrca::Submerge() {
  // The active flag stays set until Update reaches the target height. Nothing is charged yet.
  props.flags |= kEntityFlagUnitIsActive;
  dive_phase = kDiving;
  dive_target = kSubmergedHeight;
  dive_start = theEngineServices().GetGameTime();
  theEngineServices().PlaySoundAtEntity("action_02_submerge.wav", nullptr, this);
}

void UnitOrca::Emerge() {
  props.flags |= kEntityFlagUnitIsActive;
  dive_phase = kSurfacing;
  dive_target = static_cast<float>(kWaterLevel);
  dive_start = theEngineServices().GetGameTime();
  theEngineServices().PlaySoundAtEntity("action_02_emerge.wav", nullptr, this);
}

bool UnitOrca::CanSubmerge() {
  // Both kinds of points must cover the cost; the cheap test comes before the mask work.
  if (props.ap < Orca_Submerge_ActionPoints || props.energy < Orca_Submerge_EnergyPoints) return false;
  ResetExitMask();
  // Only other submerged boats can forbid a dive.
  return TransitionOpen(this, Candidates([this](Entity* e) { return e != this && IsSubmergedBoat(e); }));
}

bool UnitOrca::CanEmerge() {
  if (props.ap < Orca_Emerge_ActionPoints || props.energy < Orca_Emerge_EnergyPoints) return false;
  ResetExitMask();
  // A boat must not come up under a ship of movement type Water; small boats do not stop it.
  return TransitionOpen(this, Candidates([](Entity* e) {
                          // The boat needs no test against itself: OnCommand asks only while it is
                          // submerged, and submerged boats are left out.
                          return e->tmpl && e->tmpl->move_type == MOVE_WATER && !IsSubmergedBoat(e) &&
                                 e->tmpl->kind >= TEMPLATE_BUILDING && e->tmpl->kind <= TEMPLATE_OBJECT;
                        }));
}

int UnitOrca::Update(float time) {
  EntityProps& p = props;
  // Moving, attacking and riding the waves are all suspended during a transition.
  if (dive_phase == kDiving || dive_phase == kSurfacing) {
    // The whole time since the start is added to the distance covered so far: the transition
    // speeds up with every frame.
    const float step = (time - dive_start) * p.speed / kTransitionRate;
    const bool down = dive_phase == kDiving;
    // With a speed of 5, frames at 0.1 and 0.2 after the start move the boat by 0.2 and then by
    // 0.4.
    const float h = p.anim_position.y + (down ? -step : step);
    // A step can overshoot, so the test accepts any height at or past the target, and the exact
    // target is then set.
    if (down ? h <= dive_target : h >= dive_target) {
      p.anim_position.y = dive_target;
      p.height = TruncToInt(dive_target);
      Charge(&p.ap, down ? Orca_Submerge_ActionPoints : Orca_Emerge_ActionPoints);
      Charge(&p.energy, down ? Orca_Submerge_EnergyPoints : Orca_Emerge_EnergyPoints);
      p.flags &= ~kEntityFlagUnitIsActive;
      dive_phase = kNoTransition;
      // From here on the boat counts as submerged or surfaced for range maps, shots and other
      // boats' checks.
      submerged = down ? 1 : 0;
      theHud().refreshRequest = true;
    } else {
      p.anim_position.y = h;
      p.height = TruncToInt(h);
    }
  } else {
    if (ShipMoveStep(time)) RelightAllNodes();
    if (ShipAttackStep(time)) RelightAllNodes();
    // The depth is written again after the move and attack steps, so a submerged boat does not
    // follow the waves.
    if (submerged)
      p.anim_position.y = kSubmergedHeight;
    else
      RideWaves(time);
  }
  // Entity's update is called directly, as the ship's steps have been run above.
  return Entity::Update(time);
}

void UnitOrca::FillRangeMapTerrain() {
  if (!submerged) {
    ShipUnit::FillRangeMapTerrain();
    return;
  }
  UnitBase* owner = RangeMapOwner();
  // Without a recorded owner or a map there is nothing to fill. The centre is the position of that
  // owner.
  if (!RangeMapOwnerRecorded() || !owner || !range_map) return;
  FillWaterTerrain(owner->props.x, owner->props.y);
  BlockWaterObstacles(owner->props.x, owner->props.y, SightManager::SideMask(thePlayerTable().local_player), true);
}

// ---- Shots ----

void UnitOrca::FireShot(float, int targetId) {
  if (!props.mesh) return;
  Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
  if (!target) return;
  AttackRecord& a = props.the_attack;
  // A target without a template gets -1 and so is met with a rocket.
  const int cls = target->tmpl ? target->tmpl->unit_type : -1;
  if (cls == UNIT_WATER || cls == UNIT_DEEP_WATER) {
    float yaw = a.turret_yaw;
    // With rear fire the yaw is turned by half a turn and stays within -pi to pi: 0.5 becomes
    // about -2.64. The sign flips, and with it the side of the tube.
    if (a.rear_fire == 1) yaw += yaw < 0.0f ? kPi : -kPi;
    const bool starboard = yaw > 0.0f;
    Vec3 shot, respawn;
    if (!GetNodeWorldPos(starboard ? "_shot06_torpedo" : "_shot05_torpedo", &shot) ||
        !GetNodeWorldPos(starboard ? "_respawn_06_torpedo" : "_respawn_05_torpedo", &respawn))
      return;
    // The fire time is only ever raised, so a short shot cannot cut off a longer one.
    a.fire_time = std::max(a.fire_time, PlayShotAtPoint(this, target, shot, a.body_yaw, 0.0f));
    // The torpedo is made at the tube's mouth and runs on from the shot node.
    LaunchAttackRocket(this, "_torpedo", respawn, shot, a.body_yaw, 0.0f, 100.0f, {10, 0, 10, 80, 55.0f});
    return;
  }
  // One of two tubes is picked at random. The shot node also depends on the depth, while both
  // depths share the same two respawn nodes.
  const bool second = korv::rand() % 2 != 0;
  const char* shotNode = submerged ? (second ? "_shot03_rocket2" : "_shot04_rocket1")
                                   : (second ? "_shot02_rocket2" : "_shot01_rocket1");
  Vec3 shot, respawn;
  if (!GetNodeWorldPos(shotNode, &shot) || !GetNodeWorldPos(second ? "_respawn_02_rocket2" : "_respawn_01_rocket1", &respawn))
    return;
  a.fire_time = std::max(a.fire_time, PlayShotAtPoint(this, target, shot, a.body_yaw + a.turret_yaw, a.pitch));
  // Start and shot point are the same here, so unlike the torpedo the rocket has no run between
  // two nodes.
  LaunchAttackRocket(this, "_rocket_bighead", respawn, respawn, a.body_yaw + a.turret_yaw, kPi / 2.0f, 100.0f,
                     {20, 20, 60, 0, 55.0f});
}
