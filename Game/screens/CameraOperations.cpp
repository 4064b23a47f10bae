// The camera's operations for the input handlers, the HUD and the units: centring, aiming, the
// unit camera, drags, the orbit and the follow zoom.
#include <algorithm>
#include <cmath>

#include "core/EngineServices.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/UnitProjection.h"

namespace {
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;

float Wrap2Pi(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}

// Without a grid the ground counts as flat at 0, so callers need no test of their own.
float GroundAt(float x, float z) { return theGrid ? theGrid->height_at(x, z) : 0.0f; }

// The extents of the entity's model: its template's footprint box.
void ModelBox(const Entity* e, float* width, float* depth, float* height) {
  // An entity without a template or projection gets a box of 1 by 1 by 1, which keeps the sizes
  // derived from it above zero.
  const UnitProjection* p = e && e->tmpl ? e->tmpl->projection.get() : nullptr;
  *width = p ? static_cast<float>(p->width) : 1.0f;
  *depth = p ? static_cast<float>(p->depth) : 1.0f;
  *height = p ? static_cast<float>(p->height) : 1.0f;
}

float ModelHeight(const Entity* e) {
  float w, d, h;
  ModelBox(e, &w, &d, &h);
  return h;
}

// The height above the ground a look at the entity aims at: its model height, over the flight
// altitude of an aircraft.
float AimHeight(Entity* e) {
  float h = ModelHeight(e);
  if (e->tmpl && e->tmpl->unit_type == UNIT_AIR) {
    if (auto* air = dynamic_cast<AircraftUnit*>(e)) h += static_cast<float>(air->GetFlightAltitude()) + 1.0f;
  }
  return h;
}

// Gives the yaw that looks from the first point to the second. Yaw 0 faces +z and grows towards
// +x: from (0, 0) to (10, 0), atan2 gives pi, and taking off a quarter turn leaves pi / 2.
float YawTowards(float cx, float cz, float px, float pz) {
  return Wrap2Pi(std::atan2(pz - cz, -(px - cx)) - kPi / 2.0f);
}

// Pitch is 0 when level and positive when looking down. A camera 30 above and 30 away gets pi / 4,
// one directly overhead gets pi / 2, and one below the target gets a negative value.
float PitchTowards(float horizontal, float cameraHeight, float targetHeight) {
  return kPi / 2.0f - std::atan2(horizontal, cameraHeight - targetHeight);
}

void StopGlideAndZoom() {
  theCameraGlide().on = false;
  StopWheelZoom();
}
}  // namespace

// Turns a yaw, counted from +z, into an angle counted from +x for cos and sin. The formula is its
// own inverse, so it also turns such an angle into a yaw, and CenterCameraOnUnit uses it both
// ways.
float HeadingToAngle(float a) { return kPi / 2.0f - a; }

// A quarter of a sine wave: quick at the start and slowing towards the end, with 0.5 giving 0.707.
// Values outside 0 to 1 are held at the ends.
float SmoothStep01(float t) {
  if (t < 0.0f) return 0.0f;
  if (t > 1.0f) return 1.0f;
  return std::sin(t * kPi / 2.0f);
}

float CloseUpDuration(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The time grows with the distance up to the maximum. A speed of 0 or less also gives the
  // maximum, which avoids dividing by it.
  return CloseUp_Move_Speed > 0.0f ? std::min(d / CloseUp_Move_Speed, CloseUp_Max_Move_Time) : CloseUp_Max_Move_Time;
}

Quat QuatFromPitchYaw(float pitch, float yaw) {
  const Vec3 up{0, 1, 0}, right{1, 0, 0};
  Quat turn, tilt, q;
  turn.FromAxisAngle(&up, yaw);
  tilt.FromAxisAngle(&right, pitch);
  // Rotations do not commute, so exchanging turn and tilt would give another orientation.
  turn.Multiply(&tilt, &q);
  return q;
}

// Takes x, absolute height and z. The absolute height is written after SetCameraPosition so that
// the point's own value stands, and the height above the terrain is then worked out again to
// match.
void SetCameraAbsolute(const float point[3]) {
  GameView& view = theGameView();
  view.SetCameraPosition(point[0], point[2], -1.0f);
  view.cameraAbsHeight = point[1];
  view.heightAboveTerrain = view.GetCameraHeight();
}

// Goes further than StopWheelZoom: the glide and the inertia of edge and key scrolling end as
// well. Without this, a camera placed directly could drift off again on the next frame.
void GameView::StopCameraMotion() {
  CameraControllerState& cc = theCameraController();
  theCameraGlide().on = false;
  cc.pitchAnimating = false;
  cc.heightTarget = -1.0f;
  cc.edgeInertia = false;
  cc.keyInertia = false;
}

// Each angle goes to its out pointer, or into the view when that pointer is null. Passing two
// nulls therefore turns the camera itself.
void CameraAngleToEntity(Entity* entity, float* outPitch, float* outYaw) {
  if (!entity) return;
  GameView& view = theGameView();
  const float px = static_cast<float>(entity->props.x), pz = static_cast<float>(entity->props.y);
  const float dx = px - view.cameraX, dz = pz - view.cameraZ;
  const float yaw = YawTowards(view.cameraX, view.cameraZ, px, pz);
  // Heights over the ground under each.
  const float cameraHeight = view.cameraAbsHeight - GroundAt(px, pz);
  // Both heights must share one base, which is the ground at the entity. With the camera at 50 and
  // that ground at 10, 40 is compared with the entity's aim height.
  const float pitch = PitchTowards(std::sqrt(dx * dx + dz * dz), cameraHeight, AimHeight(entity));
  if (outYaw) *outYaw = yaw;
  else view.yaw = yaw;
  if (outPitch) *outPitch = pitch;
  else view.pitch = pitch;
}

void AimGlideAtEntity(Entity* entity) {
  if (!entity) return;
  CameraGlide& g = theCameraGlide();
  const float px = static_cast<float>(entity->props.x), pz = static_cast<float>(entity->props.y);
  const float dx = px - g.x, dz = pz - g.z;
  g.yaw = YawTowards(g.x, g.z, px, pz);
  // The glide's height is over the smoothed terrain at its point; the entity's over its ground.
  const float absHeight = SmoothedTerrainHeight(g.x, g.z) + g.height;
  g.pitch = PitchTowards(std::sqrt(dx * dx + dz * dz), absHeight - GroundAt(px, pz), AimHeight(entity));
}

// The yaw pointer comes first here, the reverse of CameraAngleToEntity. A null pointer again means
// the view itself.
void AimCameraAtPoint(const float point[3], float* outYaw, float* outPitch) {
  GameView& view = theGameView();
  const float dx = point[0] - view.cameraX, dz = point[2] - view.cameraZ;
  const float yaw = YawTowards(view.cameraX, view.cameraZ, point[0], point[2]);
  const float pitch = PitchTowards(std::sqrt(dx * dx + dz * dz), view.cameraAbsHeight - point[1], 0.0f);
  if (outYaw) *outYaw = yaw;
  else view.yaw = yaw;
  if (outPitch) *outPitch = pitch;
  else view.pitch = pitch;
}

// heightDifference is how far the camera lies above the point; point[1] is not read.
void AimCameraAt(const float point[3], float heightDifference) {
  GameView& view = theGameView();
  const float dx = point[0] - view.cameraX, dz = point[2] - view.cameraZ;
  view.yaw = YawTowards(view.cameraX, view.cameraZ, point[0], point[2]);
  view.pitch = PitchTowards(std::sqrt(dx * dx + dz * dz), heightDifference, 0.0f);
  view.cameraChangeTime = GetRealClock();
}

// Only sets up a glide, which CameraController then carries out over the following frames. Without
// follow the present height and yaw are kept; with it the template's altitude is used if it is
// above 0, and a non-building is viewed along its own direction.
void CenterCameraOnUnit(Entity* entity, int follow) {
  if (!entity) return;
  GameView& view = theGameView();
  const float ex = static_cast<float>(entity->props.x), ez = static_cast<float>(entity->props.y);
  float h = view.GetCameraHeight(), yaw = view.yaw, templateValue = 0.0f;
  if (follow) {
    if (entity->tmpl)
      templateValue = theGameOptions().sec_camera ? entity->tmpl->camera_altitude2 : entity->tmpl->camera_altitude;
    h = templateValue > 0.0f ? templateValue
                             : static_cast<float>(entity->props.height) - GroundAt(ex, ez) + 2.0f * ModelHeight(entity);
    if (entity->IsBuilding()) yaw = YawTowards(view.cameraX, view.cameraZ, ex, ez);
    else yaw = HeadingToAngle(static_cast<float>(entity->props.direction & 7) * kPi / 4.0f);
  }
  const float a = HeadingToAngle(yaw);
  // The usual setback is 32 for every 44 of height, so a height of 66 gives 48. With a template
  // altitude the setback equals the height.
  const float r = follow && templateValue > 0.0f ? templateValue : 32.0f * h / 44.0f;
  CameraGlide& g = theCameraGlide();
  g.x = ex - std::cos(a) * r;
  g.z = ez - std::sin(a) * r;
  g.height = h;
  g.yaw = yaw;
  // Must follow the lines that set the point and height, since it reads them. It also replaces
  // g.yaw with the bearing from the glide point to the entity.
  AimGlideAtEntity(entity);
  g.on = true;
  // StopGlideAndZoom would not do here, as it would switch off the glide just started.
  StopWheelZoom();
}

// Places the camera at once instead of gliding, so motion still under way is stopped first.
void LookDownAtEntity(Entity* entity, float height) {
  if (!entity) return;
  GameView& view = theGameView();
  view.StopCameraMotion();
  const float ex = static_cast<float>(entity->props.x), ez = static_cast<float>(entity->props.y);
  float yaw = view.yaw;
  if (theGrid) {
    float minX, maxX, minZ, maxZ;
    theGrid->get_world_bounds(&minX, &maxX, &minZ, &maxZ);
    const float cx = (minX + maxX) / 2.0f, cz = (minZ + maxZ) / 2.0f;
    // The rest of the map lies beyond the entity, not behind the camera.
    if (std::fabs(cx - ex) + std::fabs(cz - ez) > 1.0f) yaw = YawTowards(ex, ez, cx, cz);
  }
  const float r = 32.0f * height / 44.0f, groundAt = GroundAt(ex, ez);
  // Nothing of the terrain between the camera and the entity: of eight directions, the first
  // (nearest to the one chosen) whose line of sight stays clear.
  auto clear = [&](float a) {
    const float px = ex - std::cos(a) * r, pz = ez - std::sin(a) * r;
    const float top = std::max(GroundAt(px, pz), groundAt) + height;
    for (int i = 1; i < 16; ++i) {
      const float t = static_cast<float>(i) / 16.0f;
      if (GroundAt(px + (ex - px) * t, pz + (ez - pz) * t) > top + (groundAt - top) * t - 24.0f) return false;
    }
    return true;
  };
  // If none of the eight directions is clear, the yaw chosen above stays.
  for (int k = 0; k < 8; ++k) {
    // The turns alternate outwards from the chosen yaw: 0, +45, -45, +90, -90, +135, -135 and +180
    // degrees.
    const float turn = static_cast<float>((k + 1) / 2) * (k % 2 ? 1.0f : -1.0f) * kPi / 4.0f;
    if (clear(HeadingToAngle(Wrap2Pi(yaw + turn)))) {
      yaw = Wrap2Pi(yaw + turn);
      break;
    }
  }
  const float a = HeadingToAngle(yaw);
  view.yaw = yaw;
  view.SetCameraPosition(ex - std::cos(a) * r, ez - std::sin(a) * r, height);
  // Comes last because the angles are worked out from the position just set.
  CameraAngleToEntity(entity, nullptr, nullptr);
}

void LookAtStartPosition(int player) {
  // As high over the base as the campaign's first mission starts.
  constexpr float kStartHeight = 300.0f;
  // A player without a headquarters is shown the first entity instead. With neither, the pointer
  // stays null and the camera does not move.
  Entity* at = FindEconomyHQ(player);
  if (!at) {
    const PlayerRecord* own = thePlayerTable().get(player);
    at = own ? own->first_entity : nullptr;
  }
  LookDownAtEntity(at, kStartHeight);
}

void ToggleUnitCamera() {
  CameraControllerState& cc = theCameraController();
  GameView& view = theGameView();
  if (cc.UnitCameraOn) {
    if (cc.unitCameraReturn.valid) {
      CameraGlide& g = theCameraGlide();
      // Leaving the mode brings back only the saved height and pitch; the camera keeps its present
      // place and yaw. Clearing valid stops the same pose from being used twice.
      g.x = view.cameraX;
      g.z = view.cameraZ;
      g.height = cc.unitCameraReturn.height;
      g.pitch = cc.unitCameraReturn.pitch;
      g.yaw = view.yaw;
      g.on = true;
      cc.unitCameraReturn.valid = false;
    }
    StopWheelZoom();
    cc.UnitCameraOn = false;
    return;
  }
  if (Entity* sel = theViewInput().SelectedEntity) {
    // The pose is taken before the camera is centred, so it holds the view the player had before
    // entering the mode.
    CameraReturn back{true, view.cameraX, view.GetCameraHeight(), view.cameraZ, view.yaw, view.pitch};
    CenterCameraOnUnit(sel, sel->IsUnit() ? 1 : 0);
    cc.unitCameraReturn = back;
  }
  cc.UnitCameraOn = true;
}

void PanCameraByMouse(int dx, int dy) {
  GameView& view = theGameView();
  const float fdx = static_cast<float>(dx) * 0.02f, fdy = static_cast<float>(dy) * 0.02f;
  // The forward axis on the ground; looking straight down it has no length, and the up axis
  // (which then points where forward would) takes its place.
  float nx = std::sin(view.yaw) * std::cos(view.pitch), nz = std::cos(view.yaw) * std::cos(view.pitch);
  float len = std::sqrt(nx * nx + nz * nz);
  if (len <= 0.001f) {
    nx = std::sin(view.yaw) * std::sin(view.pitch);
    nz = std::cos(view.yaw) * std::sin(view.pitch);
    len = std::sqrt(nx * nx + nz * nz);
  }
  // Makes the axis one unit long so that the speed of a drag does not depend on the pitch.
  if (len > 0.0f) {
    nx /= len;
    nz /= len;
  }
  const float a = -20.0f * fdx, b = -20.0f * fdy;
  // The drag moves 0.4 units per pixel. At yaw 0, a dx of 10 moves the camera by +4 in x, and a dy
  // of 10 by -4 in z.
  view.SetCameraPosition(view.cameraX + b * nx - a * nz, view.cameraZ + b * nz + a * nx, -1.0f);
  if (dx < 0) EventManager::OnCameraLeft();
  if (dx > 0) EventManager::OnCameraRight();
  if (dy > 0) EventManager::OnCameraBack();
  if (dy < 0) EventManager::OnCameraForward();
}

void RotateCameraByMouse(int dx, int dy) {
  GameView& view = theGameView();
  CameraControllerState& cc = theCameraController();
  const GameOptions& o = theGameOptions();
  // The events follow the raw mouse movement, before the invert options are applied.
  if (dx < 0) EventManager::OnCameraYawLeft();
  if (dx > 0) EventManager::OnCameraYawRight();
  if (dy > 0) EventManager::OnCameraPitchDown();
  if (dy < 0) EventManager::OnCameraPitchUp();
  Entity* sel = theViewInput().SelectedEntity;
  if (cc.UnitCameraOn && sel) {
    const float angle = static_cast<float>(dx) * 0.04f;
    OrbitCameraAroundEntity(sel, o.invertx ? -angle : angle);
    const float dh = static_cast<float>(o.inverty ? -dy : dy);
    view.SetCameraPosition(view.cameraX, view.cameraZ, view.GetCameraHeight() + dh);
    // The orbit already aimed the camera, but the height has changed since, so the pitch has to be
    // worked out again.
    CameraAngleToEntity(sel, nullptr, nullptr);
  } else {
    // One pixel turns the view by 0.02 radians. The pitch is held between its limits; the yaw runs
    // on and may be negative, because fmod keeps the sign.
    view.pitch = std::clamp(view.pitch + static_cast<float>(dy) * 0.02f, cc.minPitch, cc.maxPitch);
    view.yaw = std::fmod(view.yaw + static_cast<float>(dx) * 0.02f, kTwoPi);
  }
  StopGlideAndZoom();
}

// Turns the camera about the entity at an unchanged ground distance. It also keeps its height
// above the terrain, so the absolute height is computed again for the new spot and rises and falls
// with the ground.
void OrbitCameraAroundEntity(Entity* entity, float angle) {
  if (!entity) return;
  GameView& view = theGameView();
  const float ex = static_cast<float>(entity->props.x), ez = static_cast<float>(entity->props.y);
  const float dx = view.cameraX - ex, dz = view.cameraZ - ez;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float bearing = Wrap2Pi(std::atan2(dz, dx) + angle);
  view.cameraX = ex + d * std::cos(bearing);
  view.cameraZ = ez + d * std::sin(bearing);
  view.cameraAbsHeight = SmoothedTerrainHeight(view.cameraX, view.cameraZ) + view.heightAboveTerrain;
  CameraAngleToEntity(entity, nullptr, nullptr);
  StopGlideAndZoom();
}

// Only computes a position and leaves the view alone. out[1] is a height above the ground, not the
// absolute one that SetCameraAbsolute expects.
void FollowZoomPosition(float step, Entity* entity, float out[3]) {
  GameView& view = theGameView();
  const float cx = view.cameraX, cz = view.cameraZ, ch = view.GetCameraHeight();
  float w, d, h;
  ModelBox(entity, &w, &d, &h);
  // Half the diagonal of the model's box: 6 by 6 by 7 has a diagonal of 11, so r is 5.5.
  const float r = 0.5f * std::sqrt(w * w + d * d + h * h);
  const float ex = static_cast<float>(entity->props.x), ez = static_cast<float>(entity->props.y);
  const float eh = static_cast<float>(entity->props.height) - GroundAt(ex, ez);
  float vx = ex - cx, vy = eh - ch, vz = ez - cz;
  const float dist = std::sqrt(vx * vx + vy * vy + vz * vz);
  // With the camera exactly at the entity there is no direction to move along, and the divisions
  // below would be by zero.
  if (dist <= 0.0f) {
    out[0] = cx;
    out[1] = ch;
    out[2] = cz;
    return;
  }
  vx /= dist;
  vy /= dist;
  vz /= dist;
  // Closer stops r + 4 short of the entity, further at 368 from it.
  if (step > 0.0f) step = std::min(step, std::max(dist - (r + 4.0f), 0.0f));
  else step = std::max(step, std::min(dist - 368.0f, 0.0f));
  // At distance 100 with r 5.5, a step of 200 is cut to 90.5, and one of -300 to -268, which ends
  // at 368. A camera already past either limit stays put for a step further that way.
  out[0] = cx + vx * step;
  out[1] = ch + vy * step;
  out[2] = cz + vz * step;
}
