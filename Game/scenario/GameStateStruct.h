#pragma once
// STUB: the game session state, reduced to the fields the frame driver reads; the scenario
// subsystem replaces it.
#include <cstdint>

// The weather of the moment and the next weather key: type 0 sunny, 1 cloudy, 2 rainy, 3 snowy.
struct WeatherRecord {
  float wind_strength = 0.0f;
  float wind_direction = 0.0f;  // radians
  uint32_t type = 0;
  float change_time = 0.0f;  // game seconds
};
struct WeatherKey {
  uint32_t type = 0;
  float start_time = 1e30f;  // game seconds
};

struct GameStateStruct {
  uint8_t paused = 0;
  uint32_t refreshBits = 0;  // bit 0: refresh the selection's move range
  uint32_t turnWord = 0;     // low 16 bits: the alliance whose turn it is
  int viewMode = 0;
  int turnCounter = 0;  // the local alliance's turns since the mission started
  uint8_t reveal = 0;  // the mission's reveal switch: every object is drawn
  void weather_frame();
  // STUB: the weather timeline of the scenario subsystem fills these; until then they stay sunny.
  WeatherRecord current_weather;
  WeatherKey next_weather_key;
  const WeatherRecord* get_current_weather() const { return &current_weather; }
  const WeatherKey* get_next_weather_key() const { return &next_weather_key; }
  int TurnAlliance() const { return static_cast<int>(turnWord & 0xFFFF); }
};

GameStateStruct& theGameStateStruct();
