// The ambience of a mission: environment sources and their loops, the ambience variants, random
// points and isle atmospheres, on a grid of a few clusters (isle 0 on land, nothing is sea).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "SoundFixture.h"
#include "core/RunFrame.h"
#include "platform/audio/Mixer.h"
#include "scenario/GameStateStruct.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "support/TestSound.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

constexpr float kHalf = 65536.0f;
// The land: clusters 0x80..0x81 by 0x80, isle 0; tiles 4096..4159 by 4096..4127.
constexpr int kLandX = 0x80, kLandY = 0x80;

// The sound-space centre of a tile.
float Tile(int t) { return t * 16.0f; }

class Ambience : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"surf", "wind", "birds", "crickets", "rain", "breeze", "water/ocean_01"})
      dir_.WriteFile(std::string("data/sounds/_environment/") + name + ".wav", Wav());
    for (const char* name : {"bird", "owl", "gull"}) dir_.WriteFile(std::string("data/sounds/_random/") + name + ".wav", Wav());
    sound_ = std::make_unique<testsupport::TestSound>(envLoops_);
    grid_ = std::make_unique<Grid>("m", "m", "default");
    theGrid = grid_.get();
    for (int cx = kLandX; cx <= kLandX + 1; ++cx) {
      grid_->ensure_cluster(cx, kLandY);
      grid_->get_cluster_at(cx, kLandY)->isle_id = 0;
    }
    theGameStateStruct() = GameStateStruct();
    SetAmbience(true, WEATHER_SUNNY);
    theViewGlobals().cameraHeightAboveSurface = 20.0f;
    theFrameClock().realTime = 100.0f;
  }
  void TearDown() override {
    theGrid = nullptr;
    grid_.reset();
    sound_.reset();
    theGameStateStruct() = GameStateStruct();
    theViewGlobals().cameraHeightAboveSurface = 465.0f;
    theFrameClock() = FrameClock();
  }
  static std::vector<uint8_t> Wav() { return soundtest::Wav(1, 1, 22050, 16, 2, soundtest::Square16(2205, 50, 8000)); }
  static void SetAmbience(bool day, int weather) {
    GameStateStruct& gs = theGameStateStruct();
    gs.night = day ? 0 : 1;
    gs.currentWeather.type = weather;
  }
  // A source with one sample per variant, entered into the grid's map.
  static int AddSource(int tx, int tz, int inner, int outer, int flags = 0,
                       const char* const names[4] = nullptr) {
    static const char* const kGrove[4] = {"birds", "crickets", "wind", "wind"};
    return theSoundManager().AddEnvSource(names ? names : kGrove, tx, tz, flags, inner, outer, true);
  }
  // The playing loops by sample name, with their pool handles.
  static std::map<std::string, uint32_t> Playing() {
    std::map<std::string, uint32_t> out;
    SoundManager& sm = theSoundManager();
    for (const EnvLoopSlot& l : sm.envLoops)
      if (l.handle && theSoundLib().IsSamplePlaying(l.handle)) out[sm.envSamples[static_cast<size_t>(l.sample)].name] = l.handle;
    return out;
  }
  static int Volume(uint32_t h) { return theSoundLib().Driver()->SampleVolume(h); }
  static int Pan(uint32_t h) { return theSoundLib().Driver()->SamplePan(h); }
  // The map's list at a tile, -1 ended; empty for none.
  std::vector<int> ListAt(int tx, int tz) {
    std::vector<int> out;
    const GridCluster* c = grid_->get_cluster_at(tx / 32, tz / 32);
    if (!c || !c->sound_map || c->sound_map[(tz % 32) * 32 + tx % 32] == 255) return out;
    const int16_t* l = &c->sound_lists[c->sound_map[(tz % 32) * 32 + tx % 32] * 8];
    for (int i = 0; i < 8 && l[i] != -1; ++i) out.push_back(l[i]);
    return out;
  }

  int envLoops_ = 4;
  testsupport::TempProgramDir dir_;
  std::unique_ptr<testsupport::TestSound> sound_;
  std::unique_ptr<Grid> grid_;
};

TEST_F(Ambience, LevelsOfALoop) {
  // Inner radius 100, outer 300: the level by the squared distance.
  const float in2 = 100.0f * 100.0f, out2 = 300.0f * 300.0f;
  const struct {
    float d2;
    int level;
  } cases[] = {{0.0f, 127}, {in2, 127}, {(in2 + out2) / 2.0f, 63}, {out2, 0}, {out2 * 4.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(SoundManager::EnvLevel(c.d2, in2, out2), c.level) << c.d2;

  // Heard through the loops: a "P" source beside the listener is centred, the atmosphere loop
  // (no position) is at full level, and both fade with the camera height.
  SoundManager& sm = theSoundManager();
  sm.SetAtmosphereLoop(0, 0, "breeze");
  const char* surf[4] = {"surf", "surf", "surf", "surf"};
  AddSource(4110, 4110, 64, 320, EnvSource::kNoPan, surf);
  sm.SelectAmbience(1);
  const float x = Tile(4110) + 200.0f, z = Tile(4110);  // 200 to the side, facing +z
  sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
  auto loops = Playing();
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(Volume(loops["breeze"]), 127);
  EXPECT_EQ(Pan(loops["breeze"]), 64);
  EXPECT_EQ(Volume(loops["surf"]), SoundManager::EnvLevel(200.0f * 200.0f, 64.0f * 64.0f, 320.0f * 320.0f));
  EXPECT_EQ(Pan(loops["surf"]), 64);
  theViewGlobals().cameraHeightAboveSurface = 248.0f;  // half-way up the fade
  sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
  EXPECT_EQ(Volume(Playing()["breeze"]), 63);
  theViewGlobals().cameraHeightAboveSurface = 465.0f;
  sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
  EXPECT_EQ(Volume(Playing()["breeze"]), 0);
}

TEST_F(Ambience, VariantsByDaylightAndWeather) {
  const struct {
    bool day;
    int weather;
    int env, atmos;
  } cases[] = {
      {true, 0, 0, 0}, {true, 1, 2, 1}, {true, 2, 2, 3}, {true, 3, 2, 4}, {false, 0, 1, 0},
      {false, 1, 3, 1}, {false, 2, 3, 3}, {false, 3, 3, 4}, {true, 7, 0, 0}, {false, -1, 0, 0},
  };
  SoundManager& sm = theSoundManager();
  for (const auto& c : cases) {
    SetAmbience(c.day, c.weather);
    sm.SelectAmbience(0);
    EXPECT_EQ(sm.envVariant, c.env) << c.day << " " << c.weather;
    EXPECT_EQ(sm.atmosVariant, c.atmos) << c.day << " " << c.weather;
  }
}

TEST_F(Ambience, NightfallSwitchesTheSourcesAndKeepsTheAtmosphere) {
  SoundManager& sm = theSoundManager();
  sm.SetAtmosphereLoop(0, 0, "breeze");
  AddSource(4110, 4110, 64, 320);
  sm.SelectAmbience(1);
  const float x = Tile(4110), z = Tile(4112);
  sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
  EXPECT_EQ(Playing().count("birds"), 1u);
  EXPECT_EQ(Playing().count("breeze"), 1u);

  // Clear day to clear night: the second sample; the isle's loop stays in the same variant and
  // must come back although its data was freed with the others.
  SetAmbience(false, WEATHER_SUNNY);
  sm.SelectAmbience(0);
  sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
  auto loops = Playing();
  EXPECT_EQ(loops.count("crickets"), 1u);
  EXPECT_EQ(loops.count("birds"), 0u);
  EXPECT_EQ(loops.count("breeze"), 1u);

  // Rain by day: the third.
  SetAmbience(true, WEATHER_RAINY);
  sm.SelectAmbience(0);
  sm.UpdateEnvironment(x, z, 0.0f, 1.0f);
  EXPECT_EQ(Playing().count("wind"), 1u);
  EXPECT_EQ(Playing().count("crickets"), 0u);
}

TEST_F(Ambience, TheLoopSetOverSeaLandAndBesideSources) {
  SoundManager& sm = theSoundManager();
  sm.SetAtmosphereLoop(0, 0, "breeze");
  sm.LoadOceanSound();
  sm.SelectAmbience(1);
  // Open sea, no sources: the atmosphere and the ocean.
  sm.UpdateEnvironment(Tile(4000), Tile(4000), 0.0f, 1.0f);
  auto sea = Playing();
  EXPECT_EQ(sea.size(), 2u);
  EXPECT_EQ(sea.count("breeze"), 1u);
  EXPECT_EQ(sea.count("water\\ocean_01.wav"), 1u);

  // On land beside two sources: no ocean; the atmosphere keeps its handle, no restart.
  const char* surf[4] = {"surf", "surf", "surf", "surf"};
  AddSource(4110, 4110, 64, 320);
  AddSource(4112, 4110, 64, 320, 0, surf);
  sm.SelectAmbience(0);
  sm.UpdateEnvironment(Tile(4110), Tile(4111), 0.0f, 1.0f);
  auto land = Playing();
  EXPECT_EQ(land.size(), 3u);
  EXPECT_EQ(land.count("water\\ocean_01.wav"), 0u);
  EXPECT_EQ(land["breeze"], sea["breeze"]);
  EXPECT_TRUE(theSoundLib().IsSamplePlaying(land["birds"]));
  // Back to sea: the sources' loops stop and their handles go back to the pool.
  sm.UpdateEnvironment(Tile(4000), Tile(4001), 0.0f, 1.0f);
  EXPECT_EQ(Playing().size(), 2u);
  EXPECT_EQ(Playing().count("birds"), 0u);
  std::vector<uint32_t> free;
  while (const uint32_t h = theSoundLib().AcquirePoolSample()) free.push_back(h);
  EXPECT_EQ(static_cast<int>(free.size()), theSoundLib().PoolCount() - 2);
}

class AmbienceThreeLoops : public Ambience {
 protected:
  AmbienceThreeLoops() { envLoops_ = 3; }
};

TEST_F(AmbienceThreeLoops, AtmosphereAndOceanLeaveRoomForOneSource) {
  SoundManager& sm = theSoundManager();
  sm.SetAtmosphereLoop(0, 0, "breeze");
  sm.LoadOceanSound();
  // Two sources reach into the sea west of the land.
  const char* surf[4] = {"surf", "surf", "surf", "surf"};
  AddSource(4097, 4100, 64, 400);
  AddSource(4098, 4100, 64, 400, 0, surf);
  sm.SelectAmbience(1);
  sm.UpdateEnvironment(Tile(4096) - 8.0f, Tile(4100), 0.0f, 1.0f);  // not in the grid's map: sea
  EXPECT_EQ(Playing().size(), 2u);
  sm.UpdateEnvironment(Tile(4097), Tile(4101), 0.0f, 1.0f);
  // On the land now: the atmosphere and the two sources fill the three loops.
  EXPECT_EQ(Playing().size(), 3u);
  EXPECT_EQ(Playing().count("birds"), 1u);
  EXPECT_EQ(Playing().count("surf"), 1u);
  // Isle 99 counts as sea: the ocean takes the second place, the nearest source the third.
  grid_->get_cluster_at(kLandX, kLandY)->isle_id = kNoIsle;
  sm.InvalidateListener();
  sm.UpdateEnvironment(Tile(4097), Tile(4101), 0.0f, 1.0f);
  auto loops = Playing();
  EXPECT_EQ(loops.size(), 3u);
  EXPECT_EQ(loops.count("water\\ocean_01.wav"), 1u);
  EXPECT_EQ(loops.count("birds"), 1u);
}

TEST_F(AmbienceThreeLoops, WithoutAFreePoolHandleALoopWaits) {
  SoundManager& sm = theSoundManager();
  sm.SetAtmosphereLoop(0, 0, "breeze");
  sm.LoadOceanSound();
  sm.SelectAmbience(1);
  // The pool has 3 + 4 handles: take all but one.
  std::vector<uint32_t> taken;
  for (int i = 0; i < 6; ++i) taken.push_back(theSoundLib().AcquirePoolSample());
  sm.UpdateEnvironment(Tile(4000), Tile(4000), 0.0f, 1.0f);
  EXPECT_EQ(Playing().size(), 1u);
  // Unchanged listener: nothing is looked at again.
  theSoundLib().ReleasePoolSample(taken.back());
  sm.UpdateEnvironment(Tile(4000), Tile(4000), 0.0f, 1.0f);
  EXPECT_EQ(Playing().size(), 1u);
  // A later refresh finds the handle.
  sm.UpdateEnvironment(Tile(4000) + 1.0f, Tile(4000), 0.0f, 1.0f);
  EXPECT_EQ(Playing().size(), 2u);
}

TEST_F(Ambience, RegistrationAndRemovalRenumberTheMap) {
  SoundManager& sm = theSoundManager();
  const char* names[4] = {"surf", nullptr, nullptr, nullptr};
  // Outside an open registration, or with sound off, nothing is added.
  sm.envRegistrationOpen = false;
  EXPECT_EQ(sm.AddEnvSource(names, 4100, 4100, 0, 16, 64, true), -1);
  sm.EnableEnvSources();
  ASSERT_EQ(AddSource(4100, 4100, 16, 64), 0);
  EXPECT_EQ(ListAt(4100, 4100), std::vector<int>{0});
  sm.RemoveEnvSource(0);
  EXPECT_EQ(sm.GetEnvSourceCount(), 0);
  EXPECT_TRUE(ListAt(4100, 4100).empty());
  EXPECT_TRUE(ListAt(4102, 4101).empty());

  // Three sources apart: removing the first moves the third into index 0.
  AddSource(4100, 4100, 16, 48);
  AddSource(4120, 4100, 16, 48);
  AddSource(4140, 4100, 16, 48);
  sm.RemoveEnvSource(0);
  ASSERT_EQ(sm.GetEnvSourceCount(), 2);
  EXPECT_EQ(sm.GetEnvSource(0)->x, 4140);
  EXPECT_EQ(ListAt(4140, 4100), std::vector<int>{0});
  EXPECT_EQ(ListAt(4120, 4100), std::vector<int>{1});
  EXPECT_TRUE(ListAt(4100, 4100).empty());
  sm.RemoveEnvSource(5);  // ignored
  EXPECT_EQ(sm.GetEnvSourceCount(), 2);

  // Wider radii re-enter the tiles around the source.
  sm.SetEnvSourceRadii(1, 16, 160);
  EXPECT_EQ(sm.GetEnvSource(1)->outer_radius, 160);
  EXPECT_EQ(ListAt(4127, 4100), std::vector<int>{1});
  sm.SetEnvSourceRadii(-1, 1, 2);
}

TEST_F(Ambience, AStaleIndexInTheMapIsSkipped) {
  SoundManager& sm = theSoundManager();
  AddSource(4110, 4110, 64, 320);
  sm.SelectAmbience(1);
  // The list names a source that no longer exists (as a damaged sound cache might).
  sm.envSources.pop_back();
  EnvLoopSlot found[8];
  EXPECT_EQ(sm.CollectEnvSources(Tile(4110), Tile(4110), 0.0f, 1.0f, found, 8), 0);
}

// ---- Random points and atmospheres ----

class RandomSounds : public Ambience {
 protected:
  void SetUp() override {
    Ambience::SetUp();
    korv::srand_render(7);
    theSoundManager().SelectAmbience(1);
  }
  static void Point(int tx, int tz, const char* name, int flags = 0) {
    const char* names[4] = {name, name, name, name};
    theSoundManager().AddRandomSound(names, tx, tz, flags);
  }
  // Frames of 1/60 s from the current clock for the given seconds; the effects asked for.
  static int Run(float seconds, float x, float z, bool atmosphere, std::vector<float>* at = nullptr) {
    SoundManager& sm = theSoundManager();
    int before = sm.EffectCount();
    for (int f = 0; f < static_cast<int>(seconds * 60.0f); ++f) {
      theFrameClock().realTime += 1.0f / 60.0f;
      const int n = sm.EffectCount();
      if (atmosphere) sm.UpdateAtmosphereSounds(x, z);
      else sm.UpdateRandomSounds(x, z, 0.0f, 1.0f);
      if (sm.EffectCount() != n && at) at->push_back(theFrameClock().realTime);
    }
    return sm.EffectCount() - before;
  }
};

TEST_F(RandomSounds, NeverMoreOftenThanTheirIntervals) {
  SoundManager& sm = theSoundManager();
  Point(4110, 4110, "bird");
  sm.SortRandomSounds();
  sm.AddAtmosphereSound(0, 0, "owl");
  std::vector<float> calls, atmos;
  Run(600.0f, Tile(4110), Tile(4110), false, &calls);
  ASSERT_GE(calls.size(), 10u);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i] - calls[i - 1], 2.8f - 1e-3f);
  EXPECT_EQ(sm.LastEffect().directory, "data\\sounds\\_random");
  EXPECT_EQ(sm.LastEffect().file, "bird");
  EXPECT_TRUE(sm.LastEffect().positioned);
  EXPECT_EQ(sm.LastEffect().position.flags, SoundPosition::kWorldSound);
  Run(1200.0f, Tile(4110), Tile(4110), true, &atmos);
  ASSERT_GE(atmos.size(), 3u);
  for (size_t i = 1; i < atmos.size(); ++i) EXPECT_GE(atmos[i] - atmos[i - 1], 4.0f - 1e-3f);
  EXPECT_EQ(sm.LastEffect().file, "owl");
  EXPECT_FALSE(sm.LastEffect().positioned);
  // Over the sea no isle atmosphere sounds.
  EXPECT_EQ(Run(1200.0f, Tile(3000), Tile(3000), true), 0);
}

TEST_F(RandomSounds, OnlyPointsWithinSixteenTiles) {
  SoundManager& sm = theSoundManager();
  Point(4100 + 17, 4100, "owl");
  Point(4100 - 17, 4100, "owl");
  Point(4100, 4100 + 17, "owl");
  Point(4100 + 16, 4100 - 16, "bird", 1);
  sm.SortRandomSounds();
  std::set<int> chosen;
  for (int i = 0; i < 200; ++i) {
    int sample = -1;
    chosen.insert(sm.FindRandomSound(Tile(4100), Tile(4100), &sample));
    EXPECT_EQ(sm.randomNames[static_cast<size_t>(sample)], "bird");
  }
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_EQ(sm.GetRandomSound(*chosen.begin())->x, 4116);
  // The "P" point plays without panning.
  Run(600.0f, Tile(4100), Tile(4100), false);
  EXPECT_EQ(sm.LastEffect().position.flags, SoundPosition::kWorldSound | SoundPosition::kNoPan);
}

TEST_F(RandomSounds, AtMostAHundredCandidatesAndOnlyColumnsOfTheTable) {
  SoundManager& sm = theSoundManager();
  // 150 points in one column: only the first hundred (sorted by z) are drawn from.
  for (int i = 0; i < 150; ++i) Point(4100, 4100 - 16 + (i % 33), i < 100 ? "bird" : "owl");
  sm.SortRandomSounds();
  int maxIndex = -1;
  for (int i = 0; i < 2000; ++i) maxIndex = std::max(maxIndex, sm.FindRandomSound(Tile(4100), Tile(4100), nullptr));
  EXPECT_EQ(maxIndex, 99);
  // A point beyond tile column 8191 would index past the column table.
  LogCapture log;
  const char* names[4] = {"bird", nullptr, nullptr, nullptr};
  EXPECT_EQ(sm.AddRandomSound(names, 8192, 10, 0), -1);
  EXPECT_EQ(sm.AddRandomSound(names, -1, 10, 0), -1);
  EXPECT_EQ(sm.AddRandomSound(names, 8191, 10, 0), 150);
  EXPECT_EQ(log.Count("refused"), 2) << log.Text();
  // Removal sorts again: the last point takes the removed one's place, the index follows.
  sm.RemoveRandomSound(0);
  EXPECT_EQ(sm.GetRandomSoundCount(), 150);
  EXPECT_EQ(sm.GetRandomSound(149)->x, 8191);
  EXPECT_EQ(sm.randomColumnIndex[8191], 149);
  EXPECT_EQ(sm.randomColumnIndex[4100], 0);
  sm.ClearRandomSounds();
  EXPECT_EQ(sm.FindRandomSound(Tile(4100), Tile(4100), nullptr), -1);
}

TEST_F(RandomSounds, AtmosphereTableRefusesWhatItCannotHold) {
  SoundManager& sm = theSoundManager();
  LogCapture log;
  sm.SetAtmosphereLoop(13, 0, "breeze");
  sm.SetAtmosphereLoop(0, 5, "breeze");
  sm.AddAtmosphereSound(-1, 0, "owl");
  sm.AddAtmosphereSound(0, -1, "owl");
  EXPECT_EQ(log.Count("refused"), 4) << log.Text();
  sm.SetAtmosphereLoop(12, 4, "rain");
  sm.AddAtmosphereSound(12, 4, "owl");
  EXPECT_GE(sm.atmospheres[12][4].loop, 0);
  EXPECT_EQ(sm.atmospheres[12][4].sounds.size(), 1u);
  sm.ClearAtmospheres();
  EXPECT_EQ(sm.atmospheres[12][4].loop, -1);
  EXPECT_TRUE(sm.atmospheres[12][4].sounds.empty());
}

}  // namespace
