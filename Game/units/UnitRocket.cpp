/*
 * Flies a rocket along a course worked out once, when it is launched, and then only evaluated by
 * time. Launch solves a cubic manoeuvre, a straight flight, a fall under gravity and a swim along
 * the water, so that each part begins where the last one ended. Update turns the clock into a
 * fraction of the current phase, has CourseAt evaluate it and passes the result to Place, until
 * Hit replaces the rocket with its effect. The state selects the phase, its duration and its
 * smoke. Saved lines carry the solved course, so a loaded rocket continues without a new Launch.
 */
#include "units/UnitRocket.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "net/GameServer.h"
#include "objects/ObjectTextBlock.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/DefBlock.h"
#include "services/DefTokenizer.h"
#include "services/NumberUtils.h"
#include "services/Quat.h"

namespace {

constexpr const char* kHitEffect = "ex_shotdetect_rocket_bighead";

// Letter case is ignored, so a node named _MoveSmoke01 matches _movesmoke. A null or empty name
// matches nothing.
bool HasPrefix(const char* name, const char* prefix) {
  return name && *name && strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

// All n numbers of the line, finite, or none.
bool ReadFloats(const DefCommand* c, float* out, int n) {
  // Holds the longest line, the five numbers of the timeline; a larger n would overrun it. The
  // caller's values change only once the whole line has proved good.
  float v[5];
  for (int i = 0; i < n; ++i) {
    const DefToken* t = c->Param(i);
    if (!t || !t->IsNumber() || !std::isfinite(t->Float())) return false;
    v[i] = t->Float();
  }
  for (int i = 0; i < n; ++i) out[i] = v[i];
  return true;
}

bool ReadVec(const DefCommand* c, Vec3* v) {
  float f[3];
  if (!ReadFloats(c, f, 3)) return false;
  v->Set(f[0], f[1], f[2]);
  return true;
}

void AppendVec(std::string* out, int keyword, const Vec3& v) {
  AppendSavedLine(out, keyword, " %f %f %f", SavedFloat(v.x), SavedFloat(v.y), SavedFloat(v.z));
}

// The keywords of the rocket lines in the saved-object grammar.
enum {
  // The order is part of the logic: LoadCommand subtracts kStartPoint or kCoefA to index its
  // arrays, so a keyword inserted or moved here must be matched there.
  kState = 39, kStartPoint, kManeuverEnd, kActiveEnd, kBalisticEnd, kHitPoint, kWorkSpeed, kStartSpeed,
  kStartAcceleration, kGravitation, kTimeline, kCoefA, kCoefB, kCoefC, kCoefD
};

}  // namespace

UnitRocket::UnitRocket() = default;
UnitRocket::~UnitRocket() = default;

// The four weights share out totalTime: weights 1, 1, 1, 1 with a time of 8 give phases of 2 each.
// All checks come before the first member is written. They are phrased as negated comparisons so
// that NaN fails too, and w1 must be above zero because the course divides by the manoeuvre time.
bool UnitRocket::Launch(const Vec3& start, const Vec3& direction, float startSpeed, float startAcceleration,
                        const Vec3& target, float totalTime, float w1, float w2, float w3, float w4, float g) {
  const float n = direction.Length();
  const float sum = w1 + w2 + w3 + w4;
  if (!(n > 0.0f) || !std::isfinite(n)) {
    Refuse("zero direction");
    return false;
  }
  if (!(totalTime > 0.0f) || !std::isfinite(totalTime)) {
    Refuse("no flight time");
    return false;
  }
  if (!(w1 > 0.0f) || !(w2 >= 0.0f) || !(w3 >= 0.0f) || !(w4 >= 0.0f) || !std::isfinite(sum)) {
    Refuse("no manoeuvre time");
    return false;
  }
  // Dividing by n makes the length of direction irrelevant: direction (0, 0, 2) with speed 10
  // gives (0, 0, 10).
  start_speed.Scale(&direction, startSpeed / n);
  start_acceleration.Scale(&direction, startAcceleration / n);
  start_point = start;
  hit_point = target;
  gravitation = g;
  const float k = totalTime / sum;
  const float w[4] = {w1, w2, w3, w4};
  for (int i = 0; i < 4; ++i) phase_duration[i] = w[i] * k;
  const float t1 = phase_duration[0], t2 = phase_duration[1], t3 = phase_duration[2], t4 = phase_duration[3];

  // With s running from 0 to 1 the manoeuvre is a*s^3 + b*s^2 + c*s + d. The start place, speed
  // and acceleration fix d, c and b, which leaves only a to be chosen.
  Vec3 a, b, c, d = start;
  b.Scale(&start_acceleration, t1 * t1 / 2.0f);
  c.Scale(&start_speed, t1);
  const float P = t2 + t3 + t4;
  // Finds the a for which the manoeuvre's end, continued at its end speed for the time rest,
  // arrives at tgt. From rest at 0 with tgt 100, t1 2 and rest 6, a is 100 / 10 = 10: the
  // manoeuvre ends at 10 with speed 3 * 10 / 2 = 15, and 10 + 15 * 6 = 100.
  auto solve = [&](float tgt, float dd, float bb, float cc, float rest) {
    return (tgt - dd - (1.0f + 2.0f * rest / t1) * bb - (1.0f + rest / t1) * cc) / (1.0f + 3.0f * rest / t1);
  };
  a.Set(solve(target.x, d.x, b.x, c.x, P), solve(target.y, d.y, b.y, c.y, P), solve(target.z, d.z, b.z, c.z, P));
  maneuver_end_point.Set(a.x + b.x + c.x + d.x, a.y + b.y + c.y + d.y, a.z + b.z + c.z + d.z);
  // The horizontal speed stays constant after the manoeuvre, so the fall ends at the fraction f of
  // the way to the target, at surface height there. Vec3 keeps height in y, hence the local y
  // holding a z. Without a swim the fall ends on the target itself.
  if (t4 > 0.0f) {
    const float f = (t2 + t3) / P;
    const float x = maneuver_end_point.x + (target.x - maneuver_end_point.x) * f;
    const float y = maneuver_end_point.z + (target.z - maneuver_end_point.z) * f;
    balistic_end_point.Set(x, theEngineServices().GetSurfaceHeight(x, y), y);
  } else {
    balistic_end_point = target;
  }
  // The straight flight aims as far above the fall's end as the fall takes away again.
  const float L = t2 + t3;
  // Only the height is solved again, now over the straight flight and the fall alone. With g 10
  // and a fall of 2 the aim is 20 above the fall's end. The height of the manoeuvre's end depends
  // on a.y and has to follow it.
  a.y = solve(t3 * t3 * g / 2.0f + balistic_end_point.y, d.y, b.y, c.y, L);
  maneuver_end_point.y = a.y + b.y + c.y + d.y;
  coef_a = a;
  coef_b = b;
  coef_c = c;
  coef_d = d;
  // This is the cubic's slope at s = 1, divided by t1 to turn it from per phase into per unit of
  // time.
  work_speed.Set((3.0f * a.x + 2.0f * b.x + c.x) / t1, (3.0f * a.y + 2.0f * b.y + c.y) / t1,
                 (3.0f * a.z + 2.0f * b.z + c.z) / t1);
  active_end_point.Set(maneuver_end_point.x + work_speed.x * t2, maneuver_end_point.y + work_speed.y * t2,
                       maneuver_end_point.z + work_speed.z * t2);
  state = kLaunched;
  return true;
}

// Launch checks its weights, but a timeline can also come from LoadCommand, which accepts any
// finite numbers. The first phase must last; the others may be zero.
bool UnitRocket::TimelineUsable() const {
  for (float t : phase_duration)
    if (!(t >= 0.0f) || !std::isfinite(t)) return false;
  return phase_duration[0] > 0.0f;
}

// Asks the server to destroy the rocket, so callers return at once without touching the course
// again.
void UnitRocket::Refuse(const char* why) {
  LogGeneral("UnitRocket: %08x: %s, rocket refused\n", props.id, why);
  theGameServer().DestroyEntity(props.id);
}

// Changes no member, so Update can ask for the end of a phase before it switches state. The
// velocity serves only as a direction: in the manoeuvre it is per phase, not per unit of time,
// which leaves the angles Place derives from it unchanged.
void UnitRocket::CourseAt(float s, float now, Vec3* p, Vec3* v) const {
  const Vec3 &a = coef_a, &b = coef_b, &c = coef_c, &d = coef_d;
  switch (state) {
    case kManeuver:
      p->Set(((a.x * s + b.x) * s + c.x) * s + d.x, ((a.y * s + b.y) * s + c.y) * s + d.y,
             ((a.z * s + b.z) * s + c.z) * s + d.z);
      v->Set((3.0f * a.x * s + 2.0f * b.x) * s + c.x, (3.0f * a.y * s + 2.0f * b.y) * s + c.y,
             (3.0f * a.z * s + 2.0f * b.z) * s + c.z);
      break;
    case kActive:
      p->Lerp(&maneuver_end_point, &active_end_point, s);
      *v = work_speed;
      break;
    case kBalistic: {
      const float t3 = phase_duration[2];
      const float I = -gravitation * t3 * t3 / 2.0f;
      const float H = balistic_end_point.y - active_end_point.y - I;
      p->Lerp(&active_end_point, &balistic_end_point, s);
      p->y = active_end_point.y + H * s + I * s * s;
      v->Set(work_speed.x, work_speed.y - s * t3 * gravitation, work_speed.z);
      break;
    }
    case kSwim: {
      const float x = balistic_end_point.x + s * (hit_point.x - balistic_end_point.x);
      const float y = balistic_end_point.z + s * (hit_point.z - balistic_end_point.z);
      EngineServices& engine = theEngineServices();
      // The wave is sampled at the current time, so the swimming rocket rides up and down while
      // its heading stays level.
      p->Set(x, engine.GetSurfaceHeight(x, y) + engine.GetWaveHeight(x, y, now), y);
      v->Set(work_speed.x, 0.0f, work_speed.z);
      break;
    }
    default:
      p->Set(kHiddenX, kHiddenHeight, kHiddenY);
      v->Set(0.0f, 0.0f, 0.0f);
      break;
  }
}

// Moves the phase start by the same jump as the clock, which keeps the elapsed time. With
// phase_start 10, prev_time 12 and now 3 it becomes 1, still 2 into the phase. A negative
// prev_time leaves it alone.
void UnitRocket::RebaseTimers(float now) {
  if (prev_time >= 0.0f) phase_start += now - prev_time;
  FlyingObject::RebaseTimers(now);
}

// At most one phase ends per call, and the next one starts at now, so time overshot is not carried
// over. A state of kHit reached after the straight flight or the fall still places the rocket at
// that phase's end; the following update then calls Hit.
int UnitRocket::Update(float now) {
  if (state == kHit) {
    Hit();
    return 0;
  }
  // A damaged saved course: without a manoeuvre time it has no defined flight.
  if (state < kIdle || state > kHit) {
    Refuse("unknown state");
    return 0;
  }
  if (state >= kLaunched && !TimelineUsable()) {
    Refuse("unusable timeline");
    return 0;
  }
  // Flight time counts from the first update, not from Launch. Control carries on below with s =
  // 0, so this update already places the rocket at start_point.
  if (state == kLaunched) {
    state = kManeuver;
    phase_start = now;
    if (fly_model) theEngineServices().SetEntityModel(this, fly_model);
    SetMoveSmoke(true);
    SetStartSmoke(true);
  }
  float s = 0.0f;
  if (state >= kManeuver && state <= kSwim) {
    // Relies on the states kManeuver to kSwim being consecutive and in the order of
    // phase_duration.
    const float duration = phase_duration[state - kManeuver];
    // A phase of no time ends at its first update.
    s = duration > 0.0f ? (now - phase_start) / duration : 2.0f;
    if (s > 1.0f) {
      s = 1.0f;
      const float t2 = phase_duration[1], t3 = phase_duration[2], t4 = phase_duration[3];
      phase_start = now;
      Vec3 position, velocity;
      // Must run before the switch below, since CourseAt picks its formula by state.
      CourseAt(s, now, &position, &velocity);
      switch (state) {
        case kManeuver:
          // Goes to the fall even when that has no time either; the next update then ends it at
          // once.
          state = t2 > 0.0f ? kActive : kBalistic;
          if (state == kBalistic) SetMoveSmoke(false);
          SetStartSmoke(false);
          break;
        case kActive:
          state = t3 > 0.0f ? kBalistic : t4 > 0.0f ? kSwim : kHit;
          if (state == kBalistic) SetMoveSmoke(false);
          if (state == kSwim && swim_model) theEngineServices().SetEntityModel(this, swim_model);
          break;
        case kBalistic:
          state = t4 > 0.0f ? kSwim : kHit;
          if (state == kSwim) {
            if (swim_model) theEngineServices().SetEntityModel(this, swim_model);
            SetMoveSmoke(true);
          }
          break;
        case kSwim:
          state = kHit;
          SetMoveSmoke(false);
          Hit();
          return 0;
      }
      // The place at the end of the phase that just ended.
      Place(position, velocity, now);
      return 0;
    }
  }
  Vec3 position, velocity;
  CourseAt(s, now, &position, &velocity);
  Place(position, velocity, now);
  return 0;
}

// Turns the velocity into yaw about the height axis and pitch against the horizontal; velocity (1,
// 1, 0) gives yaw 0 and pitch 45 degrees. The roll angle is the clock itself in radians, so the
// rocket spins steadily. A zero velocity yields level angles, as atan2(0, 0) is 0.
void UnitRocket::Place(const Vec3& position, const Vec3& velocity, float now) {
  const float yaw = std::atan2(velocity.z, velocity.x);
  const float pitch = std::atan2(velocity.y, std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z));
  const Vec3 rollAxis = {1, 0, 0}, pitchAxis = {0, 0, 1}, yawAxis = {0, 1, 0};
  Quat r, p, y, rp, orientation;
  r.FromAxisAngle(&rollAxis, now);
  p.FromAxisAngle(&pitchAxis, -pitch);
  y.FromAxisAngle(&yawAxis, yaw);
  r.Multiply(&p, &rp);
  rp.Multiply(&y, &orientation);
  SetRenderPosition(&position);
  SetOrientation(&orientation);
  RelightAllNodes();
}

// The effect appears at hit_point with whole coordinates, wherever the rocket was last placed, and
// inherits its owner. It is created before the rocket is destroyed.
void UnitRocket::Hit() {
  GameServer& server = theGameServer();
  EntityCreateParams record;
  record.class_name = kHitEffect;
  record.owner = props.owner;
  record.x = TruncToInt(hit_point.x);
  record.height = TruncToInt(hit_point.y);
  record.y = TruncToInt(hit_point.z);
  record.direction = 0;
  record.carrier = -1;
  record.extra_value = 0;
  record.default_word = 79;
  record.last_byte = 255;
  // Without the effect (a client, a missing template) the rocket ends all the same.
  server.CreateEntity(record);
  server.DestroyEntity(props.id);
}

void UnitRocket::SetMoveSmoke(bool on) {
  // The wish is recorded even when there is no mesh to show it on; BindMeshNodes applies it later.
  move_smoke_on = on ? 1 : 0;
  if (on ? !props.mesh : props.node_effects.empty()) return;
  for (int node : move_smoke_nodes) SetNodeEffect(node, on, -1.0f);
}

void UnitRocket::SetStartSmoke(bool on) {
  start_smoke_on = on ? 1 : 0;
  if (on ? !props.mesh : props.node_effects.empty()) return;
  for (int node : start_smoke_nodes) SetNodeEffect(node, on, -1.0f);
}

// Node indices belong to one mesh, so both lists are rebuilt from the current one, and smoke
// already switched on is started again on the new nodes.
void UnitRocket::BindMeshNodes() {
  move_smoke_nodes.clear();
  start_smoke_nodes.clear();
  if (const ConstAnim* anim = props.mesh) {
    for (int i = 0; i < anim->node_count(); ++i) {
      const char* name = anim->node_name(i);
      if (HasPrefix(name, "_movesmoke")) move_smoke_nodes.push_back(i);
      if (HasPrefix(name, "_startsmoke")) start_smoke_nodes.push_back(i);
    }
  }
  if (move_smoke_on) SetMoveSmoke(true);
  if (start_smoke_on) SetStartSmoke(true);
  FlyingObject::BindMeshNodes();
}

// Looks for models of the same name in the fly and swim subfolders of the template's folder.
// Either falls back to the first model; without a template both stay null and Update skips the
// change of model.
int UnitRocket::InitModel() {
  ConstAnim* first = tmpl ? tmpl->FirstModel() : nullptr;
  fly_model = swim_model = first;
  if (first) {
    const std::string fly = tmpl->load_dir + "\\fly", swim = tmpl->load_dir + "\\swim";
    if (ConstAnim* m = ConstAnim::get_mission(fly.c_str(), first->name())) fly_model = m;
    if (ConstAnim* m = ConstAnim::get_mission(swim.c_str(), first->name())) swim_model = m;
  }
  return FlyingObject::InitModel();
}

void UnitRocket::Save(std::string* text) {
  if (!text) return;
  FlyingObject::Save(text);
  AppendSavedLine(text, kState, " %d", state);
  AppendVec(text, kStartPoint, start_point);
  AppendVec(text, kManeuverEnd, maneuver_end_point);
  AppendVec(text, kActiveEnd, active_end_point);
  AppendVec(text, kBalisticEnd, balistic_end_point);
  AppendVec(text, kHitPoint, hit_point);
  AppendVec(text, kWorkSpeed, work_speed);
  AppendVec(text, kStartSpeed, start_speed);
  AppendVec(text, kStartAcceleration, start_acceleration);
  AppendSavedLine(text, kGravitation, " %f", SavedFloat(gravitation));
  AppendSavedLine(text, kTimeline, " %f %f %f %f %f", SavedFloat(phase_start), SavedFloat(phase_duration[0]),
                  SavedFloat(phase_duration[1]), SavedFloat(phase_duration[2]), SavedFloat(phase_duration[3]));
  AppendVec(text, kCoefA, coef_a);
  AppendVec(text, kCoefB, coef_b);
  AppendVec(text, kCoefC, coef_c);
  AppendVec(text, kCoefD, coef_d);
}

// Lines may come in any order, as each sets only its own values, and a malformed one leaves them
// as they were. The keyword picks the array slot: kHitPoint is 44 and kStartPoint 40, so slot 4 is
// hit_point. A state outside the known range is accepted here and refused by Update.
void UnitRocket::LoadCommand(const DefCommand* c) {
  if (!c) return;
  Vec3* vectors[] = {&start_point, &maneuver_end_point, &active_end_point, &balistic_end_point, &hit_point,
                     &work_speed, &start_speed, &start_acceleration};
  Vec3* coefs[] = {&coef_a, &coef_b, &coef_c, &coef_d};
  const int k = c->KeywordIndex();
  float f[5];
  if (k == kState) {
    if (ReadFloats(c, f, 1)) state = TruncToInt(f[0]);
  } else if (k >= kStartPoint && k <= kStartAcceleration) {
    ReadVec(c, vectors[k - kStartPoint]);
  } else if (k == kGravitation) {
    if (ReadFloats(c, f, 1)) gravitation = f[0];
  } else if (k == kTimeline) {
    if (ReadFloats(c, f, 5)) {
      phase_start = f[0];
      for (int i = 0; i < 4; ++i) phase_duration[i] = f[i + 1];
    }
  } else if (k >= kCoefA && k <= kCoefD) {
    ReadVec(c, coefs[k - kCoefA]);
  } else {
    FlyingObject::LoadCommand(c);
  }
}

void RegisterRocketClass() {
  // The factory hands out a bare object; its course comes later, from Launch or from saved lines.
  RegisterObjectClass("UnitRocket", []() -> Entity* { return new UnitRocket(); });
}
