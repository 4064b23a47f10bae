// The turn start's census of units by isle, the unit requests to the economic AI, and the
// construction vehicles that unfold a military headquarters away from home.
#include <gtest/gtest.h>

#include "AiScene.h"
#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "scenario/GameStateStruct.h"
#include "services/GameConstants.h"
#include "services/LogCapture.h"
#include "support/TechTree.h"

namespace {

// Tests how the tactical AI counts units by isle, asks the economy for production and unfolds a
// carried headquarters. The fixture lays out three flat clusters, isle 0 as home, isle 1 as the
// enemy's and isle 10 as neutral, and each test places its units by cluster and local cell. For
// example, cluster 110 with local cell 11 gives grid position 7051. Results are read from the AI's
// counters, the economy's request list and the captured log.
constexpr int G(int cluster, int local) { return cluster * 64 + local; }

class Census : public AiScene {
 protected:
  void SetUp() override {
    AiScene::SetUp();
    Land(100, 100, 0);
    Land(110, 100, 1);
    Land(104, 100, 10);
    // The survey covers only clusters that already exist, so it comes after the three Land calls.
    Survey();
  }
  // The economy is released before the template lists are cleared, and both go before the base
  // class resets the AIs and drops the grid.
  void TearDown() override {
    thePlayerTable().get(0)->economy->Release();
    theTemplateLists().Clear();
    AiScene::TearDown();
  }
};

TEST_F(Census, UnitsCountedByWhereTheyStand) {
  LogCapture log;
  for (int i = 0; i < 3; ++i) Unit(0, 5, G(100, 10 + i), G(100, 10));  // home
  Unit(0, 20, G(100, 20), G(100, 10));                                  // a tower: not counted
  Unit(0, 5, G(110, 10), G(100, 10));                                   // away on the enemy isle
  Unit(0, 5, G(110, 11), G(100, 10))->props.ai_order = 1;               // preset: not counted away
  Unit(0, 5, G(104, 10), G(100, 10));                                   // neutral
  Unit(1, 5, G(100, 30), G(100, 30));                                   // enemies at home
  Unit(1, 5, G(100, 31), G(100, 30));
  Unit(1, 5, G(104, 30), G(100, 30));                                   // enemy on the neutral isle
  Unit(1, 10, G(104, 31), G(100, 30));                                  // a creator: never
  BuildingAt(0, 68, G(110, 40), G(100, 40));
  auto* carrier = UnitAt<UnitKlaywor>(0, UnitType(21), G(100, 50), G(100, 50));
  carrier->inside_type = 68;
  ai->CountUnits();
  EXPECT_EQ(ai->homeUnits, 4);  // the Klaywor too
  // The unit on the enemy isle and the one on the neutral isle; the neutral one is counted again
  // on its own below, and the preset one is left out.
  EXPECT_EQ(ai->awayUnits, 2);
  EXPECT_EQ(ai->neutralUnits, 1);
  EXPECT_EQ(ai->enemyHomeUnits, 2);
  EXPECT_EQ(ai->enemyNeutralUnits, 1);
  EXPECT_TRUE(ai->isleHasOwnHq[1]);
  EXPECT_FALSE(ai->isleHasOwnHq[10]);
  EXPECT_TRUE(ai->hqCarrierAtHome);
  // The order in the line is away, then home and neutral in brackets, then enemies at home and
  // enemies on the neutral isle.
  EXPECT_EQ(log.Count("\n all_my_units = 2 ( 4 / 1 ) enemy_units = 2 1 "), 1);
}

TEST_F(Census, ProductionRequestsWaitForTheEconomyAndScaleWithTheTurn) {
  PlayerRecord* rec = thePlayerTable().get(0);
  EAIController* eco = rec->economy;
  UnitTemplate* tank = Template(120, TEMPLATE_UNIT);
  tank->create_unit = testsupport::Seconds(10);
  theTemplateLists().Push(TEMPLATE_UNIT, tank);
  BuildingAt(0, EAIController::kTypeEconomyHQ, G(100, 40), G(100, 40));
  eco->OnLoad(rec);
  // The tank needs a node in the items net, or AddUnitRequest would return -1 instead of 0.
  testsupport::BuildTreeOver(eco->itemsNet, {tank});
  ASSERT_NE(eco->planner, nullptr);
  // 21 is one more than the 20 that still let new requests through, which matters once the phase
  // is 2.
  ASSERT_EQ(eco->AddUnitRequest(120, 21), 0);
  for (int phase : {0, 1}) {
    LogCapture log;
    eco->planner->phase = phase;
    ai->RequestProduction();
    // In phases 0 and 1 the standing requests are dropped as well, which is why the loop adds the
    // 21 again for the next pass.
    EXPECT_EQ(eco->GetRequestedTotal(), 0) << phase;
    EXPECT_EQ(log.Count("\n No request for units, EAI is growing "), 1);
    ASSERT_EQ(eco->AddUnitRequest(120, 21), 0);
  }
  eco->planner->phase = 2;
  {
    LogCapture log;
    ai->RequestProduction();  // more than 20 requested: nothing more after the headquarters
    EXPECT_EQ(log.Count("\n Building group"), 0);
    EXPECT_EQ(eco->GetRequestedTotal(), 21);
  }
  // With the old requests gone the total is below the limit, so the next call gets as far as
  // building a group.
  eco->ClearUnitRequests();
  theGameStateStruct().turnCounter = 15;  // 4 x 15 + 40: capped at 100 whatever the draw
  LogCapture log;
  ai->RequestProduction();
  EXPECT_EQ(log.Count("\n Building group : primary target type : HeavyGroundUnit count = 35"), 1);
  EXPECT_EQ(log.Count("\n Compatible units : 24"), 1);
  EXPECT_EQ(log.Count("\n My units :"), 1);
  EXPECT_EQ(log.Count("\n Units types ratio : "), 1);
}

TEST_F(Census, AHeadquartersCarrierUnfoldsAwayFromHomeOnly) {
  LogCapture log;
  auto* home = UnitAt<UnitKlaywor>(0, UnitType(21), G(100, 10), G(100, 10));
  auto* away = UnitAt<UnitKlaywor>(0, UnitType(21), G(104, 10), G(100, 10));
  // Both carry the same building type, 68, so only the isle they stand on tells them apart.
  for (UnitKlaywor* k : {home, away}) k->inside_type = 68;
  TAIGroup* h = ai->NewGroup(0);
  h->AddUnit(home);
  ai->ownGroups[0].Push(h);
  TAIGroup* a = ai->NewGroup(10);
  a->AddUnit(away);
  ai->ownGroups[10].Push(a);
  EXPECT_FALSE(ai->IsGoodMilitaryHqPlace(home));
  ai->DeployMobileHq(0);
  EXPECT_TRUE(h->units->Contains(home));
  ai->DeployMobileHq(10);
  EXPECT_FALSE(a->units->Contains(away));
  // Unfolding takes the vehicle out of its group and also clears its link and its registration, so
  // the AI no longer commands it.
  EXPECT_EQ(away->props.ai_groups[0], nullptr);
  EXPECT_FALSE(ai->IsRegistered(away));
  // One line for two calls: the home isle produced none.
  EXPECT_EQ(log.Count("\n Good place for Military HQ"), 1);
}

}  // namespace
