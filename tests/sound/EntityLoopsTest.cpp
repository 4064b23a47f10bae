// The loop sounds of entities: which are heard, how loud and how fast, and what becomes of the
// list and the slots as entities change their loop or are deleted.
#include <gtest/gtest.h>

#include <memory>

#include "SoundFixture.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "platform/audio/Mixer.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "sound/SoundRef.h"
#include "support/EntityLists.h"
#include "support/TestSound.h"
#include "units/AircraftUnit.h"

namespace {

constexpr float kHalf = 65536.0f;
constexpr float kL = 70000.0f;  // the listener, sound space

class EntityLoops : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetPlayers();
    thePlayerTable().local_player = 0;
    thePlayerTable().get(0)->visibility_mask = 1;
    dir_.WriteFile("data/sounds/u_movement/tank_engine.wav",
                   soundtest::Wav(1, 1, 22050, 16, 2, soundtest::Square16(2205, 40, 8000)));
    engine_.Set("data\\sounds\\u_movement", "tank_engine");
    missing_.Set("data\\sounds\\u_movement", "no_such_file");
    tank_.movesnd_type = 1;  // "EngineMix": the loop is its first movement sound
    tank_.unit_type = UNIT_HEAVY_GROUND;
    tank_.sound_movement[0] = &engine_;
    air_.movesnd_type = 1;
    air_.unit_type = UNIT_AIR;
    air_.sound_movement[0] = &engine_;
    theViewGlobals().cameraHeightAboveSurface = 20.0f;
  }
  void TearDown() override {
    testsupport::TestSound::Clear();
    for (UnitTemplate* t : {&tank_, &air_})
      for (SoundRef*& r : t->sound_movement) r = nullptr;
    theViewGlobals().cameraHeightAboveSurface = 465.0f;
  }
  // An entity of the template at (dx, dz) from the listener, seen by the local side.
  std::unique_ptr<Entity> At(UnitTemplate* t, float dx, float dz) {
    auto e = std::make_unique<Entity>();
    Place(e.get(), t, dx, dz);
    return e;
  }
  static void Place(Entity* e, UnitTemplate* t, float dx, float dz) {
    e->tmpl = t;
    e->props.owner = 0;
    e->props.seen_mask = 1;
    e->props.anim_position = {kL + dx - kHalf, 0.0f, kL + dz - kHalf};
  }
  static void Move(Entity* e, bool moving) {
    e->props.keyframes.clear();
    if (moving) e->props.keyframes.push_back(MoveKeyframe{});
  }
  static int Candidates() {
    EntityLoopNode nodes[100];
    return theSoundManager().CollectLoopCandidates(kL, kL, nodes, nullptr, 100);
  }
  static const paudio::Mixer& Mix() { return *theSoundLib().Driver(); }

  testsupport::TempProgramDir dir_;
  testsupport::TestSound sound_;
  SoundRef engine_, missing_;
  UnitTemplate tank_, air_;
};

TEST_F(EntityLoops, TheWindowAndWhoIsHeard) {
  SoundManager& sm = theSoundManager();
  const struct {
    float dx, dz;
    uint32_t seen, heard, radar, deep;
    bool candidate;
  } cases[] = {
      {383, 0, 1, 0, 0, 0, true},   {385, 0, 1, 0, 0, 0, false}, {-383, 383, 1, 0, 0, 0, true},
      {0, -385, 1, 0, 0, 0, false}, {10, 0, 0, 0, 0, 0, false},  {10, 0, 0, 1, 0, 0, true},
      {10, 0, 2, 2, 2, 0, false},   {10, 0, 0, 0, 1, 0, true},   {10, 0, 0, 0, 1, 1, false},
  };
  for (const auto& c : cases) {
    auto e = At(&tank_, c.dx, c.dz);
    e->props.seen_mask = c.seen, e->props.heard_mask = c.heard, e->props.radar_mask = c.radar;
    e->props.deep_radar_mask = c.deep;
    sm.SetEntityLoop(2, e.get());
    EXPECT_EQ(Candidates(), c.candidate ? 1 : 0) << c.dx << " " << c.dz << " " << c.seen << c.heard << c.radar << c.deep;
    sm.RemoveEntityLoop(e.get());
  }
  // At most the loop channels of the nearest, nearest first.
  std::vector<std::unique_ptr<Entity>> many;
  for (int i = 0; i < 120; ++i) {
    many.push_back(At(&tank_, 300.0f - 2.0f * static_cast<float>(i), 0.0f));
    sm.SetEntityLoop(2, many.back().get());
  }
  EntityLoopNode nodes[100];
  float d2[100];
  const int n = sm.CollectLoopCandidates(kL, kL, nodes, d2, 4);
  ASSERT_EQ(n, 4);
  for (int i = 1; i < n; ++i) EXPECT_LE(d2[i - 1], d2[i]);
  EXPECT_EQ(Candidates(), 100);  // the list is walked for a hundred at most
}

TEST_F(EntityLoops, VolumeHeightAndMovement) {
  const struct {
    float d2;
    int level;
  } levels[] = {{0, 127}, {16384, 127}, {40960, 63}, {65536, 0}, {1e6f, 0}};
  for (const auto& l : levels) EXPECT_EQ(SoundManager::EntityLoopLevel(l.d2), l.level) << l.d2;

  SoundManager& sm = theSoundManager();
  WavData wav;
  wav.format.samplesPerSec = 22050;
  auto tank = At(&tank_, 0, 50);
  Move(tank.get(), true);
  SoundParams p = sm.EntityLoopParams(tank.get(), 0.0f, 0.0f, wav);
  EXPECT_EQ(p.volume, 127);
  EXPECT_EQ(p.rate, 26460);  // 20 percent faster
  EXPECT_EQ(p.pan, 64);
  EXPECT_EQ(p.mask, SoundParams::kVolume | SoundParams::kPan | SoundParams::kRate);
  Move(tank.get(), false);
  p = sm.EntityLoopParams(tank.get(), 0.0f, 0.0f, wav);
  EXPECT_EQ(p.volume, 50);  // 40 percent
  EXPECT_EQ(p.rate, 22050);
  // The fastest unit speed never raises the pitch and keeps the loop damped.
  thePlayerTable().get(0)->unit_speed = 3;
  Move(tank.get(), true);
  p = sm.EntityLoopParams(tank.get(), 0.0f, 0.0f, wav);
  EXPECT_EQ(p.volume, 50);
  EXPECT_EQ(p.rate, 22050);
  thePlayerTable().get(0)->unit_speed = 0;
  // Another loop class keeps its pitch while moving.
  tank_.movesnd_type = 3;
  EXPECT_EQ(sm.EntityLoopParams(tank.get(), 0.0f, 0.0f, wav).rate, 22050);
  tank_.movesnd_type = 1;

  // An aircraft flying at its altitude (60) seen from 60 above the ground: full height volume;
  // a tank from there is faded by the camera height.
  theViewGlobals().cameraHeightAboveSurface = 60.0f;
  AircraftUnit plane;
  Place(&plane, &air_, 0, 50);
  Move(&plane, true);
  EXPECT_EQ(sm.EntityLoopParams(&plane, 0.0f, 0.0f, wav).volume, 127);
  EXPECT_EQ(sm.EntityLoopParams(tank.get(), 0.0f, 0.0f, wav).volume, 127 * (464 - 60) / 432);
  theViewGlobals().cameraHeightAboveSurface = 500.0f;
  EXPECT_EQ(sm.EntityLoopParams(tank.get(), 0.0f, 0.0f, wav).volume, 0);
  plane.props.keyframes.clear();
}

TEST_F(EntityLoops, KindsAndTheSlotHandOver) {
  SoundManager& sm = theSoundManager();
  auto tank = At(&tank_, 100, 0);
  Move(tank.get(), true);
  // No loop sound: never listed.
  UnitTemplate bare;
  auto quiet = At(&bare, 10, 0);
  EXPECT_EQ(sm.SetEntityLoop(2, quiet.get()), 1);
  EXPECT_TRUE(sm.entityLoopList.empty());

  sm.SetEntityLoop(2, tank.get());
  sm.UpdateEntityLoops(kL, kL, 0.0f, 1.0f);
  ASSERT_EQ(sm.entityLoopSlots.size(), 1u);
  const uint32_t h = sm.entityLoopSlots[0].handle;
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(theSoundLib().IsSamplePlaying(h));
  EXPECT_EQ(Mix().SampleRate(h), 26460);
  // The next frame keeps the handle and follows the entity: standing now, nearer.
  Move(tank.get(), false);
  Place(tank.get(), &tank_, 0, 200);
  sm.UpdateEntityLoops(kL, kL, 0.0f, 1.0f);
  ASSERT_EQ(sm.entityLoopSlots.size(), 1u);
  EXPECT_EQ(sm.entityLoopSlots[0].handle, h);
  EXPECT_EQ(Mix().SampleRate(h), 22050);
  EXPECT_EQ(Mix().SampleVolume(h), SoundManager::EntityLoopLevel(200.0f * 200.0f) * 4 / 10);

  // Kind 2 to 1: the loop starts again at the next frame.
  sm.SetEntityLoop(1, tank.get());
  sm.UpdateEntityLoops(kL, kL, 0.0f, 1.0f);
  ASSERT_EQ(sm.entityLoopSlots.size(), 1u);
  EXPECT_EQ(sm.entityLoopSlots[0].kind, 1);
  EXPECT_TRUE(theSoundLib().IsSamplePlaying(sm.entityLoopSlots[0].handle));
  // Kind 1 for a template of loop class 3: out of the list, and its loop stops.
  tank_.movesnd_type = 3;
  sm.SetEntityLoop(1, tank.get());
  EXPECT_TRUE(sm.entityLoopList.empty());
  EXPECT_TRUE(sm.entityLoopSlots.empty());
  tank_.movesnd_type = 1;

  // A loop file that cannot be loaded plays nothing, and is not looked for every frame.
  tank_.sound_movement[0] = &missing_;
  sm.SetEntityLoop(2, tank.get());
  sm.UpdateEntityLoops(kL, kL, 0.0f, 1.0f);
  ASSERT_EQ(sm.entityLoopSlots.size(), 1u);
  EXPECT_EQ(sm.entityLoopSlots[0].handle, 0u);
  sm.UpdateEntityLoops(kL, kL, 0.0f, 1.0f);
  EXPECT_EQ(sm.entityLoopSlots[0].handle, 0u);
}

TEST_F(EntityLoops, ADeletedEntityLeavesNoNodeAndNoSlot) {
  SoundManager& sm = theSoundManager();
  auto keep = At(&tank_, -50, 0);
  sm.SetEntityLoop(2, keep.get());
  // Deleted without the core's clean-up (as the economy headquarters and mission unload do),
  // and through it.
  for (bool cleanUp : {false, true}) {
    Entity* gone = At(&tank_, 50, 0).release();
    sm.SetEntityLoop(2, gone);
    sm.UpdateEntityLoops(kL, kL, 0.0f, 1.0f);
    ASSERT_EQ(sm.entityLoopSlots.size(), 2u);
    if (cleanUp) OnEntityDeleted(gone);
    else delete gone;
    for (const EntityLoopNode& n : sm.entityLoopList) EXPECT_NE(n.entity, gone);
    ASSERT_EQ(sm.entityLoopSlots.size(), 1u);
    EXPECT_EQ(sm.entityLoopSlots[0].entity, keep.get());
    sm.UpdateEntityLoops(kL, kL, 0.0f, 1.0f);  // reads only the living
    EXPECT_EQ(sm.entityLoopSlots.size(), 1u);
  }
  sm.ClearEntityLoops();
  EXPECT_TRUE(sm.entityLoopList.empty());
  EXPECT_TRUE(sm.entityLoopSlots.empty());
}

}  // namespace
