// m1's computer opponent as a new player meets it: the human only ends its turns, fifteen of them.
// The opponent's economy builds and its factory produces; the scouts of its land spawn point, the
// units of its factory and the riflemen its transports put ashore on the south coast hit the
// human's base. What each turn did goes to build/test-output/ai/m1_opponent/turns.txt, with a
// picture of the map at the end. As a player who holds out meets it, its steel works stands and
// makes steel past its fortieth turn (build/test-output/ai/m1_steel/steel.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"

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

// One turn of each side: the human looks at the map a little, then presses the end-turn button;
// the computer ends its own. frame runs once a frame.
::testing::AssertionResult PlayRound(testsupport::DemoMission& m1, const std::function<void()>& frame) {
  for (int side = 0; side < 2; ++side) {
    const int begun = m1.turnsBegun;
    const bool human = theGameStateStruct().TurnAlliance() == thePlayerTable().records[kHuman].alliance;
    testsupport::RunLimits limits = testsupport::RunLimits::Frames(3000, 0.1f, true);
    limits.until = [&, endAt = m1.frames + 20] {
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
  const std::string out = testsupport::TestOutputDir("ai/m1_opponent");
  std::string text;
  constexpr int kHumanTurns = 15;
  // The turn (the human's, counted from 1) in which each thing was first seen; 0 for never.
  int built = 0, produced = 0, newUnitsHitTheBase = 0, landedPartyHit = 0, madeUnitsHitTheBase = 0;
  {
    testsupport::DemoMission m1(options);
    ASSERT_TRUE(m1.started);
    Watch watch;
    for (int round = 1; round <= kHumanTurns; ++round) {
      ASSERT_TRUE(PlayRound(m1, [&] { watch.Frame(); })) << "turn " << round;
      auto first = [round](int* at, bool seen) {
        if (seen && !*at) *at = round;
      };
      first(&built, watch.NewFinishedBuildings() > 0);
      first(&produced, watch.MadeUnits() > 0);
      first(&newUnitsHitTheBase,
            watch.buildingDamage[kSpawned] + watch.buildingDamage[kShipped] + watch.buildingDamage[kMade] > 0);
      first(&landedPartyHit, watch.buildingDamage[kShipped] + watch.unitDamage[kShipped] > 0);
      first(&madeUnitsHitTheBase, watch.buildingDamage[kMade] > 0);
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
  // Within the human's first ten turns the computer builds, produces, and units it did not start
  // with hit the human's buildings.
  EXPECT_TRUE(built && built <= 10) << text;
  EXPECT_TRUE(produced && produced <= 10) << text;
  EXPECT_TRUE(newUnitsHitTheBase && newUnitsHitTheBase <= 10) << text;
  // Later the riflemen its transports put ashore and the units of its factory join in.
  EXPECT_TRUE(landedPartyHit) << text;
  EXPECT_TRUE(madeUnitsHitTheBase) << text;
}

// The opponent's isle has no iron or aldinium for mines, so its steel works (which costs steel) is
// ordered only when steel runs low. It used to stay a site for good: the other sites and the
// academies' research took the last of the stock, and the headquarters' trickle of steel would
// have finished it hundreds of turns later. Now it stands and turns the iron of the headquarters
// into steel in every computer turn from the fortieth on (turns counted as the game's alliance
// turns, two a round), as long as the mission runs. Another seed: KORVANE_M1_SEED.
TEST(M1Opponent, ItsSteelWorksStandsAndMakesSteelPastTurnForty) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.constants = {{"EAI_IsActive", 1}};
  if (const char* s = std::getenv("KORVANE_M1_SEED")) options.seed = static_cast<unsigned>(std::atoi(s));
  const std::string out = testsupport::TestOutputDir("ai/m1_steel");
  constexpr int kRounds = 22, kTurnFrom = 40;
  const PlayerRecord& computer = thePlayerTable().records[kComputer];
  auto works = [&computer] {
    std::vector<const BuildingBase*> found;
    for (Entity* e = computer.first_entity; e; e = e->next)
      if (e->TypeId() == EAIController::kTypeSteelWorks)
        if (const auto* b = dynamic_cast<const BuildingBase*>(e)) found.push_back(b);
    return found;
  };
  std::string text;
  int lastRound = 0, standingFrom = 0;
  float madeFrom40 = 0.0f;  // steel its works made in the turns after the fortieth
  {
    testsupport::DemoMission m1(options);
    ASSERT_TRUE(m1.started);
    for (int round = 1; round <= kRounds; ++round) {
      float made = 0.0f;
      const ::testing::AssertionResult played =
          PlayRound(m1, [&] { for (const BuildingBase* b : works()) made += b->props.produced[RES_STEEL]; });
      // The opponent may win on the way: the rounds before count.
      if (theGameState == GS_MissionLost) break;
      ASSERT_TRUE(played) << "round " << round;
      lastRound = round;
      if (2 * round > kTurnFrom) madeFrom40 += made;
      std::string sites;
      for (const BuildingBase* b : works()) {
        sites += Format(" %s%s", b->state == Working ? "stands" : Format("site %.0f%%", 100.0 * b->GetBuildProgress()).c_str(),
                        b->props.work_state ? "" : " (off)");
        if (b->state == Working && !standingFrom) standingFrom = round;
      }
      text += Format("turns %2d-%2d, %.0f s: steel %.0f, iron %.0f, alarm %d, steel works%s; it made %.0f steel\n",
                     2 * round - 1, 2 * round, static_cast<double>(m1.time), static_cast<double>(computer.resources[RES_STEEL]),
                     static_cast<double>(computer.resources[RES_IRON]), computer.economy ? computer.economy->supplyAlarm : -1,
                     sites.empty() ? " none" : sites.c_str(), static_cast<double>(made));
    }
    testsupport::TopView view = testsupport::TopView::OfIsle(-1, 2);
    view.DrawTerrain();
    view.DrawEntities();
    ASSERT_FALSE(m1.SaveRun("m1_steel", view, text).empty());
  }
  std::ofstream(out + "/steel.txt", std::ios::binary) << text;
  ASSERT_GT(2 * lastRound, kTurnFrom) << "the mission ended by turn " << 2 * lastRound << "\n" << text;
  EXPECT_TRUE(standingFrom && 2 * standingFrom <= kTurnFrom) << text;
  EXPECT_GT(madeFrom40, 0.0f) << text;
}

}  // namespace
