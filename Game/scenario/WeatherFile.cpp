// The mission's weather.def: the weather model's parameters and its first keys.
#include <cmath>

#include "core/EngineServices.h"
#include "scenario/GameStateStruct.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"

namespace {

// The order has to match the keyword indices of the weather grammar, since KeywordIndex is
// compared with these values directly.
enum WeatherCommand { kTime = 0, kChangeTime, kProb, kTemper, kTemperNight, kWind, kAddWeather };

// The weather block of a file: 0, or the loader's negative code.
int OpenWeatherFile(DefFileParser& parser, const char* path, const DefBlock** block) {
  parser.UseWeatherGrammar();
  if (parser.Load(path) != 0) {
    LogGeneral("weather.def: %s\n", parser.GetErrorText());
    return -1;
  }
  if (parser.CheckStructure() != 0) {
    LogGeneral("weather.def: %s\n", parser.GetErrorText());
    return -2;
  }
  if (parser.GetBlockCount() != 1) {
    LogGeneral("weather.def: %d blocks in %s, one expected\n", parser.GetBlockCount(), path);
    return -3;
  }
  *block = parser.GetBlock(0);
  return 0;
}

// The numbers of a command from parameter first on; false (logged) when one is missing or not a
// finite number.
bool ReadNumbers(const DefItem* item, int first, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    const DefToken* t = item->Param(first + i);
    // The message counts parameters from 1: first 1 and i 2 report parameter 4. On failure the
    // numbers before the bad one are already in out, so callers use out only after true.
    if (!t || !t->IsNumber() || !std::isfinite(t->Float())) {
      LogGeneral("weather.def: %s: parameter %d is not a number\n", item->Name(), first + i + 1);
      return false;
    }
    out[i] = t->Float();
  }
  return true;
}

int TypeParam(const DefItem* item) {
  const DefToken* t = item->Param(0);
  return WeatherTypeByName(t ? t->Text() : nullptr);
}

void ApplyParam(GameStateStruct& gs, const DefItem* item) {
  float v[4];
  switch (item->KeywordIndex()) {
    case kTime:
      if (!ReadNumbers(item, 0, v, 1)) return;
      // The key table's size is 1500 / N; a key shorter than a second would also end every frame.
      if (!(v[0] >= 1.0f)) {
        LogGeneral("weather.def: time %f refused, a key lasts at least 1 second\n", static_cast<double>(v[0]));
        return;
      }
      gs.time = v[0];
      // The table is made only once, so a later time value leaves its size alone. The + 1 rounds
      // up and guarantees a slot: 60 seconds give 26 keys, 7 give 215, and 2000 still give 1.
      if (gs.key_capacity == 0) gs.CreateKeyTable(static_cast<int>(1500.0f / v[0] + 1.0f));
      return;
    case kChangeTime:
      if (ReadNumbers(item, 0, v, 1)) gs.change_time = v[0];
      return;
    case kProb:
      // Parameter 0 is the weather type that picks the row, so the numbers start at 1. v holds
      // four of them, so kWeatherTypes must not exceed 4.
      if (ReadNumbers(item, 1, v, 4))
        for (int c = 0; c < kWeatherTypes; ++c) gs.prob[TypeParam(item)][c] = v[c];
      return;
    case kTemper:
      if (ReadNumbers(item, 1, v, 2)) {
        gs.temper[TypeParam(item)][0] = v[0];
        gs.temper[TypeParam(item)][1] = v[1];
      }
      return;
    case kTemperNight:
      if (ReadNumbers(item, 0, v, 1)) gs.temper_night = v[0];
      return;
    case kWind:
      if (ReadNumbers(item, 1, v, 4)) {
        const int s = TypeParam(item);
        gs.wind[s][0] = v[0];
        gs.wind[s][1] = v[1];
        gs.wind_step[s][0] = v[2];
        gs.wind_step[s][1] = v[3];
      }
      return;
    default: return;
  }
}

}  // namespace

int LoadWeatherParams(const char* path) {
  DefFileParser parser;
  const DefBlock* block = nullptr;
  if (int rc = OpenWeatherFile(parser, path, &block)) return rc;
  GameStateStruct& gs = theGameStateStruct();
  // Reached only when the file has passed its checks, so a failed load keeps the old parameters.
  // After the reset a command that the file lacks, or that ApplyParam refuses, leaves its value at
  // 0.
  for (auto& row : gs.prob)
    for (float& p : row) p = 0.0f;
  for (int s = 0; s < kWeatherTypes; ++s)
    for (int j = 0; j < 2; ++j) gs.temper[s][j] = gs.wind[s][j] = gs.wind_step[s][j] = 0.0f;
  gs.time = gs.change_time = gs.temper_night = 0.0f;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    if (!item->IsBlock()) ApplyParam(gs, item);
  }
  return 0;
}

int LoadWeatherKeys(const char* path) {
  DefFileParser parser;
  const DefBlock* block = nullptr;
  if (int rc = OpenWeatherFile(parser, path, &block)) return rc;
  GameStateStruct& gs = theGameStateStruct();
  // Existing keys are kept and the file's keys ignored. The capacity comes from the time command,
  // so LoadWeatherParams has to run first: with a capacity of 0 the loop adds nothing.
  if (gs.key_count != 0) return 0;
  for (int i = 0; i < block->GetItemCount() && gs.key_count < gs.key_capacity; ++i) {
    const DefItem* item = block->GetItem(i);
    float v[4];
    if (item->IsBlock() || item->KeywordIndex() != kAddWeather || !ReadNumbers(item, 1, v, 4)) continue;
    WeatherKey k;
    k.type = TypeParam(item);
    k.temperature = v[0];
    k.windStrength = v[1];
    k.windDirection = v[2];
    // The first key starts at the current game time and its fourth number is not used. Each later
    // key adds its own fourth number to the start stored in the key before it: 100 and 60 give
    // 160.
    k.startTime = gs.key_count == 0 ? theEngineServices().GetGameTime()
                                    : gs.keys[static_cast<size_t>(gs.key_count - 1)].startTime + v[3];
    // A refused key is passed over, and the next one continues from the last key that was
    // accepted.
    if (gs.AddWeatherKey(k) != 0) continue;
    const int n = gs.key_count - 1;
    if (n == 0) gs.key_start = k.startTime;
    // Runs after the key is stored because it works on the table entry by index.
    gs.randomize_weather_key(n, GameStateStruct::weather_key_factor(n));
  }
  return 0;
}
