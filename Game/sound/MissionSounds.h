#pragma once
// STUB: what the mission loader asks of the sound manager between missions; the sound subsystem's
// ocean sound, random sound lists and ambience replace these traces.
void LoadOceanSound();
void SortRandomSounds();
// Drops the environment sources, atmospheres, entity loops and random sounds of the mission.
void ClearMissionSounds();
