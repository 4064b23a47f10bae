/*
 * Strips scrap piles as a timed sequence driven from the unit's frame update. A scan fills the
 * list of piles in reach, a start fixes the pile, the angles and the phase lengths, and Update
 * then asks ScrapAnimationStep for a pose until the sequence ends. The resources change hands
 * between the reach and the hold, through a lookup by id. A non-null scrap_target means an action
 * is running, while the active flag makes further clicks wait in the action buffer. In the
 * automatic mode the idle step scans again and starts the next pile.
 */
#include "units/UnitMagpie.h"

#include <algorithm>
#include <cmath>

#include "ai/EAIController.h"
#include "ai/TAICommandState.h"
#include "ai/TAIUnitList.h"
#include "buildings/EnergyNet.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/DirectionTables.h"
#include "objects/ObjectsNear.h"
#include "objects/SightManager.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/Matrix4.h"
#include "terrain/Grid.h"
#include "units/UnitShots.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr int kTypeScrap = 46;
constexpr int kHalfSquare = 151;  // the square of 303 world units
constexpr int kNetTakeScrap = 10;
constexpr int kCommandMove = 0x2000040, kCommandEmpty = 0x200003c, kCommandGetIn = 0x2000043;
constexpr int kCommandTakeScrap = 0x2000049;
constexpr int kModeTakeScrap = 10;
constexpr int kActionSelect = 12, kActionTakeScrap = 15;
// Indexed by the owner's unit_speed: the phase lengths are multiplied by the entry, so setting 3
// plays the turn in 4% of the time of setting 0.
constexpr float kSpeedFactors[4] = {1.0f, 0.5f, 0.2f, 0.04f};
constexpr float kMinHold = 2.5f;
constexpr int kBeamType = 9;
constexpr uint32_t kScrapBeamColour = 0x8080c0ffu;
constexpr int kPileDamage = 123456789;

float SpeedFactor(int owner) {
  const PlayerRecord* rec = thePlayerTable().get(owner);
  return rec ? kSpeedFactors[std::clamp(rec->unit_speed, 0, 3)] : 1.0f;
}

// Into -pi..pi.
float Signed(float a) {
  // fmod leaves a value strictly between minus and plus one full turn, so a single correction is
  // enough: 1.5 pi becomes -0.5 pi.
  a = std::fmod(a, kTwoPi);
  if (a > kPi) a -= kTwoPi;
  if (a < -kPi) a += kTwoPi;
  return a;
}

// From a toward b by s, the shortest way round.
float TurnToward(float a, float b, float s) { return a + Signed(b - a) * s; }

EnergyNet* OwnerEnergyNet(const Entity* e) {
  PlayerRecord* rec = thePlayerTable().get(e->props.owner);
  return rec && rec->economy ? rec->economy->GetEnergyNet() : nullptr;
}

void AddBeam(const RayEndpoint& from, const RayEndpoint& to, uint32_t colour, float seconds, float p1, float p2,
             float p3) {
  if (theGrid) theGrid->add_ray(&from, &to, kBeamType, colour, seconds, p1, p2, p3);
}

}  // namespace

UnitMagpie::UnitMagpie() = default;
UnitMagpie::~UnitMagpie() = default;

// ---- Scan and start ----

int UnitMagpie::ScanScrap() {
  if (!scrap_list)
    scrap_list = std::make_unique<TAIUnitList>();
  else
    scrap_list->Clear();
  // A unit that cannot pay for a take gets an empty list. That also makes CanTakeScrapFrom refuse
  // clicks and ends the automatic mode at its next start.
  if (props.ap < kTakeCost) return 0;
  const Vec3 here = {static_cast<float>(props.x), static_cast<float>(props.height), static_cast<float>(props.y)};
  std::vector<Entity*> candidates;
  // The square is only a coarse filter. Hits are gathered first and measured afterwards by
  // DistanceToPoint, which decides what enters the list.
  ForEachObjectNear(props.x, props.y, kHalfSquare, [&](Entity* e) {
    if (candidates.size() >= static_cast<size_t>(kMaxCandidates)) return;
    // Negative destruction_time is the normal state; a pile with zero or more there is already on
    // its way out.
    if (e->props.destruction_time >= 0.0f || e->TypeId() != kTypeScrap) return;
    if (std::find(candidates.begin(), candidates.end(), e) == candidates.end()) candidates.push_back(e);
  });
  for (Entity* e : candidates)
    if (e->DistanceToPoint(&here, false) <= static_cast<float>(kScanRadius)) scrap_list->Add(e);
  LogTai("\n Scrap for collect ... ");
  for (uint16_t i = 0; i < scrap_list->Count(); ++i)
    if (const Entity* e = scrap_list->Get(i)) LogTai("\n\t\t%s", e->tmpl ? e->tmpl->name.c_str() : "?");
  return scrap_list->Count();
}

void UnitMagpie::StartScrapTaking(int pileId) {
  GameServer& server = theGameServer();
  // Only the machine that owns the unit announces the take, and only in a network game.
  const bool sends = server.NetworkGameActive && is_local;
  // With -1 no pile is known yet, so the automatic mode sends its message further down, once the
  // list has given a real id.
  if (sends && pileId != -1) server.ChangeEntityParam(props.id, kNetTakeScrap, pileId);
  Entity* pile = nullptr;
  if (auto_collect) {
    // Running out of piles is how the automatic mode switches itself off. Nothing has been charged
    // at this point.
    if (!scrap_list || scrap_list->Count() == 0) {
      auto_collect = 0;
      return;
    }
    pile = scrap_list->Get(0);
    if (pile && sends) server.ChangeEntityParam(props.id, kNetTakeScrap, static_cast<int>(pile->props.id));
    scrap_list->RemoveAt(0);
  } else {
    pile = server.FindEntityById(static_cast<uint32_t>(pileId));
  }
  // A listed pile that has gone since the scan starts nothing.
  if (!pile) return;
  scrap_target = pile;

  // The id is kept beside the pointer because the pile may vanish before the arm reaches it. Later
  // steps test the pointer for null and use the id to find the pile.
  service_target = static_cast<int32_t>(pile->props.id);
  props.flags |= kEntityFlagUnitIsActive;
  service_direction = props.direction & 7;
  // Both headings are the unit's present facing, so the hull stays still during the sequence and
  // the tower does the turning.
  start_heading = service_heading = theDirectionAngles()[service_direction];
  const Vec3& a = props.anim_position;
  const Vec3& b = pile->props.anim_position;
  // The ground plane is x and z; y is the height and feeds the pitch alone.
  const float dx = b.x - a.x, dy = b.z - a.z, dh = b.y - a.y;
  float bearing = std::atan2(dy, dx);
  if (bearing < 0.0f) bearing += kTwoPi;
  // The tower angle is relative to the hull. A bearing of 1.75 pi with a heading of 0 gives -0.25
  // pi, the short way round.
  tower_yaw = Signed(bearing - service_heading);
  target_pitch = std::atan2(dh, std::sqrt(dx * dx + dy * dy));
  service_phase = 0;
  yaw_flipped = 0;

  // The cost is paid at the start, and the points stop at 0: 45 become 25, 12 become 0.
  props.ap = props.ap >= kTakeCost ? props.ap - kTakeCost : 0;

  const float f = SpeedFactor(props.owner);
  // The larger of the two angles sets the pace, as a share of a half turn. A tower yaw of pi / 2
  // with a smaller pitch gives m = 0.5; at factor 0.5 the turn and the return each last 0.25.
  const float m = std::max(std::fabs(tower_yaw), std::fabs(target_pitch)) / kPi;
  phase_duration[0] = m * f;
  // Phase 2 has no length of its own. It exists so that its end can trigger the take.
  phase_duration[1] = 0.0f;
  phase_duration[2] = f;
  phase_duration[3] = m * f;
}

void UnitMagpie::TakeScrapFrom(Entity* scrap) {
  if (scrap) StartScrapTaking(static_cast<int>(scrap->props.id));
}

bool UnitMagpie::CanTakeScrapFrom(Entity* scrap) { return scrap_list && scrap_list->Contains(scrap); }

// ---- The sequence ----

int UnitMagpie::ScrapAnimationStep(float time, AttackFrame* out) {
  // Starting the next pile still returns -1, so the base class handles this frame and the sequence
  // begins with the next call.
  if (!scrap_target) {
    if (auto_collect) {
      ScanScrap();
      StartScrapTaking(-1);
    }
    return -1;
  }
  // StartScrapTaking does not know the time, so the clock starts with the first step after it.
  if (service_phase == 0) {
    props.flags |= kEntityFlagUnitIsActive;
    phase_start = time;
    service_phase = 1;
  }
  float e = time - phase_start;
  // The test is strict, so even a phase of length 0 is shown for one frame.
  if (service_phase >= 1 && service_phase <= 4 && e > phase_duration[service_phase - 1]) {
    const int ended = service_phase;
    // After the turn the clock moves to the planned end, and a late frame counts toward phase 2.
    // The hold and the return start from the present time instead and so get their full length,
    // however late the frame was.
    if (ended == 1 || ended == 4)
      phase_start += phase_duration[ended - 1];
    else
      phase_start = time;
    // This must run before phase 3 begins, since it may lengthen that phase.
    if (ended == 2) ApplyScrapTaking(time, service_target);
    // Clearing the flag lets buffered actions run again, and the null target lets the next step
    // look for more scrap in the automatic mode. This frame still returns 0 with the rest pose, so
    // the tower and arm end exactly at zero.
    if (ended == 4) {
      props.flags &= ~kEntityFlagUnitIsActive;
      theGameStateStruct().refreshBits |= 1u;
      scrap_target = nullptr;
      service_phase = 5;
      if (out) {
        *out = AttackFrame();
        out->yaw = theDirectionAngles()[service_direction & 7];
        out->state = 5.0f;
        out->fraction = 1.0f;
        out->eased = 1.0f;
        out->rear_fire = static_cast<float>(yaw_flipped);
      }
      return 0;
    }
    ++service_phase;
    // The new phase starts in this frame: at most one phase ends per frame.
    e = 0.0f;
  }
  const float d = phase_duration[service_phase - 1];
  // A phase of length 0 counts as complete, which also avoids dividing by zero.
  const float t = d > 0.0f ? std::min(e / d, 1.0f) : 1.0f;
  // Smooth start and stop: t = 0.25 gives 0.156, 0.5 gives 0.5, and the ends stay at 0 and 1.
  const float s = t * t * (3.0f - 2.0f * t);
  AttackFrame f;
  switch (service_phase) {
    case 1:
      f.yaw = TurnToward(start_heading, service_heading, s);
      f.turret = tower_yaw * s;
      f.gun_pitch = target_pitch * s;
      break;
    case 2:
    case 3:
      f.yaw = service_heading;
      f.turret = tower_yaw;
      f.gun_pitch = target_pitch;
      break;
    // The return plays the turn backwards, with tower and pitch shrinking to 0.
    default:
      f.yaw = TurnToward(service_heading, theDirectionAngles()[service_direction & 7], s);
      f.turret = tower_yaw * (1.0f - s);
      f.gun_pitch = target_pitch * (1.0f - s);
      break;
  }
  f.state = static_cast<float>(service_phase);
  f.fraction = t;
  f.eased = s;
  f.rear_fire = static_cast<float>(yaw_flipped);
  if (out) *out = f;
  return 0;
}

// A pile that has gone by now yields nothing and draws no beams, yet the sequence runs on to its
// end and the action points stay spent.
void UnitMagpie::ApplyScrapTaking(float, int pileId) {
  Entity* pile = theGameServer().FindEntityById(static_cast<uint32_t>(pileId));
  if (!pile) return;
  int amounts[4] = {};  // water, energy, steel, high steel
  // A false result means the pile is finished, and the huge damage removes it. The amounts already
  // written are still credited below.
  if (!pile->TakeScrap(amounts, kMaxTake)) pile->TakeDamage(kPileDamage, nullptr);
  if (PlayerRecord* rec = thePlayerTable().get(props.owner)) {
    rec->resources[RES_STEEL] += static_cast<float>(amounts[2]);
    rec->resources[RES_SPECIAL_STEEL] += static_cast<float>(amounts[3]);
    rec->resources[RES_ENERGY] += static_cast<float>(amounts[1]);
    rec->resources[RES_WATER] += static_cast<float>(amounts[0]);
  }
  // The unit's tenth comes on top of the owner's full share. It fills up to the maximum but never
  // lowers a unit already above it: 95 of 100 with 120 energy taken gives 100, while 110 of 100
  // stays 110.
  props.energy = std::min(props.energy + amounts[1] / 10, std::max(props.energy, props.energy_max));
  // The speed factors are at most 1, so the hold becomes 2.5 at any unit speed and outlasts the
  // 2.25 of the two scrap beams.
  phase_duration[2] = std::max(phase_duration[2], kMinHold);
  SetNamedNodeEffect("_beam1", true);
  SetNamedNodeEffect("_beam2", true);
  const RayEndpoint at = RayEndpoint::AtPoint(pile->props.anim_position);
  AddBeam(RayEndpoint::OnNode(this, FindModelNode(this, "_beam1")), at, kScrapBeamColour, 2.25f, 1.0f, 1.0f, 1.0f);
  AddBeam(RayEndpoint::OnNode(this, FindModelNode(this, "_beam2")), at, kScrapBeamColour, 2.25f, 50.0f, 1.0f, 1.0f);
  EnergyNet* net = OwnerEnergyNet(this);
  Entity* supplier = net ? net->FindNearestSupplier(props.x, props.y, -1) : nullptr;
  // This beam is for show: no energy moves here. It needs both models, a unit with transp_id -1
  // and a local player who detects the unit, so it does not give away a hidden one.
  if (supplier && supplier->props.mesh && props.mesh && props.transp_id == -1 &&
      IsDetectedBy(this, SightManager::SideMask(thePlayerTable().local_player))) {
    AddBeam(RayEndpoint::OnNode(supplier, FindModelNode(supplier, "target")),
            RayEndpoint::OnNode(this, FindModelNode(this, "_beam3")), RayPlayerColour(props.owner), 3.25f, 64.0f, 1.0f,
            1.1f);
  }
}

// ---- Model and drawing ----

void UnitMagpie::BindMeshNodes() {
  TurretVehicle::BindMeshNodes();
  arm_node = FindModelNode(this, "arm");
}

int UnitMagpie::InitModel() {
  BindMeshNodes();
  props.flags &= ~kEntityFlagTurnsToFire;
  return TurretVehicle::InitModel();
}

int UnitMagpie::Update(float time) {
  AttackFrame f;
  // While an action runs the base update is skipped, so the hull, tower and arm must all be posed
  // here.
  if (ScrapAnimationStep(time, &f) != 0) return TurretVehicle::Update(time);
  AlignToTerrain(props.anim_position.x, props.anim_position.z, f.yaw, true);
  TurnTowerNode(this, tower_node, f.turret);
  if (arm_node != -1 && props.mesh) {
    // The arm slides out and back once while the pile is held.
    const float t = f.fraction;
    // A triangle over phase 3: the offset is 1 at t = 0.25, peaks at 2 halfway and is back to 0 at
    // the end. In other phases it is 0, which resets the arm.
    const float out = static_cast<int>(f.state) == 3 ? 4.0f * std::min(t, 1.0f - t) : 0.0f;
    Matrix4 m;
    m.SetIdentity();
    m.m[12] = out;
    if (props.pose) props.pose->set_matrix(arm_node, &m);
    if (renderer) renderer->invalidate_light(arm_node, 0);
  }
  AttackFrameHook();
  return 0;
}

// ---- Commands, clicks and the buffer ----

void UnitMagpie::OnCommand(int command) {
  // The button only sets the mode; no pile is chosen and nothing is charged yet.
  if (command == kCommandTakeScrap)
    pending_command = kModeTakeScrap;
  else
    UnitBase::OnCommand(command);
}

void UnitMagpie::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(kCommandMove);
  AddPrimaryCommand(kCommandEmpty);
  AddSecondaryCommand(kCommandGetIn);
  AddSecondaryCommand(kCommandTakeScrap);
}

void UnitMagpie::BuildActionPanel() {
  if (theViewInput().SelectedEntity != this) {
    UnitBase::BuildActionPanel();
    return;
  }
  // The scan refreshes the list that CanTakeScrapFrom checks, so building the panel of the
  // selected unit also decides which piles can be clicked.
  ScanScrap();
  BuildUnitPanel(false, false);
}

void UnitMagpie::ExecuteTargetAction(Entity* target) {
  const int a = GetTargetAction(target);
  if (a == kActionSelect) {
    SelectEntity(false, target);
  } else if (a == kActionTakeScrap) {
    // The action on the unit itself means the automatic mode, which begins with the list as last
    // scanned.
    if (target == this) {
      auto_collect = 1;
      StartScrapTaking(-1);
    } else if (target && CanTakeScrapFrom(target)) {
      // A busy unit stores the pile's id, not its pointer, because the pile may be gone when its
      // turn comes.
      if (props.flags & kEntityFlagUnitIsActive)
        AddAction(kBufferedTakeScrap, 0, 0, static_cast<int>(target->props.id), 0);
      else
        StartScrapTaking(static_cast<int>(target->props.id));
    }
  } else {
    UnitBase::ExecuteTargetAction(target);
  }
}

void UnitMagpie::ProcessActions(float now) {
  const int* entry = GetAction(0);
  // Anything but an idle unit with a scrap entry at the front belongs to the base class.
  if ((props.flags & kEntityFlagUnitIsActive) || !entry || entry[0] != kBufferedTakeScrap) {
    UnitBase::ProcessActions(now);
    return;
  }
  // The id is copied out first because the entry is not to be read after RemoveAction.
  const int id = entry[3];
  LogGeneral("Taking buffered scrap (%08x)....\n", static_cast<unsigned>(id));
  RemoveAction(0);
  // If the pile has gone, its entry is dropped without cost.
  if (theGameServer().FindEntityById(static_cast<uint32_t>(id))) {
    LogGeneral("....buffered scrap taken\n");
    StartScrapTaking(id);
  }
}

int UnitMagpie::RTCommandSpecial() {
  ScanScrap();
  rt_action = 0;
  TAICommandState::Clear(props.owner);
  // The scan above has created the list if there was none, so it can be used without a null check.
  Entity* first = scrap_list->Count() > 0 ? scrap_list->Get(0) : nullptr;
  if (!first) return 0;
  TAICommandState::SetCommand(props.owner, TAICommandState::WORK_ACTION);
  TakeScrapFrom(first);
  return 1;
}

void RegisterMagpieClass() {
  RegisterObjectClass("UnitMagpie", []() -> Entity* { return new UnitMagpie(); });
}
