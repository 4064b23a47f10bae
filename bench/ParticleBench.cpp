// Particles simulated and drawn per second: 10,000 live smoke particles updated by one 60 Hz frame
// and drawn as camera-facing quads on the recording device.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchCrSession.h"
#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "services/GameRandom.h"

namespace {

ParticleKey Key(float time, float value) {
  ParticleKey k = {time, 0, 0.5f};
  k.set_fvalue(value);
  return k;
}

void BM_ParticlesUpdateAndDraw(benchmark::State& state) {
  BenchCrSession s;
  if (!s.ok) {
    state.SkipWithError("no render layer");
    return;
  }
  korv::srand(1);
  crCameraPos = {0, 50, -200};
  ParticleEmitterParams p = {};
  p.direction = {0, 1, 0};
  p.axis_a = {1, 0, 0};
  p.axis_b = {0, 0, 1};
  p.extent_a = p.extent_b = 20.0f;
  p.spread_a = p.spread_b = 20.0f;
  p.flags = EMITTER_WIND;
  p.lifetime = 1000.0f;
  p.src_blend = 5;
  p.dst_blend = 6;
  std::vector<ParticleParamEntry> entries = {{13, 0, 2, 0, 0}, {1, 2, 2, 0, 0}, {0, 4, 2, 0, 0}, {6, 6, 1, 0, 0}};
  std::vector<ParticleKey> keys = {Key(0, 4), Key(1, 30), Key(0, 0.8f), Key(1, 0), {0, 0x404040, 0}, {1, 0xB0B0B0, 0},
                                   Key(0, 5)};
  // 10,000 particles released at once by a count of 10,000 over a tenth of a second.
  p.count = 10000;
  p.duration = 0.1f;
  int id = CreateParticleEmitter(0.0f, &p, entries.data(), int(entries.size()), keys.data(), int(keys.size()));
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticles(0.0f);
  UpdateParticles(0.2f);
  const int live = GetParticleCount();
  float t = 0.2f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    UpdateAllParticles(t);
    DrawParticles();
    crResetDeferred();
    s.fake.ClearCalls();
  }
  state.counters["particles"] = live;
  state.SetItemsProcessed(state.iterations() * live);
  DestroyAllParticleEmitters();
}
BENCHMARK(BM_ParticlesUpdateAndDraw)->Unit(benchmark::kMillisecond);

}  // namespace
