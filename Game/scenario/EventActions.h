#pragma once
// The actions of in-mission events, and the input locks they set that the HUD buttons and the
// in-game mouse handlers obey.
#include <cstdint>
#include <vector>

class EventCommand;

// The tutorial's input locks; cleared by every mission load.
struct InputLocks {
  uint8_t buttonsLocked = 0;
  // The button numbers and command ids that still work while the buttons are locked; an id may
  // stand in it more than once.
  std::vector<int32_t> allowedButtons;
  uint8_t mouseLocked = 0;
  // Bit 0 left, 1 right, 2 middle button, 3 wheel.
  int32_t lockedMouseButtons = 0;

  InputLocks() { allowedButtons.reserve(64); }
  void Clear();
  bool ButtonAllowed(int id) const;
  // Whether the in-game view may take that mouse input (bit 0-3) now.
  bool MouseInputAllowed(int bit) const;
};
InputLocks& theInputLocks();

constexpr int kMouseBitLeft = 0, kMouseBitRight = 1, kMouseBitMiddle = 2, kMouseBitWheel = 3;

// The key that frees the player from a tutorial: the button list and both locks go, the mission
// text box closes.
void ClearTutorialLocks();

// Runs one action of an event.
void ExecuteEventAction(const EventCommand* action);

// Replaces the clusters of the running mission by the cluster files of a sub-directory of the
// mission directory, keeping what stands on them. The number of clusters replaced.
int ChangeTerrain(const char* subDirectory);
