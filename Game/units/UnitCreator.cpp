/*
 * Flies a builder drone between its headquarters and a building along a timed path. FlyTo lays
 * down the points, turns them into segment times and starts the clock; Update samples the path by
 * elapsed time, steers and draws the drone there, and empties the path on arrival. An empty path
 * is what marks the drone as not flying, and Update then watches the building named by
 * work_building. StopWork is the common way out, sending the drone home when its building is gone
 * or in state 4.
 */
#include "units/UnitCreator.h"

#include <algorithm>
#include <cmath>

#include "buildings/BHQEconomyMode.h"
#include "core/EngineServices.h"
#include "core/EntityLookups.h"
#include "core/ObjectFactory.h"
#include "net/GameServer.h"
#include "objects/ObjectTextBlock.h"
#include "scenario/UnitTemplate.h"
#include "services/DefBlock.h"
#include "services/DefToken.h"
#include "services/Quat.h"
#include "terrain/Grid.h"
#include "units/UnitProjection.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;
// The keywords of the drone lines in the saved-object grammar.
constexpr int kCreatorData = 36, kCreatorPath = 37;

// All n numbers of the line, or none.
bool Numbers(const DefCommand* c, const DefToken** out, int n) {
  for (int i = 0; i < n; ++i) {
    out[i] = c->Param(i);
    if (!out[i] || !out[i]->IsNumber()) return false;
  }
  return true;
}

bool Finite(const DefToken* t) { return std::isfinite(t->Float()); }

BuildingBase* FindBuilding(int id) {
  return id == -1 ? nullptr : dynamic_cast<BuildingBase*>(theGameServer().FindEntityById(static_cast<uint32_t>(id)));
}

float Surface(float x, float y) { return theEngineServices().GetSurfaceHeight(x, y); }

}  // namespace

// ---- The path ----

void CreatorPath::AddPoint(const Vec3& p) {
  if (count < kMaxPoints) points[count++] = p;
}

void CreatorPath::ComputeTimes(float speed, float delay) {
  // A drone without speed arrives at once rather than never.
  const float perUnit = speed > 0.0f ? 1.0f / speed : 0.0f;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    Vec3 d;
    d.Subtract(&points[i + 1], &points[i]);
    durations[i] = d.Length() * perUnit;
  }
  // The delay stretches the first segment instead of holding the drone still: 65 units at speed 13
  // take 5, and a delay of 2 makes it a slower flight of 7.
  if (count > 0) durations[0] += delay;
}

bool CreatorPath::Evaluate(float t, Vec3* position, Vec3* direction) const {
  if (count == 0) {
    direction->Set(0, 0, 0);
    return false;
  }
  uint32_t i = 0;
  // Uses up t segment by segment, which also steps over segments of zero duration. With durations
  // 2 and 4, t = 3 leaves i = 1 and t = 1, so a = 0.25 and eased = 0.15625.
  while (i + 1 < count && t >= durations[i]) {
    t -= durations[i];
    ++i;
  }
  if (i + 1 < count) {
    const float a = std::clamp(t / durations[i], 0.0f, 1.0f);
    const float eased = a * a * (3.0f - 2.0f * a);
    position->Lerp(&points[i], &points[i + 1], eased);
    direction->Subtract(&points[i + 1], &points[i]);
    return true;
  }
  *position = points[count - 1];
  if (count > 1)
    direction->Subtract(&points[count - 1], &points[count - 2]);
  else
    direction->Set(0, 0, 0);
  return false;
}

// ---- The drone ----

UnitCreator::UnitCreator() = default;
UnitCreator::~UnitCreator() = default;

BHQEconomyMode* UnitCreator::Home() {
  // A headquarters that died may be freed already: trust the pointer only while its id names it.
  if (home && theGameServer().FindEntityById(home_id_) != home) home = nullptr;
  if (!home) {
    home = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(props.owner));
    home_id_ = home ? home->props.id : 0;
  }
  return home;
}

void UnitCreator::SetBeams(bool on) {
  SetNamedNodeEffect("_plasma01", on);
  SetNamedNodeEffect("_plasma02", on);
}

void UnitCreator::SetJets(bool on) {
  SetNamedNodeEffect("_jet1", on);
  SetNamedNodeEffect("_jet2", on);
}

void UnitCreator::FlyTo(int id) {
  BHQEconomyMode* hq = Home();
  if (!hq) return;
  // Nothing to do when already working there or on the way. -1 is kept out of the first test
  // because a work_building of -1 means no building, not home.
  if ((id != -1 && id == work_building) || id == flight_target) return;
  const int hqId = static_cast<int>(hq->props.id);
  const bool toHome = id == -1 || id == hqId;
  BuildingBase* building = toHome ? nullptr : FindBuilding(id);
  if (!toHome && (!building || building->state == 4)) {
    StopWork();
    return;
  }
  flight_target = id;
  const float speed = props.speed;
  const float now = theEngineServices().GetGameTime();
  const Vec3 from = props.anim_position;
  const float surface = Surface(from.x, from.z);
  path.Clear();
  path.AddPoint(from);
  if (toHome) {
    // Home is stored under its real id even when asked for as -1, since Update compares
    // flight_target with that id.
    flight_target = hqId;
    // Takes the higher of cruise height and a minimum climb: over a surface of 10, a drone at 20
    // goes to 75 and one at 70 to about 91.7.
    path.AddPoint({from.x, std::max(surface + kCruiseHeight, from.y + kHomeClimb), from.z});
    path.AddPoint(hq->GetCreatorExitPoint());
    path.AddPoint(hq->GetCreatorPadPoint());
  } else {
    if (std::fabs(from.y - (surface + kCruiseHeight)) > 0.001f) path.AddPoint({from.x, surface + kCruiseHeight, from.z});
    // Above the drones already there.
    const float stack = kStackStep * float(hq->CountCreatorsFor(building)) + kStackStep;
    const Vec3& at = building->props.anim_position;
    const float ground = Surface(at.x, at.z);
    const UnitProjection* footprint = building->tmpl ? building->tmpl->projection.get() : nullptr;
    const float top = footprint ? float(footprint->height) : 0.0f;
    path.AddPoint({at.x, ground + kCruiseHeight + stack, at.z});
    path.AddPoint({at.x, ground + top + stack, at.z});
  }
  path.ComputeTimes(speed, departure_delay);
  departure_delay = 0.0f;
  work_building = -1;
  flight_start = now;
  if (!toHome) {
    building->AddMovingCreator(this);
    hq->OpenGate();
  }
  SetJets(true);
}

void UnitCreator::StopWork() {
  SetBeams(false);
  working = 0;
  BHQEconomyMode* hq = Home();
  if (!hq) return;
  FlyTo(-1);
  // Free again at once, while still on the way home.
  hq->ReturnCreator(this);
}

int UnitCreator::InitModel() {
  BHQEconomyMode* hq = Home();
  // Without a headquarters the flag stays set, so a later call can still register the drone.
  if (hq && needs_registration) {
    // A new drone starts where it was made, below its headquarters' pad: its position does not
    // move its drawing (that flies), so its first flight would set out from the world's corner.
    props.anim_position = {float(props.x), float(props.height), float(props.y)};
    work_building = -1;
    needs_registration = 0;
    hq->RegisterCreator(this);
  }
  return FlyingObject::InitModel();
}

void UnitCreator::Steer(const Vec3& v, float now) {
  // dt is the share of the remaining turn taken this time; the cap at 1 keeps a long pause from
  // swinging past the heading.
  const float dt = std::clamp(now - last_time, 0.0f, 1.0f);
  last_time = now;
  // A purely vertical flight uses the facing of the headquarters, in eighths of a turn: direction
  // 2 gives pi / 2. home is read unchecked, so Home() must have found one before this is called.
  float w = v.x != 0.0f || v.z != 0.0f ? std::atan2(v.z, v.x) : float(home->props.direction & 7) * (kPi / 4.0f);
  if (w < 0.0f) w += kTwoPi;
  // The short way round.
  if (std::fabs(w - yaw) > kPi) {
    // Shifts one angle down a full turn: yaw 6.0 with w 0.2 becomes -0.283, and a dt of 0.1 then
    // brings it to about 6.048 after wrapping back.
    if (w > kPi)
      w -= kTwoPi;
    else if (yaw > kPi)
      yaw -= kTwoPi;
  }
  yaw -= (yaw - w) * dt;
  if (yaw < 0.0f) yaw += kTwoPi;
  static const Vec3 kUp = {0, 1, 0};
  Quat q;
  q.FromAxisAngle(&kUp, yaw);
  const Quat& o = props.orientation;
  if (std::fabs(q.x - o.x) >= 0.001f || std::fabs(q.y - o.y) >= 0.001f || std::fabs(q.z - o.z) >= 0.001f ||
      std::fabs(q.w - o.w) >= 0.001f)
    SetOrientation(&q);
}

int UnitCreator::Update(float now) {
  DestructionProgress progress;
  UpdateDestruction(now, &progress);
  BHQEconomyMode* hq = Home();
  if (!hq) return -1;
  const int hqId = static_cast<int>(hq->props.id);
  if (!IsFlying()) {
    if (work_building == hqId || work_building == -1) return 0;
    BuildingBase* building = FindBuilding(work_building);
    if (!building) {
      StopWork();
    } else if (building->state == 4) {
      building->RemoveWorkingCreator();
      StopWork();
    } else if (flight_target != hqId && !working) {
      // Reached when a drone hovers without its beams, as after loading, because working is not
      // saved.
      SetBeams(true);
      working = 1;
    }
    return 0;
  }
  if (flight_target == hqId) {
    Vec3 d;
    d.Subtract(&hq->props.anim_position, &props.anim_position);
    if (d.LengthSquared() < kGateDistanceSq) hq->OpenGate();
  }
  Vec3 p, v;
  if (path.Evaluate(now - flight_start, &p, &v)) {
    if (flight_target != hqId) {
      BuildingBase* building = FindBuilding(flight_target);
      if (!building) {
        path.Clear();
        StopWork();
      } else if (building->state == 4) {
        building->RemoveWorkingCreator();
        path.Clear();
        StopWork();
      }
    }
  } else {
    // Emptying the path ends the flight, so the next Update takes the hovering branch, which goes
    // by work_building.
    path.Clear();
    work_building = flight_target;
    if (flight_target == hqId) {
      SetJets(false);
    } else if (BuildingBase* building = FindBuilding(flight_target)) {
      building->AddWorkingCreator(this);
      SetBeams(true);
      working = 1;
    } else {
      StopWork();
    }
  }
  Steer(v, now);
  const UnitProjection* footprint = tmpl ? tmpl->projection.get() : nullptr;
  // Lifts the drone out of the terrain: with the grid at 12 and an extent of 3, a point at 10 is
  // drawn at 15.
  const float ground = (theGrid ? theGrid->height_at(p.x, p.z) : 0.0f) + (footprint ? float(footprint->extent) : 0.0f);
  if (ground >= p.y) p.y = ground;
  flight_height = p.y;
  SetRenderPosition(&p);
  RelightAllNodes();
  return 0;
}

void UnitCreator::RebaseTimers(float now) {
  // Shifts both times with the clock so the flight keeps its progress: prev_time 100 and now 30
  // move a flight_start of 95 to 25, still 5 into the path.
  if (prev_time >= 0.0f) {
    const float d = now - prev_time;
    last_time += d;
    flight_start += d;
  }
  if (std::fabs(last_time - now) > 4.0f) last_time = now;
  FlyingObject::RebaseTimers(now);
}

// ---- The object text block ----

void UnitCreator::Save(std::string* text) {
  if (!text) return;
  FlyingObject::Save(text);
  AppendSavedLine(text, kCreatorData, " %f %f %f %f 0x%08x 0x%08x 0x%08x 0x%08x %f", SavedFloat(yaw),
                  SavedFloat(last_time), SavedFloat(flight_height), SavedFloat(flight_start),
                  static_cast<unsigned>(flight_target), static_cast<unsigned>(work_building),
                  static_cast<unsigned>(previous_creator), static_cast<unsigned>(slot_index),
                  SavedFloat(departure_delay));
  // A drone that is not flying writes no path lines, so it loads with an empty path and counts as
  // not flying again.
  for (uint32_t i = 0; i < path.count; ++i)
    AppendSavedLine(text, kCreatorPath, " %f %f %f %f", SavedFloat(path.points[i].x), SavedFloat(path.points[i].y),
                    SavedFloat(path.points[i].z), SavedFloat(path.durations[i]));
}

void UnitCreator::LoadCommand(const DefCommand* c) {
  if (!c) return;
  // A loaded drone is on its headquarters' lists already.
  needs_registration = 0;
  const DefToken* v[9];
  switch (c->KeywordIndex()) {
    case kCreatorData:
      if (!Numbers(c, v, 9) || !Finite(v[0]) || !Finite(v[1]) || !Finite(v[2]) || !Finite(v[3]) || !Finite(v[8]))
        return;
      yaw = v[0]->Float();
      last_time = v[1]->Float();
      flight_height = v[2]->Float();
      flight_start = v[3]->Float();
      flight_target = static_cast<int>(v[4]->Int());
      work_building = static_cast<int>(v[5]->Int());
      previous_creator = static_cast<int>(v[6]->Int());
      slot_index = static_cast<int>(v[7]->Int());
      departure_delay = v[8]->Float();
      return;
    case kCreatorPath:
      if (!Numbers(c, v, 4) || !Finite(v[0]) || !Finite(v[1]) || !Finite(v[2]) || !Finite(v[3])) return;
      // Must come before AddPoint, which moves count on: the duration belongs to the point about
      // to be added. Once the path is full both are dropped.
      if (path.count < CreatorPath::kMaxPoints) path.durations[path.count] = v[3]->Float();
      path.AddPoint({v[0]->Float(), v[1]->Float(), v[2]->Float()});
      return;
    default:
      FlyingObject::LoadCommand(c);
  }
}

void RegisterCreatorClass() {
  RegisterObjectClass("UnitCreator", []() -> Entity* { return new UnitCreator(); });
}
