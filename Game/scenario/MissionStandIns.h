#pragma once
// What the mission loader asks of the briefing, events, goals, spawn points and the map editor
// before those exist.
#include <vector>

#include "services/Vec3.h"

// STUB: the spawn points replace this.
void LoadSpawnPoints(const char* missionDir);

// STUB: the map editor object, reduced to the camera a saved game restores; the map editor
// replaces it and reads the camera from the save's state file.
struct MapEditor {
  // The view the last save kept; valid false: none.
  bool stateValid = false;
  Vec3 statePosition{0, 0, 0};
  float stateTurn = 0.0f, stateTilt = 0.0f;
  // Puts the camera where the saved game left it: 0, or -1 when there is nothing to restore.
  int LoadStateFile(const char* saveDir);
  // The mission end: forgets the editor's mission state.
  void Reset();
  // Writes goals.def into the save output directory; resetReached writes every goal open.
  // 0, or -1 (logged) when it cannot be written.
  int SaveGoals(bool resetReached);
};
MapEditor& theMapEditor();
