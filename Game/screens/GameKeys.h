#pragma once
// The key side of the game view: what the game keys leave behind for the camera, the computer
// players and the overlays.
#include "screens/CameraSlots.h"

// The camera a click on the notification bar left; Space goes back to it.
extern CameraSlot NotifyReturnCamera;
// The computer players' real-time step runs ten times per frame.
extern bool AiFastForward;
// The turn timer's seconds, kept while the game is paused, during a quick save or while the
// in-game menu is open.
extern int SavedTurnSeconds;
// Name labels over the entities.
extern bool ShowUnitLabels;
// User paths drawn outside the path tool too, at half their alpha.
extern bool ShowAllUserPaths;

// The mission load's reset of the camera side: the controller (glide, unit camera, close-up
// flight, the zoom view of shift-look), a running camera effect, AiFastForward and ShowAllUserPaths.
void ResetCameraAndKeys();
