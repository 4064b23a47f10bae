/*
 * Loads scripted camera effects into a linked list and plays one of them at a time on the game
 * view. StartEffect saves the camera pose and the range overlay bits, copies the positions, sizes
 * and facings of the two entities, and points at the first keyframe. Update then has to be called
 * each frame: it either waits or lets StepMove fly the view a little further, and goes on through
 * NextKeyframe. When the chain runs out, StopEffect puts the saved pose, overlay bits and cursor
 * back. While an effect runs, CameraController leaves out its steering step.
 */
#include "screens/CameraFXClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "units/UnitProjection.h"

namespace {
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;

// The camera effect grammar's commands, in its table's order.
enum { kCmdDestination, kCmdSpeed, kCmdDistance, kCmdDirection, kCmdYaw, kCmdPitch, kCmdAltitude, kCmdTime };
enum { kBlockMove = 0, kBlockWait = 1 };

// An anchor word; an unknown word keeps the earlier value.
int AnchorOf(const char* word, int earlier) {
  // The index found is returned as a CameraFxAnchor, so the words must stay in the order of that
  // enum: "leftside" is at 3, the value of kFxLeftSide.
  static const char* const kWords[] = {"zero", "target", "attacker", "leftside", "rightside", "frontside", "backside"};
  for (int i = 0; i < 7; ++i)
    if (!strcasecmp(word, kWords[i])) return i;
  return earlier;
}

int ReferenceOf(const char* word, int earlier) {
  // The order follows CameraFxReference, in the same way as the anchor words: "origin" is at 3,
  // kFxRefOrigin.
  static const char* const kWords[] = {"null", "target", "attacker", "origin"};
  for (int i = 0; i < 4; ++i)
    if (!strcasecmp(word, kWords[i])) return i;
  return earlier;
}

// A parameter left out reads as 0, not as the keyframe's default. A distance command with the
// single number 3 gives factor 3 and offset 0.
float Num(const DefItem* c, int i) { return c->Param(i) ? c->Param(i)->Float() : 0.0f; }
const char* Word(const DefItem* c, int i) { return c->Param(i) ? c->Param(i)->Text() : ""; }

// Builds one keyframe from a block; the effect that links it in owns it. Commands that do not
// appear leave the class defaults, and a repeated command overwrites the earlier one. Any block
// other than a wait becomes a move.
CameraKeyframe* BuildKeyframe(const DefBlock* b) {
  if (b->KeywordIndex() == kBlockWait) {
    auto* w = new CameraWaitKeyframe();
    for (const DefItem* c : b->items)
      if (!c->IsBlock() && c->KeywordIndex() == kCmdTime) w->time = Num(c, 0);
    return w;
  }
  auto* m = new CameraMoveKeyframe();
  for (const DefItem* c : b->items) {
    if (c->IsBlock()) continue;
    switch (c->KeywordIndex()) {
      case kCmdDestination: m->reference = ReferenceOf(Word(c, 0), m->reference); break;
      case kCmdSpeed: m->speed = Num(c, 0); break;
      case kCmdDistance: m->distanceFactor = Num(c, 0), m->distanceOffset = Num(c, 1); break;
      case kCmdDirection: m->directionAnchor = AnchorOf(Word(c, 0), m->directionAnchor), m->directionAngle = Num(c, 1); break;
      case kCmdYaw: m->yawAnchor = AnchorOf(Word(c, 0), m->yawAnchor), m->yawAngle = Num(c, 1); break;
      case kCmdPitch: m->pitchFactor = Num(c, 0), m->pitchOffset = Num(c, 1); break;
      case kCmdAltitude: m->altitudeFactor = Num(c, 0), m->altitudeOffset = Num(c, 1); break;
      default: break;
    }
  }
  return m;
}

// Frees the keyframes, the name and the effect, but does not unlink the effect from the list.
// Callers must therefore read its next pointer beforehand and move the list head afterwards.
void FreeEffect(CameraEffect* e) {
  for (CameraKeyframe* k = e->keyframes; k;) {
    CameraKeyframe* next = k->next;
    delete k;
    k = next;
  }
  delete[] e->name;
  delete e;
}

// Turns c towards a by the factor kt, the short way; true when it counts as reached.
bool Turn(float* c, float a, float kt) {
  float v;
  // Expects both angles between 0 and a full turn. For *c 6.2 and a 0.1 the gap is over pi, so 6.2
  // is taken as -0.083 and the turn passes through 0; a negative result is lifted back into range.
  if (std::fabs(*c - a) > kPi) {
    float cc = *c > kPi ? *c - kTwoPi : *c;
    const float a2 = a > kPi ? a - kTwoPi : a;
    v = kt > 1.0f ? a2 : cc - kt * (cc - a2);
    if (v < 0.0f) v += kTwoPi;
  } else {
    v = kt > 1.0f ? a : *c - kt * (*c - a);
  }
  *c = v;
  return std::fabs(v - a) < 0.01f;
}

// The entity's props.y is the second ground axis, which is z here; its height goes into y.
Vec3 PositionOf(const Entity* e) {
  return Vec3{static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
}
}  // namespace

CameraFXClass& theCameraFX() {
  static CameraFXClass fx;
  return fx;
}

bool CameraFXClass::IsActive() { return theCameraFX().currentEffect != nullptr; }

CameraFXClass::~CameraFXClass() {
  // At program exit the camera and the interface may be gone: drop the effects without a restore.
  currentEffect = nullptr;
  currentKeyframe = nullptr;
  while (effects) {
    CameraEffect* next = effects->next;
    FreeEffect(effects);
    effects = next;
  }
}

CameraEffect* CameraFXClass::PreloadEffect(const char* name) {
  if (!name) return nullptr;
  for (CameraEffect* e = effects; e; e = e->next)
    if (!strcasecmp(e->name, name)) return nullptr;
  char path[300];
  std::snprintf(path, sizeof path, "data\\camfx\\%s.cfx", name);
  DefFileParser parser;
  parser.UseCameraFxGrammar();
  // Both calls report success as 0, and the structure is checked only once the file has loaded.
  if (parser.Load(path) != 0 || parser.CheckStructure() != 0) {
    LogGeneral("CameraFXClass::PreloadEffect: error in file %s: %s\n", name, parser.GetErrorText());
    return nullptr;
  }
  auto* effect = new CameraEffect();
  const size_t n = std::strlen(name);
  effect->name = new char[n + 1];
  std::memcpy(effect->name, name, n + 1);
  effect->next = effects;
  effects = effect;
  // tail is the address of the link to fill next, so the keyframes keep their file order and the
  // first needs no special case. A file without blocks leaves the chain empty, and the first
  // Update then ends the effect.
  CameraKeyframe** tail = &effect->keyframes;
  for (int i = 0; i < parser.GetBlockCount(); ++i) {
    *tail = BuildKeyframe(parser.GetBlock(i));
    tail = &(*tail)->next;
  }
  return effect;
}

int CameraFXClass::StartEffect(const char* name, Entity* attackerEntity, Entity* targetEntity) {
  // The running effect must be stopped before the pose is saved below. Otherwise the pose saved
  // would be one from the middle of a flight, and the camera would return there.
  if (currentEffect) StopEffect();
  if (!theGameOptions().camera_fx || !name) return 0;
  CameraEffect* effect = nullptr;
  for (CameraEffect* e = effects; e; e = e->next)
    if (!strcasecmp(e->name, name)) effect = e;
  if (!effect) effect = PreloadEffect(name);
  if (!effect) {
    LogGeneral("CameraFXClass::StartEffect: failed to open camera effect: %s\n", name);
    return -1;
  }
  GameView& view = theGameView();
  view.GetCameraPosition(&savedX, &savedZ, &savedHeight);
  savedPitch = view.pitch;
  savedYaw = view.yaw;
  currentEffect = effect;
  currentKeyframe = effect->keyframes;
  attacker = attackerEntity;
  target = targetEntity;
  const UnitProjection* p = target && target->tmpl ? target->tmpl->projection.get() : nullptr;
  // The largest of the three extents serves as the size, so a 3 by 5 by 2 target counts as 5.
  // Without a template or projection it is 1.
  targetSize = p ? static_cast<float>(std::max({p->width, p->depth, p->height})) : 1.0f;
  targetHeight = p ? static_cast<float>(p->height) : 1.0f;
  // The flight works from these copies, so it stays aimed at where the entities stood at the
  // start, even if they move. A missing entity is replaced by the camera's own point.
  attackerPosition = attacker ? PositionOf(attacker) : view.CameraPoint();
  targetPosition = target ? PositionOf(target) : view.CameraPoint();
  // Each direction takes three bits: attacker 3 and target 6 give 3 + 48 = 51.
  facings = static_cast<unsigned>((attacker ? attacker->props.direction & 7 : 0) |
                                  ((target ? target->props.direction & 7 : 0) << 3));
  keyframeStartTime = theEngineServices().GetGameTime();
  if (theGrid) {
    savedRangeBits[0] = theGrid->overlay_flags & kGridOverlayRange;
    savedRangeBits[1] = theGrid->marker_flags & kGridMarkerRange;
    theGrid->hide_range_overlay();
  }
  theGuiManager().ShowCursor(false);
  // CameraController still runs its glide and pitch steps during an effect, and they would pull
  // the view away from the keyframes.
  theCameraGlide().on = false;
  theCameraController().pitchAnimating = false;
  return 0;
}

void CameraFXClass::StopEffect() {
  if (!currentEffect) return;
  currentEffect = nullptr;
  currentKeyframe = nullptr;
  GameView& view = theGameView();
  view.SetCameraPosition(savedX, savedZ, savedHeight);
  view.pitch = savedPitch;
  view.yaw = savedYaw;
  if (theGrid) {
    // Only the range bit is put back to its saved state; the other flags keep whatever changed
    // during the effect.
    theGrid->overlay_flags = savedRangeBits[0] ? theGrid->overlay_flags | kGridOverlayRange
                                               : theGrid->overlay_flags & ~kGridOverlayRange;
    theGrid->marker_flags = savedRangeBits[1] ? theGrid->marker_flags | kGridMarkerRange
                                              : theGrid->marker_flags & ~kGridMarkerRange;
  }
  theGuiManager().ShowCursor(true);
}

void CameraFXClass::NextKeyframe() {
  if (!currentEffect) return;
  // After the last keyframe the pointer becomes null, and that is what ends the effect and
  // restores the camera.
  currentKeyframe = currentKeyframe ? currentKeyframe->next : nullptr;
  if (!currentKeyframe) {
    StopEffect();
    return;
  }
  keyframeStartTime = theEngineServices().GetGameTime();
}

void CameraFXClass::ClearEffects() {
  // The running effect points into the list: stop it (and restore the camera) before freeing it.
  StopEffect();
  while (effects) {
    CameraEffect* next = effects->next;
    FreeEffect(effects);
    effects = next;
  }
}

void CameraFXClass::Update() {
  if (!currentEffect) return;
  if (!currentKeyframe) {
    StopEffect();
    return;
  }
  GameView& view = theGameView();
  // Turn needs angles from 0 upwards, while steering by mouse can leave them negative.
  if (view.yaw < 0.0f) view.yaw += kTwoPi;
  if (view.pitch < 0.0f) view.pitch += kTwoPi;
  // Flights advance by real frame time, whereas waits are measured on the game clock.
  const float dt = theFrameClock().realDelta;
  if (currentKeyframe->kind == CameraKeyframe::kWait) {
    const auto* w = static_cast<const CameraWaitKeyframe*>(currentKeyframe);
    if (theEngineServices().GetGameTime() - keyframeStartTime > w->time) NextKeyframe();
    return;
  }
  const auto* m = static_cast<const CameraMoveKeyframe*>(currentKeyframe);
  // Turning runs faster than moving: at speed 1 and a frame of 0.02 seconds, the factors are 0.015
  // for the position and 0.024 for the angles.
  if (StepMove(*m, dt * 0.75f * m->speed, dt * 1.2f * m->speed)) NextKeyframe();
}

bool CameraFXClass::StepMove(const CameraMoveKeyframe& k, float km, float kt) {
  GameView& view = theGameView();
  // Directions count eighths of a turn, so 2 is a quarter turn.
  const float attackerFacing = static_cast<float>(facings & 7) * kPi / 4.0f;
  const float targetFacing = static_cast<float>((facings >> 3) & 7) * kPi / 4.0f;
  // The position.
  bool positionReached = false;
  if (k.reference != kFxRefNull) {
    float px, py, pz, f = 0.0f;
    if (k.reference == kFxRefOrigin) {
      px = savedX, py = savedHeight, pz = savedZ;
    } else {
      const Vec3& at = k.reference == kFxRefTarget ? targetPosition : attackerPosition;
      f = k.reference == kFxRefTarget ? targetFacing : attackerFacing;
      px = at.x, pz = at.z;
      // With the zero anchor the camera goes straight over the reference point, and the distance
      // values are not used.
      if (k.directionAnchor != kFxZero) {
        float a = 0.0f;
        switch (k.directionAnchor) {
          // The angle is the bearing from the reference to the anchor. With the target as
          // reference and the attacker as anchor, the camera stands on the attacker's side of the
          // target.
          case kFxTarget: a = std::atan2(targetPosition.z - pz, targetPosition.x - px); break;
          case kFxAttacker: a = std::atan2(attackerPosition.z - pz, attackerPosition.x - px); break;
          case kFxLeftSide: a = f - kPi / 2.0f; break;
          case kFxRightSide: a = f + kPi / 2.0f; break;
          case kFxFrontSide: a = f; break;
          case kFxBackSide: a = f + kPi; break;
          default: break;
        }
        if (a < 0.0f) a += kTwoPi;
        a += k.directionAngle;
        // The distance scales with the target's size even when the attacker is the reference. With
        // factor 5, offset 0 and size 4, the camera stands 20 away.
        const float r = k.distanceFactor * targetSize + k.distanceOffset;
        px += r * std::cos(a);
        pz += r * std::sin(a);
      }
      py = k.altitudeFactor * targetHeight + k.altitudeOffset;
    }
    float x, z, h;
    view.GetCameraPosition(&x, &z, &h);
    // Above 1 the factor would overshoot, so the goal is taken directly. The settling test below
    // looks at the length of this step, not the distance left: with km 0.015, an axis counts as
    // settled about 0.67 from its goal.
    const float nx = km > 1.0f ? px : x - km * (x - px);
    const float nz = km > 1.0f ? pz : z - km * (z - pz);
    const float nh = km > 1.0f ? py : h - km * (h - py);
    view.SetCameraPosition(nx, nz, nh);
    // Either axis settling counts (a flight along one axis may end early).
    positionReached = std::fabs(nx - x) < 0.01f || std::fabs(nz - z) < 0.01f;
  }
  // The yaw.
  bool yawReached = true;
  if (k.yawAnchor != kFxZero) {
    float a;
    // A return to the origin takes the saved yaw as it is; the keyframe's yaw angle is not added.
    if (k.reference == kFxRefOrigin) {
      a = savedYaw;
    } else {
      // Without a reference entity the side anchors turn by the target's facing.
      const float f = k.reference == kFxRefAttacker ? attackerFacing : targetFacing;
      switch (k.yawAnchor) {
        case kFxTarget:
          // Yaw 0 looks along +z and grows towards +x, hence the negated x and the quarter turn. A
          // target straight along +x gives pi - pi / 2 = pi / 2. The bearing is taken after the
          // position step above, so it follows the camera's new place.
          a = std::atan2(targetPosition.z - view.cameraZ, -(targetPosition.x - view.cameraX)) - kPi / 2.0f;
          break;
        case kFxAttacker:
          a = std::atan2(attackerPosition.z - view.cameraZ, -(attackerPosition.x - view.cameraX)) - kPi / 2.0f;
          break;
        case kFxLeftSide: a = f - kPi; break;
        case kFxRightSide: a = f; break;
        case kFxFrontSide: a = f - kPi / 2.0f; break;
        default: a = f + kPi / 2.0f; break;
      }
      a += k.yawAngle;
    }
    if (a < 0.0f) a += kTwoPi;
    yawReached = Turn(&view.yaw, a, kt);
  }
  // The pitch.
  float a;
  if (k.reference == kFxRefOrigin) {
    a = savedPitch;
  } else {
    const float dx = targetPosition.x - view.cameraX, dy = targetPosition.y - view.cameraAbsHeight,
                dz = targetPosition.z - view.cameraZ;
    // The tilt comes from the target's height against its full distance, not from the difference
    // in altitude: height 3 at distance 30 with factor 1 gives 0.1 before the offset.
    a = std::atan2(k.pitchFactor * targetHeight, std::sqrt(dx * dx + dy * dy + dz * dz)) + k.pitchOffset;
  }
  if (a < 0.0f) a += kTwoPi;
  const bool pitchReached = Turn(&view.pitch, a, kt);
  return positionReached && yawReached && pitchReached;
}

void PlayUnitCameraEffect(Entity* attacker, Entity* target) {
  CameraFXClass& fx = theCameraFX();
  fx.ClearEffects();
  const char* name = "test";
  const StringList* list = attacker && attacker->tmpl ? &attacker->tmpl->camera_fx : nullptr;
  // The test for an empty list also protects the modulo below from a division by zero. A null
  // entry leaves the default name.
  if (list && list->GetCount() > 0) {
    const char* drawn = list->Get(korv::rand() % list->GetCount());
    if (drawn) name = drawn;
  }
  fx.StartEffect(name, attacker, target);
}
