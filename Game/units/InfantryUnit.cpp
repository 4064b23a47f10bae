/*
 * Runs a foot soldier's animation, movement, attack and death frame by frame and plans how far it
 * can walk. InitModel loads the clips; OnMoveStart, PlayIdle and Update then keep anim_state, the
 * model shown and the clip start times in step. Update handles a running move, then death, then an
 * attack, and idles only when none of them took the frame. Planning hands the infantry
 * RangeProfile to shared functions, and the stepwise search keeps its state in props.range_search
 * from RTFindRangeStart through the two runs.
 */
#include "units/InfantryUnit.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/EntityFlags.h"
#include "objects/SightManager.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/MovementCostTable.h"
#include "units/RangeMap.h"
#include "units/RangePlanning.h"
#include "units/RangeSearch.h"

namespace {

constexpr float kFramesPerSecond = 25.0f;
constexpr float kPi = 3.14159265358979f;
constexpr int kCentre = kRangeMapCentre;

const RangeProfile& Profile() { return RangeProfile::Infantry(); }

// Frame of an animation of n frames that started s seconds ago, looping.
int LoopFrame(float s, int n) {
  // A start time still ahead holds frame 0. Otherwise a clip of 10 frames shows frame 5 after 1
  // second: 25 % 10.
  if (n <= 0 || !(s > 0.0f)) return 0;
  return static_cast<int>(static_cast<int64_t>(s * kFramesPerSecond) % n);
}

float GroundAt(const Entity* e, float x, float y) {
  return theGrid ? theGrid->ground_height_at(x, y) : static_cast<float>(e->props.height);
}

void Orient(Entity* e, float yaw) {
  const Vec3 up = {0.0f, 1.0f, 0.0f};
  Quat q;
  q.FromAxisAngle(&up, yaw);
  e->SetOrientation(&q);
}

ConstAnim* LoadAnim(const UnitTemplate* t, const std::string& base, const char* suffix) {
  const std::string name = base + suffix;
  return theEngineServices().GetAnimation(t->load_dir.c_str(), name.c_str());
}

}  // namespace

InfantryUnit::InfantryUnit() { min_ap_fraction = 0.1f; }
InfantryUnit::~InfantryUnit() = default;

// Cuts at the first dot, then at the last underscore: "soldier_nude1.ani" becomes "soldier_nude1"
// and then "soldier", to which InitModel adds its suffixes. Null gives an empty name.
std::string InfantryUnit::BaseName(const char* modelName) {
  std::string base = modelName ? modelName : "";
  if (const size_t dot = base.find('.'); dot != std::string::npos) base.resize(dot);
  if (const size_t cut = base.rfind('_'); cut != std::string::npos) base.resize(cut);
  return base;
}

// Picks the fire clip by the angle up to the target, in radians. A target 30 up and 30 away is at
// 0.785 and gives 1; the same 30 down is -0.785, becomes 5.5 and falls through to the last line.
int InfantryUnit::FireAnimIndex(float a) {
  if (a < 0.0f) a += 2.0f * kPi;
  if (a <= 0.6f) return 0;
  if (a < 1.28f) return 1;
  if (a <= kPi) return 2;
  return 0;  // a target below the soldier
}

// A negative result means the type has no value here; Update then leaves the attack's
// pre_fire_time alone.
float InfantryUnit::PreFireTime(int typeId) {
  switch (typeId) {
    case 7: case 8: case 15: case 19: case 22: case 24: return 0.2f;
    case 14: return 0.4f;
    case 18: return 0.25f;
    case 44: return 0.55f;
    default: return -1.0f;
  }
}

void InfantryUnit::PlayIdle(float time, int i) {
  if (i < 0 || i > 2 || !idle_anims[i]) return;
  EngineServices& s = theEngineServices();
  s.SetEntityModel(this, idle_anims[i]);
  s.SetEntityFrame(this, 0);
  anim_state = ANIM_IDLE;
  idle_start_time = time;
}

// The field special_idle_time has two meanings: during the ordinary idle it is the moment a
// special one falls due, and while a special one plays it is the moment that one started. Here it
// is set 4 to 11.99 seconds ahead.
void InfantryUnit::ScheduleSpecialIdle() {
  special_idle_time =
      theEngineServices().GetGameTime() + static_cast<float>(korv::rand() % 800) / 100.0f + 4.0f;
}

int InfantryUnit::InitModel() {
  const ConstAnim* model = tmpl ? tmpl->FirstModel() : nullptr;
  if (!model) return 0;
  const std::string base = BaseName(model->name());
  char suffix[32];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(suffix, sizeof suffix, "_nude%d.ani", i + 1);
    idle_anims[i] = LoadAnim(tmpl, base, suffix);
  }
  for (int i = 0; i < 3; ++i) {
    std::snprintf(suffix, sizeof suffix, "_fire%d.ani", i + 1);
    fire_anims[i] = LoadAnim(tmpl, base, suffix);
  }
  die_anim = LoadAnim(tmpl, base, "_die.ani");
  run_anim = LoadAnim(tmpl, base, "_run.ani");
  // Without the ordinary idle the soldier keeps the template's model.
  if (!idle_anims[0]) return 0;
  anim_state = ANIM_IDLE;
  // Shifted by up to half a second either way, so that soldiers created together do not idle in
  // step.
  idle_start_time = theEngineServices().GetGameTime() + static_cast<float>(korv::rand() % 1000 - 500) / 1000.0f;
  ScheduleSpecialIdle();
  return UnitBase::InitModel();
}

void InfantryUnit::FireShot(float time, int targetId) {
  SetNamedNodeEffect("_shot", true);
  UnitBase::FireShot(time, targetId);
}

void InfantryUnit::OnMoveStart(float time) {
  EngineServices& s = theEngineServices();
  s.SetEntityModel(this, run_anim);
  s.SetEntityFrame(this, 6);
  anim_state = ANIM_RUNNING;
  // The time in first_frame is when the move began. Setting last_step_frame here keeps the
  // footstep check in Update from comparing with a frame left over from an earlier run.
  const float since = time - static_cast<float>(props.first_frame);
  last_step_frame = props.mesh ? LoopFrame(since, props.mesh->frame_count()) : 0;
}

void InfantryUnit::OnMoveStop(float time) { PlayIdle(time, 0); }

void InfantryUnit::UpdateTurnMask() { props.turn_mask = 15; }
void InfantryUnit::BuildFootprintMask(const UnitTemplate*) {}
void InfantryUnit::BuildExitFootprintMask(const UnitTemplate*) {}

// ---- The one-state range search ----

void InfantryUnit::ComputeMoveRange() { ComputeProfileRange(*this, Profile(), MOVE_INFANTRY); }

void InfantryUnit::SetRangeCell(int d, int, int ap, int energy, int cellX, int cellY) {
  // Cells outside the square map are dropped, which keeps the index below in bounds; cells with
  // the same x lie next to each other.
  if (!range_map || cellX < 0 || cellX >= kRangeMapSide || cellY < 0 || cellY >= kRangeMapSide) return;
  SetOneStateCell(range_map[cellX * kRangeMapSide + cellY], d, ap, energy);
}

void InfantryUnit::OnRangeStartCell(int, int, int, int, int, int) {}

UnitPath* InfantryUnit::MakePath(int x, int y, int arrivalDir) {
  return MakeGroundPath(*this, Profile(), x, y, arrivalDir, false);
}
UnitPath* InfantryUnit::MakePathWithSighting(int x, int y, int arrivalDir) {
  return MakeGroundPath(*this, Profile(), x, y, arrivalDir, true);
}

ReachInfo* InfantryUnit::GetReachInfo(int x, int y) { return ProfileReachInfo(*this, Profile(), x, y); }
ReachInfo* InfantryUnit::GetReachInfoAtCell(int cellX, int cellY) {
  return ProfileReachInfoAtCell(*this, Profile(), cellX, cellY);
}
int InfantryUnit::GetArrivalDir(int x, int y) { return ProfileArrivalDir(*this, Profile(), x, y); }

void InfantryUnit::ComputeExits(int x, int y, const UnitTemplate* t, int height) {
  LogTai("\n Computing exits for infantry unit ");
  if (!t) t = tmpl;
  // Must come before the loop, which reads the terrain kind and slope from the mask words.
  FillExitMaskTerrain(x, y, static_cast<float>(height));
  const int moveType = t ? t->move_type : MOVE_INFANTRY;
  ExitMaskRows mask = AttackInterface::ExitMask();
  for (int i = 0; i < kExitMaskSize; ++i)
    for (uint32_t& word : mask[i]) {
      const uint32_t kind = (word & kExitTerrainMask) >> kExitTerrainShift;
      const uint32_t slope = (word & kExitSlopeMask) >> kExitSlopeShift;
      // A move type, kind or slope outside the table counts as closed, and these tests guard the
      // lookup. A cell gets all its exit bits or none; the other bits of the word are kept.
      const bool open = moveType >= 0 && moveType < kCostMoveTypes && kind < kCostTerrainKinds && slope < kSlopeClasses &&
                        !IsCostRefused(MovementCostTable[moveType][kind][slope]);
      word = (word & ~kExitBits) | (open ? kExitBits : 0u);
    }
}

int InfantryUnit::RTFindRangeStart() {
  LogTai("\n\t\t\t\t\tRTFindRangeStart ( %s )", tmpl ? tmpl->name.c_str() : "");
  auto state = std::make_unique<RangeSearchState>();
  // Cleared before the checks, so a soldier who cannot pay for one move, say with 3 points at 5 a
  // move, is left without a range and not with the previous one.
  ClearRangeBuffers(*this);
  if (props.ap_per_move == 0 || props.ap < props.ap_per_move || props.energy < props.energy_per_move || !range_map ||
      !range_bytes) {
    props.range_search.reset();
    return kRtDone;
  }
  state->start_facing = static_cast<uint8_t>(ToRangeFacing(props.direction));
  // A soldier's search reads the infantry row whatever its template says.
  state->move_type = MOVE_INFANTRY;
  props.range_search = std::move(state);
  return kRtSetUp;
}

int InfantryUnit::RTFindRangeRun1() {
  const int result = ProfileRangeRun1(*this, Profile());
  const auto* state = dynamic_cast<const RangeSearchState*>(props.range_search.get());
  if (state && range_map && range_bytes) {
    const RangeCell& start = range_map[kCentre * kRangeMapSide + kCentre];
    OnRangeStartCell(state->start_facing, state->start_facing, start.ap[0], start.energy[0], kCentre, kCentre);
  }
  return result;
}

int InfantryUnit::RTFindRangeRun2() { return ProfileRangeRun2(*this, Profile()); }

int InfantryUnit::Update(float time) {
  EngineServices& services = theEngineServices();
  DestructionProgress progress;
  UpdateDestruction(time, &progress);
  bool handled = false;

  if (!props.keyframes.empty()) {
    MoveFrame f;
    if (PathMoveStep(time, &f) == 0) {
      Orient(this, f.yaw);
      // The ground position is f.x and f.y, but Vec3 has the height in y, so f.y goes into z.
      const Vec3 at = {f.x, GroundAt(this, f.x, f.y), f.y};
      SetRenderPosition(&at);
      RelightAllNodes();
      if (props.mesh) {
        const int current = LoopFrame(time - static_cast<float>(props.first_frame), props.mesh->frame_count());
        services.SetEntityFrame(this, static_cast<uint32_t>(current));
        const bool passed = tmpl ? tmpl->PassedStepFrame(current, &last_step_frame) : false;
        last_step_frame = current;
        // Soldiers step to the first list (grass) on every ground; the other four lists stay unused.
        const std::vector<SoundRef*>& steps = theFootstepLists().lists[0];
        // Played only when the local player's side detects the soldier; otherwise the sound would
        // give a hidden one away.
        if (passed && !steps.empty() && IsDetectedBy(this, SightManager::SideMask(thePlayerTable().local_player)))
          services.PlaySoundRefAtEntity(steps[static_cast<size_t>(korv::rand()) % steps.size()], this);
      }
      MoveFrameHook();
    }
    handled = true;
  }

  if (UpdateDestruction(time, &progress) == 0) {
    if (anim_state != ANIM_DYING) {
      if (die_anim) {
        services.SetEntityModel(this, die_anim);
        services.SetEntityFrame(this, 0);
      }
      anim_state = ANIM_DYING;
    }
    // Without a die animation the current model and frame stay, timed as a one-frame animation.
    const bool animated = die_anim && props.mesh == die_anim;
    const int n = animated ? die_anim->frame_count() : 1;
    // First the clip runs, then the body lies, then it sinks. With n = 20, p = 0.01 gives g = 9
    // and frame 9; g = 19 gives m = 0 and holds frame 19; from g = 119, where m = 0.125, it sinks,
    // and at p = 1 (g = 919, m = 1.125) it is 3 units down.
    const int g = static_cast<int>(static_cast<float>(n + 899) * progress.p);
    const float m = static_cast<float>(g - n + 1) / 800.0f;
    if (animated) services.SetEntityFrame(this, static_cast<uint32_t>(m < 0.0f ? g : n - 1));
    if (m >= 0.125f) {
      const Vec3 at = {props.anim_position.x,
                       GroundAt(this, props.anim_position.x, props.anim_position.z) - 3.0f * (m - 0.125f),
                       props.anim_position.z};
      SetRenderPosition(&at);
      EmptyUpdateHook();
    }
    handled = true;
  } else if (anim_state == ANIM_DYING) {
    // The destruction has run out: the last frame holds, and handled keeps the idle code below
    // from standing the soldier up again.
    if (die_anim && props.mesh == die_anim && die_anim->frame_count() > 0)
      services.SetEntityFrame(this, static_cast<uint32_t>(die_anim->frame_count() - 1));
    handled = true;
  }

  AttackRecord& attack = props.the_attack;
  if (attack.bullet_ptr) {
    AttackFrame f;
    if (AttackSequenceStep(time, &f) == 0) {
      if (const float pre = PreFireTime(TypeId()); pre >= 0.0f) attack.pre_fire_time = pre;
      Entity* target = nullptr;
      // The anim_state test keeps the clip from restarting on every frame of the pre-fire state.
      // With the target gone, the soldier still turns below but starts no fire clip.
      if (static_cast<int>(f.state) == UAST_PRE_FIRE && anim_state != ANIM_FIRING &&
          (target = theGameServer().FindEntityById(static_cast<uint32_t>(attack.target_id))) != nullptr) {
        const Vec3& own = props.anim_position;
        const Vec3& at = target->props.anim_position;
        const float dx = at.x - own.x, dz = at.z - own.z;
        const float a = std::atan2(at.y - own.y, std::sqrt(dx * dx + dz * dz));
        if (ConstAnim* fire = fire_anims[FireAnimIndex(a)]) {
          services.SetEntityModel(this, fire);
          services.SetEntityFrame(this, 0);
          anim_state = ANIM_FIRING;
          fire_start_time = time;
        }
      }
      Orient(this, f.yaw);
      const Vec3 at = {props.anim_position.x, GroundAt(this, props.anim_position.x, props.anim_position.z),
                       props.anim_position.z};
      SetRenderPosition(&at);
      RelightAllNodes();
      AttackFrameHook();
      handled = true;
    }
  }

  // Outside the attack block, so the clip plays out even after the attack sequence has ended. It
  // plays once, since a frame below the one shown means the loop has wrapped: a 20-frame clip
  // shows 19 at 0.78 seconds and would show 0 at 0.82, so the soldier goes back to idle.
  if (anim_state == ANIM_FIRING && props.mesh) {
    const int f = LoopFrame(time - fire_start_time, props.mesh->frame_count());
    if (f >= static_cast<int>(props.frame)) {
      services.SetEntityFrame(this, static_cast<uint32_t>(f));
      return 0;
    }
    PlayIdle(time, 0);
    props.flags &= ~kEntityFlagUnitIsActive;
  }

  if (handled || !props.mesh) return 0;
  if (props.mesh == idle_anims[1] || props.mesh == idle_anims[2]) {
    // The same wrap test, timed from special_idle_time, which is the start of the clip here. At
    // its end the next special idle is scheduled.
    const int f = LoopFrame(time - special_idle_time, props.mesh->frame_count());
    if (f < static_cast<int>(props.frame)) {
      PlayIdle(time, 0);
      ScheduleSpecialIdle();
    } else {
      services.SetEntityFrame(this, static_cast<uint32_t>(f));
    }
    return 0;
  }
  // Brings the soldier back from the run or another clip. The start time is not touched, so the
  // idle loop continues where its old timing puts it.
  if (idle_anims[0] && props.mesh != idle_anims[0]) {
    services.SetEntityModel(this, idle_anims[0]);
    anim_state = ANIM_IDLE;
  }
  const int f = LoopFrame(time - idle_start_time, props.mesh->frame_count());
  // A special idle that is due waits until the ordinary loop wraps, so the pose does not jump in
  // the middle of the clip. The random term picks clip 1 or 2.
  if (time > special_idle_time && f < static_cast<int>(props.frame)) {
    PlayIdle(time, 1 + korv::rand() % 2);
    special_idle_time = time;
  } else {
    services.SetEntityFrame(this, static_cast<uint32_t>(f));
  }
  return 0;
}
