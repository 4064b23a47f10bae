// The scrap collector: which piles its scan lists, what a take costs and brings, the timed action
// with its arm, buffered clicks, the automatic mode, the AI step and the peers' take.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/EntityWorldFixture.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "services/LogCapture.h"
#include "support/NodeModel.h"
#include "units/TowerUnit.h"
#include "units/UnitMagpie.h"

namespace {

using testsupport::NamedNodeModel;

// Runs scrap takes on level ground and compares the unit, the pile and player 0's stores with
// hand-computed results. A take is started directly, by a click, by the AI step or by a net
// command, and its timed part is then driven by calling Update frame after frame. The time is the
// global frame clock, which the stepping helper leaves where it stopped, so successive runs
// continue from one another. Points are paid at the start, while the resources arrive during the
// updates.
class MagpieTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    DestroyAllParticleEmitters();
    grid = LandGrid();
    GridCluster* c = grid->get_cluster_at(128, 128);
    // Equal heights keep unit and pile level, which the zero aiming time in the take test relies
    // on. The bounds are updated after the heights are written.
    for (int i = 0; i < 64 * 64; ++i) c->heights[i] = 50;
    c->update_bounds(true);
    theFrameClock().gameTime = 10.0f;
    for (float& r : thePlayerTable().records[0].resources) r = 0.0f;
  }
  void TearDown() override {
    theGameServer().NetworkGameActive = false;
    theFrameClock().gameTime = 0.0f;
    DestroyAllParticleEmitters();
    EntityWorld::TearDown();
  }
  UnitMagpie* Magpie(int ap = 100, int x = 300, int y = 300) {
    UnitTemplate* t = Template(23, 1);
    t->unit_type = UNIT_HEAVY_GROUND;
    t->move_type = 3;
    t->footprint.length = t->footprint.width = 20;
    auto* m = Make<UnitMagpie>(0, t);
    m->SetPosition(x, y, 0, true, false);
    theEngineServices().SetEntityModel(m, model.anim.get());
    m->InitModel();
    m->props.ap = ap;
    m->props.energy_max = 100;
    return m;
  }
  // A pile of player 11 standing in the grid at exactly (x, y).
  UnitScrap* Pile(int x, int y, int energy = 0, int steel = 100) {
    UnitTemplate* t = Template(46, 1);
    t->name = "scrap1_1";
    auto* p = Make<UnitScrap>(11, t);
    p->SetPosition(x, y, 0, true, true);
    p->props.x = x;
    p->props.y = y;
    // The order is water, energy, steel, special steel, as the take test reads them back: 3, 95,
    // 100 and 15.
    const int amounts[4] = {3, energy, steel, 15};
    p->SetScrapResources(amounts);
    p->InitModel();
    return p;
  }
  // Frames of 10 ms from the clock's time up to end.
  static void Run(UnitMagpie* m, float end) {
    // A reference, so the loop moves the time for the whole game. The frame at end itself is not
    // run, and nothing runs when the clock is already there.
    float& t = theFrameClock().gameTime;
    for (; t < end; t += 0.01f) m->Update(t);
  }
  float Arm(UnitMagpie* m) const {
    // Element 12 is the x translation. A pose without a matrix for the arm counts as 0.
    const Matrix4* x = m->props.pose->get_matrix(model.anim->find_node("arm"));
    return x ? x->m[12] : 0.0f;
  }

  NamedNodeModel model{{{"tower", {0, 0, 1}}, {"arm", {1, 0, 1}}, {"_beam3", {0, 0, 2}}}, {"_beam1", "_beam2"}};
  std::unique_ptr<Grid> grid;
};

TEST_F(MagpieTest, TheScanListsPilesUpTo80UnitsAwayWithAtLeast20ActionPoints) {
  UnitMagpie* m = Magpie(20);
  // 80 units along x are still in reach, 81 along y are not. The next two candidates stand only 30
  // and 20 units away, so just the dying state and the class can rule them out.
  UnitScrap* at80 = Pile(380, 300);
  UnitScrap* at81 = Pile(300, 381);
  UnitScrap* dying = Pile(330, 300);
  dying->props.destruction_time = 5.0f;
  Entity* notPile = Make<UnitBase>(1, Template(22, 1));
  notPile->SetPosition(320, 300, 0, true, true);
  EXPECT_EQ(m->ScanScrap(), 1);
  EXPECT_TRUE(m->CanTakeScrapFrom(at80));
  EXPECT_FALSE(m->CanTakeScrapFrom(at81));
  EXPECT_FALSE(m->CanTakeScrapFrom(dying));
  EXPECT_FALSE(m->CanTakeScrapFrom(notPile));
  m->props.ap = 19;
  EXPECT_EQ(m->ScanScrap(), 0);
  EXPECT_FALSE(m->CanTakeScrapFrom(at80));
}

TEST_F(MagpieTest, ATakeCostsTwentyPointsAndSendsThePileToTheOwnersStores) {
  UnitMagpie* m = Magpie(20);
  // 95 shows the rounding of the unit's own gain: a tenth would be 9.5 and it gets 9, while the
  // stores still receive the full 95.
  UnitScrap* pile = Pile(330, 300, 95);
  m->StartScrapTaking(static_cast<int>(pile->props.id));
  EXPECT_EQ(m->props.ap, 0);
  EXPECT_TRUE(m->props.flags & kEntityFlagUnitIsActive);
  // Straight ahead and level: only the hold takes time.
  EXPECT_FLOAT_EQ(m->phase_duration[0], 0.0f);
  EXPECT_FLOAT_EQ(m->phase_duration[2], 1.0f);
  Run(m, 10.05f);
  ASSERT_EQ(m->service_phase, 3);
  const PlayerRecord& owner = thePlayerTable().records[0];
  EXPECT_FLOAT_EQ(owner.resources[RES_ENERGY], 95.0f);
  EXPECT_FLOAT_EQ(owner.resources[RES_STEEL], 100.0f);
  EXPECT_FLOAT_EQ(owner.resources[RES_SPECIAL_STEEL], 15.0f);
  EXPECT_FLOAT_EQ(owner.resources[RES_WATER], 3.0f);
  EXPECT_EQ(m->props.energy, 9);
  EXPECT_GE(pile->props.destruction_time, 0.0f);
  EXPECT_TRUE(model.Running(m, "_beam1"));
  // The hold lasts 2.5 seconds with the arm fully out in its middle.
  EXPECT_FLOAT_EQ(m->phase_duration[2], 2.5f);
  Run(m, m->phase_start + 1.25f);
  EXPECT_NEAR(Arm(m), 2.0f, 0.02f);
  Run(m, m->phase_start + 2.49f);
  EXPECT_EQ(m->service_phase, 3);
  Run(m, 13.0f);
  EXPECT_EQ(m->scrap_target, nullptr);
  EXPECT_FALSE(m->props.flags & kEntityFlagUnitIsActive);
  EXPECT_FLOAT_EQ(Arm(m), 0.0f);
}

TEST_F(MagpieTest, TheSecondOfTwoMagpiesOnOnePileGainsNothing) {
  UnitMagpie* first = Magpie(40);
  UnitMagpie* second = Magpie(40, 330, 330);
  UnitScrap* pile = Pile(330, 300, 95);
  // Both takes start while the pile is alive, so both are accepted and paid for. The gain is
  // settled in the updates, and the unit that runs them first gets it.
  first->StartScrapTaking(static_cast<int>(pile->props.id));
  second->StartScrapTaking(static_cast<int>(pile->props.id));
  Run(first, 10.05f);
  // Without setting the clock back, the second run would start at its own end time and call no
  // Update.
  theFrameClock().gameTime = 10.0f;
  Run(second, 10.05f);
  EXPECT_EQ(first->props.energy, 9);
  EXPECT_EQ(second->props.energy, 0);
  EXPECT_FLOAT_EQ(thePlayerTable().records[0].resources[RES_ENERGY], 95.0f);
  // Its cost is spent all the same.
  EXPECT_EQ(second->props.ap, 20);
}

TEST_F(MagpieTest, ClicksWhileBusyAreBufferedAndAGonePileIsDropped) {
  LogCapture log;
  // 60 points pay for three takes. After the two real ones 20 are left, so the last buffered take
  // fails for want of the pile, not of points.
  UnitMagpie* m = Magpie(60);
  UnitScrap* a = Pile(330, 300);
  UnitScrap* b = Pile(300, 330);
  m->ScanScrap();
  m->pending_command = 10;
  m->ExecuteTargetAction(a);
  EXPECT_EQ(m->scrap_target, a);
  m->pending_command = 10;
  m->ExecuteTargetAction(b);
  ASSERT_EQ(m->action_count, 1);
  EXPECT_EQ(m->GetAction(0)[0], UnitMagpie::kBufferedTakeScrap);
  m->ProcessActions(10.0f);
  EXPECT_EQ(m->action_count, 1);
  Run(m, 14.0f);
  m->ProcessActions(14.0f);
  EXPECT_EQ(m->action_count, 0);
  EXPECT_EQ(m->scrap_target, b);
  EXPECT_EQ(log.Count("....buffered scrap taken\n"), 1);
  Run(m, 18.0f);
  // A pile gone by then only leaves the log line.
  m->AddAction(UnitMagpie::kBufferedTakeScrap, 0, 0, static_cast<int>(a->props.id) + 77, 0);
  m->ProcessActions(18.0f);
  EXPECT_EQ(m->action_count, 0);
  EXPECT_EQ(m->scrap_target, nullptr);
  // One line for pile b and one for the missing id; the attempt made while the unit was busy logs
  // nothing.
  EXPECT_EQ(log.Count("Taking buffered scrap ("), 2);
  EXPECT_EQ(log.Count("....buffered scrap taken\n"), 1);
}

TEST_F(MagpieTest, TheAutomaticModeTakesPileAfterPileWhileItsPointsLast) {
  UnitMagpie* m = Magpie(40);
  // Amounts of 10, 20 and 40 give each pair its own sum, 30, 50 or 60, so the total shows which
  // two piles were taken without the test assuming the order of the list.
  UnitScrap* piles[3] = {Pile(330, 300, 10), Pile(300, 330, 20), Pile(270, 300, 40)};
  m->ScanScrap();
  Entity* first = m->scrap_list->Get(0);
  m->pending_command = 10;
  m->ExecuteTargetAction(m);
  EXPECT_EQ(m->auto_collect, 1);
  EXPECT_EQ(m->scrap_target, first);
  Run(m, 18.0f);
  EXPECT_EQ(m->props.ap, 0);
  // With no points left the next scan finds nothing and the mode ends.
  Run(m, 18.1f);
  EXPECT_EQ(m->auto_collect, 0);
  int taken = 0;
  float energy = 0.0f;
  for (UnitScrap* p : piles)
    if (p->props.destruction_time >= 0.0f) ++taken, energy += p == piles[0] ? 10.0f : p == piles[1] ? 20.0f : 40.0f;
  EXPECT_EQ(taken, 2);
  EXPECT_FLOAT_EQ(thePlayerTable().records[0].resources[RES_ENERGY], energy);
}

TEST_F(MagpieTest, TheAiStepTakesTheFirstListedPile) {
  UnitMagpie* m = Magpie(40);
  // No pile exists yet, so the step returns 0. The second call finds one without a ScanScrap from
  // the test, so the step scans by itself.
  EXPECT_EQ(m->RTCommandSpecial(), 0);
  EXPECT_EQ(m->scrap_target, nullptr);
  UnitScrap* pile = Pile(330, 300);
  EXPECT_EQ(m->RTCommandSpecial(), 1);
  EXPECT_EQ(m->scrap_target, pile);
  EXPECT_EQ(m->rt_action, 0);
}

TEST_F(MagpieTest, APeerStartsTheTakeThroughParameterTen) {
  UnitMagpie* m = Magpie(40);
  UnitScrap* pile = Pile(330, 300);
  theGameServer().NetworkGameActive = true;
  m->is_local = 1;
  CallTraceClear();
  m->StartScrapTaking(static_cast<int>(pile->props.id));
  char line[64];
  std::snprintf(line, sizeof line, "GameServer::ChangeEntityParam %08x 10 %d", m->props.id,
                static_cast<int>(pile->props.id));
  EXPECT_EQ(Trace("GameServer::ChangeEntityParam"), (std::vector<std::string>{line}));
  EXPECT_EQ(m->scrap_target, pile);
  // The peer's copy starts without sending again.
  UnitMagpie* copy = Magpie(40, 360, 300);
  CallTraceClear();
  // The network game is still active here. A copy that sent the command on would answer every
  // message with another.
  copy->ApplyNetCommand(10, static_cast<int>(pile->props.id));
  EXPECT_EQ(copy->scrap_target, pile);
  EXPECT_TRUE(Trace("GameServer::ChangeEntityParam").empty());
  // Any other class ignores it.
  LogCapture log;
  pile->ApplyNetCommand(10, 5);
  EXPECT_EQ(log.Count("type 10 (5) ignored"), 1);
}

TEST_F(MagpieTest, TheMagpieOffersItsOwnCommands) {
  UnitMagpie* m = Magpie();
  m->RegisterCommands();
  EXPECT_EQ(m->props.primary_commands, (std::vector<int>{0x2000040, 0x200003c}));
  EXPECT_EQ(m->props.secondary_commands, (std::vector<int>{0x2000043, 0x2000049}));
  // The command only sets pending_command to 10, the value the click tests assign by hand before
  // ExecuteTargetAction.
  m->OnCommand(0x2000049);
  EXPECT_EQ(m->pending_command, 10);
  EXPECT_EQ(m->GetAttacksLeft(), 0);
  EXPECT_TRUE(m->IsScrapCollector());
}

}  // namespace
