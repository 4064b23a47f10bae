#pragma once
// STUB: the game session state, reduced to the fields the frame driver reads; the scenario
// subsystem replaces it.
#include <cstdint>

struct GameStateStruct {
  uint8_t paused = 0;
  uint32_t refreshBits = 0;  // bit 0: refresh the selection's move range
  uint32_t turnWord = 0;     // low 16 bits: the alliance whose turn it is
  int viewMode = 0;
  int turnCounter = 0;  // the local alliance's turns since the mission started
  uint8_t reveal = 0;  // the mission's reveal switch: every object is drawn
  void weather_frame();
  int TurnAlliance() const { return static_cast<int>(turnWord & 0xFFFF); }
};

GameStateStruct& theGameStateStruct();
