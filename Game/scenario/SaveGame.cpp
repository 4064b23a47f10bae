#include "scenario/SaveGame.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "ai/EAIController.h"
#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "core/TurnChange.h"
#include "editor/MapEditor.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/ObjectLoader.h"
#include "scenario/PlayerStocksFile.h"
#include "scenario/SaveDirs.h"
#include "scenario/SaveFiles.h"
#include "scenario/SaveGameIni.h"
#include "scenario/UserPaths.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {

constexpr const char* kWork = "save\\work";

// Game paths compare without case and take either separator.
std::string Canonical(const char* path) {
  std::string out;
  for (const char* p = path ? path : ""; *p; ++p)
    out += *p == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool IsWorkDir(const char* dir) { return Canonical(dir) == kWork; }

// Remembers the first failure of a save and names its file in the log.
struct SaveResult {
  int code = 0;
  void Check(int rc, const char* file) {
    if (rc >= 0) return;
    LogGeneral("SaveGame: writing %s failed (%d)\n", file, rc);
    if (code == 0) code = rc;
  }
};

// While a save runs, the grid and the economy writers put their files into save\work.
class OutputDirScope {
 public:
  OutputDirScope() {
    if (theGrid) theGrid->set_output_dir(kWork);
    TubesNet::SetOutputDirectory(kWork);
  }
  ~OutputDirScope() {
    if (theGrid) theGrid->set_output_dir(nullptr);
    TubesNet::SetOutputDirectory(nullptr);
  }
  OutputDirScope(const OutputDirScope&) = delete;
  OutputDirScope& operator=(const OutputDirScope&) = delete;
};

bool IsEmptyDir(const char* dir) {
  const std::string pattern = std::string(dir) + "\\*";
  return pfs::Enumerate(pattern.c_str(), false).empty() && pfs::Enumerate(pattern.c_str(), true).empty();
}

// Every file the slot copy takes from save\work is in dir with the same size.
bool SameFiles(const char* dir) {
  const std::string pattern = std::string(kWork) + "\\*";
  for (const std::string& name : pfs::Enumerate(pattern.c_str(), false)) {
    if (!IsPlainSaveFileName(name)) continue;
    const std::string from = std::string(kWork) + "\\" + name, to = std::string(dir) + "\\" + name;
    const int64_t a = pfs::FileSize(from.c_str()), b = pfs::FileSize(to.c_str());
    if (a != b) {
      LogGeneral("SaveGame: %s holds %lld bytes instead of %lld\n", to.c_str(), static_cast<long long>(b),
                 static_cast<long long>(a));
      return false;
    }
  }
  return true;
}

// The slot is replaced only by a complete copy: "<slot>.new" is filled, checked, flushed and
// titled, then the old slot goes aside as "<slot>.old", the new one into its place, and the old
// one is deleted. A stop between the two renames is repaired by RepairSaveSlot.
int ReplaceSlot(const char* target) {
  const std::string slot = target, fresh = slot + ".new", aside = slot + ".old";
  RepairSaveSlot(target);
  pfs::RemoveDirectory(fresh.c_str());
  if (!pfs::MakeDir(fresh.c_str())) {
    LogGeneral("SaveGame: cannot create %s\n", fresh.c_str());
    return -20;
  }
  if (CopySaveDir(kWork, fresh.c_str()) != 0 || !SameFiles(fresh.c_str()) || WriteSaveTitle(fresh.c_str()) != 0 ||
      !pfs::SyncPath(fresh.c_str())) {
    LogGeneral("SaveGame: copying %s into %s failed, %s is kept\n", kWork, fresh.c_str(), target);
    pfs::RemoveDirectory(fresh.c_str());
    return -21;
  }
  if (pfs::IsDirectory(target) && !pfs::RenameDirectory(target, aside.c_str())) {
    LogGeneral("SaveGame: cannot set %s aside\n", target);
    pfs::RemoveDirectory(fresh.c_str());
    return -22;
  }
  if (!pfs::RenameDirectory(fresh.c_str(), target)) {
    LogGeneral("SaveGame: cannot rename %s to %s\n", fresh.c_str(), target);
    pfs::RenameDirectory(aside.c_str(), target);
    pfs::RemoveDirectory(fresh.c_str());
    return -22;
  }
  const size_t cut = slot.find_last_of("\\/");
  if (cut != std::string::npos) pfs::SyncPath(slot.substr(0, cut).c_str());
  if (!pfs::RemoveDirectory(aside.c_str())) LogGeneral("SaveGame: cannot delete %s\n", aside.c_str());
  return 0;
}

void DeleteIfPresent(const std::string& path) {
  if (pfs::Exists(path.c_str()) && !pfs::Delete(path.c_str())) LogGeneral("Cannot delete %s\n", path.c_str());
}

}  // namespace

bool IsSaveSlotDir(const char* dir) {
  const std::string d = Canonical(dir);
  if (d == "save\\quicksave" || d == "save\\autosave1" || d == "save\\crashsave") return true;
  for (int i = 1; i <= 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "save\\save%04d", i);
    if (d == name) return true;
  }
  const std::string network = "save\\network\\";
  return d.compare(0, network.size(), network) == 0 && IsPlainSaveFileName(d.substr(network.size()));
}

void RepairSaveSlot(const char* slot) {
  const std::string aside = std::string(slot) + ".old", fresh = std::string(slot) + ".new";
  if (pfs::IsDirectory(aside.c_str())) {
    // An empty slot directory is what the start-up makes for a missing one.
    if (!pfs::IsDirectory(slot) || IsEmptyDir(slot)) {
      pfs::RemoveDirectory(slot);
      if (pfs::RenameDirectory(aside.c_str(), slot))
        LogGeneral("Save slot %s restored from an interrupted save\n", slot);
      else
        LogGeneral("Save slot %s: cannot restore %s\n", slot, aside.c_str());
    } else {
      // The new slot made it into place; only the old one was left to delete.
      pfs::RemoveDirectory(aside.c_str());
    }
  }
  if (pfs::IsDirectory(fresh.c_str())) pfs::RemoveDirectory(fresh.c_str());
}

void RepairSaveSlots() {
  RepairSaveSlot("save\\quicksave");
  RepairSaveSlot("save\\autosave1");
  RepairSaveSlot("save\\crashsave");
  for (int i = 1; i <= 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "save\\save%04d", i);
    RepairSaveSlot(name);
  }
}

int SaveGame(const char* target, bool continuation, bool network) {
  StubTrace("SaveGame %s %d %d", target ? target : "", continuation ? 1 : 0, network ? 1 : 0);
  if (!target || !*target) return -1;
  const bool intoWork = IsWorkDir(target);
  pfs::MakeDir(kWork);
  DeleteIfPresent(std::string(kWork) + "\\units_to_move");
  SaveResult result;
  result.Check(SaveGenericData(), "save\\work\\generic_data");
  if (result.code != 0) {
    theMessageLines().AddLine("Game not saved", -1.0f, -1.0f, -1, false, false);
    return result.code;
  }
  {
    OutputDirScope scope;
    if (network) result.Check(theGameServer().WriteNetSave(kWork), "the network control file");
    PlayerTable& players = thePlayerTable();
    char what[64];
    for (int p = 0; p < PlayerTable::kPlayers; ++p) {
      std::snprintf(what, sizeof what, "the player files of player %d", p);
      result.Check(WritePlayerFiles(p, kWork, continuation), what);
    }
    if (theGrid) result.Check(theGrid->save_clusters(), "the terrain clusters");
    for (int p = 0; p < players.count; ++p) {
      PlayerRecord* rec = players.get(p);
      if (!rec || !rec->economy) continue;
      if (network && (p >= 8 || rec->control == PLAYER_PASSIVE)) continue;
      std::snprintf(what, sizeof what, "the economy files of player %d", p);
      result.Check(rec->economy->OnSave(), what);
    }
    result.Check(theMapEditor().SaveStateFile(), "save\\work\\state.bin");
    result.Check(SaveEngineAndGameData(kWork, false, continuation), "save\\work\\game_data.def");
    result.Check(SavePlayerStocks(kWork, continuation), "save\\work\\player_stocks.def");
    result.Check(SaveEventsFlags(kWork), "save\\work\\event_flags.def");
    result.Check(theMapEditor().SaveGoals(false), "save\\work\\goals.def");
  }
  result.Check(SaveScenarioState("save\\work\\scenario_pos"), "save\\work\\scenario_pos");
  result.Check(theUserPaths().Save("save\\work\\user_paths"), "save\\work\\user_paths");
  result.Check(SaveSpawnPoints(), "the spawn points' files");
  result.Check(SaveControlGroups(), "save\\work\\ctrl_group");
  result.Check(SaveCameraPositions(), "save\\work\\CameraPos");
  result.Check(SaveTaiSave(), "save\\work\\TaiSave");
  result.Check(WriteSaveGameIni(), "save\\work\\savegame.ini");
  if (result.code == 0 && !network) {
    // The network layer copies a network save itself.
    if (intoWork)
      result.Check(WriteSaveTitle(kWork), "save\\work\\name");
    else
      result.Check(ReplaceSlot(target), target);
  }
  if (result.code != 0) {
    LogGeneral("SaveGame: game not saved into %s\n", target);
    theMessageLines().AddLine("Game not saved", -1.0f, -1.0f, -1, false, false);
    return result.code;
  }
  theMessageLines().AddLine("Game saved", -1.0f, -1.0f, -1, false, false);
  return 0;
}

int LoadGame(const char* slot) {
  StubTrace("LoadGame %s", slot ? slot : "");
  if (!IsSaveSlotDir(slot)) {
    LogGeneral("LoadGame: %s is not a save slot, nothing loaded\n", slot ? slot : "(null)");
    return -1;
  }
  RepairSaveSlot(slot);
  if (!pfs::IsDirectory(slot) || CopySaveDir(slot, kWork) != 0) {
    LogGeneral("LoadGame: cannot copy %s into %s, nothing loaded\n", slot, kWork);
    return -2;
  }
  GenericData data;
  if (ReadGenericDataFile("save\\work\\generic_data", &data) != 0) {
    LogGeneral("LoadGame: %s holds no usable generic_data, nothing loaded\n", slot);
    return -3;
  }
  MissionLoaderState& ml = theMissionLoader();
  ml.scenario = data.scenario;
  ml.mission = data.mission;
  ml.experiencePool = data.experiencePool;
  thePlayTime().storedSeconds = data.playSeconds;
  theGameOptions().MPUnitLimit = data.unitLimit;
  ml.saveName = kWork;
  ml.startRequested = true;
  ml.continuation = false;
  // Before anything updates the timer: a turn that ran out would end now and its autosave would
  // overwrite the slot just copied into save\work.
  StopTurnTimer();
  BriefingPlayer::Stop();
  return 0;
}

void DeleteMissionSaveFiles(const char* dir) {
  StubTrace("DeleteMissionSaveFiles %s", dir ? dir : "");
  if (!dir) return;
  const std::string d = dir;
  for (const char* name : {"goals.def", "event_flags.def", "state.bin", "TaiSave", kPlayerStocksFile})
    DeleteIfPresent(d + "\\" + name);
  PlayerTable& players = thePlayerTable();
  if (const PlayerRecord* local = players.get(players.local_player))
    if (local->mission_flags[0] & MF_INIT_GAME_DATA) DeleteIfPresent(std::string(kWork) + "\\game_data.def");
  for (const char* pattern : {"\\*.p11", "\\*.p12"})
    for (const std::string& name : pfs::Enumerate((d + pattern).c_str(), false)) DeleteIfPresent(d + "\\" + name);
  for (int p = 0; p < players.count; ++p) {
    const PlayerRecord* rec = players.get(p);
    if (!rec || !(rec->mission_flags[0] & MF_ERASE_INFRASTRUCTURE)) continue;
    for (const char* format : {"save\\work\\eaibldpl%d", "save\\work\\eaipthpl%d", "save\\work\\eaipaths%d"}) {
      char path[64];
      std::snprintf(path, sizeof path, format, p);
      DeleteIfPresent(path);
    }
  }
}
