#pragma once
// The small files a saved game keeps beside the owners' files: "generic_data" (scenario, mission,
// experience pool, play time, unit limit), the control groups "ctrl_group.%d", the camera slots
// "CameraPos%d" and the tactical AI's move marker "TaiSave". Writers return 0 or a negative code
// (logged) and replace their file through a temporary file; readers refuse a broken file with a
// log line and leave the state they would set as it was.
#include <cstddef>
#include <cstdint>
#include <string>

struct GenericData {
  std::string scenario, mission;
  float experiencePool = 0.0f;
  uint32_t playSeconds = 0;
  int unitLimit = -1;  // -1: none
};

// The longest line of "generic_data" a reader takes.
constexpr size_t kGenericDataMaxLine = 255;

// The text of the file: "%s\n%s\n%f\n%u\n%d", no newline after the last line. False (logged) for
// a name that would break the lines.
bool FormatGenericData(const GenericData& data, std::string* out);
// 0, or -1 (logged): not five lines, a line too long, a number that is not one.
int ParseGenericData(const char* text, size_t size, GenericData* out);
// 0; -1 missing; -2 unreadable or broken (logged).
int ReadGenericDataFile(const char* path, GenericData* out);
int WriteGenericDataFile(const char* path, const GenericData& data);

// The play time: the seconds of earlier sessions plus the clock since the mission (re)started.
struct PlayTime {
  uint32_t storedSeconds = 0;
  uint64_t startMs = 0;
  uint32_t SecondsAt(uint64_t nowMs) const;
};
PlayTime& thePlayTime();
// Milliseconds of the real clock; tests replace it.
using PlayClock = uint64_t (*)();
PlayClock& thePlayClock();

// "save\work\generic_data" from the running game.
int SaveGenericData();
// The second half of a load: lines 3-5 of "save\work\generic_data" into the experience pool, the
// play time and the unit limit; nothing when the file is missing or broken.
void ReadGenericData();

int SaveControlGroups();
void LoadControlGroups();
int SaveCameraPositions();
void LoadCameraPositions();
void ClearCameraPositions();
int SaveTaiSave();
void LoadTaiSave();

constexpr int kMaxControlGroupIds = 1024;
constexpr size_t kCameraPosFileSize = 21;
