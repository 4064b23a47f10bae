#pragma once
// The selection and the state of the view's mouse input. Everything here but the selection is
// cleared at every mission load.
#include "services/Vec3.h"

class Entity;

struct ViewInput {
  Entity* SelectedEntity = nullptr;  // head of the selection chain (Entity::next_selected)
  Entity* PopupEntity = nullptr;     // the entity the selection's command popup hangs over
  bool leftClickArmed = false;       // a left press reached the view; only then a release acts
  bool cameraDragArmed = false;      // a right press: mouse moves may start a camera drag
  bool cameraDragActive = false;
  int dragAnchor[2] = {0, 0};        // the mouse at the right press
  bool boxPending = false;
  bool boxActive = false;
  // The box corners: screen fractions (x, y, 0) in selection mode 0, else ground points.
  Vec3 boxStart{0, 0, 0}, boxCurrent{0, 0, 0};
  bool pressInRange = false;         // the left press hit the ground inside the shown move range
  float pressPoint[2] = {0.0f, 0.0f};  // ground x and z of that press
  bool directionMode = false;        // held on the press point: dragging chooses the arrival
  // Bits 0-2 the chosen arrival direction; bits 3-10 one mark per direction the unit cannot
  // arrive from.
  int arrivalDirection = 0;
  bool helpMode = false;             // a left press shows the help tip of what it hits
  Entity* helpTipEntity = nullptr;
  bool groupSelectionFlag = false;   // the selection came from a group hotkey
  bool endScreenContinue = false;    // the mission-end screens may be left
};

ViewInput& theViewInput();
// The mission load's reset: every field but the selection.
void ResetViewInput();
