// m1's computer opponent as a new player meets it: the human only ends its turns, twenty of them.
// The opponent's economy builds and its factory produces; the scouts of its land spawn point and
// the riflemen its transports put ashore on the south coast hit the human's base. What each turn
// did, with the damage the units of its factory did, goes to build/test-output/ai/m1_opponent/
// turns.txt, with a picture of the map at the end (another seed: KORVANE_M1_SEED). Its first iron
// mine stands on the ore beside its base. As a player who holds out meets it, its steel works
// stands and turns the iron of its mines into steel until that ore is used (build/test-output/ai/
// m1_steel/steel.txt). m2's opponent, started directly and after m1, builds and produces
// (build/test-output/ai/m2_opponent, m2_after_m1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "buildings/BuildingBase.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "platform/video/VideoClip.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

using testsupport::Format;

constexpr int kHuman = 0, kComputer = 1;
constexpr int kTypeCreator = 10, kTypeSpider = 36, kTypeTubeCenter = 72;

bool IsBuilding(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING; }
bool Finished(const Entity* e) {
  const auto* b = dynamic_cast<const BuildingBase*>(e);
  return b && b->state == Working;
}

// Where the computer's units came from, as far as the watch of the frames can tell.
enum Origin { kAtStart, kSpawned, kShipped, kMade, kOrigins };
const char* const kOriginNames[kOrigins] = {"at the start", "spawned", "shipped", "made"};

struct Watch {
  std::set<uint32_t> atStart;          // the computer's units, and its buildings then finished
  std::set<uint32_t> shipped;          // seen aboard one of its transports
  std::set<uint32_t> bullets;          // already looked at
  int buildingDamage[kOrigins] = {};   // to the human's buildings, by the shooter's origin
  int unitDamage[kOrigins] = {};       // to the human's units

  explicit Watch() {
    for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next)
      if (e->IsUnit() || Finished(e)) atStart.insert(e->props.id);
  }
  Origin OriginOf(const Entity* e) const {
    if (atStart.count(e->props.id)) return kAtStart;
    if (shipped.count(e->props.id)) return kShipped;
    return e->props.ai_order == 0 ? kMade : kSpawned;
  }
  // Once a frame: who is aboard a transport, and the new shots of the computer's units.
  void Frame() {
    for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next)
      if (const Entity* c = e->IsUnit() ? e->Carrier() : nullptr; c && c->TypeId() == kTypeSpider)
        shipped.insert(e->props.id);
    for (BulletList::Node* n = theBulletList().Head(); n; n = n->next) {
      const Bullet* b = n->bullet;
      if (!b || !bullets.insert(b->serial).second) continue;
      const Entity* shooter = theGameServer().FindEntityById(b->attacker_id);
      if (!shooter || shooter->props.owner != kComputer || !shooter->IsUnit()) continue;
      const Origin origin = OriginOf(shooter);
      for (uint16_t i = 0; i < b->hits.Count() && i < b->damages.size(); ++i)
        if (const Entity* v = b->hits.Get(i); v && v->props.owner == kHuman)
          (IsBuilding(v) ? buildingDamage : unitDamage)[origin] += b->damages[i];
    }
  }
  // Buildings its economy placed and finished; units its factory made.
  int NewFinishedBuildings() const {
    int n = 0;
    for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next)
      n += Finished(e) && e->TypeId() != kTypeTubeCenter && !atStart.count(e->props.id);
    return n;
  }
  int MadeUnits() const {
    int n = 0;
    for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next)
      n += e->IsUnit() && e->TypeId() != kTypeCreator && OriginOf(e) == kMade;
    return n;
  }
};

// The iron and aldinium left in the deposit cell under a building, as its mine reads it; the
// cell's iron as the map gave it is added to ironGiven.
void DepositUnder(const Entity* e, float* iron, float* aldinium, float* ironGiven) {
  *iron = *aldinium = 0.0f;
  unsigned gx = 0, gy = 0;
  if (!theGrid) return;
  theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
  if (const GridCluster* c = theGrid->get_cluster(gx, gy)) {
    const int cx = static_cast<int>((gx >> 3) & 7), cy = static_cast<int>((gy >> 3) & 7);
    c->get_deposits(cx, cy, iron, aldinium);
    uint8_t given = 0, unused = 0;
    c->get_initial_deposits(cx, cy, &given, &unused);
    *ironGiven += 100.0f * given;
  }
}

double& TheVideoNow() {
  static double t = 0;
  return t;
}
double VideoClock() { return TheVideoNow(); }

// Frames of the campaign's script until it has started a mission, within a bound far above the
// frames its cutscenes take.
bool RunScriptToMission() {
  for (int frame = 0; frame < 2000 && theGameState != GS_InGame; ++frame) {
    TheVideoNow() += 1.01 / 15.0;
    RunFrame();
  }
  return theGameState == GS_InGame;
}

// One turn of each side: the human looks at the map for twenty seconds, then presses the end-turn
// button; the computer ends its own. frame runs once a frame. The computer's turns take what its
// units do, so the game's time comes mostly from the human's.
::testing::AssertionResult PlayRound(testsupport::DemoMission& m1, const std::function<void()>& frame) {
  for (int side = 0; side < 2; ++side) {
    const int begun = m1.turnsBegun;
    const bool human = theGameStateStruct().TurnAlliance() == thePlayerTable().records[kHuman].alliance;
    testsupport::RunLimits limits = testsupport::RunLimits::Frames(3000, 0.1f, true);
    limits.until = [&, endAt = m1.frames + 200] {
      frame();
      if (human && m1.frames >= endAt) {
        theGameServer().EndTurn(kHuman, -1);
        return true;
      }
      return m1.turnsBegun > begun;
    };
    if (::testing::AssertionResult r = m1.Run(limits); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

TEST(M1Opponent, TheComputerBuildsProducesLandsAndAttacksWhileTheHumanOnlyEndsTurns) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  // The economic AI builds, as the game's constants have it.
  options.constants = {{"EAI_IsActive", 1}};
  if (const char* s = std::getenv("KORVANE_M1_SEED")) options.seed = static_cast<unsigned>(std::atoi(s));
  const std::string out = testsupport::TestOutputDir("ai/m1_opponent");
  std::string text;
  constexpr int kHumanTurns = 20;
  // The turn (the human's, counted from 1) in which each thing was first seen; 0 for never.
  int built = 0, produced = 0, newUnitsHitTheBase = 0, landedPartyHit = 0;
  {
    testsupport::DemoMission m1(options);
    ASSERT_TRUE(m1.started);
    Watch watch;
    for (int round = 1; round <= kHumanTurns; ++round) {
      const ::testing::AssertionResult played = PlayRound(m1, [&] { watch.Frame(); });
      // The opponent may win on the way: the turns before count.
      if (theGameState == GS_MissionLost) break;
      ASSERT_TRUE(played) << "turn " << round;
      auto first = [round](int* at, bool seen) {
        if (seen && !*at) *at = round;
      };
      first(&built, watch.NewFinishedBuildings() > 0);
      first(&produced, watch.MadeUnits() > 0);
      first(&newUnitsHitTheBase,
            watch.buildingDamage[kSpawned] + watch.buildingDamage[kShipped] + watch.buildingDamage[kMade] > 0);
      first(&landedPartyHit, watch.buildingDamage[kShipped] + watch.unitDamage[kShipped] > 0);
      int units = 0, aboard = 0;
      for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next)
        if (e->IsUnit()) ++units, aboard += e->Carrier() != nullptr;
      text += Format("turn %2d, %.0f s: the computer has %d units (%d aboard, %d made), %d new buildings finished; "
                     "damage to the human's buildings | units by units",
                     round, static_cast<double>(m1.time), units, aboard, watch.MadeUnits(),
                     watch.NewFinishedBuildings());
      for (int o = 0; o < kOrigins; ++o)
        text += Format(" %s %d | %d;", kOriginNames[o], watch.buildingDamage[o], watch.unitDamage[o]);
      text += "\n";
    }
    testsupport::TopView view = testsupport::TopView::OfIsle(-1, 2);
    view.DrawTerrain();
    view.DrawEntities();
    ASSERT_FALSE(m1.SaveRun("m1_opponent", view, text).empty());
  }
  std::ofstream(out + "/turns.txt", std::ios::binary) << text;
  // Within the human's first ten turns the computer builds and units it did not start with hit the
  // human's buildings. Its factory waits until the first phase of its plan stands (the mines, the
  // pumping station and the steel works): it produces within fifteen.
  EXPECT_TRUE(built && built <= 10) << text;
  EXPECT_TRUE(produced && produced <= 15) << text;
  EXPECT_TRUE(newUnitsHitTheBase && newUnitsHitTheBase <= 10) << text;
  // Later the riflemen its transports put ashore join in. The units of its factory gather and
  // patrol on its side of the hills and hit the player's buildings only where one of their posts
  // happens to come within reach of the airplane factory: on some seeds they never do in twenty
  // turns, so the test does not count on it.
  EXPECT_TRUE(landedPartyHit) << text;
}

// m2's opponent has no spawn points, so no new entity of its own restarts its plan: a building of
// its first phase without a site held the plan there, and it built and made nothing for the whole
// mission. Started directly and as the campaign goes on after a won m1, it builds a building and its
// factory makes a unit within its first twenty turns.
TEST(M2Opponent, BuildsAndProducesWithinItsFirstTwentyTurns) {
  testsupport::TempProgramDir dir;
  constexpr int kTurns = 20, kM1Rounds = 8;
  for (const bool afterM1 : {false, true}) {
    SCOPED_TRACE(afterM1 ? "after m1" : "started directly");
    // A mission's end unmounts the archive.
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    testsupport::DemoMissionOptions options;
    options.constants = {{"EAI_IsActive", 1}};
    options.mission = afterM1 ? "m1" : "m2";
    std::string text;
    int built = 0, produced = 0;
    {
      testsupport::DemoMission m(options);
      ASSERT_TRUE(m.started);
      if (afterM1) {
        // The campaign from its start, as the main menu's entry starts it: its cutscenes (on a
        // clock that moves a video frame a frame), m1, and when m1 is won, m2.
        pvideo::VideoClip::SetClockForTests(VideoClock);
        ASSERT_EQ(SelectScenario("demo", true), 0);
        ASSERT_TRUE(RunScriptToMission());
        ASSERT_EQ(theMissionLoader().currentMission, "m1");
        BriefingPlayer::ClearSteps();
        for (int round = 1; round <= kM1Rounds; ++round) ASSERT_TRUE(PlayRound(m, [] {})) << "m1, round " << round;
        theGameState = GS_MissionWon;
        MissionEndHandOver(GS_MissionWon);
        ASSERT_TRUE(RunScriptToMission());
        pvideo::VideoClip::SetClockForTests(nullptr);
        ASSERT_EQ(theMissionLoader().currentMission, "m2");
        BriefingPlayer::ClearSteps();
      }
      Watch watch;
      for (int turn = 1; turn <= kTurns && !(built && produced); ++turn) {
        ASSERT_TRUE(PlayRound(m, [&] { watch.Frame(); })) << "turn " << turn;
        if (!built && watch.NewFinishedBuildings() > 0) built = turn;
        if (!produced && watch.MadeUnits() > 0) produced = turn;
        const EAIController* eai = thePlayerTable().records[kComputer].economy;
        text += Format("turn %2d, %.0f s: %d new buildings finished, %d units made, plan phase %d\n", turn,
                       static_cast<double>(m.time), watch.NewFinishedBuildings(), watch.MadeUnits(),
                       eai && eai->planner ? eai->planner->phase : -1);
      }
      testsupport::TopView view = testsupport::TopView::OfIsle(-1, 2);
      view.DrawTerrain();
      view.DrawEntities();
      ASSERT_FALSE(m.SaveRun(afterM1 ? "m2_after_m1" : "m2_opponent", view, text).empty());
    }
    EXPECT_TRUE(built) << text;
    EXPECT_TRUE(produced) << text;
  }
}

// m1's opponent has one cell of iron of its own, beside its base. Its first iron mine stands there,
// nearer its headquarters than any building of the player's: when the cell lay under its power
// plant, the mine went to the hills' iron inside the player's base, 250 units west of the
// headquarters, and drew its builders and tubes across the player's side.
TEST(M1Opponent, ItsFirstIronMineStandsOnTheOreBesideItsBase) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.constants = {{"EAI_IsActive", 1}};
  options.aiLogFiles = false;
  testsupport::DemoMission m1(options);
  ASSERT_TRUE(m1.started);
  auto firstMine = []() -> const Entity* {
    for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next)
      if (e->TypeId() == EAIController::kTypeIronMine) return e;
    return nullptr;
  };
  // Its plan orders the mine in its first steps; the bound is far above them.
  testsupport::RunLimits limits = testsupport::RunLimits::Frames(3000);
  limits.until = [&] { return firstMine() != nullptr; };
  ASSERT_TRUE(m1.Run(limits));
  const Entity* mine = firstMine();
  const Entity* hq = thePlayerTable().records[kComputer].economy->EconomyHQ();
  ASSERT_NE(hq, nullptr);
  float iron = 0.0f, aldinium = 0.0f, given = 0.0f;
  DepositUnder(mine, &iron, &aldinium, &given);
  EXPECT_GT(given, 0.0f) << "the mine stands on no iron";
  auto distance = [mine](const Entity* e) {
    return std::hypot(float(e->props.x - mine->props.x), float(e->props.y - mine->props.y));
  };
  const Entity* nearest = nullptr;
  for (Entity* e = thePlayerTable().records[kHuman].first_entity; e; e = e->next)
    if (IsBuilding(e) && (!nearest || distance(e) < distance(nearest))) nearest = e;
  ASSERT_NE(nearest, nullptr);
  EXPECT_LT(distance(hq), distance(nearest))
      << "the computer's iron mine at (" << mine->props.x << ", " << mine->props.y << ") stands " << distance(hq)
      << " from its headquarters and " << distance(nearest) << " from the player's " << nearest->tmpl->name;
}

// The opponent's economy on its iron: the cell beside its base, which its first mine empties, and
// a site on the hills' iron for a later mine of its plan where the game has left one free (chance
// decides that, so the test does not count on there being none). The steel works of the first
// phase of its plan stands by the fortieth turn and turns that iron into steel: more than the iron
// it started with and the headquarters' trickle could give. Once the ore under its mines is used its
// steel runs out as the economy has it, with only the trickle left; the watch counts iron as
// exhausted only when no ore is left under its mines. Turns are counted as the game's alliance
// turns, two a round. Another seed: KORVANE_M1_SEED.
TEST(M1Opponent, ItsSteelWorksStandsAndTurnsTheIronOfItsMineIntoSteelUntilTheOreIsUsed) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.constants = {{"EAI_IsActive", 1}};
  if (const char* s = std::getenv("KORVANE_M1_SEED")) options.seed = static_cast<unsigned>(std::atoi(s));
  const std::string out = testsupport::TestOutputDir("ai/m1_steel");
  constexpr int kRounds = 22, kTurnFrom = 40;
  // The record as the mission has it (the table is made anew when it starts).
  auto computer = []() -> PlayerRecord& { return thePlayerTable().records[kComputer]; };
  auto ofType = [&computer](int type) {
    std::vector<const BuildingBase*> found;
    for (Entity* e = computer().first_entity; e; e = e->next)
      if (e->TypeId() == type)
        if (const auto* b = dynamic_cast<const BuildingBase*>(e)) found.push_back(b);
    return found;
  };
  auto works = [&ofType] { return ofType(EAIController::kTypeSteelWorks); };
  // Iron ore left under the opponent's mines, and what the map gave them.
  float oreGiven = 0.0f;
  auto oreLeft = [&] {
    float left = 0.0f;
    oreGiven = 0.0f;
    for (const BuildingBase* b : ofType(EAIController::kTypeIronMine)) {
      float iron = 0.0f, aldinium = 0.0f;
      DepositUnder(b, &iron, &aldinium, &oreGiven);
      left += iron;
    }
    return left;
  };
  std::string text;
  int lastRound = 0, standingFrom = 0, minedFrom = 0, usedFrom = 0;
  float made = 0.0f, ironAtStart = 0.0f, endTime = 0.0f;
  {
    testsupport::DemoMission m1(options);
    ASSERT_TRUE(m1.started);
    ironAtStart = computer().resources[RES_IRON];
    for (int round = 1; round <= kRounds; ++round) {
      float madeNow = 0.0f;
      const ::testing::AssertionResult played =
          PlayRound(m1, [&] { for (const BuildingBase* b : works()) madeNow += b->props.produced[RES_STEEL]; });
      // The opponent may win on the way: the rounds before count.
      if (theGameState == GS_MissionLost) break;
      ASSERT_TRUE(played) << "round " << round;
      lastRound = round;
      made += madeNow;
      endTime = m1.time;
      std::string sites;
      for (const BuildingBase* b : works()) {
        sites += Format(" %s%s", b->state == Working ? "stands" : Format("site %.0f%%", 100.0 * b->GetBuildProgress()).c_str(),
                        b->props.work_state ? "" : " (off)");
        if (b->state == Working && !standingFrom) standingFrom = round;
      }
      const float left = oreLeft();
      const bool mines = !ofType(EAIController::kTypeIronMine).empty();
      if (mines && left < oreGiven && !minedFrom) minedFrom = round;
      if (mines && left <= 0.0f && !usedFrom) usedFrom = round;
      const EAIController* eai = computer().economy;
      const bool exhausted = eai && eai->ironExhausted;
      text += Format("turns %2d-%2d, %.0f s: steel %.0f, iron %.0f, alarm %d, iron %s, steel works%s; %.0f iron ore "
                     "under its mines; it made %.0f steel\n",
                     2 * round - 1, 2 * round, static_cast<double>(m1.time), static_cast<double>(computer().resources[RES_STEEL]),
                     static_cast<double>(computer().resources[RES_IRON]), eai ? eai->supplyAlarm : -1,
                     exhausted ? "exhausted" : "watched", sites.empty() ? " none" : sites.c_str(), static_cast<double>(left),
                     static_cast<double>(madeNow));
      if (exhausted) {
        EXPECT_LE(left, 0.0f) << "iron counted as exhausted with ore under a mine, turn " << 2 * round << "\n" << text;
      }
    }
    testsupport::TopView view = testsupport::TopView::OfIsle(-1, 2);
    view.DrawTerrain();
    view.DrawEntities();
    ASSERT_FALSE(m1.SaveRun("m1_steel", view, text).empty());
  }
  std::ofstream(out + "/steel.txt", std::ios::binary) << text;
  ASSERT_TRUE(usedFrom) << "the mission ended by turn " << 2 * lastRound << " with ore left\n" << text;
  EXPECT_TRUE(standingFrom && 2 * standingFrom <= kTurnFrom) << text;
  EXPECT_TRUE(minedFrom && minedFrom <= usedFrom) << text;
  // Steel from the iron it started with and the headquarters' iron alone, at most.
  const float fromTrickle = SteelWorks_SteelPerIron * (ironAtStart + EconomyHQ_IronPerSecond * endTime);
  EXPECT_GT(made, fromTrickle + 0.5f * SteelWorks_SteelPerIron * Mines_Efficiency_Bas * oreGiven)
      << "steel made " << made << ", from the headquarters' iron at most " << fromTrickle << "\n" << text;
}

}  // namespace
