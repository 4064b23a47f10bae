#pragma once
// The per-frame driver: the network pump, the frame clocks and the work of the top-level game
// state, in state 2 one complete step of the running mission.
#include <cstdint>

#include "core/GameState.h"
#include "services/Vec3.h"

class Entity;

void RunFrame();

// The clocks of the current frame, in seconds; every part of one frame reads the same times.
struct FrameClock {
  float realTime = 0, prevRealTime = 0;
  float gameTime = 0, prevGameTime = 0;
  float realDelta = 0, gameDelta = 0;
  float fpsSampleStart = 0;
  int fpsFrames = 0;
  float fpsAverage = 0;
};
FrameClock& theFrameClock();

// The driver's own state.
struct FrameDriverState {
  bool firstFrameDone = false;  // the mission loader clears it for every mission
  bool handoverStarted = false;
  float handoverStart = 0;
  int ambience = 0;
};
FrameDriverState& theFrameDriver();

// Stored by an attack click with a Ctrl key held, for the view's camera. The click has ordered the
// attack itself: the record never orders one, so the attack is not fired twice.
struct AttackCameraRequest {
  bool pending = false;
  uint32_t attackerId = 0, targetId = 0;
};

// Requests that other parts of the game set and the driver consumes.
struct FrameRequests {
  bool lobbyHandover = false;
  AttackCameraRequest attackCamera;
  bool oneMinuteWarning = false;  // armed at each turn start
  bool autoMove = false;
  bool autoMoveDialogOpen = false;
};
FrameRequests& theFrameRequests();

// What the in-game frame picks; input and HUD code read it.
struct PickResults {
  Entity* HoverEntity = nullptr;   // under the cursor, the selection included
  Entity* TargetEntity = nullptr;  // the same, past the only selected entity
  Entity* lastHovered = nullptr;
  float hoverTimer = -10.0f;
  Vec3 rayDir{0, 0, 1};  // the cursor ray from the camera
  Vec3 CursorGround{0, 0, 0};  // the terrain point under the cursor
  bool CursorGroundValid = false;
  int CursorTile[2] = {0, 0};  // that point's tile (grid coordinates halved)
};
PickResults& thePickResults();

// View values shared with the camera, sound and HUD code.
struct ViewGlobals {
  float cameraHeightAboveSurface = 465.0f;
  float inGameFov = 1.5707964f;
};
ViewGlobals& theViewGlobals();

// Near plane of the camera by its height above the ground.
float NearPlaneForHeight(float heightAboveGround);

// The address of the lobby error page by language index.
const char* LobbyErrorPage(int languageIndex);
