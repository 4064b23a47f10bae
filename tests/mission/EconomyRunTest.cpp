// m1's economy over five minutes of game time on the injected clock, as fast as the machine runs
// it: the mines dig, the steel works smelt, a factory, the academy and the shipyard work through
// orders placed as a player places them, and the landing pad mends the damaged aircraft. Each step
// and the stocks go to build/test-output/economy/log.txt, pictures of the working buildings beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BAcademy.h"
#include "buildings/BAirports.h"
#include "buildings/BProducers.h"
#include "buildings/BShipyard.h"
#include "buildings/BuildingBase.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "scenario/UnitTemplate.h"
#include "services/StrFormat.h"
#include "support/DemoDevice.h"
#include "support/DemoMissionSession.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "support/WorldPicture.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

using namespace d3d7;

namespace {

constexpr int kW = 640, kH = 480;
constexpr float kStep = 0.25f;
constexpr float kNear = 110.0f;  // the pictures' distance from a building

// The player's first building or unit of a template, by name.
template <class T = Entity>
T* Find(int player, const char* name) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == name) return dynamic_cast<T*>(e);
  return nullptr;
}

int CountOf(int player, const UnitTemplate* t) {
  int n = 0;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) n += e->tmpl == t ? 1 : 0;
  return n;
}

// The iron and aldinium of the deposit cell under an entity, as the mines read it.
void DepositUnder(const Entity* e, float* iron, float* aldinium) {
  *iron = *aldinium = 0.0f;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
  if (const GridCluster* c = theGrid->get_cluster(gx, gy))
    c->get_deposits(static_cast<int>((gx >> 3) & 7), static_cast<int>((gy >> 3) & 7), iron, aldinium);
}

// A picture of a building from the south-west, a little above it.
std::vector<uint32_t> Picture(const std::string& out, const char* file, const Entity* e, float distance,
                              testsupport::WorldLayers layers = {}) {
  const Vec3 at = e->props.anim_position;
  const Vec3 eye = {at.x - distance * 0.3f, at.y + distance * 0.9f, at.z - distance};
  std::vector<uint32_t> px = testsupport::DrawWorld(kW, kH, eye, at, layers);
  testsupport::WritePng(out + "/" + file, kW, kH, px.data());
  return px;
}

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
  return n;
}

TEST(EconomyRun, FiveMinutesOfTheDemoMissionsEconomy) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string general, story;
  const std::string out = testsupport::TestOutputDir("economy");
  std::map<std::string, float> doneAt;  // each step of the run and when it happened
  {
    testsupport::DemoMissionSession m1(&general, kW, kH);
    ASSERT_TRUE(m1.started);
    PlayerRecord& owner = thePlayerTable().records[0];
    float* stocks = owner.resources;
    auto tellStocks = [&](const char* when) {
      StrAppendFormat(&story, "%6.1f s %s: iron %.0f, aldinium %.0f, steel %.0f, high steel %.0f, energy %.0f, water %.0f\n",
                      m1.time, when, stocks[RES_IRON], stocks[RES_ALDINIUM], stocks[RES_STEEL],
                      stocks[RES_SPECIAL_STEEL], stocks[RES_ENERGY], stocks[RES_WATER]);
    };
    auto step = [&](const std::string& what) {
      if (doneAt.count(what)) return;
      doneAt[what] = m1.time;
      StrAppendFormat(&story, "%6.1f s: %s\n", m1.time, what.c_str());
      tellStocks("   stocks");
    };

    auto* ironMine = Find<BIronOreMine>(0, "ironoremine");
    auto* aldiniumMine = Find<BAldiniumMine>(0, "aldiniummine");
    auto* steelWorks = Find<BSteelWorks>(0, "steelworks");
    auto* factory = Find<BuildingBase>(0, "lightweaponfactory");
    auto* academy = Find<BAcademy>(0, "academy");
    auto* shipyard = Find<BShipyard>(0, "shipyard");
    auto* pad = Find<BSmallAirport>(0, "smallairport");
    auto* windmill = Find<BWindmill>(0, "windmill");
    auto* solar = Find<BSolarPowerPlant>(0, "solarpowerplant");
    auto* plant = Find<BPowerPlant>(0, "powerplant");
    Entity* aircraft = Find(0, "genom");
    ASSERT_TRUE(ironMine && aldiniumMine && steelWorks && factory && academy && shipyard && pad && windmill &&
                solar && plant && aircraft);
    // The aircraft comes damaged, not dead.
    EXPECT_GT(aircraft->props.health, 0);
    EXPECT_LT(aircraft->props.health, aircraft->props.health_max);

    // The mines stand on their ore.
    float iron = 0, aldinium = 0;
    DepositUnder(ironMine, &iron, &aldinium);
    EXPECT_GT(iron, 0.0f);
    const float ironAtStart = iron;
    DepositUnder(aldiniumMine, &iron, &aldinium);
    EXPECT_GT(aldinium, 0.0f);
    const float aldiniumAtStart = aldinium;
    StrAppendFormat(&story, "deposits: iron %.0f under the iron mine, aldinium %.0f under the aldinium mine\n",
                    ironAtStart, aldiniumAtStart);

    // The start-up frames, then the orders a player gives. m1 starts poor: stocks for them.
    testsupport::RunFrames(8, &m1.time, kStep);
    // Nothing of the loaded isle marks which buildings the tubes join to the headquarters; the
    // check a player's first drawn tube runs does.
    ASSERT_NE(owner.economy, nullptr);
    owner.economy->CheckHQConnections();
    // Half of each store, so that the steel works has room for its steel.
    for (int r : {RES_STEEL, RES_SPECIAL_STEEL, RES_ENERGY, RES_WATER}) stocks[r] = owner.capacities[r] * 0.5f;
    tellStocks("start");
    for (BuildingBase* b : std::initializer_list<BuildingBase*>{ironMine, aldiniumMine, steelWorks, factory, academy, shipyard, pad})
      StrAppendFormat(&story, "%s: state %d, work %d, tube %d, energy %d, delay %g, last work %.1f\n",
                      b->tmpl->name.c_str(), b->state, b->props.work_state, b->props.tube_connected,
                      b->props.energy_connected, double(b->work_delay), b->last_work_time);

    const UnitTemplate* unit = GetUnitTemplate("buggy", true);
    const UnitTemplate* ship = GetUnitTemplate("wrecker", true);
    ASSERT_TRUE(unit && ship);
    const int units = CountOf(0, unit), ships = CountOf(0, ship);
    factory->props.AddCreation(unit, 1);
    factory->props.work_state = 1;
    factory->props.creation_target = -1;  // out by its own door
    shipyard->props.AddCreation(ship, 1);
    shipyard->props.work_state = 1;

    // The first item an academy page offers, clicked as on the panel: technologies first.
    const UnitTemplate* research = nullptr;
    academy->props.work_state = 1;
    for (int page : {2, 1, 0}) {
      academy->ListResearchable(page);
      StrAppendFormat(&story, "academy page %d offers %d\n", page, academy->pages[page].count);
      if (research || academy->pages[page].count == 0) continue;
      research = BAcademy::PageTemplate(page, academy->pages[page].ids[0]);
      if (page == 2) academy->OnTechTabClick(academy->pages[page].ids[0], 0, 0);
      if (page == 1) academy->OnBuildingTabClick(academy->pages[page].ids[0], 0, 0);
      if (page == 0) academy->OnUnitTabClick(academy->pages[page].ids[0], 0, 0);
      StrAppendFormat(&story, "research ordered: %s (%zu queued)\n", research ? research->name.c_str() : "?",
                      academy->props.creations.size());
    }
    ASSERT_NE(research, nullptr) << story;
    ASSERT_FALSE(academy->props.creations.empty()) << story;
    const ItemsNet* tree = owner.economy ? owner.economy->GetItemsNet() : nullptr;
    ASSERT_NE(tree, nullptr);
    const int doneKind = tree->GetMaxDoneKind(research);

    // The damaged aircraft beside the landing pad: repair ordered from the pad's page.
    const int aircraftHealth = aircraft->props.health;
    pad->ScanServiceTargets();  // as its panel does when the player selects the pad
    StrAppendFormat(&story, "pad lists %d units, can repair the aircraft: %d\n", pad->service_list->Count(),
                    pad->CanRepair(aircraft) ? 1 : 0);
    pad->OnCommand(kCmdServiceRepair);
    pad->ExecuteTargetAction(aircraft);
    StrAppendFormat(&story, "repair ordered: %s at %d of %d\n", aircraft->tmpl->name.c_str(), aircraftHealth,
                    aircraft->props.health_max);

    const float from = m1.time;
    const uint32_t aircraftId = aircraft->props.id;
    float steelMade = 0.0f;
    bool rotorTurned = false;
    const float rotorAt = windmill->rotor_angle;
    const float steelAtStart = stocks[RES_STEEL];
    float leastSteel = steelAtStart;
    int frame = 0;
    while (m1.time - from < 300.0f - 1e-3f && theGameState == GS_InGame) {
      testsupport::RunFrames(1, &m1.time, kStep);
      ++frame;
      DepositUnder(ironMine, &iron, &aldinium);
      if (iron < ironAtStart) step("iron ore mined");
      DepositUnder(aldiniumMine, &iron, &aldinium);
      if (aldinium < aldiniumAtStart) step("aldinium mined");
      steelMade += steelWorks->props.produced[RES_STEEL];
      if (steelMade > 0.0f) step("steel made");
      if (CountOf(0, unit) > units) step("factory produced " + unit->name);
      if (CountOf(0, ship) > ships) step("shipyard launched " + ship->name);
      if (academy->props.creations.empty() && tree->GetMaxDoneKind(research) > doneKind)
        step("academy finished " + research->name);
      Entity* a = theGameServer().FindEntityById(aircraftId);
      if (a && a->props.health > aircraftHealth) step("aircraft repaired to " + std::to_string(a->props.health));
      if (windmill->rotor_angle != rotorAt) rotorTurned = true;
      // m1 lays no tube to the aldinium mine and none and no rail to the shipyard: joined directly,
      // as a player's drawn tube and relay post would join them.
      for (BuildingBase* b : {static_cast<BuildingBase*>(aldiniumMine), static_cast<BuildingBase*>(shipyard)})
        b->props.tube_connected = b->props.energy_connected = 1;
      leastSteel = std::min(leastSteel, stocks[RES_STEEL]);
      if (frame % 240 == 0) tellStocks("every minute");
    }
    ASSERT_EQ(theGameState, GS_InGame);
    tellStocks("after five minutes");
    // The orders took steel; the headquarters and the steel works gave it back over the minutes.
    EXPECT_LT(leastSteel, steelAtStart);
    EXPECT_GT(stocks[RES_STEEL], leastSteel);
    StrAppendFormat(&story, "steel works made %.0f steel; windmill rotor %s, speed %.2f\n", steelMade,
                    rotorTurned ? "turned" : "stood", windmill->rotor_speed);
    StrAppendFormat(&story, "nodes: windmill rotor %d head %d, steel works %d %d %d %d\n", windmill->rotor_node,
                    windmill->head_node, steelWorks->effect_nodes[0], steelWorks->effect_nodes[1],
                    steelWorks->effect_nodes[2], steelWorks->effect_nodes[3]);

    // The demo models carry the nodes the working buildings turn and light.
    EXPECT_GE(windmill->rotor_node, 0);
    EXPECT_GE(windmill->head_node, 0);
    EXPECT_TRUE(rotorTurned);
    for (int n : steelWorks->effect_nodes) EXPECT_GE(n, 0);

    // The working buildings close up; the power plant's beams drawn against a frame without them.
    Picture(out, "windmill.png", windmill, 0.6f * kNear);
    Picture(out, "solar_panel.png", solar, kNear);
    Picture(out, "shipyard_buoys.png", shipyard, 0.6f * kNear);
    Picture(out, "steelworks_smoke.png", steelWorks, kNear);
    const std::vector<uint32_t> beams = Picture(out, "powerplant_beams.png", plant, kNear, {true, false, true});
    const std::vector<uint32_t> noBeams = Picture(out, "powerplant_without_beams.png", plant, kNear, {true, false, false});
    if (plant->beams_present) {
      EXPECT_GT(Differing(beams, noBeams), 50);
    }
  }
  std::ofstream(out + "/log.txt") << story;
  std::ofstream(out + "/general_log.txt") << general;

  // Every step of the run happens within the five minutes.
  for (const char* must : {"iron ore mined", "aldinium mined", "steel made", "factory produced buggy",
                           "academy finished", "shipyard launched wrecker", "aircraft repaired"}) {
    bool seen = false;
    for (const auto& [what, when] : doneAt) seen = seen || what.rfind(must, 0) == 0;
    EXPECT_TRUE(seen) << must << "\n" << story;
  }
  EXPECT_NE(story.find("every minute"), std::string::npos);
}

}  // namespace
