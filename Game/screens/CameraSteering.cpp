// The steering half of the camera controller's frame step: the close-up flight, the selection
// box, the screen edges, the keys and the unit camera.
#include <algorithm>
#include <cmath>

#include "core/CoreRenderer.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "editor/MapEditor.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraFXClass.h"
#include "screens/GameView.h"
#include "services/Plane.h"
#include "terrain/Grid.h"

namespace {
constexpr float kTwoPi = 6.2831853f;
constexpr float kRampStart = 0.2f, kRampEnd = 6.0f, kEdgeRampTime = 2.8f, kKeyRampTime = 5.6f;

// DirectInput codes of the steering keys.
enum : int {
  kKeyW = 17, kKeyA = 30, kKeyS = 31, kKeyD = 32, kKeyLeftShift = 42, kKeyRightShift = 54,
  kKeyPad8 = 72, kKeyPad4 = 75, kKeyPad6 = 77, kKeyPad2 = 80, kKeyPadMinus = 74, kKeyPadPlus = 78,
  kKeyUp = 200, kKeyLeft = 203, kKeyRight = 205, kKeyDown = 208
};

// fmod keeps the sign of its input, so a negative remainder is lifted by a full turn: -0.5 becomes
// about 5.78.
float Wrap2Pi(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}

// Speed grows in a straight line with the time held and then stays at kRampEnd. With a ramp time
// of 2.8, a hold of 1.4 gives 0.2 + 5.8 * 0.5 = 3.1.
float Ramp(float held, float rampTime) {
  return kRampStart + (kRampEnd - kRampStart) * std::min(held / rampTime, 1.0f);
}

bool ShiftHeld(const GameView& v) { return v.IsKeyDown(kKeyLeftShift) || v.IsKeyDown(kKeyRightShift); }

// The camera's forward axis on the ground and its right axis (yaw 0 looks along +z).
void GroundAxes(float yaw, float forward[2], float right[2]) {
  // Index 0 is world x and index 1 is world z. Yaw 0 gives forward (0, 1) and right (1, 0); a
  // quarter turn gives forward (1, 0) and right (0, -1).
  forward[0] = std::sin(yaw);
  forward[1] = std::cos(yaw);
  right[0] = std::cos(yaw);
  right[1] = -std::sin(yaw);
}

void StopGlideAndPitch() {
  theCameraGlide().on = false;
  theCameraController().pitchAnimating = false;
}

// Also drops the stored return view, so nothing brings the camera back to it after the player has
// moved away by key.
void LeaveUnitCameraNoReturn() {
  CameraControllerState& cc = theCameraController();
  cc.UnitCameraOn = false;
  cc.unitCameraReturn.valid = false;
}

// 7. The close-up flight; true while one runs.
bool StepCloseUpFlight() {
  GameView& view = theGameView();
  CloseUpFlight& f = theCameraController().closeUp;
  // State 1 flies to the unit and holds there, state 2 flies and then restores the saved view, and
  // other states mean no flight. While this returns true, SteerCamera skips the box, the edges and
  // the keys.
  if (f.state != 1 && f.state != 2) return false;
  const float now = GetRealClock();
  if (now < f.endTime) {
    // The guard avoids a division by zero when the flight has no length; t is then taken from 1.
    const float span = f.endTime - f.startTime;
    const float t = SmoothStep01(span > 0.0f ? (now - f.startTime) / span : 1.0f);
    const float p[3] = {f.start.x * (1.0f - t) + f.end.x * t, f.start.y * (1.0f - t) + f.end.y * t,
                        f.start.z * (1.0f - t) + f.end.z * t};
    SetCameraAbsolute(p);
    // The same t drives position and orientation, so both arrive together. SteerCamera clears the
    // override at the start of its step, so it has to be set again on each frame of the flight.
    f.startOrientation.Slerp(&f.endOrientation, t, &view.orientation);
    view.orientationOverride = true;
    return true;
  }
  if (f.state == 1) {
    // At the unit the camera holds until the key is released.
    const float p[3] = {f.end.x, f.end.y, f.end.z};
    SetCameraAbsolute(p);
    view.orientation = f.endOrientation;
    view.orientationOverride = true;
    return true;
  }
  // The end of state 2 puts back the saved position and angles exactly, not the last blended ones.
  // Steering resumes on the next frame, because this one still returns true.
  const float p[3] = {f.saved.x, f.saved.y, f.saved.z};
  SetCameraAbsolute(p);
  view.yaw = f.savedYaw;
  view.pitch = f.savedPitch;
  view.orientationOverride = false;
  f.state = 0;
  return true;
}

// 8. The selection box; true when it took the frame.
bool StepSelectionBox() {
  if (theMapEditorActive || theUserPathTool().pathMode == kPathModeDrawing) return false;
  ViewInput& in = theViewInput();
  GameView& view = theGameView();
  if (in.boxActive) {
    if (!view.buttonStates[0]) {
      // The release frame does not update boxCurrent, so the box is finished with the corner of
      // the last frame that had the button down.
      in.boxActive = false;
      FinishSelectionBox();
    } else if (theGameOptions().unitSelectionMode == 0) {
      CoreRenderer& r = theCoreRenderer();
      // The corner is kept as a fraction of the screen, which ScreenBoxPlanes expects: x 400 on a
      // width of 800 gives 0.5. The lower limit of 1 prevents a division by zero.
      const float w = static_cast<float>(std::max(r.ScreenWidth(), 1)), h = static_cast<float>(std::max(r.ScreenHeight(), 1));
      in.boxCurrent = Vec3{static_cast<float>(view.mouseX) / w, static_cast<float>(view.mouseY) / h, 0.0f};
    } else if (thePickResults().CursorGroundValid) {
      // When the cursor is off the ground, the corner stays at the last valid ground point.
      in.boxCurrent = thePickResults().CursorGround;
    }
    return true;
  }
  // A press turns into a box only after passing the 0.4 hold test, so a short click is left alone.
  if (in.boxPending && !in.directionMode && view.IsButtonHeld(0, 0.4f) &&
      theUserPathTool().pathMode != kPathModeDragging) {
    in.boxActive = true;
    // The old selection goes as soon as the box opens; FinishSelectionBox tests Ctrl again at the
    // release.
    if (!view.IsCtrlHeld()) ClearSelectionChain();
    return true;
  }
  return false;
}

// What an edge velocity (vx along the screen's x, vz along its y) does to the camera; returns the
// camera move on the ground it asks for.
void ApplyEdge(float vx, float vz, float v, float dt, float move[2]) {
  // vx and vz already contain the frame time, because StepEdges builds them from dt. Multiplying
  // by it here again would make the speed depend on the frame rate.
  GameView& view = theGameView();
  CameraControllerState& cc = theCameraController();
  const GameOptions& o = theGameOptions();
  // Shift triples only the turning of the view below; orbiting and ground moves do not use it.
  const float s = ShiftHeld(view) ? 3.0f : 1.0f;
  Entity* sel = theViewInput().SelectedEntity;
  if (theMapEditorActive) {
    view.yaw = Wrap2Pi(view.yaw + 2.0f * s * vx);
    view.pitch = std::clamp(view.pitch + 2.0f * s * vz, cc.minPitch, cc.maxPitch);
    return;
  }
  if (o.cammode == 0) {
    // With the unit camera on, the horizontal edges circle the unit and the vertical ones change
    // the height. Both act at once and leave move untouched.
    if (cc.UnitCameraOn && sel) {
      if (vx != 0.0f) OrbitCameraAroundEntity(sel, o.invertx ? -vx * 0.8f : vx * 0.8f);
      if (vz != 0.0f) view.SetCameraPosition(view.cameraX, view.cameraZ, view.GetCameraHeight() + 10.0f * vz);
      return;
    }
    // A vx of 0.1 turns the view by 2 * 0.1 * 0.3 = 0.06 radians, or 0.18 with Shift. Yaw wraps
    // round, while pitch stops at its limits.
    view.yaw = Wrap2Pi(view.yaw + 2.0f * s * vx * 0.3f);
    const float tilt = 2.0f * s * vz * 0.6f;
    view.pitch = std::clamp(view.pitch + (o.mouse_yax ? -tilt : tilt), cc.minPitch, cc.maxPitch);
    return;
  }
  float fwd[2], right[2];
  GroundAxes(view.yaw, fwd, right);
  // The toggle comes before the test below, which reads UnitCameraOn afresh and so follows the
  // state the toggle left. The 0.01 threshold keeps a nearly faded inertia from causing it.
  if (std::fabs(vx) + std::fabs(vz) > 0.01f && o.stratcam && cc.UnitCameraOn) ToggleUnitCamera();
  if (cc.UnitCameraOn && sel) {
    if (vx != 0.0f) OrbitCameraAroundEntity(sel, o.invertx ? -vx * 0.8f : vx * 0.8f);
    // The top edge gives a negative vz, so subtracting moves the camera forward.
    move[0] -= fwd[0] * 4.0f * vz;
    move[1] -= fwd[1] * 4.0f * vz;
    return;
  }
  (void)v;
  (void)dt;
  // At yaw 0, the right edge with vx 0.1 adds 1.0 to world x, and the top edge with vz -0.1 adds
  // 1.0 to world z.
  move[0] += 10.0f * (right[0] * vx - fwd[0] * vz);
  move[1] += 10.0f * (right[1] * vx - fwd[1] * vz);
}

// 9. Edge scrolling: adds the ground move it asks for.
void StepEdges(float dt, float move[2]) {
  GameView& view = theGameView();
  CameraControllerState& cc = theCameraController();
  // A held button 1 blocks the edges, and so does button 0 unless a path is being dragged, so that
  // the drag can still scroll the map.
  const bool allowed = !view.buttonStates[1] &&
                       (!view.buttonStates[0] || theUserPathTool().pathMode == kPathModeDragging);
  CoreRenderer& r = theCoreRenderer();
  const int w = r.ScreenWidth(), h = r.ScreenHeight();
  float dx = 0.0f, dz = 0.0f;
  if (allowed && w > 0 && h > 0) {
    // The active band is two pixels wide: on a width of 800, x 0 and 1 or 798 and up. In a corner
    // both directions apply.
    if (view.mouseX < 2) dx = -dt;
    else if (view.mouseX >= w - 2) dx = dt;
    if (view.mouseY < 2) dz = -dt;
    else if (view.mouseY >= h - 2) dz = dt;
  }
  if (dx != 0.0f || dz != 0.0f) {
    cc.edgeHoldTime += dt;
    float v = Ramp(cc.edgeHoldTime, kEdgeRampTime);
    // The unit camera tops out at 6.0, and since 5.6 + 0.4 is also 6.0 the speed does not jump
    // there. Otherwise it runs from about 0.6 up to 6.4.
    if (cc.UnitCameraOn && v > 5.6f) v = 6.0f;
    else v += 0.4f;
    cc.edgeVelocity[0] = dx * v;
    cc.edgeVelocity[1] = dz * v;
    cc.edgeInertia = true;
    // Copied on every frame at the edge, so that the fade starts from the latest velocity whenever
    // the cursor leaves.
    cc.edgeInertiaVelocity[0] = cc.edgeVelocity[0];
    cc.edgeInertiaVelocity[1] = cc.edgeVelocity[1];
    StopGlideAndPitch();
    ApplyEdge(cc.edgeVelocity[0], cc.edgeVelocity[1], v, dt, move);
    return;
  }
  cc.edgeHoldTime = 0.0f;
  if (!cc.edgeInertia) return;
  // Off the edge the last velocity runs on and fades.
  const float fade = std::max(1.0f - 4.0f * dt, 0.0f);
  // With a dt of 0.02 each frame keeps 92 percent. The lower limit of 0 makes a frame longer than
  // 0.25 stop the motion instead of reversing it.
  cc.edgeInertiaVelocity[0] *= fade;
  cc.edgeInertiaVelocity[1] *= fade;
  if (std::fabs(cc.edgeInertiaVelocity[0]) <= 0.002f && std::fabs(cc.edgeInertiaVelocity[1]) <= 0.002f) {
    cc.edgeInertia = false;
    return;
  }
  ApplyEdge(cc.edgeInertiaVelocity[0], cc.edgeInertiaVelocity[1], 0.0f, dt, move);
}

// 10. The keys: adds the ground move and the height change they ask for.
void StepKeys(float dt, float move[2], float* heightChange) {
  if (theMapEditorActive) return;
  GameView& view = theGameView();
  CameraControllerState& cc = theCameraController();
  const bool captured = theGuiManager().GetCapture() != nullptr;
  // Letters and the keypad plus and minus are ignored while a GUI element holds the capture, so
  // typing does not steer. Arrows and keypad digits still work.
  auto letter = [&](int code) { return !captured && view.IsKeyDown(code); };
  const bool fwd = view.IsKeyDown(kKeyUp) || letter(kKeyW), back = view.IsKeyDown(kKeyDown) || letter(kKeyS);
  const bool right = view.IsKeyDown(kKeyRight) || letter(kKeyD), left = view.IsKeyDown(kKeyLeft) || letter(kKeyA);
  const bool yawL = view.IsKeyDown(kKeyPad4), yawR = view.IsKeyDown(kKeyPad6);
  const bool pitchUp = view.IsKeyDown(kKeyPad8), pitchDown = view.IsKeyDown(kKeyPad2);
  const bool rise = letter(kKeyPadPlus), sink = letter(kKeyPadMinus);
  const bool any = fwd || back || right || left || yawL || yawR || pitchUp || pitchDown || rise || sink;
  // The four entries are the move right, the move forward, the orbit angle and the follow zoom.
  // They are cleared first because SteerCamera reads the zoom after this call and must not see the
  // previous frame's.
  for (float& m : cc.keyMove) m = 0.0f;
  if (!any) {
    cc.keyHoldTime = 0.0f;
    if (!cc.keyInertia) return;
    cc.keyInertiaTime += dt;
    // After release the stored move is divided by a growing square: at 0.0625 q is 4, so the first
    // three entries are at a quarter. The zoom uses q / 4 and is still at its full value then.
    const float q = (1.0f + 16.0f * cc.keyInertiaTime) * (1.0f + 16.0f * cc.keyInertiaTime);
    const float m[4] = {cc.keyInertiaMove[0] / q, cc.keyInertiaMove[1] / q, cc.keyInertiaMove[2] / q,
                        cc.keyInertiaMove[3] / (q / 4.0f)};
    // All four entries must be small before the inertia ends. keyMove was zeroed above, so
    // returning here stops the motion.
    if (std::fabs(m[0]) <= 0.2f && std::fabs(m[1]) <= 0.2f && std::fabs(m[2]) <= 0.05f && std::fabs(m[3]) <= 0.2f) {
      cc.keyInertia = false;
      return;
    }
    for (int i = 0; i < 4; ++i) cc.keyMove[i] = m[i];
  } else {
    // keyInertia is set again at the end of each held frame, so this also runs while keys stay
    // down and keeps the glide and the height target off throughout.
    if (cc.keyInertia || cc.keyHoldTime == 0.0f) {
      // A new press ends the inertia and any motion of its own.
      cc.keyInertia = false;
      cc.heightTarget = -1.0f;
      StopGlideAndPitch();
    }
    cc.keyHoldTime += dt;
    const float hgt = view.GetCameraHeight();
    // Below a height of 40 the ramp is stretched, which makes the start gentler near the ground.
    // At height 20 the boost is 3, so full speed takes 16.8 instead of 5.6.
    const float boost = hgt < 40.0f ? 1.0f + 4.0f * (40.0f - hgt) / 40.0f : 1.0f;
    float v = Ramp(cc.keyHoldTime, kKeyRampTime * boost);
    if (cc.UnitCameraOn) v = std::min(v, 1.6f);
    // Shift slows the keys, from 10 to 3, although it speeds up turning at the edges. Alt cuts the
    // result to a twentieth for fine placement.
    const float k = (ShiftHeld(view) ? 3.0f : 10.0f) * view.keyboardSpeed * (view.IsAltHeld() ? 0.05f : 1.0f);
    const float step = 20.0f * v * k * dt;
    float mr = 0.0f, mf = 0.0f;
    // Opposite keys cancel out in the move, yet both events are reported.
    if (fwd) { mf += step; EventManager::OnCameraForward(); }
    if (back) { mf -= step; EventManager::OnCameraBack(); }
    if (right) { mr += step; EventManager::OnCameraRight(); }
    if (left) { mr -= step; EventManager::OnCameraLeft(); }
    // This precedes the orbit and zoom tests, so a yaw or height key held along with a move key
    // already acts on the free camera.
    if (fwd || back || right || left) LeaveUnitCameraNoReturn();
    float orbit = 0.0f, follow = 0.0f;
    Entity* sel = theViewInput().SelectedEntity;
    if (yawL || yawR) {
      const float turn = 20.0f * dt * 0.16f * (yawR ? 1.0f : -1.0f);
      if (yawL) EventManager::OnCameraYawLeft();
      if (yawR) EventManager::OnCameraYawRight();
      // An orbit is only recorded here and carried out at the end, so it fades after release; the
      // free yaw turns at once and has no inertia.
      if (cc.UnitCameraOn && sel) orbit = turn;
      else view.yaw = Wrap2Pi(view.yaw + turn);
    }
    if (pitchUp || pitchDown) {
      if (pitchUp) EventManager::OnCameraPitchUp();
      if (pitchDown) EventManager::OnCameraPitchDown();
      // Keypad 2 raises the pitch value and wins when both keys are down. Pitch is not part of
      // keyMove, so it stops on release.
      view.pitch = std::clamp(view.pitch + 20.0f * dt * 0.1f * (pitchDown ? 1.0f : -1.0f), cc.minPitch, cc.maxPitch);
    }
    if (rise || sink) {
      const float dh = 7.0f * k * dt * (rise ? 1.0f : -1.0f);
      if (rise) EventManager::OnCameraUp();
      if (sink) EventManager::OnCameraDown();
      // With the unit camera, rising or sinking becomes a zoom that SteerCamera performs through
      // keyMove. Otherwise it changes the height directly and does not fade.
      if (cc.UnitCameraOn && sel) follow = -dh;
      else *heightChange += dh;
      cc.heightTarget = -1.0f;
      StopGlideAndPitch();
    }
    cc.keyMove[0] = mr;
    cc.keyMove[1] = mf;
    cc.keyMove[2] = orbit;
    cc.keyMove[3] = follow;
    // The inertia is refreshed with its clock at zero on each held frame, so the fade begins from
    // the last move made before release.
    cc.keyInertiaMove[0] = mr;
    cc.keyInertiaMove[1] = mf;
    cc.keyInertiaMove[2] = orbit;
    cc.keyInertiaMove[3] = follow;
    cc.keyInertiaTime = 0.0f;
    cc.keyInertia = true;
  }
  float fa[2], ra[2];
  // The axes are taken after the yaw keys have acted, so the move follows the new view direction.
  GroundAxes(view.yaw, fa, ra);
  move[0] += ra[0] * cc.keyMove[0] + fa[0] * cc.keyMove[1];
  move[1] += ra[1] * cc.keyMove[0] + fa[1] * cc.keyMove[1];
  Entity* sel = theViewInput().SelectedEntity;
  if (cc.keyMove[2] != 0.0f && cc.UnitCameraOn && sel) OrbitCameraAroundEntity(sel, cc.keyMove[2]);
}
}  // namespace

// Runs the steps by priority: a flight or a selection box ends the frame's steering early.
// Otherwise edges and keys add up into a single move, which is applied once, before the unit
// camera turns to its unit.
void SteerCamera(float dt) {
  GameView& view = theGameView();
  CameraControllerState& cc = theCameraController();
  // 7. The close-up flight owns the camera while it runs.
  view.orientationOverride = false;
  if (StepCloseUpFlight()) return;
  // 8. The selection box.
  if (StepSelectionBox()) return;
  // 9, 10. The screen edges and the keys.
  float move[2] = {0.0f, 0.0f}, heightChange = 0.0f;
  StepEdges(dt, move);
  StepKeys(dt, move, &heightChange);
  // 11. The position.
  Entity* sel = theViewInput().SelectedEntity;
  // At any other field of view, both the follow zoom and the turning towards the unit below are
  // left out.
  const bool normalView = cc.fieldOfView == cc.normalFieldOfView;
  if (cc.UnitCameraOn && sel && cc.keyMove[3] != 0.0f && normalView) {
    float p[3];
    FollowZoomPosition(cc.keyMove[3], sel, p);
    // p is ordered x, height, z, while SetCameraPosition takes the height last. This branch
    // replaces the ground move, so any edge move of the same frame is dropped.
    view.SetCameraPosition(p[0], p[2], p[1]);
    CameraAngleToEntity(sel, nullptr, nullptr);
    theCameraGlide().on = false;
  } else if (move[0] != 0.0f || move[1] != 0.0f || heightChange != 0.0f) {
    view.SetCameraPosition(view.cameraX + move[0], view.cameraZ + move[1],
                           heightChange != 0.0f ? view.GetCameraHeight() + heightChange : -1.0f);
  }
  // 12. The unit camera keeps the selection in view.
  if (cc.UnitCameraOn && sel && !theCameraGlide().on && !CameraFXClass::IsActive() && normalView &&
      !(sel->props.flags & kEntityFlagUnitIsActive))
    CameraAngleToEntity(sel, nullptr, nullptr);
}

namespace {
// A unit the box may take: the local player's, selectable, not inside a carrier.
bool BoxTakes(const Entity* e) {
  // Ownership is not tested here; it comes from the callers, which walk only the list from
  // LocalEntities.
  return e->tmpl && e->tmpl->kind == TEMPLATE_UNIT && e->IsSelectable() && e->props.transp_id == -1;
}

// Puts the entity in front of the chain; with add an entity already in it stays where it is.
void PutInChain(Entity* e, bool add) {
  // Without add there is no search for duplicates, so the chain must have been cleared before.
  // Linking an entity that is already in it would close the chain into a loop.
  ViewInput& in = theViewInput();
  if (add)
    for (const Entity* c = in.SelectedEntity; c; c = c->next_selected)
      if (c == e) return;
  e->next_selected = in.SelectedEntity;
  in.SelectedEntity = e;
}

Entity* LocalEntities() {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(players.local_player);
  return rec ? rec->first_entity : nullptr;
}

// The four planes through p[0..3] and their neighbours, all facing inside (towards the centre).
void FacePlanesInside(Plane planes[4], const Vec3& centre) {
  // Negating all four numbers keeps the plane and swaps its sides. Callers therefore need not care
  // about the winding of their corners.
  for (int i = 0; i < 4; ++i)
    if (planes[i].Distance(&centre) < 0.0f)
      planes[i].Set(-planes[i].nx, -planes[i].ny, -planes[i].nz, -planes[i].d);
}

// Mode 0: planes through the camera and the screen rectangle's corners on the view plane.
void ScreenBoxPlanes(const Vec3& a, const Vec3& b, Plane planes[4]) {
  // Sorting the corners makes the box independent of the direction of the drag.
  const float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const float top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  Vec3 corner, xSpan, ySpan;
  theCoreRenderer().GetViewPlane(&corner, &xSpan, &ySpan);
  // The view plane's v grows up the screen.
  auto onPlane = [&](float u, float v) {
    Vec3 p, du, dv;
    p.Add(&corner, du.Scale(&xSpan, u))->AddAssign(dv.Scale(&ySpan, 1.0f - v));
    return p;
  };
  const Vec3 eye = theGameView().CameraPoint();
  const Vec3 c[4] = {onPlane(left, top), onPlane(right, top), onPlane(right, bottom), onPlane(left, bottom)};
  // Each side plane holds the eye and two neighbouring corners; the modulo joins the last corner
  // to the first.
  for (int i = 0; i < 4; ++i) planes[i].FromPoints(&eye, &c[i], &c[(i + 1) % 4]);
  // The ray through the rectangle's middle, well in front of the camera.
  Vec3 mid = onPlane((left + right) * 0.5f, (top + bottom) * 0.5f), dir, far;
  dir.Subtract(&mid, &eye);
  // The eye lies on all four planes and cannot tell their sides apart, so a point far along the
  // middle ray is used.
  far.Add(&eye, dir.Scale(&dir, 100.0f));
  FacePlanesInside(planes, far);
}

// Mode 2: a ground rectangle between the corners, along the camera's right and forward axes.
void GroundBoxPlanes(const Vec3& a, const Vec3& b, Plane planes[4]) {
  float fwd[2], right[2];
  GroundAxes(theGameView().yaw, fwd, right);
  // The corners are measured along the camera's axes. With 10 and 4 on the right axis, the first
  // two planes get -4 and 10, so a point at 7 is 3 inside both. Height has factor 0 and plays no
  // part.
  const float ra = a.x * right[0] + a.z * right[1], rb = b.x * right[0] + b.z * right[1];
  const float fa = a.x * fwd[0] + a.z * fwd[1], fb = b.x * fwd[0] + b.z * fwd[1];
  planes[0].Set(right[0], 0.0f, right[1], -std::min(ra, rb));
  planes[1].Set(-right[0], 0.0f, -right[1], std::max(ra, rb));
  planes[2].Set(fwd[0], 0.0f, fwd[1], -std::min(fa, fb));
  planes[3].Set(-fwd[0], 0.0f, -fwd[1], std::max(fa, fb));
}
}  // namespace

void BeginSelectionBox(int button, int down) {
  if (button != 0 || !down || theGameState != GS_InGame || theMapEditorActive) return;
  if (theGameState == GS_NetworkSave || BriefingPlayer::IsActive() || CameraFXClass::IsActive() ||
      theGameStateStruct().paused || !theInputLocks().MouseInputAllowed(kMouseBitLeft))
    return;
  ViewInput& in = theViewInput();
  // Cleared before the remaining checks, so a press they refuse leaves no earlier box pending.
  in.boxPending = false;
  // A press in the shown move range is a move, not a box.
  if (theGrid && theGrid->range_overlay_on() && (theGrid->marker_flags & kGridMarkerShown) == kGridMarkerShown) return;
  if (theGameOptions().unitSelectionMode == 0) {
    float x = 0.0f, y = 0.0f;
    theGuiManager().GetMousePosNormalized(&x, &y);
    // Both corners start at the press, so a stale end corner cannot enter the new box. Mode 0
    // stores screen fractions and the other modes ground points, as StepSelectionBox does.
    in.boxStart = in.boxCurrent = Vec3{x, y, 0.0f};
  } else {
    if (!thePickResults().CursorGroundValid) return;
    in.boxStart = in.boxCurrent = thePickResults().CursorGround;
  }
  in.boxPending = true;
}

// Tests only the entity's position, not its extent; props.y is the ground z. Without add the
// caller has to clear the chain first.
void SelectUnitsInPlanes(const Plane planes[4], bool add) {
  for (Entity* e = LocalEntities(); e; e = e->next) {
    if (!BoxTakes(e)) continue;
    const Vec3 p{static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
    bool inside = true;
    for (int i = 0; i < 4 && inside; ++i) inside = planes[i].IsInFront(&p);
    if (inside) PutInChain(e, add);
  }
}

void FinishSelectionBox() {
  ViewInput& in = theViewInput();
  if (theGrid) theGrid->hide_range_overlay();
  const bool add = theGameView().IsCtrlHeld();
  if (!add) ClearSelectionChain();
  const int mode = theGameOptions().unitSelectionMode;
  if (mode == 1) {
    // Mode 1 is a circle with the press as centre and the release on its rim. From (10, 10) to
    // (13, 14) the squared radius is 25, so a unit at (13, 12) with 13 is taken. A circle of no
    // size takes nothing.
    const float rx = in.boxCurrent.x - in.boxStart.x, rz = in.boxCurrent.z - in.boxStart.z;
    const float radius2 = rx * rx + rz * rz;
    for (Entity* e = LocalEntities(); e; e = e->next) {
      if (!BoxTakes(e)) continue;
      const float dx = static_cast<float>(e->props.x) - in.boxStart.x, dz = static_cast<float>(e->props.y) - in.boxStart.z;
      if (dx * dx + dz * dz < radius2) PutInChain(e, add);
    }
  } else {
    Plane planes[4];
    if (mode == 0) ScreenBoxPlanes(in.boxStart, in.boxCurrent, planes);
    else GroundBoxPlanes(in.boxStart, in.boxCurrent, planes);
    SelectUnitsInPlanes(planes, add);
  }
  // Read only now, since each unit picked becomes the new head. A chain of two or more stays as
  // built.
  Entity* head = in.SelectedEntity;
  // One unit is a selection like a click on it, whatever Ctrl says.
  if (head && !head->next_selected) SelectEntity(false, head, false);
  // An empty box leaves nothing selected, with the panel and the unit camera gone.
  else if (!head && !add) DeselectEntity();
}
