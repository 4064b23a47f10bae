// The session weather's per-frame step: interpolation between two keys with the precipitation
// blend, and the frames on which single play moves the key table on and applies the new key.
#include <benchmark/benchmark.h>

#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "render/MapEnvironment.h"
#include "scenario/GameStateStruct.h"
#include "services/GameRandom.h"

namespace {

void SetUpWeather(float keyTime) {
  GameStateStruct& gs = theGameStateStruct();
  gs = GameStateStruct();
  gs.time = keyTime;
  gs.CreateKeyTable(static_cast<int>(1500.0f / keyTime + 1.0f));
  korv::srand(7);
  theFrameClock().gameTime = 0;
  theGameServer().FillWeatherRecords();
  gs.apply_weather_key();
  MapEnvironment& env = theMapEnvironment();
  env.times[0] = 0, env.times[1] = 0, env.times[2] = 1e9f, env.times[3] = 1e9f;
}

// Frames of 1/60 s inside one key: the common case.
void BM_WeatherFrameInterpolate(benchmark::State& state) {
  SetUpWeather(360.0f);
  float t = 0;
  for (auto _ : state) {
    theFrameClock().gameTime = t;
    theGameStateStruct().weather_frame();
    t += 1.0f / 60.0f;
    if (t > 350.0f) t = 0;
    benchmark::DoNotOptimize(theGameStateStruct().currentWeather);
  }
}
BENCHMARK(BM_WeatherFrameInterpolate);

// Keys of 1 s with frames of 0.5 s: the table moves on every second frame.
void BM_WeatherFrameMovingOn(benchmark::State& state) {
  SetUpWeather(1.0f);
  float t = 0;
  for (auto _ : state) {
    theFrameClock().gameTime = t;
    theGameStateStruct().weather_frame();
    t += 0.5f;
    benchmark::DoNotOptimize(theGameStateStruct().currentWeather);
  }
}
BENCHMARK(BM_WeatherFrameMovingOn);

}  // namespace
