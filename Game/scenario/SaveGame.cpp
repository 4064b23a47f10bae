#include "scenario/SaveGame.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "core/TurnChange.h"
#include "editor/MapEditor.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionLoader.h"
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

// Log lines of the save's writer thread: the log belongs to the game thread, which writes them
// once the save is done. Null: straight into the log.
class SaveLog {
 public:
  explicit SaveLog(std::vector<std::string>* lines) : lines_(lines) {}
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (lines_)
      lines_->push_back(text);
    else
      LogGeneral("%s", text);
  }

 private:
  std::vector<std::string>* lines_;
};

// Remembers the first failure of a save and names its file in the log.
struct SaveResult {
  int code = 0;
  SaveLog log{nullptr};
  void Check(int rc, const char* file) {
    if (rc >= 0) return;
    log("SaveGame: writing %s failed (%d)\n", file, rc);
    if (code == 0) code = rc;
  }
};

// A save formed in the frame: the files of save\work in memory, and where they go.
struct SaveJob {
  std::string target;
  bool intoSlot = false;
  pfs::Capture work;
  std::string title;  // the slot's "name"
  std::vector<std::string> log;
  int result = 0;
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

void RepairSlot(const char* slot, SaveLog log);

bool IsEmptyDir(const char* dir) {
  const std::string pattern = std::string(dir) + "\\*";
  return pfs::Enumerate(pattern.c_str(), false).empty() && pfs::Enumerate(pattern.c_str(), true).empty();
}

// Every file the slot copy takes from save\work is in dir with the same size.
bool SameFiles(const char* dir, SaveLog log) {
  const std::string pattern = std::string(kWork) + "\\*";
  for (const std::string& name : pfs::Enumerate(pattern.c_str(), false)) {
    if (!IsPlainSaveFileName(name)) continue;
    const std::string from = std::string(kWork) + "\\" + name, to = std::string(dir) + "\\" + name;
    const int64_t a = pfs::FileSize(from.c_str()), b = pfs::FileSize(to.c_str());
    if (a != b) {
      log("SaveGame: %s holds %lld bytes instead of %lld\n", to.c_str(), static_cast<long long>(b),
          static_cast<long long>(a));
      return false;
    }
  }
  return true;
}

// The files of save\work that go into a slot, as CopySaveDir takes them: the bytes of those the
// save formed from memory, the others read from the disk. The file layer's disk alone (no file
// library, no network pump), as the writer thread may use it.
int CollectWorkFiles(const SaveJob& job, std::vector<pfs::FileBytes>* files, std::vector<std::vector<uint8_t>>* read,
                     SaveLog log) {
  int result = 0;
  const std::string pattern = std::string(kWork) + "\\*";
  const std::vector<std::string> names = pfs::Enumerate(pattern.c_str(), false);
  read->reserve(names.size());  // files point into it
  for (const std::string& name : names) {
    if (const std::string why = SaveFileSkipReason(kWork, name); !why.empty()) {
      log("%s", why.c_str());
      continue;
    }
    if (const pfs::CapturedFile* formed = job.work.Find(name); formed && formed->present) {
      files->push_back(pfs::FileBytes{name, formed->data.data(), formed->data.size()});
      continue;
    }
    const std::string from = std::string(kWork) + "\\" + name;
    read->emplace_back();
    if (!pfs::ReadFile(from.c_str(), &read->back())) {
      log("CopyFileToDisk: cannot read %s\n", from.c_str());
      result = -1;
      continue;
    }
    files->push_back(pfs::FileBytes{name, read->back().data(), read->back().size()});
  }
  return result;
}

// The copy of save\work in the new slot directory, checked, then its title; all on the disk.
bool FillSlot(const SaveJob& job, const std::string& dir, SaveLog log) {
  std::vector<pfs::FileBytes> files;
  std::vector<std::vector<uint8_t>> read;
  std::string failed;
  if (CollectWorkFiles(job, &files, &read, log) != 0) return false;
  if (!pfs::WriteFiles(dir.c_str(), files, pfs::Replace::Directly, &failed)) {
    log("CopyFileToDisk: copying %s\\%s into %s failed (%s)\n", kWork, failed.c_str(), dir.c_str(), std::strerror(errno));
    return false;
  }
  if (!SameFiles(dir.c_str(), log)) return false;
  const std::vector<pfs::FileBytes> title = {pfs::FileBytes{"name", job.title.data(), job.title.size()}};
  if (!pfs::WriteFiles(dir.c_str(), title, pfs::Replace::Directly, &failed)) {
    log("SaveGame: cannot write %s\\name (%s)\n", dir.c_str(), std::strerror(errno));
    return false;
  }
  return pfs::SyncPath(dir.c_str());
}

// The slot is replaced only by a complete copy: "<slot>.new" is filled, checked, flushed and
// titled, then the old slot goes aside as "<slot>.old", the new one into its place, and the old
// one is deleted. A stop between the two renames is repaired by RepairSaveSlot.
int ReplaceSlot(const SaveJob& job, SaveLog log) {
  const char* target = job.target.c_str();
  const std::string slot = target, fresh = slot + ".new", aside = slot + ".old";
  RepairSlot(target, log);
  pfs::RemoveDirectory(fresh.c_str());
  if (!pfs::MakeDir(fresh.c_str())) {
    log("SaveGame: cannot create %s\n", fresh.c_str());
    return -20;
  }
  if (!FillSlot(job, fresh, log)) {
    log("SaveGame: copying %s into %s failed, %s is kept\n", kWork, fresh.c_str(), target);
    pfs::RemoveDirectory(fresh.c_str());
    return -21;
  }
  if (pfs::IsDirectory(target) && !pfs::RenameDirectory(target, aside.c_str())) {
    log("SaveGame: cannot set %s aside\n", target);
    pfs::RemoveDirectory(fresh.c_str());
    return -22;
  }
  if (!pfs::RenameDirectory(fresh.c_str(), target)) {
    log("SaveGame: cannot rename %s to %s\n", fresh.c_str(), target);
    pfs::RenameDirectory(aside.c_str(), target);
    pfs::RemoveDirectory(fresh.c_str());
    return -22;
  }
  const size_t cut = slot.find_last_of("\\/");
  if (cut != std::string::npos) pfs::SyncPath(slot.substr(0, cut).c_str());
  if (!pfs::RemoveDirectory(aside.c_str())) log("SaveGame: cannot delete %s\n", aside.c_str());
  return 0;
}

// The disk half of a save: the formed files into save\work (each through a temporary file), then
// the slot replaced by a copy of save\work. Stops at the first failure; the slot is then kept.
void WriteSaveJob(SaveJob& job, SaveLog log) {
  SaveResult result;
  result.log = log;
  std::vector<pfs::FileBytes> formed;
  for (const pfs::CapturedFile& f : job.work.files) {
    const std::string path = std::string(kWork) + "\\" + f.name;
    if (f.present)
      formed.push_back(pfs::FileBytes{f.name, f.data.data(), f.data.size()});
    else if (pfs::Exists(path.c_str()) && !pfs::Delete(path.c_str()))
      log("Cannot delete %s\n", path.c_str());
  }
  std::string failed;
  if (!pfs::WriteFiles(kWork, formed, pfs::Replace::ViaTemp, &failed) || !pfs::SyncPath(kWork)) {
    const std::string path = std::string(kWork) + "\\" + failed;
    log("SaveGame: cannot write %s (%s)\n", path.c_str(), std::strerror(errno));
    result.Check(-1, path.c_str());
  }
  if (result.code == 0 && job.intoSlot) result.Check(ReplaceSlot(job, log), job.target.c_str());
  job.result = result.code;
}

// One save at a time on the disk: the writer thread of the last save, until the game thread has
// taken its result.
struct SaveWriter {
  std::unique_ptr<SaveJob> job;
  std::thread thread;
  std::atomic<bool> done{false};
  bool background = false;  // its "Game saved" is still to be shown
  ~SaveWriter() {
    if (thread.joinable()) thread.join();
  }
};

SaveWriter& theSaveWriter() {
  static SaveWriter writer;
  return writer;
}

void ShowSaveResult(int code, const std::string& target) {
  if (code != 0) {
    LogGeneral("SaveGame: game not saved into %s\n", target.c_str());
    theMessageLines().AddLine("Game not saved", -1.0f, -1.0f, -1, false, false);
  } else {
    theMessageLines().AddLine("Game saved", -1.0f, -1.0f, -1, false, false);
  }
}

void DeleteIfPresent(const std::string& path) {
  if (pfs::Exists(path.c_str()) && !pfs::Delete(path.c_str())) LogGeneral("Cannot delete %s\n", path.c_str());
}

void RepairSlot(const char* slot, SaveLog log) {
  const std::string aside = std::string(slot) + ".old", fresh = std::string(slot) + ".new";
  if (pfs::IsDirectory(aside.c_str())) {
    // An empty slot directory is what the start-up makes for a missing one.
    if (!pfs::IsDirectory(slot) || IsEmptyDir(slot)) {
      pfs::RemoveDirectory(slot);
      if (pfs::RenameDirectory(aside.c_str(), slot))
        log("Save slot %s restored from an interrupted save\n", slot);
      else
        log("Save slot %s: cannot restore %s\n", slot, aside.c_str());
    } else {
      // The new slot made it into place; only the old one was left to delete.
      pfs::RemoveDirectory(aside.c_str());
    }
  }
  if (pfs::IsDirectory(fresh.c_str())) pfs::RemoveDirectory(fresh.c_str());
}

}  // namespace

int WaitForSaveWriter() {
  SaveWriter& w = theSaveWriter();
  if (!w.thread.joinable() || w.thread.get_id() == std::this_thread::get_id()) return 0;
  w.thread.join();
  std::unique_ptr<SaveJob> job = std::move(w.job);
  w.done = false;
  for (const std::string& line : job->log) LogGeneral("%s", line.c_str());
  if (w.background) ShowSaveResult(job->result, job->target);
  w.background = false;
  return job->result;
}

int EmptySaveWork() {
  WaitForSaveWriter();
  return DeleteFilesInDir(kWork);
}

void PollSaveWriter() {
  if (theSaveWriter().done) WaitForSaveWriter();
}

bool SaveWriterBusy() { return theSaveWriter().thread.joinable(); }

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
  // The slot being written is no interrupted save.
  WaitForSaveWriter();
  RepairSlot(slot, SaveLog(nullptr));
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

namespace {

// The files of a save, formed in memory: the owners write into a capture of save\work.
int FormSave(SaveJob* job, bool continuation, bool network) {
  struct CaptureScope {
    explicit CaptureScope(pfs::Capture* c) { pfs::SetCapture(c); }
    ~CaptureScope() { pfs::SetCapture(nullptr); }
  } capture(&job->work);
  DeleteIfPresent(std::string(kWork) + "\\units_to_move");
  SaveResult result;
  result.Check(SaveGenericData(), "save\\work\\generic_data");
  if (result.code != 0) return result.code;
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
  // The network layer copies a network save itself.
  if (result.code == 0 && !network && !job->intoSlot) result.Check(WriteSaveTitle(kWork), "save\\work\\name");
  if (result.code == 0 && job->intoSlot) job->title = CurrentSaveTitle();
  return result.code;
}

}  // namespace

int SaveGame(const char* target, bool continuation, bool network, SaveWait wait) {
  CallTrace("SaveGame %s %d %d", target ? target : "", continuation ? 1 : 0, network ? 1 : 0);
  if (!target || !*target) return -1;
  // One save at a time: save\work and the slots are the last one's until it is on the disk.
  WaitForSaveWriter();
  pfs::MakeDir(kWork);
  auto job = std::make_unique<SaveJob>();
  job->target = target;
  job->intoSlot = !IsWorkDir(target) && !network;
  job->work.dir = kWork;
  if (const int code = FormSave(job.get(), continuation, network); code != 0) {
    ShowSaveResult(code, target);
    return code;
  }
  // The network layer copies save\work as soon as this returns; it says "Game saved" itself once
  // every machine's copy is complete (on the server seconds later: said now, the line would be
  // gone before the save is).
  if (network || wait == SaveWait::UntilWritten) {
    WriteSaveJob(*job, SaveLog(nullptr));
    if (!network || job->result != 0) ShowSaveResult(job->result, target);
    return job->result;
  }
  SaveWriter& w = theSaveWriter();
  w.job = std::move(job);
  w.background = true;
  w.done = false;
  SaveJob* running = w.job.get();
  w.thread = std::thread([running, &w] {
    WriteSaveJob(*running, SaveLog(&running->log));
    w.done = true;
  });
  return 0;
}

int LoadGame(const char* slot) {
  CallTrace("LoadGame %s", slot ? slot : "");
  // A save still being written is the one to load.
  WaitForSaveWriter();
  if (!IsSaveSlotDir(slot)) {
    LogGeneral("LoadGame: %s is not a save slot, nothing loaded\n", slot ? slot : "(null)");
    return -1;
  }
  RepairSaveSlot(slot);
  if (pfs::IsDirectory(slot)) {
    GenericData named;
    const std::string generic = std::string(slot) + "\\generic_data";
    if (ReadGenericDataFile(generic.c_str(), &named) != 0) {
      LogGeneral("LoadGame: %s holds no usable generic_data, nothing loaded\n", slot);
      return -3;
    }
    if (const std::string missing = MissingSavedGameFiles(slot); !missing.empty()) {
      LogGeneral("LoadGame: the mission of %s cannot start (%s is missing), nothing loaded\n", slot, missing.c_str());
      ShowMissionFilesMissing();
      return -4;
    }
  }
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

std::string MissingSavedGameFiles(const char* slot) {
  GenericData data;
  const std::string generic = std::string(slot ? slot : "") + "\\generic_data";
  if (ReadGenericDataFile(generic.c_str(), &data) != 0) return generic;
  // The load selects the save's scenario; one that names none has its mission as its directory.
  const std::string scenario = data.scenario.empty() ? data.mission : data.scenario;
  char dir[512];
  MissionDirectoryOf(scenario.c_str(), data.mission.c_str(), dir, sizeof dir);
  return MissingMissionFiles(dir);
}

void DeleteMissionSaveFiles(const char* dir) {
  CallTrace("DeleteMissionSaveFiles %s", dir ? dir : "");
  if (!dir) return;
  WaitForSaveWriter();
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
