// Pipes on the demo isle: tubes laid through the net as the tube drawing lays them (a straight run,
// a crossing and a diagonal bend), made into tube centres by the net on the game server and drawn
// by the world frame on headless OpenGL. The picture goes to build/test-output/tubes/pipes.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "ai/EAIController.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingClasses.h"
#include "buildings/BTubeCenter.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "terrain/GridTypes.h"
#include "tools/mkdemo/IsleGen.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

class TubesPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    IsleScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterObjectClasses();
    RegisterBuildingClasses();
    LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    rec = thePlayerTable().get(0);
    rec->economy->tubesNet = std::make_unique<TubesNet>(rec);
    theGameState = GS_InGame;
  }
  void TearDown() override {
    theGameState = 0;
    if (rec) rec->economy->tubesNet.reset();
    IsleScene::TearDown();
  }
  // The world point of a tile's centre at the height of the pipe's axis.
  Vec3 PipeAxis(int tx, int ty) const {
    const float x = float(tx * 16 - kGridWorldHalf + 8), z = float(ty * 16 - kGridWorldHalf + 8);
    return {x, grid->ground_height_at(x, z) + 16.0f, z};
  }

  PlayerRecord* rec = nullptr;
};

TEST_F(TubesPicture, StraightCrossingAndBentPipesOnTheIsle) {
  TubesNet& net = *rec->economy->tubesNet;
  const int bx = (kDemoIsleX * 64 + 96) / 2, by = (kDemoIsleY * 64 + 64) / 2;
  net.LaySegment(bx - 6, by, bx + 6, by, nullptr, nullptr);
  net.LaySegment(bx, by - 5, bx, by + 5, nullptr, nullptr);
  net.LaySegment(bx + 6, by, bx + 9, by + 3, nullptr, nullptr);
  net.CreateRealTubes(rec, 0);

  int tubes = 0, solid = 0;
  for (Entity* e = rec->first_entity; e; e = e->next)
    if (auto* t = dynamic_cast<BTubeCenter*>(e)) {
      ++tubes;
      solid += t->IsSolid() ? 1 : 0;
    }
  std::printf("%d tube centres, %d solid\n", tubes, solid);
  EXPECT_GE(tubes, 25);
  EXPECT_GE(solid, 4);  // the ends, the crossing and the bend

  const Vec3 centre = PipeAxis(bx, by);
  const Vec3 eye = {centre.x - 40.0f, centre.y + 110.0f, centre.z - 150.0f}, target = centre;
  const std::vector<uint32_t> bare = Draw(eye, target, false, 3000.0f);
  const std::vector<uint32_t> pic = Draw(eye, target, true, 3000.0f);
  testsupport::WritePng(testsupport::TestOutputDir("tubes") + "/pipes.png", kSceneW, kSceneH, pic.data());
  // The straight run's pipe between the crossing and its west end.
  int sx = 0, sy = 0;
  ASSERT_TRUE(testsupport::ScreenPoint(PipeAxis(bx - 3, by), kSceneW, kSceneH, &sx, &sy));
  const size_t at = size_t(sy) * kSceneW + size_t(sx);
  std::printf("pipe at (%d,%d): %06x over %06x; %d pixels of pipes\n", sx, sy, pic[at] & 0xFFFFFFu,
              bare[at] & 0xFFFFFFu, objecttest::Differing(pic, bare));
  EXPECT_NE(pic[at] & 0xFFFFFFu, bare[at] & 0xFFFFFFu);
  EXPECT_GT(objecttest::Differing(pic, bare), 1500);
}

}  // namespace
