// The power stations' energy by aldinium, daylight and tide, their moving parts and the power
// plant's beams; the military headquarters, pillboxes and walls.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "buildings/BProducers.h"
#include "buildings/BStructures.h"
#include "core/EngineServices.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/CrDevice.h"
#include "render/MapEnvironment.h"
#include "scenario/UnitCreation.h"
#include "services/FileLibrary.h"
#include "services/GameConstants.h"
#include "services/LogCapture.h"
#include "support/DemoDevice.h"
#include "support/NodeModel.h"
#include "terrain/GridRay.h"

namespace {

using testsupport::NamedNodeModel;

constexpr float kPi = 3.14159265358979f;

// A building whose supply rate the test sets.
template <typename B>
class Rated : public B {
 public:
  float GetWorkRate() override { return rate; }
  float rate = 1.0f;
};

class PowerWorld : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    for (float& c : Rec().capacities) c = 1e9f;
    for (float& r : Rec().resources) r = 0.0f;
  }
  void TearDown() override {
    theGrid = nullptr;
    grid_.reset();
    theMapEnvironment().moon_brightness = 0.0f;
    EntityWorld::TearDown();
  }
  static PlayerRecord& Rec() { return thePlayerTable().records[0]; }
  // Built, connected, powered and on, owned by player 0, with the model's nodes bound.
  template <typename T>
  T* Place(int type, const NamedNodeModel* model = nullptr, int owner = 0) {
    T* b = Make<T>(owner, Template(type, TEMPLATE_BUILDING));
    b->state = Working;
    b->props.tube_connected = b->props.energy_connected = b->props.work_state = 1;
    b->props.flags &= ~kEntityFlagSwitchedOn;  // no automatic switching in the way
    if (model) theEngineServices().SetEntityModel(b, model->anim.get());
    b->InitModel();
    return b;
  }
  Grid* MakeGrid() {
    grid_ = LandGrid();
    return grid_.get();
  }
  int RayCount() const {
    int n = 0;
    for (const GridRay* r = grid_->active_rays(); r; r = r->next) ++n;
    return n;
  }
  static void NetworkSpeed(int speed) {
    theGameServer().NetworkGameActive = speed != 0;
    theGameOptions().mpGameSpeed = speed;
  }

 private:
  std::unique_ptr<Grid> grid_;
};

// ---- Power plant ----

using PowerPlant = PowerWorld;

TEST_F(PowerPlant, BurnsAldiniumIntoEnergyForTheNet) {
  struct Case {
    const char* what;
    float aldinium, rate;
    int speed;
    bool full;  // the energy store at its capacity
    float used, energy;
    int lack;
    bool animates;
  };
  const Case cases[] = {
      {"plenty", 10.0f, 1.0f, 0, false, 0.2f, 2.0f, 0, true},
      {"a tenth left", 0.1f, 1.0f, 0, false, 0.1f, 1.0f, 1, true},
      {"none left", 0.0f, 1.0f, 0, false, 0.0f, 0.0f, 2, true},
      {"half speed", 10.0f, 2.0f, 0, false, 0.1f, 1.0f, 0, true},
      {"starved of supply", 10.0f, 0.0f, 0, false, 0.0f, 0.0f, 0, false},
      {"network speed 2", 10.0f, 1.0f, 2, false, 0.2f, 4.8f, 0, true},
      {"full store", 10.0f, 1.0f, 0, true, 0.0f, 2.0f, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (float& r : Rec().resources) r = 0.0f;
    Rec().production_totals[RES_ENERGY] = 0.0f;
    Rec().capacities[RES_ENERGY] = c.full ? 0.0f : 1e9f;
    NetworkSpeed(c.speed);
    auto* plant = Place<Rated<BPowerPlant>>(57);
    plant->rate = c.rate;
    plant->props.energy_received = 8.0f;
    plant->props.water_received = 4.0f;
    Rec().resources[RES_ALDINIUM] = c.aldinium;
    plant->last_work_time = 2.0f;
    plant->DoWork(3.0f);

    EXPECT_FLOAT_EQ(Rec().resources[RES_ALDINIUM], c.aldinium - c.used);
    EXPECT_FLOAT_EQ(plant->props.produced[RES_ENERGY], c.energy);
    EXPECT_FLOAT_EQ(Rec().production_totals[RES_ENERGY], c.energy);
    EXPECT_EQ(Rec().resources[RES_ENERGY], 0.0f);  // for the energy net, never the stock itself
    // Only a full store gives back what it was delivered, and only the water.
    EXPECT_FLOAT_EQ(Rec().resources[RES_WATER], c.full ? 4.0f : 0.0f);
    EXPECT_EQ(plant->lack[kLackAldinium], c.lack);
    EXPECT_EQ((plant->props.flags & kEntityFlagAnimates) != 0, c.animates);
    EXPECT_EQ(plant->last_work_time, 3.0f);
  }
  NetworkSpeed(0);
}

TEST_F(PowerPlant, IdleWithoutTubesYetSwitchesItselfBackOn) {
  auto* plant = Place<BPowerPlant>(57);
  Rec().resources[RES_ALDINIUM] = 10.0f;
  plant->props.tube_connected = 0;
  plant->props.flags |= kEntityFlagAnimates;
  plant->last_work_time = 2.0f;
  plant->DoWork(3.0f);
  EXPECT_EQ(plant->props.flags & kEntityFlagAnimates, 0u);
  EXPECT_EQ(plant->props.produced[RES_ENERGY], 0.0f);
  EXPECT_EQ(Rec().resources[RES_ALDINIUM], 10.0f);

  // Switched off while the energy was plentiful, it comes back on by itself once the store runs
  // low, although an unswitched plant does no work.
  plant->props.flags |= kEntityFlagSwitchedOn;
  plant->props.tube_connected = 1;
  plant->props.work_state = 0;
  Rec().capacities[RES_ENERGY] = 100.0f;
  Rec().resources[RES_ENERGY] = 10.0f;
  plant->DoWork(4.0f);
  EXPECT_EQ(plant->props.work_state, 1);
  EXPECT_EQ(plant->props.produced[RES_ENERGY], 0.0f);
}

class PowerPlantBeams : public PowerWorld {
 protected:
  PowerPlantBeams()
      : model_({{"beam_center", {0, 0, 9}},
                {"beam_00", {3, 3, 6}},
                {"beam_01", {-3, 3, 6}},
                {"beam_02", {-3, -3, 6}},
                {"beam_03", {3, -3, 6}}}) {}
  NamedNodeModel model_;
};

TEST_F(PowerPlantBeams, FourBeamsWhileOnAndConnected) {
  MakeGrid();
  auto* plant = Place<BPowerPlant>(57, &model_);
  EXPECT_EQ(plant->beam_center_node, model_.anim->find_node("beam_center"));
  EXPECT_EQ(plant->beam_nodes[3], model_.anim->find_node("beam_03"));
  plant->Update(1.0f);
  plant->Update(1.1f);
  ASSERT_EQ(RayCount(), 4);
  for (const GridRay* r = theGrid->active_rays(); r; r = r->next) {
    EXPECT_EQ(r->type, 7);
    EXPECT_EQ(r->colour, 0x0000FFFFu);
    EXPECT_EQ(r->end, -1.0f);
    EXPECT_EQ(r->a.object.entity, plant);
    EXPECT_EQ(r->a.object.node, plant->beam_center_node);
  }
  plant->props.tube_connected = 0;
  plant->Update(1.2f);
  EXPECT_EQ(RayCount(), 0);
  EXPECT_EQ(plant->beams_present, 0);
  plant->props.tube_connected = 1;
  plant->Update(1.3f);
  EXPECT_EQ(RayCount(), 4);

  // A new model: the beams go with the old one and come back on the next update.
  NamedNodeModel other({{"beam_center", {0, 0, 5}}});
  theEngineServices().SetEntityModel(plant, other.anim.get());
  EXPECT_EQ(RayCount(), 0);
  plant->BindMeshNodes();
  plant->Update(1.4f);
  EXPECT_EQ(RayCount(), 4);
  EXPECT_EQ(plant->beam_nodes[0], -1);

  // Deleted without a collapse, it takes its beams along.
  auto gone = std::make_unique<BPowerPlant>();
  gone->tmpl = plant->tmpl;
  gone->state = Working;
  gone->props.work_state = gone->props.tube_connected = 1;
  gone->Update(1.5f);
  EXPECT_EQ(RayCount(), 8);
  gone.reset();
  EXPECT_EQ(RayCount(), 4);
}

// The collapse takes the beams away once; what the grid hands out afterwards belongs to others.
TEST_F(PowerPlantBeams, ACollapsingPlantRemovesNothingTwice) {
  MakeGrid();
  LogCapture log;
  auto* plant = Place<BPowerPlant>(57, &model_);
  plant->Update(1.0f);
  ASSERT_EQ(RayCount(), 4);
  plant->StartDestruction(5.0f);
  EXPECT_EQ(RayCount(), 0);
  EXPECT_EQ(plant->beams_present, 1);

  // Another owner's rays reuse the freed records.
  const RayEndpoint a = RayEndpoint::AtPoint({0, 0, 0}), b = RayEndpoint::AtPoint({10, 0, 0});
  GridRay* others[4];
  for (GridRay*& r : others) r = theGrid->add_ray(&a, &b, 0, 0x00FF00u, -1.0f, 0.0f, 1.0f, 1.0f);

  plant->props.work_state = 0;  // switched off ...
  plant->Update(1.5f);
  plant->props.tube_connected = 0;  // ... and cut off from the headquarters
  plant->Update(2.0f);
  plant->UnbindMeshNodes();  // a model change
  plant->props.work_state = plant->props.tube_connected = 1;
  plant->Update(2.5f);  // and back on: still no new beams on a collapsing plant

  // The grid recycles its records, so look at what each ray is, not only where it lives.
  EXPECT_EQ(RayCount(), 4);
  int kept = 0;
  for (const GridRay* r = theGrid->active_rays(); r; r = r->next) {
    for (GridRay* o : others) kept += r == o;
    EXPECT_EQ(r->colour, 0x00FF00u);
    EXPECT_EQ(r->a.kind, 1);
  }
  EXPECT_EQ(kept, 4);
  EXPECT_EQ(log.Count("removing of unknown ray"), 0);
}

// ---- Solar power plant ----

class SolarPlant : public PowerWorld {
 protected:
  SolarPlant() : model_({{"Stlp", {0, 0, 8}}, {"Panel", {0, 0, 10}}}) {}
  NamedNodeModel model_;
};

TEST_F(SolarPlant, DaylightByWeatherAndTemperature) {
  struct Case {
    const char* what;
    bool night;
    int weather;
    float temperature;
    int speed;
    float perSecond;
  };
  const Case cases[] = {
      {"sunny at 35", false, WEATHER_SUNNY, 35.0f, 0, 16.0f},
      {"sunny at 15", false, WEATHER_SUNNY, 15.0f, 0, 10.0f},
      {"sunny at -5", false, WEATHER_SUNNY, -5.0f, 0, 16.0f},
      {"cloudy", false, WEATHER_CLOUDY, 15.0f, 0, 8.0f},
      {"rain", false, WEATHER_RAINY, 15.0f, 0, 6.0f},
      {"snow as rain", false, WEATHER_SNOWY, 15.0f, 0, 6.0f},
      {"sunny, network speed 1", false, WEATHER_SUNNY, 15.0f, 1, 14.0f},
      {"night", true, WEATHER_SUNNY, 35.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rec().production_totals[RES_ENERGY] = 0.0f;
    theGameStateStruct().night = c.night;
    theGameStateStruct().currentWeather.type = c.weather;
    theGameStateStruct().currentWeather.temperature = c.temperature;
    NetworkSpeed(c.speed);
    auto* solar = Place<BSolarPowerPlant>(59);
    solar->last_work_time = 2.0f;
    solar->DoWork(4.0f);
    EXPECT_NEAR(solar->props.produced[RES_ENERGY], 2.0f * c.perSecond, 1e-4f);
    EXPECT_NEAR(Rec().production_totals[RES_ENERGY], 2.0f * c.perSecond, 1e-4f);
    EXPECT_NE(solar->props.flags & kEntityFlagAnimates, 0u);
  }
  NetworkSpeed(0);
}

TEST_F(SolarPlant, TheNightRateHasNoSpeedFactorAndIsNotCounted) {
  const float saved = SolarPowerPlant_EnergyPerSecond_Night;
  SolarPowerPlant_EnergyPerSecond_Night = 1.5f;
  theGameStateStruct().night = 1;
  NetworkSpeed(2);
  auto* solar = Place<BSolarPowerPlant>(59);
  solar->last_work_time = 2.0f;
  solar->DoWork(4.0f);
  NetworkSpeed(0);
  SolarPowerPlant_EnergyPerSecond_Night = saved;
  EXPECT_FLOAT_EQ(solar->props.produced[RES_ENERGY], 3.0f);
  EXPECT_EQ(Rec().production_totals[RES_ENERGY], 0.0f);

  // Unbuilt it makes nothing, but its clock runs on.
  solar->state = UnderConstruction;
  solar->props.produced[RES_ENERGY] = 0.0f;
  solar->DoWork(5.0f);
  EXPECT_EQ(solar->props.produced[RES_ENERGY], 0.0f);
  EXPECT_EQ(solar->last_work_time, 5.0f);
}

TEST_F(SolarPlant, PoleAndPanelFollowTheSunAtMostEveryFourSeconds) {
  MapEnvironment& env = theMapEnvironment();
  env.day_length = 100.0f;
  env.time_of_day = 50.0f;  // noon: the panel tilted most
  env.sun_dir = {1.0f, -1.0f, 0.0f};
  auto* solar = Place<BSolarPowerPlant>(59, &model_);
  solar->props.direction = 4;  // facing angle 0
  ASSERT_GE(solar->pole_node, 0);
  ASSERT_GE(solar->panel_node, 0);
  const AnimPose* pose = solar->props.pose;
  ASSERT_NE(pose, nullptr);

  solar->Update(3.9f);
  EXPECT_EQ(pose->get_matrix(solar->pole_node), nullptr);
  solar->Update(4.1f);
  const Matrix4* pole = pose->get_matrix(solar->pole_node);
  const Matrix4* panel = pose->get_matrix(solar->panel_node);
  ASSERT_NE(pole, nullptr);
  ASSERT_NE(panel, nullptr);
  // A quarter turn about z toward the sun along x.
  EXPECT_NEAR(pole->m[0], 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(pole->m[1]), 1.0f, 1e-5f);
  EXPECT_NEAR(pole->m[10], 1.0f, 1e-5f);
  // 35 degrees about x, and lowered by 1.8.
  EXPECT_NEAR(panel->m[0], 1.0f, 1e-5f);
  EXPECT_NEAR(panel->m[5], std::cos(kPi * 35.0f / 180.0f), 1e-5f);
  EXPECT_NEAR(panel->m[13], -1.8f, 1e-5f);
  EXPECT_FLOAT_EQ(solar->last_orientation_time, 4.1f);

  // Evening: nothing moves until four seconds have passed.
  env.time_of_day = 80.0f;
  env.sun_dir = {0.0f, -1.0f, 1.0f};
  for (float t = 4.2f; t < 8.05f; t += 0.1f) solar->Update(t);
  EXPECT_NEAR(pose->get_matrix(solar->panel_node)->m[13], -1.8f, 1e-5f);
  solar->Update(8.2f);
  EXPECT_NEAR(pose->get_matrix(solar->panel_node)->m[13], 0.0f, 1e-5f);  // flat after sunset's start
  EXPECT_NEAR(pose->get_matrix(solar->pole_node)->m[0], 1.0f, 1e-5f);   // sun along z: no turn

  // Facing the other way (angle pi): the pole turns half round further.
  auto* other = Place<BSolarPowerPlant>(59, &model_);
  other->props.direction = 0;
  other->Update(5.0f);
  EXPECT_NEAR(other->props.pose->get_matrix(other->pole_node)->m[0], -1.0f, 1e-5f);

  // Unbuilt it stays as it stands.
  auto* site = Place<BSolarPowerPlant>(59, &model_);
  site->state = UnderConstruction;
  site->Update(10.0f);
  EXPECT_EQ(site->props.pose->get_matrix(site->pole_node), nullptr);
}

// ---- Tidal power plant ----

using TidalPlant = PowerWorld;

TEST_F(TidalPlant, EnergyFollowsTheTideAndTheWaves) {
  Grid* grid = MakeGrid();
  float* waves = grid->get_wave_params();
  waves[0] = 1.0f;
  waves[1] = 2.0f;
  struct Case {
    float tide;
    int speed;
    float energy;
  };
  const Case cases[] = {{0.0f, 0, 0.0f}, {0.5f, 0, 0.5f * 3.0f * 2.0f}, {1.0f, 2, 3.0f * 2.0f * 2.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tide);
    Rec().production_totals[RES_ENERGY] = 0.0f;
    theMapEnvironment().moon_brightness = c.tide;
    NetworkSpeed(c.speed);
    auto* tidal = Place<BTidalPowerPlant>(60);
    tidal->last_work_time = 2.0f;
    tidal->DoWork(4.0f);
    EXPECT_FLOAT_EQ(tidal->props.produced[RES_ENERGY], c.energy);
    EXPECT_FLOAT_EQ(Rec().production_totals[RES_ENERGY], c.energy);
    EXPECT_NE(tidal->props.flags & kEntityFlagAnimates, 0u);  // working, even without a tide
  }
  NetworkSpeed(0);
}

TEST_F(TidalPlant, RidesFourFifthsOfTheSwell) {
  Grid* grid = MakeGrid();
  float* waves = grid->get_wave_params();
  const float params[6] = {1.5f, 0.7f, 0.11f, 0.23f, 1.3f, 0.9f};
  for (int i = 0; i < 6; ++i) waves[i] = params[i];
  for (int i = 0; i < 1024; ++i) crSinTable[i] = static_cast<float>(std::sin(i * 2.0 * kPi / 1024.0));
  auto* tidal = Place<BTidalPowerPlant>(60);
  tidal->props.x = 37;
  tidal->props.y = 91;
  tidal->props.height = 12;
  for (float t : {0.5f, 2.25f}) {
    tidal->Update(t);
    const float swell = theEngineServices().GetWaveHeight(37.0f, 91.0f, t);
    EXPECT_NE(swell, 0.0f);
    EXPECT_FLOAT_EQ(tidal->props.anim_position.y, 12.0f + 0.8f * swell) << t;
  }
}

// ---- Military headquarters ----

class MilitaryHQ : public PowerWorld {
 protected:
  MilitaryHQ() : model_({{"panel", {3, 3, 9}}}, {"beam"}) {}
  NamedNodeModel model_;
};

TEST_F(MilitaryHQ, ThePanelTurnsOnlyWhileBuilt) {
  auto* hq = Place<BHQMilitary>(68, &model_);
  ASSERT_GE(hq->panel_node, 0);
  const float start = hq->panel_angle;
  EXPECT_GE(start, 0.0f);
  EXPECT_LE(start, 999.0f / 210.0f);

  hq->state = UnderConstruction;
  hq->build_time = 1000;  // arrives ready-made: finishes at its own pace, not within this test
  hq->Update(1.0f);
  hq->Update(2.0f);
  EXPECT_EQ(hq->panel_angle, start);
  EXPECT_EQ(hq->props.pose->get_matrix(hq->panel_node), nullptr);

  hq->state = Working;
  hq->Update(2.5f);  // shows the angle it had, then turns on by half a second's 2 rad/s
  EXPECT_NEAR(hq->panel_angle, std::fmod(start - 1.0f, 2.0f * kPi), 1e-5f);
  const Matrix4* m = hq->props.pose->get_matrix(hq->panel_node);
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->m[0], std::cos(start), 1e-5f);
  hq->Update(3.0f);
  EXPECT_NEAR(hq->props.pose->get_matrix(hq->panel_node)->m[0], std::cos(std::fmod(start - 1.0f, 2.0f * kPi)),
              1e-5f);
}

TEST_F(MilitaryHQ, TheBeamNeedsEnergyOnlyForTheLocalPlayer) {
  auto* mine = Place<BHQMilitary>(68, &model_);
  auto* theirs = Place<BHQMilitary>(68, &model_, 1);
  Rec().resources[RES_ENERGY] = 0.5f;
  thePlayerTable().records[1].resources[RES_ENERGY] = 0.0f;
  mine->Update(1.0f);
  theirs->Update(1.0f);
  EXPECT_FALSE(model_.Running(mine, "beam"));
  EXPECT_TRUE(model_.Running(theirs, "beam"));
  Rec().resources[RES_ENERGY] = 1.0f;
  mine->Update(1.1f);
  EXPECT_TRUE(model_.Running(mine, "beam"));
  Rec().resources[RES_ENERGY] = 0.9f;
  mine->Update(1.2f);
  EXPECT_FALSE(model_.Running(mine, "beam"));
}

// ---- Pillbox and wall ----

using Structures = PowerWorld;

TEST_F(Structures, APillboxTakesInfantryWhileSpaceLasts) {
  auto* pillbox = Place<BPillbox>(69);
  pillbox->props.cargo_capacity = 4;
  struct Case {
    int type, size, free;
    bool fits;
  };
  const Case cases[] = {
      {22, 1, 4, true},   // light infantry
      {44, 2, 2, true},   // a spy, exactly the space left
      {19, 3, 2, false},  // heavy infantry, too big for what is left
      {7, 1, 0, false},   // full
      {1, 1, 4, false},   // a vehicle, space or not
      {23, 0, 4, false},  // the scrap collector
  };
  for (const Case& c : cases) {
    UnitTemplate* t = Template(c.type, TEMPLATE_UNIT);
    t->cargo[1] = c.size;
    pillbox->props.cargo_free = c.free;
    EXPECT_EQ(pillbox->HasCargoSpaceFor(t), c.fits) << c.type;
  }
  EXPECT_FALSE(pillbox->HasCargoSpaceFor(nullptr));
  // Nothing asks it to recharge the units inside at the turn's start.
  EXPECT_EQ(pillbox->props.recharge_inside, 0);
}

TEST_F(Structures, AWallCannotBeSelectedAndHasNoTooltip) {
  auto* wall = Place<BWallSegment>(70);
  EXPECT_FALSE(wall->IsSelectable());
  SelectEntity(false, wall);  // a click on it
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  std::string text = "unchanged";
  EXPECT_FALSE(wall->GetTooltipText(&text));
  auto* post = Place<BEnergyRelayPost>(66);
  EXPECT_TRUE(post->IsSelectable());
}

// ---- Demo models ----

TEST_F(Structures, TheDemoModelsCarryTheNodesTheClassesTurnAndLight) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
  auto bind = [&](auto* b, const char* name) {
    const UnitTemplate* t = GetUnitTemplate(name, true);
    EXPECT_NE(t, nullptr) << name;
    if (!t || !t->FirstModel()) return false;
    b->tmpl = t;
    theEngineServices().SetEntityModel(b, t->FirstModel());
    return true;
  };
  auto* plant = Make<BPowerPlant>(0, Template(57, TEMPLATE_BUILDING));
  if (bind(plant, "powerplant")) {
    EXPECT_GE(plant->beam_center_node, 0);
    for (int node : plant->beam_nodes) EXPECT_GE(node, 0);
  }
  auto* solar = Make<BSolarPowerPlant>(0, Template(59, TEMPLATE_BUILDING));
  if (bind(solar, "solarpowerplant")) {
    EXPECT_GE(solar->pole_node, 0);
    EXPECT_GE(solar->panel_node, 0);
  }
  auto* hq = Make<BHQMilitary>(0, Template(68, TEMPLATE_BUILDING));
  if (bind(hq, "hqmilitary")) {
    EXPECT_GE(hq->panel_node, 0);
    EXPECT_GE(hq->beam_node, 0);
    hq->Update(1.0f);  // the local player has no energy: the beam stays off ...
    Rec().resources[RES_ENERGY] = 5.0f;
    hq->Update(1.1f);  // ... and lights once there is some
    EXPECT_GT(hq->props.node_effects[static_cast<size_t>(hq->beam_node)], 0);
  }
  for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
  ConstAnim::release_mission();
  theFileLibrary().UnmountAll();
}

}  // namespace
