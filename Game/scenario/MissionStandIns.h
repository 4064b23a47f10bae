#pragma once
// What the mission loader asks of the briefing, events, goals, spawn points and saved-game extras
// before those exist.
#include <vector>

#include "services/Vec3.h"

// STUB: the spawn points replace this.
void LoadSpawnPoints(const char* missionDir);
// STUB: the saved game's generic_data reader replaces these (experience pool, control groups,
// tactical AI state, the four saved camera slots).
void ReadGenericData();
void LoadControlGroups();
void LoadTaiSave();
void LoadCameraPositions();
void ClearCameraPositions();
