/*
 * Runs the weather from a queue of timed keys and holds the session values beside it.
 * CreateKeyTable sizes the queue, AddWeatherKey fills it, weather_frame blends slot 0 towards slot
 * 1, and ShiftKeys drops slot 0. apply_weather_key then hands the new slot 0 to the wind globals,
 * the entities and the terrain. The forecasts run parallel to the keys, so both must move
 * together. The age of slot 0 counts from key_start, which is only reset here, so whoever shifts
 * the keys has to move it along.
 */
#include "scenario/GameStateStruct.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "render/MapEnvironment.h"
#include "render/Particle.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"

GameStateStruct& theGameStateStruct() {
  static GameStateStruct s;
  return s;
}

namespace {

constexpr float kTwoPi = 6.283185307179586f;

float Random01() { return static_cast<float>(korv::rand()) / static_cast<float>(korv::RAND_MAX_VALUE); }
float Between(const float range[2], float r) { return range[0] + (range[1] - range[0]) * r; }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
bool IsWeatherType(int type) { return type >= 0 && type < kWeatherTypes; }

// fmod keeps the sign of its argument: -1 stays -1 and gains one turn, giving about 5.283.
float WrapAngle(float a) {
  float w = std::fmod(a, kTwoPi);
  if (w < 0) w += kTwoPi;
  return w < kTwoPi ? w : 0.0f;  // a tiny negative value rounds up to 2 pi
}

// Every entity of every player.
template <typename F>
void ForEachEntity(F f) {
  // The link to the next entity is read after f returns, so f must not delete or relink its
  // entity.
  PlayerTable& table = thePlayerTable();
  for (int p = 0; p < PlayerTable::kPlayers; ++p)
    if (PlayerRecord* rec = table.get(p))
      for (Entity* e = rec->first_entity; e; e = e->next) f(e);
}

}  // namespace

// A high a keeps the key's type. With f = 0.9, a is at least 0.9, above the highest keep limit of
// 0.85, so the type is certain. With f = 0.75 and r = 0.2, a is 0.8: sunny stays sunny, but cloudy
// becomes rainy.
int WeatherForecastType(int type, float a) {
  switch (type) {
    case WEATHER_SUNNY: return a > 0.7f ? WEATHER_SUNNY : WEATHER_CLOUDY;
    case WEATHER_CLOUDY:
      return a > 0.85f ? WEATHER_CLOUDY : a > 0.6f ? WEATHER_RAINY : a > 0.25f ? WEATHER_SNOWY : WEATHER_SUNNY;
    case WEATHER_RAINY: return a > 0.66f ? WEATHER_RAINY : a > 0.33f ? WEATHER_SNOWY : WEATHER_CLOUDY;
    case WEATHER_SNOWY: return a > 0.66f ? WEATHER_SNOWY : a > 0.33f ? WEATHER_RAINY : WEATHER_CLOUDY;
    default: return WEATHER_CLOUDY;
  }
}

int PrecipitationKindOf(int type) {
  switch (type) {
    case WEATHER_CLOUDY: return 4;
    case WEATHER_RAINY:
    case WEATHER_SNOWY: return 5;
    default: return 6;
  }
}

int WeatherTypeByName(const char* name) {
  static const char* const kNames[kWeatherTypes] = {"sunny", "cloudy", "rainy", "snowy"};
  for (int i = 0; i < kWeatherTypes; ++i)
    if (name && strcasecmp(name, kNames[i]) == 0) return i;
  return WEATHER_SUNNY;
}

// The capacity drops to 0 as well, so AddWeatherKey refuses every key until CreateKeyTable runs
// again. The current weather and the night flag are kept.
void GameStateStruct::ResetSession() {
  keys.clear();
  forecasts.clear();
  key_count = key_capacity = 0;
  key_start = 0.0f;
  turnWord = 0;
  turnCounter = 0;
  paused = 0;
  moveUnitsMarkerSet = 0;
  moveUnitsTarget[0] = moveUnitsTarget[1] = moveUnitsTarget[2] = 0.0f;
}

// All slots exist from the start with default values; key_count alone tells which of them hold
// real keys.
void GameStateStruct::CreateKeyTable(int capacity) {
  key_count = 0;
  key_capacity = std::max(capacity, 0);
  keys.assign(static_cast<size_t>(key_capacity), WeatherKey());
  forecasts.assign(static_cast<size_t>(key_capacity), WeatherKey());
}

int GameStateStruct::AddWeatherKey(const WeatherKey& key) {
  // Without a table both numbers are 0, so this test covers that case too.
  if (key_count >= key_capacity) return -1;
  // The type indexes the transition and range tables.
  if (!IsWeatherType(key.type)) {
    LogGeneral("GameStateStruct: weather key %d refused: type %d\n", key_count, key.type);
    return -2;
  }
  // Wind and temperature reach the particles, the sky, the windmills and the forecast's text.
  if (!std::isfinite(key.windStrength) || !std::isfinite(key.windDirection) || !std::isfinite(key.temperature)) {
    LogGeneral("GameStateStruct: weather key %d refused: a value is not a number\n", key_count);
    return -4;
  }
  // The interpolation divides by the distance to the key before.
  if (!std::isfinite(key.startTime) ||
      (key_count > 0 && !(key.startTime > keys[static_cast<size_t>(key_count - 1)].startTime))) {
    LogGeneral("GameStateStruct: weather key %d refused: start %f not after the key before\n", key_count,
               static_cast<double>(key.startTime));
    return -3;
  }
  keys[static_cast<size_t>(key_count)] = key;
  // The slot may still hold the forecast of an earlier key, because ShiftKeys does not wipe the
  // slot it frees.
  forecasts[static_cast<size_t>(key_count)] = WeatherKey();
  ++key_count;
  return 0;
}

// With three keys, slots 1 and 2 move to 0 and 1; slot 2 keeps its old values but now lies outside
// key_count. The current weather changes only through apply_weather_key or weather_frame.
void GameStateStruct::ShiftKeys() {
  if (key_count <= 0) return;
  std::move(keys.begin() + 1, keys.begin() + key_count, keys.begin());
  std::move(forecasts.begin() + 1, forecasts.begin() + key_count, forecasts.begin());
  --key_count;
}

// The pointer leads into the table: after ShiftKeys it shows the next key, and CreateKeyTable or
// ResetSession makes it invalid.
const WeatherKey* GameStateStruct::get_weather_key() const {
  static const WeatherKey kNone = [] {
    WeatherKey k;
    k.startTime = 1e30f;
    return k;
  }();
  return key_count > 0 ? &keys[0] : &kNone;
}

const WeatherKey* GameStateStruct::get_next_weather_key() const {
  return key_count > 1 ? &keys[1] : get_weather_key();
}

// The weight of the real key in its forecast, falling with distance; from the fourth key on the
// forecast is purely drawn.
float GameStateStruct::weather_key_factor(int i) {
  switch (i) {
    case 0: return 0.9f;
    case 1: return 0.75f;
    case 2: return 0.6f;
    default: return 0.0f;
  }
}

void GameStateStruct::randomize_weather_key(int i, float factor, unsigned* state) {
  if (i < 0 || i >= key_capacity) return;
  const WeatherKey& key = keys[static_cast<size_t>(i)];
  WeatherKey& out = forecasts[static_cast<size_t>(i)];
  // The draws are taken in a fixed order: type, temperature, strength. Peers sharing a generator
  // state get equal forecasts only while that order and number stay the same.
  auto draw = [state] {
    return state ? static_cast<float>(korv::rand_from(*state)) / static_cast<float>(korv::RAND_MAX_VALUE) : Random01();
  };
  const float a = factor + (1.0f - factor) * draw();
  const int type = WeatherForecastType(key.type, a);
  const float temperature = Between(temper[type], draw());
  const float strength = Between(wind[type], draw());
  out.type = type;
  // The same factor weighs the values: a drawn 20 and a key's 10 degrees at 0.75 give 12.5.
  out.temperature = (1.0f - factor) * temperature + factor * key.temperature;
  out.windStrength = std::fabs((1.0f - factor) * strength + factor * key.windStrength);
  out.startTime = key.startTime;
}

int GameStateStruct::generate_weather_record(WeatherKey* out, int type) {
  if (type == kWeatherTypeNone) type = WEATHER_CLOUDY;
  if (!out || !IsWeatherType(type)) {
    LogGeneral("GameStateStruct::generate_weather_record: bad weather type %d\n", type);
    return -1;
  }
  // The direction turns on from the key before out, or from the current weather for the first.
  const WeatherKey* base = keys.data();
  // Slot 0 is left out because it has no key before it; an out that lies outside the table also
  // continues from the current weather.
  const bool inTable = out > base && out < base + keys.size();
  const float previous = inTable ? out[-1].windDirection : currentWeather.windDirection;

  // Each column owns a stretch of 0..1 as wide as its probability. In a row of 0.5, 0.5, 0, 0 a
  // draw of 0.6 falls into the second stretch, cloudy. A draw beyond the row's sum keeps the
  // cloudy preset.
  const float r = Random01();
  int next = WEATHER_CLOUDY;
  float sum = 0.0f;
  for (int c = 0; c < kWeatherTypes; ++c) {
    const float after = sum + prob[type][c];
    if (r >= sum && r < after) {
      next = c;
      break;
    }
    sum = after;
  }
  WeatherKey k;
  k.type = next;
  k.startTime = time;
  k.temperature = Between(temper[next], Random01());
  const bool minus = Random01() < 0.5f;
  const float step = Between(wind_step[next], Random01());
  // From 0.2 a step of 0.5 backwards gives -0.3, stored as about 5.983.
  k.windDirection = WrapAngle(minus ? previous - step : previous + step);
  k.windStrength = Between(wind[next], Random01());
  *out = k;
  return 0;
}

void GameStateStruct::apply_weather_key() {
  if (key_count <= 0) return;
  const WeatherKey& k = keys[0];
  currentWeather.windStrength = k.windStrength;
  currentWeather.windDirection = k.windDirection;
  currentWeather.temperature = k.temperature;
  currentWeather.type = k.type;
  // These globals take the key's own values; weather_frame interpolates currentWeather but leaves
  // them alone.
  theWindStrength = k.windStrength;
  theWindDirection = {std::cos(k.windDirection), std::sin(k.windDirection), 0.0f};
  ForEachEntity([](Entity* e) { e->UpdateSightForWeather(); });
  weatherChanged = 1;
  const bool snowy = k.type == WEATHER_SNOWY;
  if (theGrid && theGrid->get_snow_textures() != snowy) theGrid->set_snow_textures(snowy);
}

void GameStateStruct::weather_frame() {
  // Runs before the key references below are taken, so that a change it makes to the table counts
  // in this frame.
  theGameServer().WeatherStep();
  const float now = theEngineServices().GetGameTime();

  if (key_count > 0) {
    const WeatherKey& cur = *get_weather_key();
    const WeatherKey& next = *get_next_weather_key();
    // With a single key both references are the same, the span is 0 and b becomes 1, which yields
    // that key's values without a division by 0.
    const float span = next.startTime - cur.startTime;
    const float elapsed = now - key_start;
    float b = span > 0.0f ? elapsed / span : 1.0f;
    if (b > 1.0f) {
      LogGeneral("GameStateStruct::weather_frame: weather sync lost\n");
      b = 1.0f;
    }
    if (!(b >= 0.0f)) b = 0.0f;  // before the key (a rebased clock) or NaN
    currentWeather.windStrength = Lerp(cur.windStrength, next.windStrength, b);
    currentWeather.windDirection = Lerp(cur.windDirection, next.windDirection, b);
    currentWeather.temperature = Lerp(cur.temperature, next.temperature, b);
    currentWeather.type = cur.type;

    const int kindNow = PrecipitationKindOf(cur.type), kindNext = PrecipitationKindOf(next.type);
    precip_kind = static_cast<uint8_t>(kindNow);
    if (kindNow == kindNext) {
      precip_next_kind = static_cast<uint8_t>(kindNow);
      precip_blend = 0.0f;
    } else {
      // The blend fills the last change_time seconds of a key lasting time seconds. With 360 and
      // 120 it starts at 240, and 300 seconds into the key it stands at 0.5.
      precip_next_kind = static_cast<uint8_t>(kindNext);
      // A change_time from a file may be 0 or negative: then the key changes without a blend.
      const float f = change_time > 0.0f ? (elapsed - (time - change_time)) / change_time : 0.0f;
      // clamp would let a NaN through, hence the separate test.
      precip_blend = std::clamp(std::isfinite(f) ? f : 0.0f, 0.0f, 1.0f);
    }
  }

  if (theGrid) {
    float* w = theGrid->get_weather_waves();
    // The two values keep their 2:1 ratio while their sum is held to 10: wind 10 gives 10 and 5,
    // scaled to about 6.67 and 3.33.
    float a = currentWeather.windStrength, c = a * 0.5f;
    if (a + c > 10.0f) {
      const float s = 10.0f / (a + c);
      a *= s;
      c *= s;
    }
    w[0] = a;
    w[1] = c;
    w[2] = 0.02f;
    w[3] = 0.037f;
    w[4] = 1.0f;
    w[5] = 0.3f;
  }

  const MapEnvironment& env = theMapEnvironment();
  // Day begins midway between the first two times and ends midway between the last two; the end
  // itself is already night.
  const float from = (env.times[0] + env.times[1]) * 0.5f, to = (env.times[2] + env.times[3]) * 0.5f;
  const bool day = env.time_of_day >= from && env.time_of_day < to;
  if (day != IsDay()) {
    // The flag flips before the entities update, so IsDay already gives the new answer to them.
    // The full recompute follows the new ranges and runs only at daybreak.
    night = day ? 0 : 1;
    ForEachEntity([](Entity* e) { e->UpdateSightRange(); });
    if (day) SightManager::RecomputeAll();
  }
}
