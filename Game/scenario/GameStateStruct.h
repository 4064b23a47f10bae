#pragma once
// The one record of session-wide state: the weather model with its parameters and key table, the
// current weather that the world reads, the alliance whose turn runs and the turn counter.
#include <cstddef>
#include <cstdint>
#include <vector>

enum WeatherType { WEATHER_SUNNY = 0, WEATHER_CLOUDY = 1, WEATHER_RAINY = 2, WEATHER_SNOWY = 3 };
constexpr int kWeatherTypes = 4;
// The type a draw starts from when there is no key before it; it counts as cloudy.
constexpr int kWeatherTypeNone = 5;

// The weather of this frame, interpolated between the current key and the next.
struct WeatherRecord {
  float windStrength = 0.0f;
  float windDirection = 0.0f;  // radians
  float temperature = 0.0f;
  int32_t type = WEATHER_SUNNY;
};

// One key as game_data.def stores it: from startTime on the weather heads for these values.
struct WeatherKey {
  float windStrength = 0.0f;
  float windDirection = 0.0f;  // radians, [0, 2 pi)
  float temperature = 0.0f;
  int32_t type = WEATHER_SUNNY;
  float startTime = 0.0f;  // game seconds; a drawn key carries its duration until placed
  float netValue = 0.0f;   // the three values the network layer keeps with a key
  int32_t netInts[2] = {};
};
static_assert(sizeof(WeatherKey) == 32, "game_data.def and the network messages hold keys as 32 bytes");

// The players of one alliance, filled by the mission loader.
struct AllianceMembers {
  static constexpr int kMax = 13;
  int members[kMax] = {};
  int count = 0;
};

struct GameStateStruct {
  // ---- Weather parameters (weather.def) ----
  float prob[kWeatherTypes][kWeatherTypes] = {
      {0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}, {0, 1.0f, 0, 0}, {0, 1.0f, 0, 0}};  // row: from, column: to
  float time = 360.0f;         // seconds of a key
  float change_time = 120.0f;  // seconds before a key's end in which precipitation blends
  float temper[kWeatherTypes][2] = {{20, 50}, {5, 25}, {5, 20}, {-70, 0}};
  float wind[kWeatherTypes][2] = {{0, 10}, {0, 10}, {2, 6}, {1, 4}};
  float wind_step[kWeatherTypes][2] = {{0.1f, 0.5f}, {0.5f, 2.5f}, {0.1f, 0.3f}, {1.0f, 1.5f}};
  float temper_night = 0.0f;

  // ---- Current weather ----
  WeatherRecord currentWeather;
  float precip_blend = 0.0f;  // 0: the current key's precipitation only
  uint8_t precip_kind = 6;
  uint8_t precip_next_kind = 6;
  float key_start = 0.0f;  // game time at which the current key began

  // ---- Key table: the current key first, the next second ----
  std::vector<WeatherKey> keys;
  std::vector<WeatherKey> forecasts;  // per key; the direction is not set
  int key_count = 0;
  int key_capacity = 0;  // 0: no table (made by the first "time" after a reset)

  // ---- Session values ----
  uint8_t paused = 0;
  uint8_t night = 0;  // the inverse of the day flag, switched by the time of day
  uint32_t refreshBits = 0;  // bit 0: the world changed, refresh the selection's move range
  uint32_t turnWord = 0;     // low 16 bits: the alliance whose turn it is
  int viewMode = 0;
  int turnCounter = 0;  // the local alliance's turns since the mission started
  uint8_t reveal = 0;   // the mission's reveal switch: every object is drawn
  uint8_t weatherChanged = 0;  // set when a key is applied; the sound's ambience choice clears it
  uint8_t moveUnitsMarkerSet = 0;
  float moveUnitsTarget[3] = {};  // x, height, z
  AllianceMembers alliances[2];

  // The mission reset: no keys, alliance 0, turn 0, markers clear, not paused. The parameters stay.
  void ResetSession();

  // The table for capacity keys, replacing any. A capacity below 1 leaves no table.
  void CreateKeyTable(int capacity);
  // Appends a key: 0, or -1 when the table is full, -2 when its type is none of the four, -3 when
  // it does not start after the key before it, -4 when its wind or temperature is no finite
  // number. Refused keys are logged.
  int AddWeatherKey(const WeatherKey& key);
  // Drops the current key; the next becomes current.
  void ShiftKeys();

  // The forecast of key i; state: the draws come from that generator state instead of the shared
  // sequence (a network game, where every peer must draw the same).
  void randomize_weather_key(int i, float factor, unsigned* state = nullptr);
  static float weather_key_factor(int i);
  // Draws the key after one of type (5 counts as 1); its startTime holds the duration. -1 (and out
  // untouched) for a type outside the four kinds and 5.
  int generate_weather_record(WeatherKey* out, int type);
  void apply_weather_key();
  void weather_frame();

  const WeatherRecord* get_current_weather() const { return &currentWeather; }
  // With no table both give a sunny key that never ends; with one key the next is the current.
  const WeatherKey* get_weather_key() const;
  const WeatherKey* get_next_weather_key() const;
  const WeatherKey* get_forecast(int i) const {
    return i >= 0 && i < key_count ? &forecasts[static_cast<size_t>(i)] : nullptr;
  }
  bool IsDay() const { return night == 0; }
  int TurnAlliance() const { return static_cast<int>(turnWord & 0xFFFF); }
};

GameStateStruct& theGameStateStruct();

// Precipitation kind of a weather type: 6 sunny, 4 cloudy, 5 rainy and snowy.
int PrecipitationKindOf(int type);
// The type a forecast predicts after a key of type, by a = f + (1 - f) r; cloudy after any other.
int WeatherForecastType(int type, float a);
// Weather type of a name ("sunny", "cloudy", "rainy", "snowy", any case); anything else is sunny.
int WeatherTypeByName(const char* name);

// The mission's weather.def: 0, -1 cannot read, -2 structure error, -3 not exactly one block.
// Params clears the parameter block and applies every command but add_weather; keys appends the
// add_weather keys (with forecasts) when the table is empty.
int LoadWeatherParams(const char* path);
int LoadWeatherKeys(const char* path);
