#pragma once
// The top-level game state that RunFrame switches on. The sound timer thread reads it too, so it
// is an atomic.
#include <atomic>

enum GameState {
  GS_MainMenu = 0,
  GS_MenuWeather = 1,
  GS_InGame = 2,
  GS_Cutscene = 3,
  GS_Statistics = 4,
  GS_Connecting = 5,
  GS_LoadingMission = 6,
  GS_WaitingForPlayers = 7,
  GS_MissionWon = 8,
  GS_MissionLost = 9,
  GS_LobbyHandover = 10,
  GS_ExitSlideshow = 11,
  GS_Credits = 12,
  GS_NetworkSave = 13,
};

extern std::atomic<int> theGameState;
