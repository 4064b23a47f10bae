#include "scenario/MissionServices.h"

#include "core/StubTrace.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"

MissionLoaderState& theMissionLoader() {
  static MissionLoaderState s;
  return s;
}

// STUB: the scenario subsystem's template and animation loading replaces this; there is nothing
// to prepare until templates exist.
int Prepare() {
  StubTrace("Prepare");
  LogGeneral("\nPrepare: no templates in this build");
  return 0;
}

// STUB: frees what Prepare loaded once it loads something.
void ReleaseGameData() { StubTrace("ReleaseGameData"); }

// STUB: the mission loader replaces this.
void UnloadMission(int mode) { StubTrace("UnloadMission %d", mode); }

// STUB: the campaign script interpreter replaces these.
bool IsCampaignScriptLoaded() { return theMissionLoader().campaignScriptLoaded; }
void RunScenarioScript() {
  StubTrace("RunScenarioScript");
  theMissionLoader().runScriptRequest = false;
}

// STUB: saved games arrive with the scenario subsystem.
void SaveGame(const char* directory, int optionA, int optionB) {
  StubTrace("SaveGame %s %d %d", directory, optionA, optionB);
}

void DeleteFilesInDir(const char* directory) {
  StubTrace("DeleteFilesInDir %s", directory);
  std::string pattern = std::string(directory) + "\\*";
  for (const std::string& name : pfs::Enumerate(pattern.c_str(), false)) {
    std::string path = std::string(directory) + "\\" + name;
    pfs::Delete(path.c_str());
  }
}

// STUB: the save code knows which files are the mission's.
void DeleteMissionSaveFiles(const char* directory) { StubTrace("DeleteMissionSaveFiles %s", directory); }

// STUB: the screenshot writer replaces this.

// STUB: spawn points arrive with the scenario subsystem.
void UpdateSpawnPoints(float) { StubTrace("UpdateSpawnPoints"); }

// STUB: events and the briefing player arrive with the scenario subsystem.
void EventManager::ResetForMission() { StubTrace("EventManager::ResetForMission"); }
void BriefingPlayer::Start() { StubTrace("BriefingPlayer::Start"); }
void BriefingPlayer::Update(float) { StubTrace("BriefingPlayer::Update"); }
bool BriefingPlayer::IsActive() { return theMissionLoader().briefingActive; }
