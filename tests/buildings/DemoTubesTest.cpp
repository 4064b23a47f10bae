// The demo mission's tubes through the economy controller: loaded from the mission, the
// headquarters reaches every building but the aldinium mine, and a save in "save\work" reads back
// the same.
#include "TubesFixture.h"
#include "ai/EAIController.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"

namespace {

class DemoTubes : public TubesFixture {
 protected:
  void TearDown() override {
    theGrid = nullptr;
    rec->economy->Release();
    TubesFixture::TearDown();
  }
};

TEST_F(DemoTubes, HeadquartersReachesAllButTheAldiniumMine) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  dir.WriteFile("save/work/keep", "");
  Grid grid("data\\scenarios\\demo\\m1", "data\\scenarios\\demo\\m1", "default");
  theGrid = &grid;
  // The human player's buildings of the demo isle, by tile.
  BuildingBase* hq = Building(4144, 4128, 62, "economyhq");
  std::vector<BuildingBase*> joined = {hq};
  for (auto [x, y] : std::vector<std::pair<int, int>>{{4146, 4126}, {4161, 4131}, {4131, 4122}, {4135, 4122},
                                                      {4139, 4122}, {4148, 4122}, {4131, 4118}, {4135, 4118},
                                                      {4139, 4118}, {4148, 4118}, {4152, 4118}})
    joined.push_back(Building(x, y));
  BuildingBase* aldinium = Building(4121, 4117, 49, "aldiniummine");

  EAIController& eai = *rec->economy;
  eai.OnLoad(0);
  ASSERT_NE(eai.tubes_net, nullptr);
  ASSERT_NE(eai.tubes_net->main_groups, nullptr);
  eai.CheckHQConnections();
  for (BuildingBase* b : joined) EXPECT_EQ(b->props.tube_connected, 1) << b->props.x;
  EXPECT_EQ(aldinium->props.tube_connected, 0);
  EXPECT_EQ(log.Text().find("building connected: aldiniummine"), std::string::npos);
  // Every building is in the plan once.
  int planned = 0;
  for (BuildingPlanEntry* p = eai.tubes_net->building_plan; p; p = p->next) ++planned;
  EXPECT_EQ(planned, 13);

  // Saved into "save\work", which the next load prefers.
  eai.OnSave();
  const std::string saved = dir.ReadFile("save/work/eaipaths0");
  ASSERT_FALSE(saved.empty());
  EXPECT_FALSE(dir.ReadFile("save/work/eaipthpl0").empty());
  EXPECT_FALSE(dir.ReadFile("save/work/eaibldpl0").empty());
  eai.Release();
  for (BuildingBase* b : joined) b->props.tube_connected = 0;
  eai.OnLoad(0);
  eai.CheckHQConnections();
  for (BuildingBase* b : joined) EXPECT_EQ(b->props.tube_connected, 1);
  eai.OnSave();
  EXPECT_EQ(dir.ReadFile("save/work/eaipaths0"), saved);

  // A building removed leaves the net; the headquarters' group forgets it.
  eai.RemoveBuilding(hq);
  for (BuildingBase* b : joined) EXPECT_EQ(b->props.tube_connected, 0);
}

}  // namespace
