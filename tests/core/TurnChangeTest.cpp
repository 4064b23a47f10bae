/*
 * Checks what happens when the turn passes to an alliance: how long the turn may last, through
 * ComputeTurnTimeLimit, and what StartAllianceTurn does to units, orders, energy, autosave and
 * pause. The code under test works on global objects such as the player table, the HUD, the game
 * options and the order queues, so a test first puts its state there, then makes the call and
 * reads those globals or the call trace. The fixture owns the units and links them into the player
 * lists by raw pointer, and it unlinks them before it is destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "ai/AIT.h"
#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/EnergySupply.h"
#include "support/EntityLists.h"
#include "services/GameConstants.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitAnt.h"
#include "units/UnitBase.h"

namespace {

using Lines = std::vector<std::string>;

class TurnChange : public CoreTest {
 protected:
  // Players 0 and 1 form alliance 0 and player 2 stands alone in alliance 1. The options and lobby
  // values are reset because they are global and would carry over from an earlier test.
  void SetUp() override {
    CoreTest::SetUp();
    theGameOptions() = GameOptions();
    theGameServer().combatMode = 0;
    theGameServer().lobbyTurnMinutes = 0;
    unitT.kind = 1;
    unitT.type_id = 22;
    antT.kind = 1;
    antT.type_id = 2;
    pillboxT.kind = 0;
    pillboxT.type_id = 69;
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < 3; ++p) {
      players.records[p].control = PLAYER_HUMAN;
      players.records[p].alliance = p == 2 ? 1 : 0;
      players.records[p].min_turn_time = 120;
      players.records[p].max_turn_time = 600;
    }
  }
  // gtest runs TearDown before it destroys the fixture. The lists and the HUD are global and point
  // to units and a bar that die with the fixture, so the links are cut here.
  void TearDown() override {
    for (int p = 0; p < thePlayerTable().count; ++p) thePlayerTable().records[p].first_entity = nullptr;
    theHud().bottomBar = nullptr;
    theGameServer().NetworkGameActive = false;
    CoreTest::TearDown();
  }
  // T must derive from UnitBase. The new unit goes to the head of the player's list, so the list
  // runs in reverse order of adding. Its id uses the size of owned after the push, so numbering
  // starts at 1. The returned pointer stays valid when owned grows, as only the unique_ptr moves.
  template <typename T = UnitBase>
  T* Add(int player, const UnitTemplate* t) {
    owned.push_back(std::make_unique<T>());
    T* e = static_cast<T*>(owned.back().get());
    e->tmpl = t;
    e->props.owner = player;
    e->props.id = MakeEntityId(player, static_cast<uint32_t>(owned.size()));
    e->next = thePlayerTable().records[player].first_entity;
    thePlayerTable().records[player].first_entity = e;
    testsupport::RegisterEntity(e);
    return e;
  }
  void Units(int player, int n) {
    for (int i = 0; i < n; ++i) Add(player, &unitT);
  }
  UnitTemplate unitT, antT, pillboxT;
  std::vector<std::unique_ptr<UnitBase>> owned;
  GuiBottomBar bar;
};

TEST_F(TurnChange, TimeLimitTable) {
  // Puts all three players into alliance 0. That also leaves alliance 2 without members, which the
  // last checks need.
  thePlayerTable().records[2].alliance = 0;
  Units(0, 10);
  Units(1, 40);
  // max(clamp(200), clamp(800), clamp(0)) with the default limits 120..600.
  EXPECT_EQ(ComputeTurnTimeLimit(0), 600);
  // Only player 0's 10 units count now: max(200, 120, 120) is 200, since the two empty lists are
  // raised to the lower limit.
  thePlayerTable().records[1].first_entity = nullptr;
  EXPECT_EQ(ComputeTurnTimeLimit(0), 200);
  // Presets 1 to 5 replace the computed time; 6 and 0 leave it at the 200 from the units.
  const int presets[][2] = {{1, 300}, {2, 600}, {3, 900}, {4, 1200}, {5, 1800}, {6, 200}, {0, 200}};
  for (const auto& p : presets) {
    theGameOptions().turnTimePreset = p[0];
    EXPECT_EQ(ComputeTurnTimeLimit(0), p[1]) << p[0];
  }
  // Computer players only: the preset does not count.
  theGameOptions().turnTimePreset = 5;
  for (int p = 0; p < 3; ++p) thePlayerTable().records[p].control = PLAYER_COMPUTER;
  EXPECT_EQ(ComputeTurnTimeLimit(0), 200);
  // The lobby's turn time wins in a network session.
  theGameServer().NetworkGameActive = true;
  theGameServer().lobbyTurnMinutes = 5;
  EXPECT_EQ(ComputeTurnTimeLimit(0), 300);
  // An alliance without members gets 0, even with a lobby time set.
  EXPECT_EQ(ComputeTurnTimeLimit(2), 0);
  EXPECT_EQ(ComputeTurnTimeLimit(-1), 0);
}

TEST_F(TurnChange, EntitiesAreResetForTheAllianceThatGetsTheTurn) {
  theHud().bottomBar = &bar;
  UnitBase* mine = Add(0, &unitT);
  // The points start below this value, so ap 12 later shows the refill. Energy 95 plus the turn's
  // 10 would be 105 and has to stop at the maximum of 100.
  mine->props.ap_per_turn = 12;
  mine->props.energy = 95;
  mine->props.energy_max = 100;
  mine->props.service_energy = 3.0f;
  mine->props.flags |= kEntityFlagUnitIsActive | kEntityFlagDamagedThisTurn;
  UnitBase* theirs = Add(2, &unitT);
  // Both flags are set here and both must go, while for the alliance that gets the turn, damage of
  // this turn becomes damage of the last turn.
  theirs->props.flags |= kEntityFlagDamagedThisTurn | kEntityFlagDamagedLastTurn;
  theirs->action_count = 3;
  thePlayerTable().records[2].control = PLAYER_COMPUTER;
  // A route move in its pass starts afresh; a transport leg in a phase goes on.
  auto* moving = new GroupOrder(new TAIUnitList(TAIUnitList::kWithValues), 1);
  moving->follow_route = 1;
  moving->prepared = 1;
  moving->ordered = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  auto* unloading = new GroupOrder(new TAIUnitList(TAIUnitList::kWithValues), 2);
  unloading->phase_inside = 1;
  unloading->prepared = 1;
  theLocalGroupOrders().Push(moving);
  theLocalGroupOrders().Push(unloading);

  StartAllianceTurn(0, 300, true);

  EXPECT_EQ(mine->props.ap, 12);
  EXPECT_EQ(mine->props.energy, 100);
  EXPECT_FALSE(mine->props.flags & kEntityFlagUnitIsActive);
  EXPECT_FALSE(mine->props.flags & kEntityFlagDamagedThisTurn);
  EXPECT_TRUE(mine->props.flags & kEntityFlagDamagedLastTurn);
  EXPECT_EQ(mine->props.service_energy, 40000.0f);
  EXPECT_EQ(theirs->action_count, 0);
  EXPECT_FALSE(theirs->props.flags & (kEntityFlagDamagedThisTurn | kEntityFlagDamagedLastTurn));
  EXPECT_EQ(thePlayerTable().records[2].tactical_ai->running, false);
  EXPECT_EQ(theAIMessageLines().Lines().back(), "TAI end of turn");
  EXPECT_EQ(moving->prepared, 0);
  EXPECT_EQ(moving->ordered, nullptr);
  // Both fields were 1, so a reset of either one would bring the sum below 2.
  EXPECT_EQ(unloading->prepared + unloading->phase_inside, 2);
  EXPECT_EQ(theGameStateStruct().TurnAlliance(), 0);
  EXPECT_EQ(theGameStateStruct().turnCounter, 1);
  EXPECT_TRUE(bar.GetTurnTimer()->IsActive());
  EXPECT_EQ(bar.GetTurnTimer()->GetRemainingSeconds(), 300);
  EXPECT_EQ(Trace({"EventManager"}), (Lines{"EventManager::OnObjectDestroyed 00000000"}));
  // Comes last because the checks above still read both orders through their raw pointers.
  DeleteQueuedOrders(theLocalGroupOrders());
}

TEST_F(TurnChange, RechargeFromTheEnergyReserve) {
  theHud().bottomBar = &bar;
  PlayerRecord& rec = thePlayerTable().records[0];
  // One vehicle near the supplier goes from 90 to 100 by the turn itself and takes the missing 100
  // from here: 120.7 - 100 = 20.7. The fraction must survive.
  rec.resources[RES_ENERGY] = 120.7f;
  // A service vehicle refills at turn start only near a supplier of its owner's energy net.
  UnitBase* supplier = Add(0, &pillboxT);
  supplier->props.x = 100;
  testsupport::SetSupplyNet(0, {supplier});
  UnitAnt* far = Add<UnitAnt>(0, &antT);
  // Three units past the supplier's range, so this one finds no supplier and gets just the turn's
  // 10.
  far->props.x = 100 + Ant_RangeFromERP + 3;
  UnitAnt* ant = Add<UnitAnt>(0, &antT);
  for (UnitAnt* a : {ant, far}) {
    a->UpdateEnergyLink();
    a->props.energy_max = 200;
    a->props.energy = 90;  // 100 missing after the turn's 10
  }
  ASSERT_EQ(ant->energy_supplier, supplier);
  ASSERT_EQ(far->energy_supplier, nullptr);
  StartAllianceTurn(0, 300, true);
  // The net refers to a unit of this fixture; emptying it also keeps it out of the pillbox part
  // below.
  testsupport::SetSupplyNet(0, {});
  EXPECT_EQ(ant->props.energy, 200);
  EXPECT_EQ(far->props.energy, 100);
  EXPECT_NEAR(rec.resources[RES_ENERGY], 20.7f, 1e-4f);

  // In a pillbox that recharges, 150 stay in the reserve: 120 gives nothing.
  rec.resources[RES_ENERGY] = 120.7f;
  UnitBase* pillbox = Add(0, &pillboxT);
  pillbox->props.recharge_inside = 1;
  UnitBase* inside = Add(0, &unitT);
  // A unit counts as inside through the carrier's id, not through a pointer, so the id can outlive
  // the carrier, as the last check shows.
  inside->props.transp_id = static_cast<int>(pillbox->props.id);
  inside->props.energy_max = 200;
  inside->props.energy = 90;
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(inside->props.energy, 100);
  rec.resources[RES_ENERGY] = 1000.0f;
  inside->props.energy = 90;
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(inside->props.energy, 200);
  // 1000 - 100: only the unit inside draws. The first vehicle is already full and the far one has
  // no supplier.
  EXPECT_EQ(rec.resources[RES_ENERGY], 900.0f);
  // A reserve from a damaged save: past the int range it fills up, no number gives nothing.
  for (auto [reserve, energy] : {std::pair{3e38f, 200}, std::pair{std::nanf(""), 100}, std::pair{-HUGE_VALF, 100}}) {
    // Converting a float outside the int range, or NaN, to int is undefined in C++, so such
    // reserves need handling before any conversion. Negative infinity counts as an empty reserve.
    rec.resources[RES_ENERGY] = reserve;
    inside->props.energy = 90;
    StartAllianceTurn(0, 300, true);
    EXPECT_EQ(inside->props.energy, energy) << reserve;
  }
  // A carrier that no longer exists.
  inside->props.transp_id = 0x0FFFFFF;
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(inside->props.transp_id, -1);
}

TEST_F(TurnChange, AutosaveOnlyWhenTheTurnLeavesTheLocalAlliance) {
  theHud().bottomBar = &bar;
  theAutoMoveOrders().Push(new GroupOrder(nullptr, 0));
  StartAllianceTurn(1, 300, false);
  EXPECT_EQ(theAutoMoveOrders().GetCount(), 0);  // the view's pending orders end with the turn
  EXPECT_EQ(Trace({"SaveGame"}), (Lines{"SaveGame save\\autosave1 0 0"}));
  EXPECT_EQ(Trace({"SoundManager::PlayEffect"}), (Lines{"SoundManager::PlayEffect c027.wav data\\sounds\\voice"}));
  EXPECT_EQ(Trace({"EventManager::OnTurn"}), (Lines{"EventManager::OnTurn 0"}));
  // Without this the SaveGame line of the first start would still be in the trace and the empty
  // check below would fail.
  CallTraceClear();
  StartAllianceTurn(0, 300, false);
  EXPECT_TRUE(Trace({"SaveGame"}).empty());
  EXPECT_EQ(theStatusMessageLines().Lines().back(), "- 1 -");
  // Quiet: no autosave; in a network session none either.
  CallTraceClear();
  StartAllianceTurn(1, 300, true);
  theGameServer().NetworkGameActive = true;
  StartAllianceTurn(1, 300, false);
  EXPECT_TRUE(Trace({"SaveGame"}).empty());
}

// The first start for alliance 0 leaves the game running and sets bit 0 of refreshBits; the second
// one pauses, hides the bottom bar and drops the selection.
TEST_F(TurnChange, AutoPauseFromTheSecondLocalTurn) {
  theHud().bottomBar = &bar;
  theGameOptions().autoPause = true;
  UnitBase* sel = Add(0, &unitT);
  theViewInput().SelectedEntity = sel;
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(theGameStateStruct().paused, 0);
  EXPECT_EQ(theGameStateStruct().refreshBits & 1u, 1u);
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(theGameStateStruct().paused, 1);
  EXPECT_FALSE(bar.IsShown());
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
}

}  // namespace
