#pragma once
// The key side of the game view: what the game keys leave behind for the camera, the computer
// players and the overlays.
#include "screens/CameraSlots.h"

// The camera a click on the notification bar left; Space goes back to it.
extern CameraSlot NotifyReturnCamera;
// Shift-look: 0 off, 1 started; the camera controller uses 2 and 5.
extern int ShiftLookState;
// The computer players' real-time step runs ten times per frame.
extern bool AiFastForward;
// Name labels over the entities.
extern bool ShowUnitLabels;
// User paths drawn outside the path tool too, at half their alpha.
extern bool ShowAllUserPaths;

// The mission load's reset of the camera side: the controller (glide, unit camera, close-up
// flight, zoom), a running camera effect, shift-look, AiFastForward and ShowAllUserPaths.
void ResetCameraAndKeys();
