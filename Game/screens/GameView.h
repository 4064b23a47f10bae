#pragma once
// STUB: the in-game view and control state, reduced to what the core reads and writes; the
// screens, camera and input subsystem replaces it.
#include <cstdint>
#include <vector>

#include "services/Quat.h"
#include "services/Vec3.h"

class Entity;

// STUB: the camera controller's saved view: the target point (x, absolute height, z) and the two
// view angles; the screens subsystem's camera replaces it.
struct CameraState {
  float x = 0.0f, height = 0.0f, z = 0.0f;
  float yaw = 0.0f, pitch = 0.0f;
};

struct GameView {
  bool quit = false;
  bool active = false;
  int recorderMode = 0;
  int recorderFrame = 0;  // the camera recorder's frame counter
  Vec3 cameraPos{0.0f, 465.0f, 0.0f};
  float turnAngle = 0.0f, tiltAngle = 0.0f;
  float cameraChangeTime = 0.0f;  // real clock of the last camera change
  bool hasOrientation = false;
  Quat orientation{0, 0, 0, 1};
  float fov = 1.5707964f;
  Entity* selected = nullptr;      // head of the selection list
  Entity* secondMarked = nullptr;
  bool pathDragArmed = false, pathDragActive = false;
  Vec3 pathDragPoint{0, 0, 0};
  bool userPathEditorActive = false;
  uint8_t arrivalDirBits = 0;
  int mouseX = 0, mouseY = 0;  // the cursor in screen pixels
  bool leftButtonHeld = false;
  float leftButtonHeldSeconds = 0.0f;
  bool IsButtonHeld(int button, float seconds) const;

  // STUB: the overlay state of the view's input code (drags, options, direction choice, user
  // paths) that the world overlays read.
  int cameraMode = 0;  // the sky's horizon clip only when 0
  uint8_t autoUnitCamera = 0;    // selecting a unit makes the camera follow it
  uint8_t unitCameraActive = 0;  // the camera follows the selected unit
  bool selectionDrag = false;
  Vec3 dragStart{0, 0, 0}, dragCurrent{0, 0, 0};  // screen fractions in mode 0, else terrain
  int unitSelectionMode = 0;
  bool unitRangeOption = false;
  uint8_t altLeft = 0, altRight = 0;  // keyboard state bytes, bit 7 held
  // STUB: the key-state table of the view's input code replaces this: either Alt key held.
  bool IsAltHeld() const { return ((altLeft | altRight) & 0x80) != 0; }
  uint8_t ctrlLeft = 0, ctrlRight = 0;  // scan codes 0x1D and 0x9D, bit 7 held
  bool IsCtrlHeld() const { return ((ctrlLeft | ctrlRight) & 0x80) != 0; }
  // STUB: the view's input lock and special click mode; the screens subsystem sets them. While
  // the lock is set no click acts; while the mode is not 0 a click on empty ground gives no move.
  bool inputLock = false;
  int specialClickMode = 0;
  bool directionChoice = false;
  Vec3 directionCentre{0, 0, 0};
  uint32_t directionWord = 0;  // bits 0-2 chosen direction, 3-10 marks
  bool pathDisplay = false;
  int texPathPoint = -1, texFreePathPoint = -1, texPathDash = -1, texReturnMark = -1;
  // STUB: the input code of the game view sets these each frame.
  Vec3 mouseRayOrigin{0, 0, 0}, mouseRayDir{0, -1, 0};
  bool directionDragging = false;
  bool markerBlocked[2] = {false, false};

  // STUB: the camera controller's calls the HUD makes; the camera of the screens subsystem
  // replaces them. The camera stands over cameraPos (absolute height) with the two angles.
  void SaveCameraState(CameraState* state) const;
  void RestoreCameraState(const CameraState& state);
  // Over the world point (clamped to the grid's bounds); height above the terrain, -1 keeps it.
  void SetCameraPosition(float x, float z, float height);
  // The height above the terrain under the camera.
  float GetCameraHeight() const;
  // STUB: the camera of the screens subsystem replaces this least form: the camera stands h over
  // the terrain at its current x, z.
  void SetCameraHeight(float h);
  // STUB: the camera of the screens subsystem replaces this least form: turns the camera to the
  // world point (x, z) without moving it.
  void AimCameraAt(float x, float z);
  // STUB: the mouse-wheel smoothing of the view's input code (an active byte and its start time);
  // the briefing cancels it (false, -1).
  bool wheelSmoothing = false;
  float wheelSmoothTime = -1.0f;
  void CancelWheelSmoothing() {
    wheelSmoothing = false;
    wheelSmoothTime = -1.0f;
  }
  // STUB: the view the return-to-previous-view key restores; the camera of the screens subsystem
  // replaces it.
  CameraState savedView;
  bool savedViewPresent = false;
  // Ends every running camera motion (the four motion flags and the glide).
  void StopCameraMotion() { cameraMotion = 0; }
  uint32_t cameraMotion = 0;
  // Set by a group recall, cleared by the view's own selection.
  bool groupSelection = false;
};

GameView& theGameView();

// STUB: the camera controller's glide target; the camera of the screens subsystem moves the camera
// toward it while on. This least form puts the camera on the target at once and switches it off.
struct CameraGlide {
  bool on = false;
  float x = 0.0f, height = 0.0f, z = 0.0f;  // height above the terrain
  float yaw = 0.0f, pitch = 0.0f;
};
CameraGlide& theCameraGlide();
void StepCameraGlide();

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

// Clocks in seconds: the real clock and the scaled mission clock.
float GetRealClock();
float GetGameClock();
void SetGameClockSpeed(float factor);
// Restart a clock at base seconds (a loaded game's saved times); the other clock runs on.
void ResetRealClock(float base);
void ResetGameClock(float base);
// Tests drive the clocks by hand; a negative time returns to the system clock.
void SetClockOverride(float realTime, float gameTime);
