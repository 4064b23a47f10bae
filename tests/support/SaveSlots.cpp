#include "support/SaveSlots.h"

#include <string>

#include "ai/EAIController.h"
#include "core/PlayerTable.h"
#include "scenario/MapEditor.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/ObjectLoader.h"
#include "scenario/PlayerStocksFile.h"
#include "scenario/SaveDirs.h"
#include "scenario/SaveFiles.h"
#include "scenario/SaveGameIni.h"
#include "services/StrDup.h"
#include "terrain/Grid.h"

namespace testsupport {

int SaveRunningGame(const char* slot) {
  int rc = SaveGenericData();
  PlayerTable& players = thePlayerTable();
  // The grid writes its clusters into its mission directory, or into the isles' own when that is
  // the directory it loaded from (as after a load from save\work): pointed at save\work by a name
  // it does not take for its data directory.
  const std::string missionDir = theGrid ? theGrid->mission_dir() : std::string();
  if (theGrid) theGrid->set_mission_dir("save\\work\\.");
  for (int p = 0; p < players.count; ++p)
    if (WritePlayerFiles(p, "save\\work", false) < 0) rc = -1;
  if (theGrid && theGrid->save_clusters() != 0) rc = -1;
  for (int p = 0; p < players.count; ++p)
    if (EAIController* eai = players.records[p].economy) eai->OnSave();
  for (int r : {theMapEditor().SaveStateFile(), SaveEngineAndGameData("save\\work", false, false),
                SavePlayerStocks("save\\work", false), SaveEventsFlags("save\\work"), theMapEditor().SaveGoals(false),
                SaveControlGroups(), SaveCameraPositions(), SaveTaiSave(), WriteSaveGameIni()})
    if (r < 0) rc = -1;
  if (theGrid) theGrid->set_mission_dir(missionDir.c_str());
  if (StrCmpNoCase(slot, "save\\work") != 0 && CopySaveDir("save\\work", slot) != 0) rc = -1;
  return rc;
}

bool RequestLoad(const char* slot) {
  if (CopySaveDir(slot, "save\\work") != 0) return false;
  GenericData d;
  if (ReadGenericDataFile("save\\work\\generic_data", &d) != 0) return false;
  MissionLoaderState& ml = theMissionLoader();
  ml.scenario = d.scenario;
  ml.mission = d.mission;
  ml.saveName = "save\\work";
  ml.startRequested = true;
  return true;
}

}  // namespace testsupport
