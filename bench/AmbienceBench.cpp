// The per-frame cost of a mission's sounds: UpdateEnvironment over 1,000 environment sources on
// six land clusters (a moving listener refreshes the loop set every frame; a still one costs five
// comparisons), and UpdateEntityLoops with 500 looped entities, half of them within hearing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"
#include "sound/SoundRef.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

// Listener coordinates carry this offset, which is 128 (0x80) clusters of 512 units; entity
// positions in this benchmark are given without it.
constexpr float kHalf = 65536.0f;

// Low byte first, as WAV files store numbers. Negative samples come out in two's complement: -4000
// is 0xF060 and is written as 60 F0.
void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A second of a 16-bit mono tone as a WAV file.
void WriteWav(const std::string& path) {
  std::vector<uint8_t> data;
  // Periods of 50 samples, 25 high and 25 low, at 22,050 samples a second make a 441 Hz square
  // wave of 44,100 bytes.
  for (int i = 0; i < 22050; ++i) Put16(data, (i % 50) < 25 ? 4000 : -4000);
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out the eight bytes before it ends: 36 bytes of further header and 44,100
  // of samples give 44,136.
  Put32(b, static_cast<uint32_t>(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  Put32(b, 16);
  // PCM, mono, 22,050 samples a second, 44,100 bytes a second, 2 bytes a frame, 16 bits a sample.
  // The byte rate must stay the sample rate times the frame size.
  Put16(b, 1), Put16(b, 1), Put32(b, 22050), Put32(b, 44100), Put16(b, 2), Put16(b, 16);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// The sound manager on a mixer without a device, a grid of 3 x 2 land clusters and the samples.
struct Session {
  std::string dir;
  std::unique_ptr<Grid> grid;
  explicit Session(bool sources) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h"}) WriteWav(dir + "/data/sounds/_environment/" + n + ".wav");
    WriteWav(dir + "/data/sounds/u_movement/engine.wav");
    pfs::SetProgramDir(dir);
    theFileLibrary().UnmountAll();
    SoundLib::Testing().renderOnDemand = true;
    SoundLib::Testing().manualTimers = true;
    SoundManager& sm = theSoundManager();
    sm.Init(nullptr, 0, SoundRequest(), 0);
    sm.SetEffectChannels(3);
    sm.SetChannelSplit(4, 4);
    grid = std::make_unique<Grid>("m", "m", "default");
    theGrid = grid.get();
    for (int cx = 0x80; cx < 0x83; ++cx)
      for (int cy = 0x80; cy < 0x82; ++cy) {
        // The cluster is dereferenced unchecked on the next line, so it has to be created first.
        grid->ensure_cluster(cx, cy);
        grid->get_cluster_at(cx, cy)->isle_id = 0;
      }
    sm.EnableEnvSources();
    sm.InitLoopSlots();
    sm.SetAtmosphereLoop(0, 0, "a");
    if (sources) {
      // 1,000 sources over the land (96 x 64 tiles), radii of 3 to 10 tiles.
      uint32_t x = 1;
      const char* names[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};
      for (int i = 0; i < 1000; ++i) {
        // The seed is fixed, so each run places the same sources. The first step gives 0x41C67EA6,
        // whose bit groups pick the samples g, h, g and e; a source may name a sample twice.
        x = x * 1103515245u + 12345u;
        const char* s[4] = {names[(x >> 8) % 8], names[(x >> 12) % 8], names[(x >> 16) % 8], names[(x >> 20) % 8]};
        // Gives 48 to 159 units, at 16 units a tile. The first source draws 90, so its outer
        // radius is 138 and its inner one 46.
        const int outer = 48 + static_cast<int>((x >> 4) % 112);
        sm.AddEnvSource(s, 4096 + static_cast<int>((x >> 9) % 96), 4096 + static_cast<int>((x >> 17) % 64), 0, outer / 3,
                        outer, true);
      }
    }
    // Starts from default game state, so nothing set by an earlier benchmark in the same process
    // carries over.
    theGameStateStruct() = GameStateStruct();
    sm.SelectAmbience(1);
    theViewGlobals().cameraHeightAboveSurface = 20.0f;
  }
  // The sound manager is emptied and shut down while the grid still exists, and theGrid is cleared
  // before the grid it points to is freed.
  ~Session() {
    SoundManager& sm = theSoundManager();
    sm.ClearEntityLoops();
    sm.ClearEnvSources();
    sm.ClearAtmospheres();
    sm.Shutdown();
    theGrid = nullptr;
    grid.reset();
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_UpdateEnvironmentMoving(benchmark::State& state) {
  Session s(true);
  SoundManager& sm = theSoundManager();
  int frame = 0;
  for (auto _ : state) {
    // Back and forth across the land, three units each frame.
    ++frame;
    // x runs from 100 to 1399 past the corner, inside the 1536 units of land, then wraps to the
    // start.
    const float x = kHalf + 100.0f + static_cast<float>((frame * 3) % 1300);
    // 433 frames of three units make one sweep of 1300, so z moves on by one unit about once a
    // sweep.
    const float z = kHalf + 200.0f + static_cast<float>((frame / 433) % 600);
    sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
  }
  state.counters["sources"] = static_cast<double>(sm.GetEnvSourceCount());
  state.counters["loops"] = static_cast<double>(sm.envLoops.size());
}
BENCHMARK(BM_UpdateEnvironmentMoving)->Unit(benchmark::kMicrosecond);

void BM_UpdateEnvironmentStill(benchmark::State& state) {
  Session s(true);
  SoundManager& sm = theSoundManager();
  // The arguments are the same on each pass, so beyond the first one the loop times the unchanged
  // case.
  for (auto _ : state) sm.UpdateEnvironment(kHalf + 700.0f, kHalf + 500.0f, 0.0f, 1.0f);
}
BENCHMARK(BM_UpdateEnvironmentStill)->Unit(benchmark::kMicrosecond);

void BM_UpdateEntityLoops500(benchmark::State& state) {
  Session s(false);
  SoundManager& sm = theSoundManager();
  thePlayerTable().Create();
  thePlayerTable().local_player = 0;
  // The same bit as the seen_mask given to each entity below.
  thePlayerTable().get(0)->visibility_mask = 1;
  SoundRef engine;
  engine.Set("data\\sounds\\u_movement", "engine");
  UnitTemplate tank;
  tank.movesnd_type = 1;
  tank.sound_movement[0] = &engine;
  std::vector<std::unique_ptr<Entity>> entities;
  for (int i = 0; i < 500; ++i) {
    auto e = std::make_unique<Entity>();
    e->tmpl = &tank;
    e->props.seen_mask = 1;
    // Half within the 384-unit window of the listener at (1000, 1000), half beyond it.
    const float d = static_cast<float>((i * 37) % 700) - 350.0f + (i % 2 ? 0.0f : 1200.0f);
    // For i = 1, d is 37 - 350 = -313, which puts the entity at (687, 753). z stays between 700
    // and 1299, so d alone decides which half it belongs to.
    e->props.anim_position = {1000.0f + d, 0.0f, 1000.0f + static_cast<float>((i * 53) % 600) - 300.0f};
    if (i % 3 == 0) e->props.keyframes.push_back(MoveKeyframe{});
    // The manager gets a raw pointer. Moving the unique_ptr into the vector afterwards leaves the
    // entity at the same address.
    sm.SetEntityLoop(2, e.get());
    entities.push_back(std::move(e));
  }
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f;
    // The listener drifts over 200 units in x, so entities near the edge of the window pass in and
    // out of it.
    sm.UpdateEntityLoops(kHalf + 1000.0f + static_cast<float>(static_cast<int>(t) % 200), kHalf + 1000.0f, 0.0f, 1.0f);
  }
  state.counters["loops"] = static_cast<double>(sm.entityLoopSlots.size());
  // The entities are destroyed before the Session, whose own clearing would come too late for
  // these pointers.
  sm.ClearEntityLoops();
  // The template only borrows the local SoundRef, so the pointer is taken out before either goes
  // away.
  tank.sound_movement[0] = nullptr;
}
BENCHMARK(BM_UpdateEntityLoops500)->Unit(benchmark::kMicrosecond);

}  // namespace
