#pragma once
// STUB: the in-game view and control state, reduced to what the core reads and writes; the
// screens, camera and input subsystem replaces it.
#include <cstdint>

#include "services/Quat.h"
#include "services/Vec3.h"

class Entity;

struct GameView {
  bool quit = false;
  bool active = false;
  int recorderMode = 0;
  int recorderFrame = 0;  // the camera recorder's frame counter
  Vec3 cameraPos{0.0f, 465.0f, 0.0f};
  float turnAngle = 0.0f, tiltAngle = 0.0f;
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
};

GameView& theGameView();

// Clocks in seconds: the real clock and the scaled mission clock.
float GetRealClock();
float GetGameClock();
void SetGameClockSpeed(float factor);
// Tests drive the clocks by hand; a negative time returns to the system clock.
void SetClockOverride(float realTime, float gameTime);
