#pragma once
// STUB: the game session state, reduced to the fields the frame driver reads; the scenario
// subsystem replaces it.
#include <cstdint>

// STUB: the weather of the session, reduced to what the sky and the precipitation read.
struct WeatherRecord {
  float windStrength = 0.0f;
  float windDirection = 0.0f;  // radians
  uint32_t type = 0;           // 0 sunny, 1 cloudy, 2 rainy, 3 snowy
  float changeTime = 1e30f;    // game seconds of the next change
};
struct WeatherKey {
  uint32_t type = 0;
  float startTime = 1e30f;
};

// The players of one alliance, filled by the mission loader.
struct AllianceMembers {
  static constexpr int kMax = 13;
  int members[kMax] = {};
  int count = 0;
};

struct GameStateStruct {
  uint8_t paused = 0;
  uint8_t night = 0;  // switched by the time of day
  uint32_t refreshBits = 0;  // bit 0: refresh the selection's move range
  uint32_t turnWord = 0;     // low 16 bits: the alliance whose turn it is
  int viewMode = 0;
  int turnCounter = 0;  // the local alliance's turns since the mission started
  uint8_t reveal = 0;  // the mission's reveal switch: every object is drawn
  void weather_frame();
  AllianceMembers alliances[2];
  WeatherRecord currentWeather;
  WeatherKey nextWeatherKey;
  const WeatherRecord* get_current_weather() const { return &currentWeather; }
  const WeatherKey* get_next_weather_key() const { return &nextWeatherKey; }
  int TurnAlliance() const { return static_cast<int>(turnWord & 0xFFFF); }
};

GameStateStruct& theGameStateStruct();
