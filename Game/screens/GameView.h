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
#include "screens/ViewOrders.h"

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
  bool screenshotRequest = false;  // the driver writes a screenshot after the frame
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
  // Ends every running camera motion: the glide, the pitch animation, the height target and the
  // movement inertia.
  void StopCameraMotion();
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

// A saved camera: x, height above the terrain, z and the two angles.
struct CameraReturn {
  bool valid = false;
  float x = 0.0f, height = 0.0f, z = 0.0f;
  float yaw = 0.0f, pitch = 0.0f;
};

// The close-up flight of the close-up key: 0 off, 1 flying to the unit (and holding there), 2
// flying back to the saved camera.
struct CloseUpFlight {
  int state = 0;
  Vec3 saved{0, 0, 0};  // the camera point before the flight
  float savedYaw = 0.0f, savedPitch = 0.0f;
  Vec3 start{0, 0, 0}, end{0, 0, 0};
  Quat startOrientation{0, 0, 0, 1}, endOrientation{0, 0, 0, 1};
  float startTime = 0.0f, endTime = 0.0f;
};

// The camera controller's state, reset at every mission load.
struct CameraControllerState {
  bool glideHold = false;       // a glide just started by a selection waits one frame
  float heightTarget = -1.0f;   // the wheel's height above the terrain, -1 none
  float pitchTarget = 0.0f;
  bool pitchAnimating = false;
  bool UnitCameraOn = false;    // the camera follows the selection
  CameraReturn unitCameraReturn;  // the camera when the unit camera came on
  int ZoomState = 0;  // shift-look's zoom view: 0 normal, 1 narrowing, 2 zoomed, 5 widening
  float fieldOfView = 1.5707964f;
  float normalFieldOfView = 1.5707964f, zoomFieldOfView = 0.39269909f;
  float minPitch = -0.78539819f, maxPitch = 1.5707964f;
  CloseUpFlight closeUp;
  // Edge scrolling: how long the mouse has stayed at an edge, the last velocity and its inertia.
  float edgeHoldTime = 0.0f;
  float edgeVelocity[2] = {0.0f, 0.0f};
  bool edgeInertia = false;
  float edgeInertiaVelocity[2] = {0.0f, 0.0f};
  // Keyboard moves: how long a move key has been held, the last move (right, forward, orbit,
  // follow distance), and the inertia that carries it on after the keys are released.
  float keyHoldTime = 0.0f;
  float keyMove[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool keyInertia = false;
  float keyInertiaMove[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float keyInertiaTime = 0.0f;
};
CameraControllerState& theCameraController();
// Ends the wheel's zoom: no height target, no pitch animation.
void StopWheelZoom();
// Approaches a towards b by the fraction f, the short way round the circle.
float ApproachAngle(float a, float b, float f);

// Set while the view, the click actions or the group orders plan for a water unit: the range
// searches then use a budget of 25 cells instead of 45 and the place searches cells 23 to 76.
extern bool ShortRangePlanning;

// Selects the entity, or TargetEntity when null; with Ctrl the entity is taken out of the chain or
// put in front of it. Anything not selectable or not the local player's deselects. A single
// selection shows its move range; the camera centres when asked or while the unit camera is on.
// Without chainEdit Ctrl is not looked at (the box's single unit).
void SelectEntity(bool centerCamera, Entity* entity, bool chainEdit = true);
// Unlinks every selected entity and empties the selection, telling no one.
void ClearSelectionChain();
// Tells the events, cancels a placement, empties the selection, hides the grid's range display,
// closes the object panel and leaves the unit camera.
void DeselectEntity();
// The unit voice kind a selection answers with: a random roll 0..99 chooses the low-energy reply
// (below 40), else the health decides.
int SelectionReplyVoice(const Entity* entity, int roll);
// The unit camera's switch: on, it centres on the selection and keeps the camera for the way
// back; off, it glides back to the kept height and pitch.
void ToggleUnitCamera();
// A glide that frames the entity; follow uses the template's camera height.
void CenterCameraOnUnit(Entity* entity, int follow);
// At once, without a glide: the camera height units over the terrain, as far back from the entity
// as a centring glide frames it, looking at it towards the middle of the map.
void LookDownAtEntity(Entity* entity, float height);
// The view a network game starts with: over the player's economy headquarters, else over the
// player's first entity; the view is left as it is when the player has neither.
void LookAtStartPosition(int player);
// Right-button drags.
void PanCameraByMouse(int dx, int dy);
void RotateCameraByMouse(int dx, int dy);
// The yaw and pitch looking at the entity from the camera, into the outputs given, else into the
// camera itself.
void CameraAngleToEntity(Entity* entity, float* outPitch, float* outYaw);
// The same, seen from the glide's target, into the glide's angles.
void AimGlideAtEntity(Entity* entity);
void AimCameraAtPoint(const float point[3], float* outYaw, float* outPitch);
// Turns the camera to look at the point, which lies heightDifference below the camera.
void AimCameraAt(const float point[3], float heightDifference);
void OrbitCameraAroundEntity(Entity* entity, float angle);
// The camera moved step units along its line to the entity (out: x, height above the terrain, z),
// no closer than the entity's half diagonal + 4 and no further than 368.
void FollowZoomPosition(float step, Entity* entity, float out[3]);
// Moves the camera to x and z within the limits, then puts it at the absolute height point[1].
void SetCameraAbsolute(const float point[3]);
float HeadingToAngle(float a);
float SmoothStep01(float t);
// The seconds a close-up flight takes between two points.
float CloseUpDuration(const Vec3& a, const Vec3& b);
Quat QuatFromPitchYaw(float pitch, float yaw);
// The camera steering of the controller's frame step (after the zoom view).
void SteerCamera(float dt);
// The selection box: a left press arms it (boxPending), the camera controller turns a held drag
// into boxActive and on release calls FinishSelectionBox, which selects the local player's units
// inside it (with Ctrl added to the selection).
void BeginSelectionBox(int button, int down);
void FinishSelectionBox();
struct Plane;
// Adds the local player's selectable units outside carriers that lie inside all four planes to the
// chain; with add, units already in it are skipped.
void SelectUnitsInPlanes(const Plane planes[4], bool add);


// The terrain under a camera at (x, z): the centre height weighed twice against the four heights
// 50 units away, never below the centre.
float SmoothedTerrainHeight(float x, float z);
float SmoothTerrain(float centre, float n1, float n2, float n3, float n4);

// Clocks in seconds over the platform tick: the real clock and the mission clock with its speed.
float GetRealClock();
float GetGameClock();
// Rebases the game clock without a jump; 0 stops it.
void SetGameClockSpeed(float factor);
// Stops the game clock for its lifetime when on, then lets it run on from there: time the game
// spends that way does not pass in the game. Holds nest; the speed stays the clock's own.
class GameClockHold {
 public:
  explicit GameClockHold(bool on);
  ~GameClockHold();
  GameClockHold(const GameClockHold&) = delete;
  GameClockHold& operator=(const GameClockHold&) = delete;

 private:
  bool on_;
};
// Restart a clock at base seconds (a loaded game's saved times); the other clock runs on. A game
// base of 0 or less starts at the map's start time of day. Both sample this frame's time again.
void ResetRealClock(float base);
void ResetGameClock(float base);
// The frame rate, averaged over at least 4 s.
float GetFrameRate();
// Tests may pin the clocks; a negative time returns to the tick.
void SetClockOverride(float realTime, float gameTime);
