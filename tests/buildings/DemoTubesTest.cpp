// The demo mission's tubes through the economy controller: loaded from the mission, the
// headquarters reaches every building its tubes end at, never the aldinium mine, and a save in
// "save\work" reads back the same.
#include <string>
#include <tuple>

#include "TubesFixture.h"
#include "ai/EAIController.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"
#include "units/UnitProjection.h"

namespace {

class DemoTubes : public TubesFixture {
 protected:
  // A building at world (x, z) with the footprint of the demo template in data\buildings\<where>.
  BuildingBase* Placed(const char* where, int x, int z, int type = 51, const char* name = "factory") {
    BuildingBase* b = Building(0, 0, type, name);
    UnitProjection footprint;
    EXPECT_EQ(footprint.load((std::string("data\\buildings\\") + where).c_str(), false), 0) << where;
    templates.back().footprint.length = static_cast<int>(footprint.width);
    templates.back().footprint.width = static_cast<int>(footprint.depth);
    b->props.x = x;
    b->props.y = z;
    b->ComputeArea();
    return b;
  }
  void TearDown() override {
    theGrid = nullptr;
    rec->economy->Release();
    TubesFixture::TearDown();
  }
};

TEST_F(DemoTubes, HeadquartersReachesTheBuildingsItsTubesEndAt) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  dir.WriteFile("save/work/keep", "");
  Grid grid("data\\scenarios\\demo\\m1", "data\\scenarios\\demo\\m1", "default");
  theGrid = &grid;
  // The human player's buildings of the demo isle as its player file places them, with their
  // footprints.
  BuildingBase* hq = Placed("economy\\EconomyHQ", 768, 512, 62, "economyhq");
  std::vector<BuildingBase*> joined = {hq};
  for (auto [where, x, z] : std::vector<std::tuple<const char*, int, int>>{
           {"economy\\IronOreMine", 984, 560},            {"economy\\PowerPlant", 576, 352},
           {"economy\\SpecialSteelWorks", 704, 352},      {"economy\\SteelWorks", 832, 352},
           {"factories\\AirplaneFactory", 960, 352},      {"factories\\LightWeaponFactory", 560, 416},
           {"factories\\MilitaryStructuresFactory", 624, 416}, {"military\\Academy", 688, 416},
           {"military\\BigAirport", 848, 432}})
    joined.push_back(Placed(where, x, z));
  // Left without tubes: the aldinium mine on purpose, the pump at the lake and the factory south
  // of the mine.
  BuildingBase* aldinium = Placed("economy\\AldiniumMine", 400, 336, 49, "aldiniummine");
  const std::vector<BuildingBase*> apart = {aldinium, Placed("economy\\PumpingStation", 832, 656),
                                            Placed("demo_factory", 1024, 672)};

  EAIController& eai = *rec->economy;
  eai.OnLoad(thePlayerTable().get(0));
  ASSERT_NE(eai.tubesNet, nullptr);
  ASSERT_NE(eai.tubesNet->main_groups, nullptr);
  eai.CheckHQConnections();
  for (BuildingBase* b : joined) EXPECT_EQ(b->props.tube_connected, 1) << b->props.x;
  for (BuildingBase* b : apart) EXPECT_EQ(b->props.tube_connected, 0) << b->props.x;
  EXPECT_EQ(log.Text().find("building connected: aldiniummine"), std::string::npos);
  // Every building is in the plan once.
  int planned = 0;
  for (BuildingPlanEntry* p = eai.tubesNet->building_plan; p; p = p->next) ++planned;
  EXPECT_EQ(planned, 13);

  // Saved into "save\work", which the next load prefers.
  eai.OnSave();
  const std::string saved = dir.ReadFile("save/work/eaipaths0");
  ASSERT_FALSE(saved.empty());
  EXPECT_FALSE(dir.ReadFile("save/work/eaipthpl0").empty());
  EXPECT_FALSE(dir.ReadFile("save/work/eaibldpl0").empty());
  eai.Release();
  for (BuildingBase* b : joined) b->props.tube_connected = 0;
  eai.OnLoad(thePlayerTable().get(0));
  eai.CheckHQConnections();
  for (BuildingBase* b : joined) EXPECT_EQ(b->props.tube_connected, 1);
  eai.OnSave();
  EXPECT_EQ(dir.ReadFile("save/work/eaipaths0"), saved);

  // A building removed leaves the net; the headquarters' group forgets it.
  eai.RemoveBuilding(hq);
  for (BuildingBase* b : joined) EXPECT_EQ(b->props.tube_connected, 0);
}

}  // namespace
