// A unit moving along its path: the keyframes built when the move starts, the eased position and
// headings of each frame, and the settling at the end (action points, sight, interceptions, the
// carrier to enter).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/DirectionTables.h"
#include "objects/SightManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Frame times come in seconds and keyframe times in ticks; this factor converts one to the other.
constexpr float kTicksPerSecond = 80.0f;
constexpr float kDiagonalFactor = 1.4f;
// Indexed by the owner's unit_speed. The factor scales duration, so setting 3 plays the same path
// 25 times faster than setting 0.
constexpr float kSpeedFactors[4] = {1.0f, 0.5f, 0.2f, 0.04f};
constexpr int kNeutralPlayer = 10;
constexpr int kMoveSoundStartEnd = 2;
constexpr int kVoiceEnemyHeard = 1, kVoiceEnemySeen = 2, kVoiceMoveOrder = 6;
constexpr int kLoopMove = 2;
constexpr int kInterceptBeamType = 13;
constexpr uint32_t kInterceptBeamColour = 64;
constexpr float kInterceptBeamSeconds = 3.0f;
// Game positions in offset coordinates (world + 65536) lie in 0..131071.
constexpr int kWorldHalf = 65536;

// The unit step of direction d on the (x, y) ground plane.
constexpr int kStep[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

float Angle(int d) { return theDirectionAngles()[d & 7]; }

float Wrap(float a) {
  while (a >= kTwoPi) a -= kTwoPi;
  while (a < 0.0f) a += kTwoPi;
  return a;
}

// Distance of two angles on the circle.
float AngleDistance(float a, float b) {
  // The plain difference can go the long way round: 0.1 and 6.2 differ by 6.1, but the result is
  // two pi minus 6.1, about 0.18.
  const float d = std::fabs(Wrap(a) - Wrap(b));
  return std::min(d, kTwoPi - d);
}

int ClassOf(const Entity* e) { return e->tmpl ? e->tmpl->unit_type : UNIT_LIGHT_GROUND; }
bool IsGroundUnit(const Entity* e) {
  const int c = ClassOf(e);
  return c == UNIT_LIGHT_GROUND || c == UNIT_HEAVY_GROUND;
}

// Ground units stand on the terrain, the others on the surface (water or ground).
float StandingHeight(const Entity* e, float x, float y) {
  EngineServices& s = theEngineServices();
  return IsGroundUnit(e) ? s.GetGroundHeight(x, y) : s.GetSurfaceHeight(x, y);
}

float ModelHeight(const Entity* e) { return e->tmpl ? static_cast<float>(e->tmpl->footprint.height) : 0.0f; }

int CellSize(const UnitBase* u) {
  const int step = AttackInterface::GetPlacementStep(u->tmpl);
  return step > 0 ? step : 3;
}

bool InWorld(int64_t v) { return v >= -kWorldHalf && v < kWorldHalf; }

// A path from a peer is checked before any state changes: every turn and move names a direction
// 0..7, and the end lies inside the world. The walk stops at the last step when no end step comes.
bool CheckPath(const UnitPath& path, int x, int y, int cell, int* counted, bool* intercepted) {
  int n = 0;
  // The sums run in 64 bits, since a step count times the cell size could overflow an int before
  // the range test sees it.
  int64_t ex = x, ey = y;
  *intercepted = false;
  for (int i = 0; i < UnitPath::kMaxSteps; ++i) {
    const uint32_t kind = path.GetKindAt(i);
    if (kind == UnitPath::kEnd) break;
    if (kind == UnitPath::kStop) {
      *intercepted = true;
      break;
    }
    if (kind != UnitPath::kMove && kind != UnitPath::kTurn) continue;
    const uint32_t d = path.GetDirAt(i);
    if (d > 7) {
      LogGeneral("\nUnitBase::StartPathMove: step %d has direction %u, path refused", i, d);
      return false;
    }
    ++n;
    if (kind == UnitPath::kMove) {
      const int64_t length = static_cast<int64_t>(path.GetCountAt(i)) * cell;
      ex += length * kStep[d][0];
      ey += length * kStep[d][1];
    }
  }
  if (!InWorld(ex) || !InWorld(ey)) {
    LogGeneral("\nUnitBase::StartPathMove: the path ends outside the world (%lld, %lld), path refused",
               static_cast<long long>(ex), static_cast<long long>(ey));
    return false;
  }
  *counted = n;
  return true;
}

struct Heading {
  float yaw;
  int sense;  // +1 toward increasing angles, -1 the other way, 0 no turn
};

// From a toward b the short way, s of the way.
Heading Interpolate(float a, float b, float s) {
  // The sense is found by trying: if adding the short span to a lands on b, the turn goes upward.
  // From 6.0 to 0.2 the raw gap of 5.8 becomes 0.48, and 6.0 plus 0.48 wraps to 0.2, so the sense
  // is +1. A half turn fits both ways and goes toward increasing angles.
  float span = std::fabs(b - a);
  if (span > kPi) span = kTwoPi - span;
  if (span < 0.0001f) return {Wrap(a + s * span), 0};
  if (AngleDistance(a + span, b) < 0.0001f) return {Wrap(a + s * span), 1};
  return {Wrap(a - s * span), -1};
}

// The "Cursor" marker over the enemy and a beam to it from the unit.
void ShowInterceptionMarker(const Entity* unit, const Entity* enemy) {
  const float ex = static_cast<float>(enemy->props.x), ey = static_cast<float>(enemy->props.y);
  if (Entity* marker = CreateUnit(kMarkerTemplate, kNeutralPlayer, kNoEntityId)) {
    const float h = theEngineServices().GetSurfaceHeight(ex, ey) + 2.0f * ModelHeight(enemy);
    marker->SetPosition(enemy->props.x, enemy->props.y, static_cast<int>(h), true, false);
    marker->SetDirection(0, true);
    InitUnit(marker);
  }
  if (!theGrid) return;
  RayEndpoint from, to;
  from.kind = to.kind = 1;
  from.point = {unit->props.anim_position.x, unit->props.anim_position.y + ModelHeight(unit),
                unit->props.anim_position.z, 0.0f};
  to.point = {enemy->props.anim_position.x, enemy->props.anim_position.y + ModelHeight(enemy),
              enemy->props.anim_position.z, 0.0f};
  theGrid->add_ray(&from, &to, kInterceptBeamType, kInterceptBeamColour, kInterceptBeamSeconds, 1.0f, 1.0f, 1.0f);
}

void ReportInterceptions(UnitBase* u, const TAIUnitList* list) {
  if (!list) return;
  GuiNotifyBar* bar = theHud().notifyBar;
  for (uint16_t i = 0; i < list->Count(); ++i) {
    Entity* enemy = list->Get(i);
    if (!enemy) continue;
    ShowInterceptionMarker(u, enemy);
    if (bar) bar->AddNotification(theTextDatabase().GetText("war_enemyinterc"), 0, &enemy->props.anim_position, nullptr);
  }
}

bool HasEntries(const TAIUnitList* list) { return list && list->Count() > 0; }

}  // namespace

// Turns the path into keyframes for PathMoveStep to play. Key 0 holds the absolute start, keys 1
// to last hold the displacement of a segment and its end time in ticks since the start, and key
// last + 1 holds the absolute destination. Returns -1 for a null or refused path, before any
// member has changed, and 0 once the move is set up.
int UnitBase::StartPathMove(float time, UnitPath* path, int enterTargetId) {
  if (!path) return -1;
  const int cell = CellSize(this);
  int n = 0;
  bool intercepted = false;
  if (!CheckPath(*path, props.x, props.y, cell, &n, &intercepted)) return -1;

  props.flags &= ~kEntityFlagDamagedLastTurn;
  if (props.attackable_list) props.attackable_list->Clear();
  props.intercepted = intercepted ? 1 : 0;
  props.last_keyframe = 0;
  props.total_time = 0.0f;
  // PathMoveStep takes its start time from the first frame it gets, so a delay before that frame
  // does not shorten the move.
  props.first_frame = 1;
  props.final_ap = static_cast<int>(path->GetFinalAP());
  props.final_energy = static_cast<int>(path->GetFinalEnergy());
  props.enter_target_id = enterTargetId;
  path->Rewind();
  // A turn writes up to two keys and a move one, so 2n keys cover the segments, with the start and
  // the settling key on top. Sizing the vector here keeps the references into it valid, as nothing
  // below grows it.
  props.keyframes.assign(static_cast<size_t>(2 * n + 4), MoveKeyframe{});
  std::vector<MoveKeyframe>& kf = props.keyframes;

  const PlayerRecord* owner = thePlayerTable().get(props.owner);
  const int speedSetting = owner ? std::clamp(owner->unit_speed, 0, 3) : 0;
  // Ticks per world unit, so a larger props.speed makes a slower unit. With speed 2 and setting 1,
  // w is 1: a straight move of 24 units takes 24 ticks, or 0.3 seconds, and a diagonal one 33.6
  // ticks.
  const float w = kSpeedFactors[speedSetting] * props.speed;
  float turnTime = 2.0f * w;  // per 45 degrees
  const int cls = ClassOf(this);
  if (cls == UNIT_AIR) turnTime *= 10.0f;
  if (cls == UNIT_WATER || cls == UNIT_DEEP_WATER) turnTime *= 15.0f;
  // Infantry turns take no time; this comes last so that it overrides the class factors.
  if (IsInfantryType(TypeId())) turnTime = 0.0f;

  int c = props.direction & 7;
  kf[0].yaw = kf[0].lead_yaw = Angle(c);
  kf[0].dx = static_cast<float>(props.x);
  kf[0].dy = static_cast<float>(props.y);
  kf[0].dir = static_cast<uint8_t>(c);
  int last = 0;
  float sum = 0.0f;
  float lastMove = -1.0f;  // the ticks of the move just written, -1 when the last step was no move
  int endX = props.x, endY = props.y;
  for (int i = 0; i < UnitPath::kMaxSteps; ++i) {
    const uint32_t kind = path->GetKindAt(i);
    if (kind == UnitPath::kEnd || kind == UnitPath::kStop) break;
    const int d = static_cast<int>(path->GetDirAt(i));
    if (kind == UnitPath::kTurn) {
      // Directions lie on a ring of eight: from 7 to 1 the difference is 6, which becomes 2 steps.
      int steps = std::abs(d - c);
      if (steps > 4) steps = 8 - steps;
      const float m = static_cast<float>(steps) * turnTime;
      // The turn overlaps the move only when it is the shorter of the two. A move of 100 ticks and
      // 24 units before a turn of 25 ticks splits into 75 ticks with 18 units and 25 ticks with 6
      // units. Both parts keep the body heading; only the second carries the new lead heading.
      if (lastMove >= 0.0f && m < lastMove) {
        // The lead heading starts turning during the last m ticks of the move.
        MoveKeyframe& first = kf[last];
        MoveKeyframe copy = first;
        const float share = m / lastMove;
        copy.dx = first.dx * share;
        copy.dy = first.dy * share;
        first.dx -= copy.dx;
        first.dy -= copy.dy;
        first.time -= m;
        copy.lead_yaw = Angle(d);
        copy.dir = static_cast<uint8_t>(d);
        copy.entered = 0;
        kf[++last] = copy;
      }
      MoveKeyframe& turn = kf[++last];
      turn.dir = static_cast<uint8_t>(d);
      turn.yaw = turn.lead_yaw = Angle(d);
      sum += m;
      turn.time = sum;
      lastMove = -1.0f;
      c = d;
    } else if (kind == UnitPath::kMove) {
      const int length = static_cast<int>(path->GetCountAt(i)) * cell;
      MoveKeyframe& move = kf[++last];
      // Headings come from c, which only a turn changes, while the displacement comes from d; a
      // move whose direction differs from the heading slides without turning.
      move.dir = static_cast<uint8_t>(c);
      move.yaw = move.lead_yaw = Angle(c);
      move.dx = static_cast<float>(length * kStep[d][0]);
      move.dy = static_cast<float>(length * kStep[d][1]);
      endX += length * kStep[d][0];
      endY += length * kStep[d][1];
      float t = static_cast<float>(length) * w;
      if (d & 1) t *= kDiagonalFactor;
      lastMove = t;
      sum += t;
      move.time = sum;
    }
  }
  // Unlike the segments, this key holds an absolute position. Whole numbers of this size pass
  // through float unchanged, so the unit settles exactly on the integer sums.
  MoveKeyframe& settle = kf[last + 1];
  settle.dir = static_cast<uint8_t>(c);
  settle.yaw = settle.lead_yaw = Angle(c);
  settle.dx = static_cast<float>(endX);
  settle.dy = static_cast<float>(endY);
  props.last_keyframe = last;
  props.total_time = sum;

  if (IsGroundUnit(this) && theGrid) theGrid->set_object_mode(this, GRID_MODE_MOVING);
  OnMoveStart(time);
  EventManager::OnUnitMoved(this);
  // The random number is drawn only when the other conditions hold; about 60 of 100 such orders
  // are then acknowledged.
  if (props.owner == thePlayerTable().local_player && !props.intercepted && enterTargetId == -1 &&
      korv::rand() % 100 < 60)
    theEngineServices().PlayUnitSound(kVoiceMoveOrder, this);

  // The game position is the destination from now on; only the drawing follows the path.
  const float fx = static_cast<float>(endX), fy = static_cast<float>(endY);
  SetPosition(endX, endY, static_cast<int>(StandingHeight(this, fx, fy)), true, true);
  props.flags |= kEntityFlagUnitIsActive;
  return 0;
}

// Plays one frame; time is in seconds. Returns 0 while the move runs, and -1 after settling it or
// when there is no move. With a null out the move and its sight updates still advance.
int UnitBase::PathMoveStep(float time, MoveFrame* out) {
  std::vector<MoveKeyframe>& kf = props.keyframes;
  if (kf.empty()) {
    props.flags &= ~kEntityFlagUnitIsActive;
    return -1;
  }
  props.flags |= kEntityFlagUnitIsActive;
  const float now = time * kTicksPerSecond;
  if (props.first_frame) {
    kf[0].time = now;
    props.first_frame = 0;
  }
  const float e = now - kf[0].time;
  // StartPathMove leaves at least four keys, so the range is valid and the settling key at last +
  // 1 can be read whatever last_keyframe holds.
  const int last = std::clamp(props.last_keyframe, 0, static_cast<int>(kf.size()) - 2);
  // The test is strict, so a frame exactly at the end is still drawn on the path, and a path with
  // no duration stands for its first frame before it settles.
  if (e > props.total_time) {
    // A copy, because the key is used again below after the vector has been released.
    const MoveKeyframe settle = kf[static_cast<size_t>(last) + 1];
    const int x = static_cast<int>(settle.dx), y = static_cast<int>(settle.dy), dir = settle.dir & 7;
    SetPosition(x, y, static_cast<int>(StandingHeight(this, settle.dx, settle.dy)), true, true);
    SetDirection(dir, true);
    props.ap = props.final_ap;
    props.energy = props.final_energy;
    if (IsGroundUnit(this) && theGrid) theGrid->set_object_mode(this, GRID_MODE_STATIC);
    RelightAllNodes();
    // Swapping with an empty vector frees the memory and marks the move as over, so a further call
    // returns at the top.
    std::vector<MoveKeyframe>().swap(props.keyframes);
    const int cls = ClassOf(this);
    if (!IsInfantryType(TypeId()) && cls != UNIT_AIR && cls != UNIT_WATER && cls != UNIT_DEEP_WATER)
      AlignToTerrain(settle.dx, settle.dy, Angle(dir), true);
    UpdateVisibilityAt(x, y, dir);
    tai_last_path_point += tai_path_advance;
    tai_path_advance = 0;
    SightManager::ApplySeenList(props.seen_list.get(), props.owner);
    SightManager::ApplyHeardList(props.heard_list.get(), props.owner);
    props.flags &= ~kEntityFlagUnitIsActive;
    if (props.intercepted) {
      ClearActions();
      if (props.owner == thePlayerTable().local_player) {
        if (HasEntries(props.seen_list.get()))
          theEngineServices().PlayUnitSound(kVoiceEnemySeen, this);
        else if (HasEntries(props.heard_list.get()))
          theEngineServices().PlayUnitSound(kVoiceEnemyHeard, this);
        ReportInterceptions(this, props.seen_list.get());
        ReportInterceptions(this, props.heard_list.get());
      }
      // Set again after the clear above, because enemies may still fire at the unit;
      // UpdateSightAfterMove clears it when there are none.
      props.flags |= kEntityFlagUnitIsActive;
      UpdateSightAfterMove();
    }
    ScanSight();
    theGameStateStruct().refreshBits |= 1u;
    OnMoveStop(time);
    theGameServer().EndMove(props.id, thePlayerTable().local_player);
    if (!props.intercepted) GoInside(props.enter_target_id, true);
    EventManager::OnUnitPlaced(this);
    EventManager::OnUnitAction(0, this);
    if (theCameraController().UnitCameraOn && theViewInput().SelectedEntity == this && !next_selected)
      CenterCameraOnUnit(this, 1);
    move_end_time = time;
    return -1;
  }

  // Finds the running segment, the first one whose end time is not before e. With end times 40,
  // 100 and 130, e = 55 gives segment 2, which began at 40.
  int k = 1;
  while (k < last && kf[k].time < e) ++k;
  if (last == 0) {
    // No segments: the unit stands at its start until the next frame settles it.
    if (out) {
      *out = MoveFrame();
      out->x = kf[0].dx;
      out->y = kf[0].dy;
      out->yaw = Wrap(kf[0].yaw);
      out->lead_offset = Wrap(kf[0].lead_yaw - kf[0].yaw);
    }
    return 0;
  }
  float x = kf[0].dx, y = kf[0].dy;
  for (int i = 1; i < k; ++i) {
    x += kf[i].dx;
    y += kf[i].dy;
  }
  const float previous = k == 1 ? 0.0f : kf[k - 1].time;
  const float span = kf[k].time - previous;
  // Segments without duration, such as an infantry turn, have a span of zero and must not be
  // divided by.
  float f = span > 0.0f && e > previous ? (e - previous) / span : 0.0f;
  f = std::clamp(f, 0.0f, 1.0f);
  // Each segment is eased on its own and starts and ends at rest. For e = 55 above, f is 0.25, s
  // is 0.156 and the speed below, the slope of the curve, is 1.125; its peak is 1.5 halfway.
  const float s = f * f * (3.0f - 2.0f * f);
  const float speed = 6.0f * f * (1.0f - f);
  x += s * kf[k].dx;
  y += s * kf[k].dy;

  const Heading body = Interpolate(kf[k - 1].yaw, kf[k].yaw, s);
  const Heading lead = Interpolate(kf[k - 1].lead_yaw, kf[k].lead_yaw, s);
  // The flag lets the sight be updated once per segment, at the first frame drawn in it. Segments
  // that a long frame jumps over get no update of their own.
  if (!kf[k - 1].entered) {
    kf[k - 1].entered = 1;
    UpdateVisibilityAt(static_cast<int>(x), static_cast<int>(y), kf[k].dir);
  }
  if (out) {
    out->x = x;
    out->y = y;
    out->yaw = body.yaw;
    out->lead_offset = Wrap(lead.yaw - body.yaw);
    out->zero = 0;
    out->fraction = f;
    out->eased = s;
    out->speed = speed;
    // The lean goes against the turning sense and follows the speed: none at either end of the
    // turn, 0.5 at most in the middle.
    out->lean = body.sense > 0 ? -speed / 3.0f : body.sense < 0 ? speed / 3.0f : 0.0f;
  }
  return 0;
}

void UnitBase::UpdateSightAfterMove() {
  SightManager::ApplySeenList(props.seen_list.get(), props.owner);
  SightManager::ApplyHeardList(props.heard_list.get(), props.owner);
  TAIUnitList* exposure = props.exposure_list.get();
  if (!HasEntries(exposure)) {
    // Nobody fires back (a path made without a sight scan has no list): the unit is free again.
    props.flags &= ~kEntityFlagUnitIsActive;
    return;
  }
  // The reaction fire takes the list over.
  auto* queue = new GroupFireQueue;
  for (uint16_t i = 0; i < exposure->Count(); ++i)
    if (Entity* attacker = exposure->Get(i)) queue->attackers.AddWithValue(attacker, exposure->GetValue(i));
  queue->target_id = props.id;
  // The queue has its own entries by now, so the list can go; exposure must not be used after this
  // line.
  props.exposure_list.reset();
  AttackInterface::ContinueGroupFire(queue);
}

void UnitBase::OnMoveStart(float time) {
  ShowMoveEffects(true, time);
  if (tmpl && tmpl->movesnd_type == kMoveSoundStartEnd && tmpl->sound_movement[0])
    theEngineServices().PlaySoundRefAtEntity(tmpl->sound_movement[0], this);
}

void UnitBase::OnMoveStop(float time) {
  ShowMoveEffects(false, time);
  if (tmpl && tmpl->movesnd_type == kMoveSoundStartEnd && tmpl->sound_movement[1])
    theEngineServices().PlaySoundRefAtEntity(tmpl->sound_movement[1], this);
  theSoundManager().SetEntityLoop(kLoopMove, this);
}

// Switching on touches the smoke nodes only, but switching off goes through all node effects, so
// others that were on stop as well.
void UnitBase::ShowMoveEffects(bool on, float) {
  if (on) {
    if (!props.mesh) return;
    for (int node : move_smoke_nodes) SetNodeEffect(node, true, -1.0f);
    for (int node : start_smoke_nodes) SetNodeEffect(node, true, -1.0f);
    if (IsDetectedBy(this, SightManager::SideMask(thePlayerTable().local_player))) SetNodeEffectsVisible(true);
    return;
  }
  for (size_t node = 0; node < props.node_effects.size(); ++node) SetNodeEffect(static_cast<int>(node), false, -1.0f);
}
