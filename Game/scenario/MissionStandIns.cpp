#include "scenario/MissionStandIns.h"

#include "core/StubTrace.h"
#include "screens/GameView.h"

void LoadSpawnPoints(const char* missionDir) { StubTrace("LoadSpawnPoints %s", missionDir); }

MapEditor& theMapEditor() {
  static MapEditor m;
  return m;
}

int MapEditor::LoadStateFile(const char* saveDir) {
  StubTrace("MapEditor::LoadStateFile %s", saveDir ? saveDir : "");
  if (!stateValid) return -1;
  GameView& view = theGameView();
  view.cameraPos = statePosition;
  view.turnAngle = stateTurn;
  view.tiltAngle = stateTilt;
  return 0;
}

void MapEditor::Reset() { StubTrace("MapEditor::Reset"); }
