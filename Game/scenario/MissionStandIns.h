#pragma once
// What the mission loader asks of the spawn points before they exist.

// STUB: the spawn points replace this.
void LoadSpawnPoints(const char* missionDir);
