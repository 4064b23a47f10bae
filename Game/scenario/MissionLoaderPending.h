#pragma once
// Readers of the mission files and the player files, until their own headers land.
#include <string>

void LoadMissionRes(const char* mission_dir, const char* mission_name, std::string* tileset_out,
                    float progress_span);
void LoadMissionSounds(const char* dir);
void LoadSoundCache(const char* mission_dir);
void LoadBriefing(const char* mission_dir);
int LoadEngineAndGameData(const char* dir);
int LoadMissionDefFile(const char* mission_dir);
int LoadEventsFlags(const char* dir);
void LoadPlayerFiles(const char* dataDir, float span);
