#include "scenario/GameStateStruct.h"

#include "core/StubTrace.h"

GameStateStruct& theGameStateStruct() {
  static GameStateStruct s;
  return s;
}

// STUB: the weather interpolation of the scenario subsystem replaces this.
void GameStateStruct::weather_frame() { StubTrace("GameStateStruct::weather_frame"); }
