// A building's life on a small land grid with the game clock set by hand: site, levelling,
// construction from the stocks, work, dismantling, the copy on a second machine, the save line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <memory>
#include <string>

#include "buildings/BuildingBase.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "render/ConstAnim.h"
#include "scenario/GameOptions.h"
#include "services/GameConstants.h"
#include "terrain/GridCluster.h"

namespace {

class BuildingSite : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    // Land at level 50 everywhere: a flat site.
    GridCluster* cluster = grid->get_cluster_at(128, 128);
    for (int i = 0; i < 4096; ++i) cluster->heights[i] = 50;
    factory = Template(50, TEMPLATE_BUILDING);
    factory->footprint.length = factory->footprint.width = 32;
    factory->create_unit.amounts[0] = 100;  // water
    factory->create_unit.amounts[1] = 200;  // energy
    factory->create_unit.amounts[2] = 300;  // steel
    factory->create_unit.amounts[3] = 400;  // high steel
    factory->create_unit.time = 100;
    for (int p = 0; p < 2; ++p)
      for (float& stock : thePlayerTable().records[p].resources) stock = 100000.0f;
    Clock(10.0f);
  }
  void TearDown() override {
    theGameServer().NetworkGameActive = false;
    EntityWorld::TearDown();
  }

  static void Clock(float t) { theFrameClock().gameTime = t; }
  float* Stocks(int player = 0) { return thePlayerTable().records[player].resources; }

  // A placed building of the player, controlled here.
  BuildingBase* Site(int player = 0) {
    BuildingBase* b = Make<BuildingBase>(player, factory);
    b->is_local = 1;
    b->props.health = b->props.health_max = 100;
    b->SetPosition(160, 160, 50, true, false);
    b->StartConstruction();
    return b;
  }
  // A site already under construction from time 10.
  BuildingBase* Building(int creators, int player = 0) {
    BuildingBase* b = Site(player);
    b->state = UnderConstruction;
    b->last_step_time = 10.0f;
    b->working_creators = creators;
    return b;
  }
  static void Run(BuildingBase* b, float until, float step = 1.0f) {
    for (float t = theFrameClock().gameTime + step; t <= until + 1e-3f; t += step) {
      Clock(t);
      b->Update(t);
    }
  }

  std::unique_ptr<Grid> grid;
  UnitTemplate* factory = nullptr;
  LogCapture log;
};

TEST_F(BuildingSite, AFlatSiteIsClearedWaitsFiveSecondsAndIsLevelledInOneFrame) {
  BuildingBase* b = Site();
  EXPECT_EQ(b->state, AwaitingCreator);
  EXPECT_EQ(b->levelling_total, 0u);
  EXPECT_EQ(b->target_level, 50u);
  EXPECT_EQ(b->build_time, 100u);
  b->Update(10.0f);
  EXPECT_EQ(b->state, AwaitingCreator);  // no creator yet
  b->working_creators = 1;
  b->Update(10.0f);
  EXPECT_EQ(b->state, SiteClearing);
  Clock(15.0f);
  b->Update(15.0f);
  EXPECT_EQ(b->state, SiteClearing);
  Clock(15.1f);
  b->Update(15.1f);
  EXPECT_EQ(b->state, Levelling);
  Clock(15.2f);
  b->Update(15.2f);
  EXPECT_EQ(b->state, UnderConstruction);
  EXPECT_NE(log.Text().find("state 2 -> 3"), std::string::npos);
}

TEST_F(BuildingSite, AHillIsLevelledToItsAverageStepByStep) {
  BuildingBase* b = Make<BuildingBase>(0, factory);
  b->is_local = 1;
  b->SetPosition(160, 160, 50, true, false);
  // One sample of the levelling rectangle stands 10 levels high.
  b->RecomputeLevellingRect();
  *grid->get_height_ptr(static_cast<unsigned>(b->level_x + 1), static_cast<unsigned>(b->level_y + 1)) = 60;
  b->StartConstruction();
  const uint32_t samples = b->level_w * b->level_h;
  EXPECT_EQ(b->target_level, static_cast<uint32_t>((50.0 * samples + 10) / samples + 0.5));
  EXPECT_EQ(b->levelling_total, 10u);
  b->state = Levelling;
  b->last_step_time = 10.0f;
  b->working_creators = 1;
  // Ten steps a second per creator; a step on a level sample only moves the cursor on, so the
  // cursor reaches the hill (the eighth sample) with the seventh step.
  Clock(11.0f);
  b->Update(11.0f);
  EXPECT_EQ(b->levelling_done, 4u);
  EXPECT_EQ(b->state, Levelling);
  Clock(11.7f);
  b->Update(11.7f);
  EXPECT_EQ(b->state, UnderConstruction);
  EXPECT_EQ(*grid->get_height_ptr(static_cast<unsigned>(b->level_x + 1), static_cast<unsigned>(b->level_y + 1)), 50);
}

TEST_F(BuildingSite, ConstructionSpeedFollowsCreatorsAndStocks) {
  struct Case {
    const char* what;
    int creators;
    float steel, highSteel;  // stocks; the others are plenty
    float progress;          // after 10 s
    uint8_t lackSteel, lackHighSteel;
  } cases[] = {
      {"one creator", 1, 1e5f, 1e5f, 10.0f, 0, 0},
      {"two creators double the speed", 2, 1e5f, 1e5f, 20.0f, 0, 0},
      {"no creator freezes it", 0, 1e5f, 1e5f, 0.0f, 0, 0},
      // A second's demand of high steel is 4: a stock of 2 covers half a step, then nothing.
      {"no steel stops it", 1, 0.0f, 1e5f, 0.0f, 2, 0},
  };
  for (const Case& c : cases) {
    Clock(10.0f);
    Stocks()[RES_STEEL] = c.steel;
    Stocks()[RES_SPECIAL_STEEL] = c.highSteel;
    BuildingBase* b = Building(c.creators);
    Run(b, 20.0f);
    EXPECT_NEAR(b->progress, c.progress, 1e-3f) << c.what;
    EXPECT_EQ(b->lack[kLackSteel], c.lackSteel) << c.what;
    EXPECT_EQ(b->lack[kLackHighSteel], c.lackHighSteel) << c.what;
  }
  // Half the demand of one second halves the step and draws what the step used.
  Clock(10.0f);
  Stocks()[RES_STEEL] = 1e5f;
  Stocks()[RES_SPECIAL_STEEL] = 2.0f;
  const float water = Stocks()[RES_WATER];
  BuildingBase* b = Building(1);
  Run(b, 11.0f);
  EXPECT_NEAR(b->progress, 0.5f, 1e-4f);
  EXPECT_EQ(b->lack[kLackHighSteel], 1);
  EXPECT_NEAR(Stocks()[RES_SPECIAL_STEEL], 0.0f, 1e-4f);
  EXPECT_NEAR(water - Stocks()[RES_WATER], 0.5f, 1e-3f);  // half of a second's 1
}

TEST_F(BuildingSite, AFinishedBuildingWorksAndIsCountedInTheTree) {
  BuildingBase* b = Building(2);
  Run(b, 60.0f);
  EXPECT_EQ(b->state, Working);
  EXPECT_FLOAT_EQ(b->GetBuildProgress(), 1.0f);
  Run(b, 61.0f);
  EXPECT_TRUE(b->flags & kBuildingCountedInTree);
  // Everything was drawn: T seconds of demand.
  EXPECT_NEAR(100000.0f - Stocks()[RES_SPECIAL_STEEL], 400.0f, 0.5f);
}

TEST_F(BuildingSite, AReadyMadeBuildingShowsItsAnimationAndNeedsNoCreator) {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(110));
  BuildingBase* b = Make<BuildingBase>(0, factory);
  b->is_local = 1;
  b->construction_anim = anim.get();
  b->flags |= kBuildingReadyMade;
  b->SetPosition(160, 160, 50, true, false);
  b->StartConstruction();
  EXPECT_EQ(b->state, UnderConstruction);
  EXPECT_EQ(b->build_time, 5u);  // trunc(110 / 25 + 0.9)
  const float steel = Stocks()[RES_STEEL];
  Run(b, 14.0f);
  EXPECT_EQ(b->state, UnderConstruction);
  EXPECT_EQ(b->props.frame, 88u);  // trunc(110 x 4) / 5
  Run(b, 15.0f);
  EXPECT_EQ(b->state, Working);
  EXPECT_EQ(Stocks()[RES_STEEL], steel);
  EXPECT_TRUE(b->flags & kBuildingKlayworRemoved);
}

TEST_F(BuildingSite, DemolishingAnUnfinishedBuildingDismantlesFromWhereItStood) {
  BuildingBase* b = Building(1);
  b->progress = 40.0f;
  Clock(20.0f);
  b->AdvanceBuildState(0);
  EXPECT_EQ(b->state, Dismantling);
  EXPECT_EQ(b->build_time, 20u);                  // trunc(100 / 5)
  EXPECT_FLOAT_EQ(b->progress, 20.0f - 40.0f / 5);  // T' - 0.4 T / 5
}

TEST_F(BuildingSite, DismantlingRefundsPartOfTheCostByHealth) {
  BuildingBase* b = Site();
  b->state = Working;
  b->props.health = 50;
  b->AdvanceBuildState(0);
  EXPECT_EQ(b->state, DismantleOrdered);
  EXPECT_EQ(b->build_time, 20u);
  const float before[RES_COUNT] = {Stocks()[0], Stocks()[1], Stocks()[2], Stocks()[3], Stocks()[4], Stocks()[5]};
  b->working_creators = 1;
  b->Update(10.0f);
  EXPECT_EQ(b->state, Dismantling);
  EXPECT_FALSE(b->props.flags & kEntityFlagSelectable);
  Run(b, 20.0f);  // half of T'
  // health / max x amount x f x ratio, f = 0.5
  EXPECT_NEAR(Stocks()[RES_WATER] - before[RES_WATER], 0.5f * 100 * 0.5f * BuildingDestruction_WaterRatio, 1e-2f);
  EXPECT_NEAR(Stocks()[RES_ENERGY] - before[RES_ENERGY], 0.5f * 200 * 0.5f * BuildingDestruction_EnergyRatio, 1e-2f);
  EXPECT_NEAR(Stocks()[RES_STEEL] - before[RES_STEEL], 0.5f * 300 * 0.5f * BuildingDestruction_SteelRatio, 1e-2f);
  EXPECT_NEAR(Stocks()[RES_SPECIAL_STEEL] - before[RES_SPECIAL_STEEL],
              0.5f * 400 * 0.5f * BuildingDestruction_HighSteelRatio, 1e-2f);
  CallTraceClear();
  Run(b, 30.0f);
  char line[64];
  std::snprintf(line, sizeof line, "GameServer::DestroyEntity %08x", b->props.id);
  EXPECT_EQ(Trace("GameServer::DestroyEntity"), std::vector<std::string>{line});
}

// A cancel (1) undoes only a dismantle order no creator has taken up; anywhere else it changes
// nothing, where a demolish request (0) would have destroyed or dismantled the building.
TEST_F(BuildingSite, ACancelOnlyStopsADismantleOrder) {
  for (int s = AwaitingCreator; s <= Dismantling; ++s) {
    BuildingBase* b = Site();
    b->state = s;
    b->progress = 10.0f;
    CallTraceClear();
    b->AdvanceBuildState(1);
    EXPECT_EQ(b->state, s == DismantleOrdered ? static_cast<int>(Working) : s) << s;
    EXPECT_FLOAT_EQ(b->progress, 10.0f) << s;
    EXPECT_EQ(b->build_time, 100u) << s;
    EXPECT_TRUE(Trace("GameServer::DestroyEntity").empty()) << s;
  }
}

TEST_F(BuildingSite, TheCopyOnAnotherMachineFollowsTheSentPerMille) {
  theGameServer().NetworkGameActive = true;
  BuildingBase* a = Building(2);
  BuildingBase* copy = Building(0, 1);
  copy->is_local = 0;
  Stocks(1)[RES_STEEL] = 0.0f;  // the copy never draws, whatever its owner holds
  const float copyStocks = Stocks(1)[RES_WATER];
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "GameServer::ChangeEntityParam %08x ", a->props.id);
  int sent = 0;
  for (float t = 10.5f; t <= 62.0f && copy->state != Working; t += 0.5f) {
    CallTraceClear();
    Clock(t);
    a->Update(t);
    for (const std::string& line : Trace(prefix)) {
      int kind = 0, value = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + std::strlen(prefix), "%d %d", &kind, &value), 2);
      copy->ApplyNetCommand(kind, value);
      ++sent;
    }
    copy->Update(t);
    if (copy->state != Working) {
      EXPECT_LE(copy->progress, a->progress + 1e-3f);
    }
  }
  EXPECT_GT(sent, 10);
  EXPECT_EQ(a->state, Working);
  EXPECT_EQ(copy->state, Working);
  EXPECT_EQ(Stocks(1)[RES_WATER], copyStocks);
  // A lower per mille changes nothing; parameter 0 applies the upgrade level.
  const float fraction = copy->remote_fraction;
  copy->ApplyNetCommand(2, 100);
  EXPECT_EQ(copy->remote_fraction, fraction);
  copy->ApplyNetCommand(0, 2);
  EXPECT_EQ(copy->props.upgrade, 2);
  // Dismantling on the copy: it neither refunds nor destroys.
  copy->ApplyNetCommand(3, 0);
  EXPECT_EQ(copy->state, DismantleOrdered);
  copy->working_creators = 1;
  CallTraceClear();
  const float steel = Stocks(1)[RES_STEEL];
  Run(copy, 100.0f);
  EXPECT_EQ(Stocks(1)[RES_STEEL], steel);
  EXPECT_TRUE(Trace("GameServer::DestroyEntity").empty());
}

// ---- The save line ----

std::string Lines(BuildingBase* b) {
  std::string text;
  b->Save(&text);
  return text;
}

TEST_F(BuildingSite, TheSaveLineHoldsTheConstructionStateAndReadsBackToTheSameLines) {
  BuildingBase* b = Building(2);
  Run(b, 30.0f);  // 40 %
  b->level_x = -1;
  b->spawn_delay = 3.5f;
  const std::string saved = Lines(b);
  EXPECT_NE(saved.find("\twork_state 1;\n\tbuilding_data2 1;\n\tbuilding_data 0x00000000 0x00000000 0x00000000 "
                       "0x00000000 0x00000000 0x00000064 0x00000000 0x00000032 0x00000000 10.000000 30.000000 "
                       "40.000000 0.000000 0xffffffff "),
            std::string::npos)
      << saved;
  BuildingBase* loaded = Make<BuildingBase>(0, factory);
  LoadSavedLines(loaded, saved);
  EXPECT_EQ(loaded->state, UnderConstruction);
  EXPECT_FLOAT_EQ(loaded->progress, 40.0f);
  EXPECT_EQ(loaded->level_x, -1);
  EXPECT_EQ(loaded->spawn_delay, 0.0f);
  EXPECT_EQ(loaded->working_creators, 2);
  // The building's own lines; the root's position is placed by the object loader.
  const auto Own = [](const std::string& text) { return text.substr(text.find("\twork_state")); };
  EXPECT_EQ(Own(Lines(loaded)), Own(saved));

  // Loaded 100 s later, the pause is not counted: the building goes on from 40 %.
  loaded->is_local = 1;
  loaded->prev_time = 30.0f;
  loaded->RebaseTimers(130.0f);
  Clock(130.0f);
  loaded->Update(130.0f);
  EXPECT_FLOAT_EQ(loaded->progress, 40.0f);
  Run(loaded, 131.0f);
  EXPECT_FLOAT_EQ(loaded->progress, 42.0f);
}

// A building_data line of 32 zeros with some values (numbered from 1) replaced.
std::string DataLine(std::initializer_list<std::pair<int, const char*>> values) {
  std::string v[32];
  for (std::string& s : v) s = "0";
  for (const auto& [i, text] : values) v[i - 1] = text;
  std::string line = "\tbuilding_data";
  for (const std::string& s : v) line += " " + s;
  return line + ";\n";
}

TEST_F(BuildingSite, SaveLinesAreReadAsTheirBits) {
  struct Case {
    const char* what;
    std::string lines;
    int state;
    uint32_t buildTime;
    float progress;
    bool logged;
  } cases[] = {
      {"a decimal 1 in a flag's place", DataLine({{1, "1"}, {6, "0x64"}}), 0, 100, 0.0f, false},
      {"a bad state", DataLine({{6, "0x64"}, {12, "50.0"}, {20, "0x9"}}), Dismantling, 100, 50.0f, true},
      {"T of 0", DataLine({{12, "50.0"}}), 0, 1, 1.0f, true},
      {"a site of 2^32 tiles", DataLine({{6, "0x64"}, {25, "0xFFFFFFFF"}, {26, "0xFFFFFFFF"}}), 0, 100, 0.0f, true},
  };
  for (const Case& c : cases) {
    BuildingBase* b = Make<BuildingBase>(0, factory);
    log.Reset();
    LoadSavedLines(b, c.lines);
    EXPECT_FALSE(b->flags & kBuildingSiteTilesLaid) << c.what;
    EXPECT_EQ(b->state, c.state) << c.what;
    EXPECT_EQ(b->build_time, c.buildTime) << c.what;
    EXPECT_FLOAT_EQ(b->progress, c.progress) << c.what;
    EXPECT_EQ(log.Text().find("out of range") != std::string::npos, c.logged) << c.what << log.Text();
    EXPECT_LE(b->area_w, 64u) << c.what;
    EXPECT_LE(b->area_h, 64u) << c.what;
  }
  // A decimal in an integer place: 1 gives 0x3F800000.
  BuildingBase* b = Make<BuildingBase>(0, factory);
  LoadSavedLines(b, DataLine({{6, "0x64"}, {7, "1"}}));
  EXPECT_EQ(b->levelling_total, 0x3F800000u);
  // A switched-off building that the automatic switch may turn on again.
  LoadSavedLines(b, "\twork_state 0;\n\tbuilding_data2 1;\n");
  EXPECT_EQ(b->props.work_state, 0);
  EXPECT_TRUE(b->props.flags & kEntityFlagSwitchedOn);
  LoadSavedLines(b, "\tbuilding_data2 0;\n");
  EXPECT_FALSE(b->props.flags & kEntityFlagSwitchedOn);
}

// The automatic switch looks only at the resources of its mask: a building that is on goes off
// above the options' high water mark, one that is off goes on below the low one (here 80 % and
// 20 %); only where the player allows it and only for the local player's buildings.
TEST_F(BuildingSite, TheAutomaticSwitchFollowsTheStoresOfItsMask) {
  GameOptions& options = theGameOptions();
  EXPECT_EQ(options.lowWaterMark, 60.0f);  // the options' start values
  EXPECT_EQ(options.highWaterMark, 90.0f);
  const GameOptions saved = options;
  options.lowWaterMark = 20.0f;
  options.highWaterMark = 80.0f;
  struct Case {
    const char* what;
    uint32_t mask;
    int resource;  // filled to `fill` % of its store, the others to 50 %
    float fill;
    bool on, allowed;
    int owner;
    bool onAfter;
  } cases[] = {
      {"iron full: off", 2, RES_IRON, 90, true, true, 0, false},
      {"aldinium full: off", 4, RES_ALDINIUM, 90, true, true, 0, false},
      {"energy full: off", 8, RES_ENERGY, 90, true, true, 0, false},
      {"steel full: off", 16, RES_STEEL, 90, true, true, 0, false},
      {"high steel full: off", 32, RES_SPECIAL_STEEL, 90, true, true, 0, false},
      {"water full: off", 1, RES_WATER, 90, true, true, 0, false},
      {"water low: on", 1, RES_WATER, 10, false, true, 0, true},
      {"one of two resources full is enough", 2 | 1, RES_WATER, 90, true, true, 0, false},
      {"a full store outside the mask", 2, RES_WATER, 90, true, true, 0, true},
      {"at the high mark: stays on", 2, RES_IRON, 80, true, true, 0, true},
      {"at the low mark: stays off", 2, RES_IRON, 20, false, true, 0, false},
      {"low while on: stays on", 2, RES_IRON, 10, true, true, 0, true},
      {"full while off: stays off", 2, RES_IRON, 90, false, true, 0, false},
      {"switched off by hand: never on again", 2, RES_IRON, 10, false, false, 0, false},
      {"another player's building", 2, RES_IRON, 90, true, true, 1, true},
  };
  for (const Case& c : cases) {
    for (int p = 0; p < 2; ++p) {
      PlayerRecord& rec = thePlayerTable().records[p];
      for (int r = 0; r < RES_COUNT; ++r) {
        rec.capacities[r] = 1000.0f;
        rec.resources[r] = r == c.resource ? c.fill * 10.0f : 500.0f;
      }
    }
    BuildingBase* b = Make<BuildingBase>(c.owner, factory);
    b->props.work_state = c.on ? 1 : 0;
    b->props.flags = c.allowed ? (b->props.flags | kEntityFlagSwitchedOn) : (b->props.flags & ~kEntityFlagSwitchedOn);
    b->AutoSwitch(c.mask);
    EXPECT_EQ(b->props.work_state != 0, c.onAfter) << c.what;
    EXPECT_EQ((b->props.flags & kEntityFlagSwitchedOn) != 0, c.allowed) << c.what;
  }
  options = saved;
}

}  // namespace
