// m1's computer opponent as a new player meets it: the human only ends its turns, fifteen of them.
// The opponent's economy builds and its factory produces; the scouts of its land spawn point, the
// units of its factory and the riflemen its transports put ashore on the south coast hit the
// human's base. What each turn did goes to build/test-output/ai/m1_opponent/turns.txt, with a
// picture of the map at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "buildings/BuildingBase.h"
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
      for (int side = 0; side < 2; ++side) {
        const int begun = m1.turnsBegun;
        const bool human = theGameStateStruct().TurnAlliance() == thePlayerTable().records[kHuman].alliance;
        testsupport::RunLimits limits = testsupport::RunLimits::Frames(3000, 0.1f, true);
        // The human looks at the map a little, then presses the end-turn button.
        limits.until = [&, endAt = m1.frames + 20] {
          watch.Frame();
          if (human && m1.frames >= endAt) {
            theGameServer().EndTurn(kHuman, -1);
            return true;
          }
          return m1.turnsBegun > begun;
        };
        ASSERT_TRUE(m1.Run(limits)) << "turn " << round;
      }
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

}  // namespace
