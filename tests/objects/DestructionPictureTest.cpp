// A demo tank destroyed by its owner's order on the demo isle, run by the entity pass: it dies
// throwing off debris, leaves a scrap pile and its explosion object. The pictures of the dying tank,
// of the explosion and of the scrap pile left go to build/test-output/objects/destruction_*.png, the
// log lines of the destruction to destruction.log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "core/EntityUpdate.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/LogCapture.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

namespace {

using objecttest::FirePixels;
using objecttest::kSceneH;
using objecttest::kSceneW;

int CountEntities(int player) {
  int n = 0;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) ++n;
  return n;
}

// Debris of the demo tank: a burst at its smoke node on the turret, another at its aiming point.
const char* const kDebrisNodes[] = {"_smoke01", "Target"};
const char* const kDebrisObjects[] = {"ex_destruction_06", "ex_destruction_06"};
const char* const kDebrisSounds[] = {"06dd_death_01", "06dd_death_01"};
const float kDebrisTimes[] = {0.3f, 0.6f};

using DestructionPicture = objecttest::IsleScene;

TEST_F(DestructionPicture, ADemoTankSelfDestructsOnTheDemoIsle) {
  LogCapture log;
  PlayerTable& players = thePlayerTable();
  players.records[0].control = PLAYER_HUMAN;
  RegisterObjectClasses();
  RegisterUnitClasses();
  LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
  LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);

  const float t0 = 3000.0f;
  theFrameClock().gameTime = t0;
  const int x = IsleX(96), y = IsleY(64);
  Entity* tank = CreateUnit("demo_tank", 0, kNoEntityId);
  ASSERT_NE(tank, nullptr);
  tank->SetPosition(x, y, int(grid->ground_height_at(float(x), float(y))), true, false);
  tank->SetDirection(1, true);
  InitUnit(tank);
  ASSERT_NE(tank->props.mesh, nullptr);
  tank->death_nodes = kDebrisNodes;
  tank->death_objects = kDebrisObjects;
  tank->death_sounds = kDebrisSounds;
  tank->death_times = kDebrisTimes;
  tank->death_count = 2;
  const uint32_t tankId = tank->props.id;

  const float gy = grid->height_at(float(x), float(y));
  const Vec3 target = {float(x), gy + 10.0f, float(y)}, eye = {float(x) - 60.0f, gy + 110.0f, float(y) - 170.0f};
  const std::vector<uint32_t> bare = Draw(eye, target, false, t0);
  const std::vector<uint32_t> before = Draw(eye, target, true, t0);

  // The owner's self-destruct order through the game messages: marked, then killed with the
  // short dying of a vehicle.
  log.Reset();
  std::string events;
  auto note = [&events](const char* text) { events += std::string("\n== ") + text + "\n"; };
  note("self-destruct of the demo tank");
  theFrameClock().gameTime = t0;
  theGameServer().ChangeEntityParam(tankId, 28, 0);
  EXPECT_TRUE(tank->props.flags & kEntityFlagSelfDestructed);
  EXPECT_FLOAT_EQ(tank->props.destruction_time, 0.1f);
  events += log.Text();
  log.Reset();
  ASSERT_EQ(CountEntities(11), 1);
  const Entity* pile = players.records[11].first_entity;
  EXPECT_EQ(pile->tmpl->name.substr(0, 7), "scrap1_");
  // 90 % of what the tank cost: water 50, energy 380, steel 380, high steel 60.
  EXPECT_EQ(std::vector<int>(pile->scrap_resources, pile->scrap_resources + 4), (std::vector<int>{45, 342, 342, 54}));

  // Halfway: the first debris burst; the tank still stands.
  note("entity pass, dying halfway");
  theFrameClock().gameTime = t0 + 0.05f;
  UpdateEntities(t0 + 0.05f);
  EXPECT_EQ(CountEntities(10), 1);
  note("entity pass, dying almost over");
  theFrameClock().gameTime = t0 + 0.09f;
  UpdateEntities(t0 + 0.09f);
  EXPECT_EQ(CountEntities(10), 2);
  events += log.Text();
  log.Reset();
  const std::vector<uint32_t> dying = Draw(eye, target, true, t0 + 0.09f);
  testsupport::WritePng(testsupport::TestOutputDir("objects") + "/destruction_dying.png", kSceneW, kSceneH,
                        dying.data());

  // Dying ends: the explosion object, and the tank is deleted.
  note("entity pass, dying ends");
  theFrameClock().gameTime = t0 + 0.15f;
  UpdateEntities(t0 + 0.15f);
  EXPECT_EQ(theGameServer().FindEntityById(tankId), nullptr);
  events += log.Text();
  log.Reset();
  EXPECT_EQ(CountEntities(0), 0);
  EXPECT_EQ(CountEntities(10), 3);
  note("entity pass, the explosion object burns");
  theFrameClock().gameTime = t0 + 0.35f;
  UpdateEntities(t0 + 0.35f);
  events += log.Text();
  log.Reset();
  const std::vector<uint32_t> exploding = Draw(eye, target, true, t0 + 0.35f);
  testsupport::WritePng(testsupport::TestOutputDir("objects") + "/destruction_explosion.png", kSceneW, kSceneH,
                        exploding.data());

  // Everything burns out; the scrap pile stays.
  note("entity passes until the effects have run once");
  for (float t = 0.4f; t < 1.5f; t += 0.05f) {
    theFrameClock().gameTime = t0 + t;
    UpdateEntities(t0 + t);
  }
  events += log.Text();
  EXPECT_EQ(CountEntities(10), 0);
  EXPECT_EQ(CountEntities(11), 1);
  const std::vector<uint32_t> after = Draw(eye, target, true, t0 + 1.5f);
  testsupport::WritePng(testsupport::TestOutputDir("objects") + "/destruction_scrap.png", kSceneW, kSceneH,
                        after.data());
  EXPECT_EQ(FirePixels(after), 0);
  EXPECT_GT(objecttest::Differing(after, bare), 200);  // the scrap pile
  std::ofstream(testsupport::TestOutputDir("objects") + "/destruction.log") << events;

  for (const char* line : {"== self-destruct", "!!!!!  Create Scrap !!!!!!!!!", "---- CreateUnit: scrap1_",
                           "---- CreateUnit: ex_destruction_06", "---- CreateUnit: explosion_big",
                           "Deleting entity"})
    EXPECT_NE(events.find(line), std::string::npos) << line << "\n" << events;
  std::printf("fire pixels: before %d, dying %d, explosion %d\n", FirePixels(before), FirePixels(dying),
              FirePixels(exploding));
  EXPECT_EQ(FirePixels(before), 0);
  EXPECT_GT(FirePixels(dying), 30);
  EXPECT_GT(FirePixels(exploding), FirePixels(dying));
  EXPECT_GT(objecttest::Differing(before, bare), 500);  // the tank
  EXPECT_EQ(before[4], bare[4]);  // the sky stays as it was
}

}  // namespace
