// m1's buildings leaving their owner's nets and products going into carriers: a producing
// factory given to the other player and then destroyed while both economies tick, and a
// factory's product made straight into the harbour. Run these under SAN=1 too: a net that kept
// a freed building shows as a use after free at the next economy tick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "editor/MapEditor.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/d3d7/RecordingSystem.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

class M1Nets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    std::filesystem::create_directories(std::filesystem::path(dir.path()) / "save/work");
    m1 = std::make_unique<testsupport::DemoMission>(&fake, &log, 640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234));
    ASSERT_TRUE(m1->started);
    // Past the first frames, whose economy tick is skipped.
    Frames(8);
    ASSERT_NE(Record(0).economy, nullptr);
    ASSERT_NE(Record(1).economy, nullptr);
    // Nothing of the loaded isle marks the buildings the tubes join; the check a drawn tube runs does.
    Record(0).economy->CheckHQConnections();
    for (int r : {RES_STEEL, RES_SPECIAL_STEEL, RES_ENERGY, RES_WATER})
      Record(0).resources[r] = Record(0).capacities[r] * 0.5f;
  }
  void TearDown() override { m1.reset(); }
  void Frames(int n, float step = 0.25f) { testsupport::RunFrames(n, &m1->time, step); }
  static PlayerRecord& Record(int p) { return thePlayerTable().records[p]; }
  template <class T = Entity>
  static T* Find(int player, const char* name) {
    for (Entity* e = Record(player).first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->name == name) return dynamic_cast<T*>(e);
    return nullptr;
  }
  static bool Listed(int player, const Entity* x) {
    for (Entity* e = Record(player).first_entity; e; e = e->next)
      if (e == x) return true;
    return false;
  }

  testsupport::TempProgramDir dir{true};
  std::string log;
  d3d7::RecordingSystem fake;
  std::unique_ptr<testsupport::DemoMission> m1;
};

TEST_F(M1Nets, AFactoryGivenToTheOtherPlayerLeavesTheOldNetsAndDiesInTheNewOnes) {
  auto* factory = Find<BuildingBase>(0, "lightweaponfactory");
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(factory->state, Working);
  ASSERT_TRUE(Record(0).economy->Holds(factory));
  factory->props.AddCreation(GetUnitTemplate("buggy", true), 1);
  factory->props.work_state = 1;
  Frames(8);  // producing

  ASSERT_TRUE(MapEditor::SetObjectOwner(factory, 1));
  EXPECT_EQ(factory->props.owner, 1);
  EXPECT_FALSE(Listed(0, factory));
  EXPECT_TRUE(Listed(1, factory));
  EXPECT_FALSE(Record(0).economy->Holds(factory));
  EXPECT_TRUE(Record(1).economy->Holds(factory));
  Frames(8);  // both economies tick with it in the new owner's nets

  factory->StartDestruction(0.5f);
  EXPECT_FALSE(Record(0).economy->Holds(factory));
  EXPECT_FALSE(Record(1).economy->Holds(factory));
  const uint32_t id = factory->props.id;
  Frames(12);
  EXPECT_EQ(theGameServer().FindEntityById(id), nullptr);
  EXPECT_EQ(theGameState, GS_InGame);
}

TEST_F(M1Nets, AProductForTheHarbourIsMadeInsideIt) {
  auto* factory = Find<BuildingBase>(0, "lightweaponfactory");
  Entity* harbour = Find(0, "harbor");
  const UnitTemplate* buggy = GetUnitTemplate("buggy", true);
  ASSERT_TRUE(factory && harbour && buggy);
  // The local player's weapon factories deliver to the first harbour.
  factory->SetDefaultCreationTarget();
  ASSERT_EQ(factory->props.creation_target, static_cast<int>(harbour->props.id));
  harbour->props.tube_connected = 1;
  ASSERT_TRUE(harbour->HasCargoSpaceFor(buggy));
  // m1's harbour holds a ship already.
  const size_t before = harbour->props.cargo.size();
  factory->props.AddCreation(buggy, 1);
  factory->props.work_state = 1;
  for (int i = 0; i < 400 && harbour->props.cargo.size() == before; ++i) Frames(1);
  ASSERT_EQ(harbour->props.cargo.size(), before + 1);
  Entity* product = harbour->props.cargo.back();
  EXPECT_EQ(product->tmpl, buggy);
  EXPECT_EQ(product->props.owner, 0);
  EXPECT_EQ(product->props.transp_id, static_cast<int>(harbour->props.id));
  EXPECT_EQ(product->props.GridMode(), GRID_MODE_NONE);
  // A unit stands on a 3-unit raster.
  EXPECT_LT(std::abs(product->props.x - harbour->props.x), 3);
  EXPECT_LT(std::abs(product->props.y - harbour->props.y), 3);
  EXPECT_TRUE(factory->props.creations.empty());
  // It stays inside while the game runs on.
  Frames(4);
  EXPECT_EQ(product->props.transp_id, static_cast<int>(harbour->props.id));
}

}  // namespace
