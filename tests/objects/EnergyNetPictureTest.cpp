// m1's base of the demo isle with its energy net: which relay posts the rails reach, and the beams
// bright while there is energy and dim once the stock is drained (pictures under
// test-output/energy/).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "buildings/EnergyNet.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/IsleScene.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/BeamLight.h"
#include "support/PngWriter.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"
#include "units/UnitClasses.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

struct PlacedObject {
  std::string name;
  int x, z, direction;
};

// The plain objects of a player file: name, position and direction.
std::vector<PlacedObject> ReadPlayerFile(const std::string& path) {
  std::ifstream in(path);
  std::vector<PlacedObject> out;
  std::string line;
  PlacedObject* open = nullptr;
  while (std::getline(in, line)) {
    char name[64];
    int x, h, z, d;
    if (std::sscanf(line.c_str(), "object \"%63[^\"]\"", name) == 1) {
      out.push_back({name, 0, 0, 0});
      open = &out.back();
    } else if (line.rfind("object2", 0) == 0) {
      open = nullptr;
    } else if (open && std::sscanf(line.c_str(), " position %d %d %d;", &x, &h, &z) == 3) {
      open->x = x;
      open->z = z;
    } else if (open && std::sscanf(line.c_str(), " direction %d;", &d) == 1) {
      open->direction = d;
    }
  }
  return out;
}

class EnergyNetPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    LoadTemplateList(TEMPLATE_BUILDING);
  }
  void TearDown() override {
    if (EAIController* eai = thePlayerTable().records[0].economy)
      if (EnergyNet* net = eai->GetEnergyNet()) net->Clear();
    theViewInput().SelectedEntity = nullptr;
    IsleScene::TearDown();
  }
};

TEST_F(EnergyNetPicture, TheBaseOfM1IsJoinedAndItsBeamsDimWhenTheStockRunsOut) {
  const std::vector<PlacedObject> objects =
      ReadPlayerFile(testsupport::FixturePath("../../data-src/data/isles/demo/player0"));
  std::vector<Entity*> relays;
  Entity* windmill = nullptr;
  for (const PlacedObject& o : objects) {
    const UnitTemplate* t = GetUnitTemplate(o.name.c_str(), false);
    if (!t || t->kind != TEMPLATE_BUILDING) continue;
    Entity* e = PlaceOnIsle(o.name.c_str(), 0, o.x, o.z, o.direction);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->IsBuilding());
    static_cast<BuildingBase*>(e)->state = 4;
    e->props.work_state = 1;
    e->props.seen_mask = ~0u;
    if (o.name == "energyrelaypost") relays.push_back(e);
    if (o.name == "windmill") windmill = e;
  }
  // The base's post, then the three west of it.
  ASSERT_EQ(relays.size(), 4u);
  ASSERT_NE(windmill, nullptr);

  EAIController& eai = *thePlayerTable().records[0].economy;
  eai.OnLoad(thePlayerTable().get(0));
  const EnergyNet& net = *eai.GetEnergyNet();
  ASSERT_NE(net.root, nullptr);
  const EnergyLink* toFar = nullptr;
  for (const EnergyLink* l = net.links; l; l = l->next)
    if (l->to->building == relays[2]) toFar = l;
  EXPECT_EQ(relays[0]->props.energy_connected, 1);
  EXPECT_EQ(relays[1]->props.energy_connected, 1);
  // Linked only through the second post.
  EXPECT_EQ(relays[2]->props.energy_connected, 1);
  ASSERT_NE(toFar, nullptr);
  EXPECT_EQ(toFar->from->building, relays[1]);
  // 201 units from the second post: off the net.
  EXPECT_EQ(relays[3]->props.energy_connected, 0);
  EXPECT_EQ(windmill->props.energy_connected, 1);

  PlayerRecord& owner = thePlayerTable().records[0];
  const float start = 2000.0f;
  owner.resources[RES_ENERGY] = 500.0f;
  windmill->props.produced[RES_ENERGY] = 40.0f;
  eai.Tick(start);
  eai.Tick(start + 1.0f);
  EXPECT_EQ(net.beam_alpha, 255);
  const Vec3 target = {float(relays[1]->props.x + 60), 70.0f, float(relays[1]->props.y)};
  const Vec3 eye = {target.x, target.y + 260.0f, target.z + 300.0f};
  rays = true;
  const std::vector<uint32_t> bright = Draw(eye, target, true, start + 1.0f);
  // Drained: no stock, no wind.
  owner.resources[RES_ENERGY] = 0.0f;
  windmill->props.produced[RES_ENERGY] = 0.0f;
  eai.Tick(start + 2.0f);
  EXPECT_EQ(net.beam_alpha, 85);
  const std::vector<uint32_t> dim = Draw(eye, target, true, start + 1.0f);
  rays = false;
  const std::vector<uint32_t> none = Draw(eye, target, true, start + 1.0f);

  // Beams add light: each beam pixel is brighter than the scene without beams, and dimmer when dim.
  testsupport::ExpectBeamPictures(testsupport::TestOutputDir("energy") + "/beams", kSceneW, kSceneH, bright, dim, none);
}

}  // namespace
