/*
 * Writes and restores the small files of save\work: the mission summary, the control groups, four
 * camera positions and a tactical AI marker. A loader reads a file of bounded size, checks it and
 * only then changes the game, so a refused file leaves the values in memory as they were. Writers
 * replace a file whole; an empty group or an unused camera slot has its old file removed instead.
 * Control groups are stored as entity ids, so LoadControlGroups needs the entities in place first,
 * and camera positions are checked against the grid when there is one.
 */
#include "scenario/SaveFiles.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectTextBlock.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveDirs.h"
#include "scenario/ScenarioList.h"
#include "screens/CameraSlots.h"
#include "services/CLogManager.h"
#include "services/LibraryFileReader.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

namespace {

constexpr const char* kGenericDataPath = "save\\work\\generic_data";
constexpr const char* kTaiSavePath = "save\\work\\TaiSave";
constexpr size_t kTaiSaveMaxSize = 256;

// A steady clock does not jump when the system time is changed, so differences between two
// readings stay meaningful.
uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A writer with nothing to write removes its old file, so an older game's file does not come back.
int RemoveOld(const char* path) {
  if (!pfs::Exists(path) || pfs::Delete(path)) return 0;
  LogGeneral("Save: cannot remove the old %s\n", path);
  return -1;
}

int WriteSmallFile(const char* path, const void* data, size_t size) {
  if (pfs::WriteFileAtomic(path, data, size)) return 0;
  LogGeneral("Save: cannot write %s (%s)\n", path, std::strerror(errno));
  return -1;
}

// The token must be a number from end to end: "12x" fails because from_chars stops at the x, and a
// value too large for T fails through ec. from_chars takes no leading plus, so one is dropped
// first.
template <class T>
bool ParseNumber(const char* begin, const char* end, T* out) {
  if (begin == end) return false;
  if (*begin == '+') ++begin;
  const auto r = std::from_chars(begin, end, *out);
  return r.ec == std::errc() && r.ptr == end;
}

// The text of a small save file, bounded; false (logged) when it is missing, empty, too large or
// cannot be read.
bool ReadSmall(const char* path, size_t maxSize, std::vector<char>* text, size_t* size) {
  const int r = ReadLibraryFile(path, maxSize, text, size);
  if (r == kLibraryReadOk) return true;
  if (r == kLibraryReadEmpty) LogGeneral("%s is empty\n", path);
  return false;
}

PlayerRecord* LocalPlayer() {
  PlayerTable& players = thePlayerTable();
  return players.get(players.local_player);
}

std::string ControlGroupPath(int group) {
  char path[64];
  std::snprintf(path, sizeof path, "save\\work\\ctrl_group.%d", group);
  return path;
}

std::string CameraPosPath(int slot) {
  char path[64];
  std::snprintf(path, sizeof path, "save\\work\\CameraPos%d", slot);
  return path;
}

// The low byte comes first whatever the machine's own order: 1.0f is 0x3F800000 and is stored as
// 00 00 80 3F.
void PutFloat(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

float GetFloat(const uint8_t* p) {
  const uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

}  // namespace

// ---- generic_data ----

bool FormatGenericData(const GenericData& data, std::string* out) {
  // A line break inside a name would push the later values down a line, so it is refused before
  // out is written.
  for (const std::string* name : {&data.scenario, &data.mission})
    if (name->size() > kGenericDataMaxLine || name->find_first_of("\r\n") != std::string::npos) {
      LogGeneral("generic_data: the name \"%.64s\" does not fit a line\n", name->c_str());
      return false;
    }
  char numbers[128];
  // No line break follows the last number: ParseGenericData would count an empty sixth line after
  // it and refuse the file.
  std::snprintf(numbers, sizeof numbers, "%f\n%u\n%d", SavedFloat(data.experiencePool), data.playSeconds,
                data.unitLimit);
  *out = data.scenario + "\n" + data.mission + "\n" + numbers;
  return true;
}

int ParseGenericData(const char* text, size_t size, GenericData* out) {
  std::string lines[5];
  size_t line = 0, start = 0;
  // i also takes the value size, so that a last line without a line break is still stored.
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && text[i] != '\n') continue;
    if (line == 5) {
      LogGeneral("generic_data: more than five lines\n");
      return -1;
    }
    size_t end = i;
    if (end > start && text[end - 1] == '\r') --end;
    if (end - start > kGenericDataMaxLine) {
      LogGeneral("generic_data: line %zu is too long (%zu characters)\n", line + 1, end - start);
      return -1;
    }
    lines[line++].assign(text + start, end - start);
    start = i + 1;
  }
  if (line < 5) {
    LogGeneral("generic_data: %zu lines instead of five\n", line);
    return -1;
  }
  for (const std::string& l : lines)
    if (l.find('\0') != std::string::npos) {
      LogGeneral("generic_data: a line holds a NUL\n");
      return -1;
    }
  // Everything is parsed into d first, so out changes only when all five lines are good.
  GenericData d;
  d.scenario = lines[0];
  d.mission = lines[1];
  const char* b = lines[2].data();
  // from_chars also reads "inf" and "nan", so the value needs the finite test as well.
  if (!ParseNumber(b, b + lines[2].size(), &d.experiencePool) || !std::isfinite(d.experiencePool) ||
      d.experiencePool < 0.0f) {
    LogGeneral("generic_data: bad experience pool \"%s\"\n", lines[2].c_str());
    return -1;
  }
  b = lines[3].data();
  if (!ParseNumber(b, b + lines[3].size(), &d.playSeconds)) {
    LogGeneral("generic_data: bad play time \"%s\"\n", lines[3].c_str());
    return -1;
  }
  b = lines[4].data();
  // A text that stops right after the fourth line break has an empty fifth line, read as a limit
  // of -1.
  if (lines[4].empty()) {
    d.unitLimit = -1;
  } else if (!ParseNumber(b, b + lines[4].size(), &d.unitLimit) || d.unitLimit < -1) {
    LogGeneral("generic_data: bad unit limit \"%s\"\n", lines[4].c_str());
    return -1;
  }
  *out = std::move(d);
  return 0;
}

int ReadGenericDataFile(const char* path, GenericData* out) {
  if (!pfs::Exists(path)) return -1;
  std::vector<char> text;
  size_t size = 0;
  // Five lines of at most kGenericDataMaxLine characters with CR LF ends.
  if (!ReadSmall(path, 5 * (kGenericDataMaxLine + 2), &text, &size) || ParseGenericData(text.data(), size, out) != 0) {
    LogGeneral("generic_data: %s refused\n", path);
    return -2;
  }
  return 0;
}

int WriteGenericDataFile(const char* path, const GenericData& data) {
  std::string text;
  if (!FormatGenericData(data, &text)) return -2;
  return WriteSmallFile(path, text.data(), text.size());
}

uint32_t PlayTime::SecondsAt(uint64_t nowMs) const {
  // A reading at or before startMs adds nothing instead of wrapping round. With 100 stored
  // seconds, startMs 5000 and nowMs 7999, 2999 ms give 2 whole seconds and the result is 102.
  const uint64_t elapsed = nowMs > startMs ? (nowMs - startMs) / 1000 : 0;
  const uint64_t total = storedSeconds + elapsed;
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

PlayTime& thePlayTime() {
  static PlayTime t;
  return t;
}

// The reference lets the time source be replaced; startMs and later readings must come from the
// same clock, or the elapsed time means nothing.
PlayClock& thePlayClock() {
  static PlayClock clock = SteadyMs;
  return clock;
}

int SaveGenericData() {
  const MissionLoaderState& ml = theMissionLoader();
  GenericData d;
  // The mission that runs, from where it was loaded: the start request may name an earlier game
  // (a direct start, then a campaign whose script started its own missions).
  if (!ml.currentMission.empty()) {
    d.scenario = ml.currentScenario;
    d.mission = ml.currentMission;
  } else {
    const ScenarioInfo* current = theCurrentScenario();
    d.scenario = current ? current->name : ml.scenario;
    d.mission = ml.mission;
  }
  d.experiencePool = ml.experiencePool;
  d.playSeconds = thePlayTime().SecondsAt(thePlayClock()());
  d.unitLimit = theGameOptions().MPUnitLimit;
  return WriteGenericDataFile(kGenericDataPath, d);
}

void ReadGenericData() {
  CallTrace("ReadGenericData");
  GenericData d;
  // On failure the experience pool, play time and unit limit all keep their values. The scenario
  // and mission names are read but not applied here.
  if (ReadGenericDataFile(kGenericDataPath, &d) != 0) return;
  theMissionLoader().experiencePool = d.experiencePool;
  // The count restarts from this moment on top of the stored seconds, so time spent before the
  // load is not added.
  thePlayTime() = PlayTime{d.playSeconds, thePlayClock()()};
  theGameOptions().MPUnitLimit = d.unitLimit;
}

// ---- Control groups ----

int SaveControlGroups() {
  PlayerRecord* rec = LocalPlayer();
  if (!rec || !rec->group_orders) return 0;
  int result = 0;
  for (int g = 0; g <= 9; ++g) {
    const std::string path = ControlGroupPath(g);
    std::vector<uint8_t> bytes;
    // Each unit takes four bytes, low byte first: id 0x01020304 becomes 04 03 02 01. Null units
    // are passed over and those beyond kMaxControlGroupIds are left out.
    if (GroupOrder* group = rec->group_orders->FindById(g))
      for (int i = 0; i < group->GetUnitCount() && bytes.size() < 4u * kMaxControlGroupIds; ++i)
        if (Entity* e = group->GetUnit(i))
          for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(e->props.id >> (8 * b)));
    const int r = bytes.empty() ? RemoveOld(path.c_str()) : WriteSmallFile(path.c_str(), bytes.data(), bytes.size());
    if (r != 0) result = -1;
  }
  return result;
}

void LoadControlGroups() {
  CallTrace("LoadControlGroups");
  PlayerRecord* rec = LocalPlayer();
  if (!rec || !rec->group_orders) return;
  GroupOrderQueue& groups = *rec->group_orders;
  for (int g = 0; g <= 9; ++g) {
    const std::string path = ControlGroupPath(g);
    const int64_t fileSize = pfs::FileSize(path.c_str());
    // With no room for even one id, the group in memory stays as it is.
    if (fileSize < 4) continue;
    if (fileSize % 4 != 0 || fileSize > 4 * kMaxControlGroupIds) {
      LogGeneral("%s refused: %lld bytes\n", path.c_str(), static_cast<long long>(fileSize));
      continue;
    }
    std::vector<char> bytes;
    size_t size = 0;
    if (!ReadSmall(path.c_str(), 4 * kMaxControlGroupIds, &bytes, &size) || size % 4 != 0) continue;
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (size_t i = 0; i < size; i += 4) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + i);
      const uint32_t id = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      // Id 0 and ids without an entity are dropped, so units that no longer exist do not enter the
      // group.
      if (Entity* e = id ? theGameServer().FindEntityById(id) : nullptr) list->AddUniqueWithValue(e, 1);
    }
    // The old group goes even when the new list is empty, so a file naming only vanished units
    // clears it. It leaves the queue before it is deleted, or the queue would keep a dangling
    // pointer.
    if (GroupOrder* old = groups.FindById(g)) {
      groups.Remove(old);
      delete old;
    }
    if (list->Count() == 0) {
      // No GroupOrder takes this list over, so it is freed here.
      delete list;
      continue;
    }
    groups.Push(new GroupOrder(list, g));
  }
}

// ---- Camera slots ----

int SaveCameraPositions() {
  int result = 0;
  for (int s = 0; s < 4; ++s) {
    const CameraSlot& slot = theCameraSlots()[static_cast<size_t>(s)];
    const std::string path = CameraPosPath(s);
    if (!slot.used) {
      if (RemoveOld(path.c_str()) != 0) result = -1;
      continue;
    }
    uint8_t bytes[kCameraPosFileSize];
    // The used flag is byte 0; the floats follow unaligned at offsets 1, 5, 9, 13 and 17.
    bytes[0] = slot.used;
    const float values[5] = {slot.x, slot.height, slot.z, slot.angles[0], slot.angles[1]};
    for (int i = 0; i < 5; ++i) PutFloat(bytes + 1 + 4 * i, values[i]);
    if (WriteSmallFile(path.c_str(), bytes, sizeof bytes) != 0) result = -1;
  }
  return result;
}

void LoadCameraPositions() {
  CallTrace("LoadCameraPositions");
  for (int s = 0; s < 4; ++s) {
    const std::string path = CameraPosPath(s);
    // An absent file leaves the slot untouched; ClearCameraPositions is what empties the slots.
    if (!pfs::Exists(path.c_str())) continue;
    std::vector<char> bytes;
    size_t size = 0;
    if (!ReadSmall(path.c_str(), kCameraPosFileSize, &bytes, &size)) {
      LogGeneral("%s refused: not %zu bytes\n", path.c_str(), kCameraPosFileSize);
      continue;
    }
    if (size != kCameraPosFileSize) {
      LogGeneral("%s refused: %zu bytes instead of %zu\n", path.c_str(), size, kCameraPosFileSize);
      continue;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    CameraSlot slot;
    slot.used = p[0];
    float* values[5] = {&slot.x, &slot.height, &slot.z, &slot.angles[0], &slot.angles[1]};
    bool finite = true;
    for (int i = 0; i < 5; ++i) {
      *values[i] = GetFloat(p + 1 + 4 * i);
      finite = finite && std::isfinite(*values[i]);
    }
    // This must come before the terrain test: a NaN compares false with every bound and would pass
    // as inside.
    if (!finite) {
      LogGeneral("%s refused: a number is not finite\n", path.c_str());
      continue;
    }
    if (slot.used && theGrid) {
      float minX, maxX, minZ, maxZ;
      theGrid->get_world_bounds(&minX, &maxX, &minZ, &maxZ);
      // A grid without land reports its rectangle the wrong way round.
      if (minX > maxX) std::swap(minX, maxX);
      if (minZ > maxZ) std::swap(minZ, maxZ);
      if (slot.x < minX || slot.x > maxX || slot.z < minZ || slot.z > maxZ) {
        LogGeneral("%s dropped: %.1f, %.1f lies outside the terrain\n", path.c_str(), static_cast<double>(slot.x),
                   static_cast<double>(slot.z));
        // Unlike a refused file, a position off the terrain still overwrites the slot, with an
        // empty one.
        slot = CameraSlot();
      }
    }
    theCameraSlots()[static_cast<size_t>(s)] = slot;
  }
}

void ClearCameraPositions() {
  theCameraSlots().fill(CameraSlot());
}

// ---- Tactical AI marker ----

int SaveTaiSave() {
  const GameStateStruct& gs = theGameStateStruct();
  char text[96];
  // The target is stored in whole units, so fractions do not survive a save and load.
  const int n = std::snprintf(text, sizeof text, "%d %d %d %d", gs.moveUnitsMarkerSet ? 1 : 0,
                              TruncToInt(gs.moveUnitsTarget[0]), TruncToInt(gs.moveUnitsTarget[1]),
                              TruncToInt(gs.moveUnitsTarget[2]));
  return WriteSmallFile(kTaiSavePath, text, static_cast<size_t>(n));
}

void LoadTaiSave() {
  CallTrace("LoadTaiSave");
  if (!pfs::Exists(kTaiSavePath)) return;
  std::vector<char> text;
  size_t size = 0;
  if (!ReadSmall(kTaiSavePath, kTaiSaveMaxSize, &text, &size)) {
    LogGeneral("%s refused\n", kTaiSavePath);
    return;
  }
  int values[4];
  const char* p = text.data();
  const char* end = p + size;
  // Line ends stop a number but are not skipped between numbers, so all four must stand on one
  // line: "1 20", a line break and "30 40" is refused at the third, empty token. They are skipped
  // only after the fourth.
  for (int& v : values) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* start = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    if (!ParseNumber(start, p, &v)) {
      LogGeneral("%s refused: not four numbers\n", kTaiSavePath);
      return;
    }
  }
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  if (p != end) {
    LogGeneral("%s refused: more than four numbers\n", kTaiSavePath);
    return;
  }
  GameStateStruct& gs = theGameStateStruct();
  gs.moveUnitsMarkerSet = values[0] != 0 ? 1 : 0;
  for (int i = 0; i < 3; ++i) gs.moveUnitsTarget[i] = static_cast<float>(values[i + 1]);
}
