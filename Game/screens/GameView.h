#pragma once
// The in-game view: the camera, the input states and the two game clocks.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "services/Quat.h"
#include "services/Vec3.h"
#include "screens/GameKeys.h"
#include "screens/UserPathTool.h"
#include "screens/ViewInput.h"

class Entity;

// A saved view: the camera point (x, absolute height, z) and the two view angles.
struct CameraState {
  float x = 0.0f, height = 0.0f, z = 0.0f;
  float yaw = 0.0f, pitch = 0.0f;
};

struct GameView {
  bool quit = false;
  bool active = false;
  int recordMode = 0;    // camera recording: 0 off, 1 record, 2 and 3 replay, 4 and 5 hold
  int recorderFrame = 0;   // the frame capture's picture counter
  FILE* recordFile = nullptr;
  float recordRealBase = 0.0f, recordGameBase = 0.0f;
  float cameraX = 0.0f, cameraAbsHeight = 465.0f, cameraZ = 0.0f;
  float heightAboveTerrain = 465.0f;   // over the smoothed terrain under the camera
  float keyboardSpeed = 1.0f;
  uint8_t keyStates[256] = {};          // by scan code, 1 while down
  uint32_t buttonStates[16] = {};       // 0 left, 1 right, 2 middle; 1 while down
  float buttonPressTimes[16] = {};      // real time of each button's last change
  float yaw = 0.0f, pitch = 0.0f;
  float cameraChangeTime = 0.0f;  // real clock of the last camera change
  bool orientationOverride = false;
  Quat orientation{0, 0, 0, 1};
  int mouseX = 0, mouseY = 0;  // the cursor in screen pixels
  // The button is down and has been for at least that many seconds of this frame's real time.
  bool IsButtonHeld(int button, float seconds) const;
  bool IsKeyDown(int code) const { return code >= 0 && code < 256 && keyStates[code] != 0; }
  bool IsAltHeld() const { return IsKeyDown(56) || IsKeyDown(184); }
  bool IsCtrlHeld() const { return IsKeyDown(29) || IsKeyDown(157); }

  void SaveCameraState(CameraState* state) const;
  // Puts the saved view back as it was, without limits.
  void RestoreCameraState(const CameraState& state);
  // The one place of the camera limits: the point within the world, the height above the smoothed
  // terrain within 1.44..444 (as given in the map editor), 0 or less keeps the height.
  void SetCameraPosition(float x, float z, float height);
  // The camera's height over the smoothed terrain under it (what SetCameraPosition stored, also
  // after a direct write of the camera point).
  float GetCameraHeight() const;
  void GetCameraPosition(float* x, float* z, float* height) const;
  void SetCameraHeight(float h) { SetCameraPosition(cameraX, cameraZ, h); }
  // The camera point (x, absolute height, z), and its direct write without the limits.
  Vec3 CameraPoint() const { return Vec3{cameraX, cameraAbsHeight, cameraZ}; }
  void PlaceCamera(const Vec3& p) {
    cameraX = p.x;
    cameraAbsHeight = p.y;
    cameraZ = p.z;
  }
  // STUB: the camera of the screens subsystem replaces this least form: turns the camera to the
  // world point (x, z) without moving it.
  void AimCameraAt(float x, float z);
  // Ends every running camera motion (the four motion flags and the glide).
  void StopCameraMotion() { cameraMotion = 0; }
  uint32_t cameraMotion = 0;
};

GameView& theGameView();

// The pose the camera glides to (height above the terrain); the camera controller approaches it
// each frame and switches it off on arrival.
struct CameraGlide {
  bool on = false;
  float x = 0.0f, height = 0.0f, z = 0.0f;
  float yaw = 0.0f, pitch = 0.0f;
};
CameraGlide& theCameraGlide();

// The camera controller's state, reset at every mission load.
struct CameraControllerState {
  bool glideHold = false;       // a glide just started by a selection waits one frame
  float heightTarget = -1.0f;   // the wheel's height above the terrain, -1 none
  float pitchTarget = 0.0f;
  bool pitchAnimating = false;
  bool UnitCameraOn = false;
  int ZoomState = 0;  // 0 normal, 1 narrowing, 2 zoomed, 5 widening
  float fieldOfView = 1.5707964f;
  float normalFieldOfView = 1.5707964f, zoomFieldOfView = 0.39269909f;
  float minPitch = -0.78539819f, maxPitch = 1.5707964f;
};
CameraControllerState& theCameraController();
// Ends the wheel's zoom: no height target, no pitch animation.
void StopWheelZoom();
// Approaches a towards b by the fraction f, the short way round the circle.
float ApproachAngle(float a, float b, float f);

// Set while the view, the click actions or the group orders plan for a water unit: the range
// searches then use a budget of 25 cells instead of 45 and the place searches cells 23 to 76.
extern bool ShortRangePlanning;

// STUB: the view's selection of the screens subsystem replaces this least form: no camera,
// range display, voices or chain editing. Selects the entity, or the one under the cursor when
// null; an entity that is not selectable or not the local player's empties the selection.
void SelectEntity(bool centerCamera, Entity* entity);
// Unlinks every selected entity and empties the selection, telling no one.
void ClearSelectionChain();
// STUB: the view's deselection: tells the events, empties the selection, clears the grid's range
// overlay, closes the object panel and stops the unit camera.
void DeselectEntity();
// STUB: the unit camera's switch; the camera of the screens subsystem follows the unit.
void ToggleUnitCamera();

// The view's group orders for the selected units, pushed into the pending queue with the auto-move
// request set. A move to a world point in formation: the planning result, 0 (nothing queued) when
// there is no route.
int OrderSelectionMove(int x, int y);
void OrderSelectionAttack(uint32_t targetId);
// Also plays voice list 0 of the first selected unit.
void OrderSelectionGetIn(Entity* target);

// The terrain under a camera at (x, z): the centre height weighed twice against the four heights
// 50 units away, never below the centre.
float SmoothedTerrainHeight(float x, float z);
float SmoothTerrain(float centre, float n1, float n2, float n3, float n4);

// Clocks in seconds over the platform tick: the real clock and the mission clock with its speed.
float GetRealClock();
float GetGameClock();
// Rebases the game clock without a jump; 0 stops it.
void SetGameClockSpeed(float factor);
// Restart a clock at base seconds (a loaded game's saved times); the other clock runs on. A game
// base of 0 or less starts at the map's start time of day. Both sample this frame's time again.
void ResetRealClock(float base);
void ResetGameClock(float base);
// The frame rate, averaged over at least 4 s.
float GetFrameRate();
// Tests may pin the clocks; a negative time returns to the tick.
void SetClockOverride(float realTime, float gameTime);
