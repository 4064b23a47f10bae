// The turn orders of an isle's groups: fights closed and the isle re-rated, help, retreat and last
// stand, fleeing groups, free groups against enemy groups and buildings, exploring and building.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "AiScene.h"
#include "buildings/BTubeCenter.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "objects/EntityFlags.h"
#include "terrain/GridTypes.h"

namespace {

// 6400 is 100 * 64, the grid cell that matches the cluster SetUp lays at (100, 100). Scenes start
// ten cells in from it, so small offsets stay on land and larger ones such as 4000 leave it.
constexpr int kCorner = 6400;
// World coordinates of grid cell (kCorner + 10, kCorner + 10).
constexpr int kX0 = (kCorner + 10) * 8 - kGridWorldHalf;

// Fixture with one isle, number 0, made of a single cluster of level ground. Its helpers place
// units and buildings by world offset rather than by grid cell, so a test can work out exact
// distances: an offset of 60 is a squared distance of 3600. Own() also lists its group under isle
// 0, where the turn orders look for groups.
class TurnOrders : public AiScene {
 protected:
  void SetUp() override {
    AiScene::SetUp();
    GridCluster* c = Land(100, 100, 0);
    // The ground kind sits in the high four bits of a tile's class, hence the shift. The tiles are
    // filled before Survey(), so what the survey reads is already level ground.
    for (int tx = 0; tx < 32; ++tx)
      for (int ty = 0; ty < 32; ++ty) *c->tile_class(tx, ty) = static_cast<uint8_t>(TK_LevelGround << 4);
    Survey();
  }
  // A heavy ground unit at world offset (dx, dy) from kX0 with an attack against heavy units.
  Entity* Fighter(int player, int dx, int dy, int attack = 10, int type = 5) {
    // The unit is created at cell (0, 0) and then moved by writing its position, because offsets
    // are in world units and a cell is 8 of them wide. kX0 serves both axes, since the origin cell
    // has the same index on each.
    Entity* e = UnitAt(player, UnitType(type, UNIT_HEAVY_GROUND, 3), 0, 0);
    e->props.x = kX0 + dx;
    e->props.y = kX0 + dy;
    e->props.attack[UNIT_HEAVY_GROUND] = attack;
    // Units of other players are marked as seen through bit 0 of the mask; own units are left as
    // created.
    if (player != 0) e->props.seen_mask = 1;
    return e;
  }
  // Builds a group and puts it in isle 0's list. Tests that loop over cases delete the group at
  // the end of each pass, or it would still be listed and take part in the next one.
  TAIGroup* Own(std::initializer_list<Entity*> units, uint8_t status = TAIGroup::FREE) {
    TAIGroup* g = ai->NewGroup(0);
    for (Entity* e : units) g->AddUnit(e);
    g->status = status;
    // The type is worked out after the units are added, because it depends on them. An empty list
    // of units is allowed; the helper choice test fills such a group later.
    g->UpdateGroupType();
    ai->ownGroups[0].Push(g);
    return g;
  }
  // Same placement as Fighter(). The building is not entered in a building list here, so a test
  // that wants the AI to find it must call AddBuilding() itself.
  Entity* Building(int player, int type, int dx, int dy) {
    Entity* b = BuildingAt(player, type, 0, 0);
    b->props.x = kX0 + dx;
    b->props.y = kX0 + dy;
    return b;
  }
};

// One call has to do three things: drop the destroyed groups, add their counters to the isle's,
// and return a group whose fight has closed to its saved status. The two destroyed groups are
// neighbours in the list, so a walk that skipped an entry after a removal would leave the second
// behind.
TEST_F(TurnOrders, CloseFightsRemovesNeighbouringDestroyedGroupsAndAddsTheCounters) {
  LogCapture log;
  TAIGroup* a = Own({Fighter(0, 0, 0)});
  TAIGroup* b = Own({Fighter(0, 8, 0)});
  TAIGroup* closing = Own({Fighter(0, 16, 0)}, TAIGroup::FIGHT);
  TAIGroup* repairer = Own({Fighter(0, 24, 0)}, TAIGroup::REPAIR);
  a->status = b->status = TAIGroup::DESTROYED;
  a->damages = 3, a->losses = 1;
  b->damages = 4, b->losses = 2;
  b->flags |= TAIGroup::REPAIR_HELP;
  // The repairer is on its way to a group that is about to be removed. Its pointer must be cleared
  // and its move stopped, or it would go on toward a group that no longer exists.
  repairer->targetGroup = b;
  repairer->flags |= TAIGroup::MOVING;
  closing->fightStatus = TAIGroup::CLOSE;
  closing->savedStatus = TAIGroup::PATROL;
  closing->damages = 5, closing->losses = 6;
  EXPECT_TRUE(ai->CloseFights(0));
  // The closing group and the repairer remain.
  EXPECT_EQ(ai->ownGroups[0].Count(), 2);
  EXPECT_TRUE(ai->ownGroups[0].Contains(closing));
  // The counters of all three groups add up: damages 3 + 4 + 5 = 12 and, below, losses 1 + 2 + 6 =
  // 9.
  EXPECT_EQ(ai->isleCounters[0][0], 12);
  EXPECT_EQ(ai->isleCounters[0][1], 9);
  EXPECT_EQ(closing->status, TAIGroup::PATROL);
  EXPECT_EQ(closing->fightStatus, TAIGroup::NO_FIGHT);
  EXPECT_EQ(log.Count("\n\t\tClosing fight : damages : 5 losses : 6"), 1);
  EXPECT_EQ(repairer->targetGroup, nullptr);
  EXPECT_EQ(repairer->flags & TAIGroup::MOVING, 0u);
  // A second call finds nothing destroyed or closing and reports that by returning false.
  EXPECT_FALSE(ai->CloseFights(0));
}

// The balance runs here from 3, the worst, to 7. The ratio is seen attack over own attack: from
// 1.5 it gives 3, from 1.2 it gives 4, from 0.8 it gives 5, from 0.5 it gives 6 and below that 7.
// So 150 / 100 gives 3 and 149 / 100 gives 4. With 0 / 0 each comparison fails and 7 is left,
// while 5 / 0 is infinite and gives 3.
TEST_F(TurnOrders, IsleBalanceByRatioAndFightHistory) {
  Entity* own = Fighter(0, 0, 0);
  Own({own});
  Entity* seen = Fighter(1, 40, 0);
  struct Case {
    int ownAttack, seenAttack, damages, losses, balance;
  } cases[] = {
      {100, 150, 10, 10, 3}, {100, 149, 10, 10, 4}, {100, 120, 10, 10, 4}, {100, 119, 10, 10, 5},
      {100, 80, 10, 10, 5},  {100, 79, 10, 10, 6},  {100, 50, 10, 10, 6},  {100, 49, 10, 10, 7},
      {0, 0, 10, 10, 7},     {0, 5, 10, 10, 3},     // not a number; infinity
      {100, 100, 0, 0, 6},   {100, 10, 0, 0, 7},    // no history: raised unless 7
      {100, 100, 10, 12, 4}, {100, 100, 10, 8, 5}, {100, 100, 10, 7, 6}, {100, 200, 10, 12, 3},
  };
  for (const Case& c : cases) {
    own->props.attack[1] = c.ownAttack;
    seen->props.attack[1] = c.seenAttack;
    // The fight history then shifts the result by one step. At equal strength the ratio gives 5:
    // losses of 12 against damages of 10 lower it to 4, 8 against 10 leave it, and 7 against 10
    // raise it to 6. The shift stops at the ends, so 3 stays 3 and 7 stays 7.
    ai->isleCounters[0][0] = c.damages;
    ai->isleCounters[0][1] = c.losses;
    ai->UpdateIsleBalance(0);
    EXPECT_EQ(ai->isleBalance[0], c.balance) << c.ownAttack << " " << c.seenAttack << " " << c.losses;
  }
}

// A losing group asks for help on a lucky draw and otherwise goes over to defence. A winning group
// goes to defence even with the lucky seed, and a group fighting a building keeps its fight
// status.
TEST_F(TurnOrders, FightingGroupsAreDrawnForHelpOrSetToDefence) {
  // The first draw of each seed decides; find a seed of each kind.
  int pickSeed = -1, keepSeed = -1;
  // The loop ends as soon as it has a seed of each kind. The draw lies in 0 to 100 and picks below
  // 15, so 15 of 101 values count as a pick.
  for (int s = 1; s < 200 && (pickSeed < 0 || keepSeed < 0); ++s) {
    korv::srand(static_cast<unsigned>(s));
    (korv::rand() % 101 < 15 ? pickSeed : keepSeed) = s;
  }
  ASSERT_GE(pickSeed, 0);
  struct Case {
    int seed;
    uint8_t fightStatus, after;
    bool asked;
  } cases[] = {
      {pickSeed, TAIGroup::LOSSING, TAIGroup::LOSSING, true},
      {keepSeed, TAIGroup::LOSSING, TAIGroup::FIGHT_DEFENCE_MODE, false},
      {pickSeed, TAIGroup::WINNING, TAIGroup::FIGHT_DEFENCE_MODE, false},
      {pickSeed, TAIGroup::FIGHT_BUILDING, TAIGroup::FIGHT_BUILDING, false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    TAIGroup* g = Own({Fighter(0, 0, 0)}, TAIGroup::FIGHT);
    g->fightStatus = c.fightStatus;
    // Seeded right before the call, so that the group's draw is the first one after the seed.
    korv::srand(static_cast<unsigned>(c.seed));
    ai->NewGroupCommand(0);
    EXPECT_EQ(g->fightStatus, c.after) << int(c.fightStatus);
    // Picked without an enemy group: FindHelp says so.
    EXPECT_EQ(log.Count("\n AIT::FindHelp group hasn't enemy group or isle index is invalid"), c.asked ? 1 : 0);
    // With the group gone, the next case again has a single fighting group, and the first draw
    // belongs to it.
    ai->DeleteGroup(g);
  }
}

// Runs the whole NewGroupCommand() rather than RepairCommands() alone, to show that the lists it
// collects contain an idle convoy and leave out a moving one.
TEST_F(TurnOrders, AnIdleConvoyIsOfferedAsARepairerAndAMovingOneIsNot) {
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "moving" : "idle");
    Entity* worn = Fighter(0, 0, 300);
    worn->props.health = 20;
    TAIGroup* damaged = Own({worn}, TAIGroup::DAMAGED);
    damaged->savedStatus = TAIGroup::PATROL;
    TAIGroup* convoy = Own({Fighter(0, 0, 150)}, TAIGroup::CONVOY);
    if (moving) convoy->flags |= TAIGroup::MOVING;
    ai->NewGroupCommand(0);
    EXPECT_EQ(convoy->status, moving ? TAIGroup::CONVOY : TAIGroup::REPAIR);
    EXPECT_EQ(convoy->targetGroup, moving ? nullptr : damaged);
    if (!moving) {
      // The convoy's old status is saved, so it is not lost when the group turns to repairing.
      EXPECT_EQ(convoy->savedStatus, TAIGroup::CONVOY);
    }
    // The convoy is deleted first because its targetGroup may point at the damaged group.
    ai->DeleteGroup(convoy);
    ai->DeleteGroup(damaged);
  }
}

// Each case offers one way out of a losing fight, or none, and checks the state of both sides
// afterwards. The result does not simply mean that help was found: a kamikaze group alone returns
// true, and so does the case with an unreachable headquarters, though the group ends in a last
// stand. A plain last stand returns false.
TEST_F(TurnOrders, FindHelpCases) {
  enum Setup { NONE, HELPER, STRONG, TOWER, HQ_FAR, HQ_NEAR, HQ_UNREACHABLE };
  struct Case {
    const char* name;
    uint8_t saved;
    Setup setup;
    bool result;
    uint8_t status, savedAfter, enemyStatus;
    bool keepsEnemy;
  } cases[] = {
      {"kamikaze with helper", TAIGroup::KAMIKAZE_DEFENCE, HELPER, true, TAIGroup::FIGHT, TAIGroup::KAMIKAZE_DEFENCE,
       TAIGroup::ENEMY_HAS_OPPONENT, true},
      {"kamikaze alone", TAIGroup::KAMIKAZE_DEFENCE, NONE, true, TAIGroup::FIGHT, TAIGroup::KAMIKAZE_DEFENCE,
       TAIGroup::ENEMY_HAS_OPPONENT, true},
      {"helper joins", TAIGroup::FREE, HELPER, true, TAIGroup::JOIN, TAIGroup::FREE, TAIGroup::ENEMY_HAS_OPPONENT, true},
      {"helper moves to a builder", TAIGroup::BUILDING, HELPER, true, TAIGroup::MOVE, TAIGroup::BUILDING,
       TAIGroup::ENEMY_HAS_OPPONENT, true},
      {"retreat to a strong group", TAIGroup::FREE, STRONG, true, TAIGroup::JOIN, TAIGroup::FREE,
       TAIGroup::ENEMY_NO_OPPONENT, false},
      {"retreat to a tower", TAIGroup::FREE, TOWER, true, TAIGroup::MOVE, TAIGroup::FREE, TAIGroup::ENEMY_NO_OPPONENT,
       false},
      {"retreat to a far headquarters", TAIGroup::FREE, HQ_FAR, true, TAIGroup::MOVE, TAIGroup::FREE,
       TAIGroup::ENEMY_NO_OPPONENT, false},
      {"headquarters out of reach", TAIGroup::FREE, HQ_UNREACHABLE, true, TAIGroup::FIGHT, TAIGroup::KAMIKAZE_DEFENCE,
       TAIGroup::ENEMY_IN_CONTACT, true},
      {"headquarters at 3600, not above", TAIGroup::FREE, HQ_NEAR, false, TAIGroup::FIGHT,
       TAIGroup::KAMIKAZE_DEFENCE, TAIGroup::ENEMY_HAS_OPPONENT, true},
      {"last stand", TAIGroup::FREE, NONE, false, TAIGroup::FIGHT, TAIGroup::KAMIKAZE_DEFENCE,
       TAIGroup::ENEMY_HAS_OPPONENT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAIGroup* enemy = Enemy({Fighter(1, 60, 0, 30)});
    // Starting from ENEMY_IN_CONTACT tells three outcomes apart: the enemy keeps an opponent,
    // loses it through a retreat, or is left untouched, as with the unreachable headquarters.
    enemy->status = TAIGroup::ENEMY_IN_CONTACT;
    TAIGroup* g = Own({Fighter(0, 0, 0)}, TAIGroup::FIGHT);
    g->savedStatus = c.saved;
    g->enemyGroup = enemy;
    g->compareGroup = 3.0f;
    TAIGroupList helpers, others;
    TAIGroup* partner = nullptr;
    Entity* building = nullptr;
    // A helper goes into the first list and a strong group into the second. FindHelp() treats them
    // differently: a helper comes to the group and the enemy is kept, while a strong group is a
    // place to retreat to and the enemy is dropped.
    if (c.setup == HELPER) {
      partner = Own({Fighter(0, 0, 40)});
      helpers.Push(partner);
    } else if (c.setup == STRONG) {
      partner = Own({Fighter(0, 0, -40)}, TAIGroup::DEFENCE);
      others.Push(partner);
    } else if (c.setup == TOWER) {
      building = Building(0, 20, 0, 150);
    } else if (c.setup == HQ_FAR) {
      building = Building(0, 62, 0, 150);  // 22500 away
    } else if (c.setup == HQ_NEAR) {
      // 60 * 60 is 3600, exactly the limit, which still counts as too near to retreat to. The far
      // headquarters at 150 gives 22500 and passes.
      building = Building(0, 62, 0, 60);
    } else if (c.setup == HQ_UNREACHABLE) {
      building = Building(0, 68, 0, 150);
      building->props.x = kX0 + 4000;  // off the land: no path
    }
    if (building) ai->ownBuildings[0].AddBuilding(building, nullptr);
    EXPECT_EQ(ai->FindHelp(helpers, others, g), c.result);
    EXPECT_EQ(g->status, c.status);
    EXPECT_EQ(g->savedStatus, c.savedAfter);
    EXPECT_EQ(enemy->status, c.enemyStatus);
    // A retreat gives up the enemy group; standing, joining with a helper or making a last stand
    // keeps it.
    EXPECT_EQ(g->enemyGroup != nullptr, c.keepsEnemy);
    // The unreachable case is left out because it also ends in FIGHT, but its fight status is not
    // part of what is checked here.
    if (c.status == TAIGroup::FIGHT && c.setup != HQ_UNREACHABLE) {
      EXPECT_EQ(g->fightStatus, TAIGroup::FIGHT_DEFENCE_MODE);
    }
    if (c.setup == HELPER) {
      EXPECT_EQ(partner->targetGroup, g);
      EXPECT_NE(g->flags & TAIGroup::HELP, 0u);
      EXPECT_NE(partner->path, nullptr);
      // For a kamikaze group the helper gets a path and a target but stays FREE, and the group
      // itself is not linked back to it. Otherwise both take the same status, JOIN or MOVE, and
      // point at each other.
      EXPECT_EQ(partner->status, c.saved == TAIGroup::KAMIKAZE_DEFENCE ? uint8_t{TAIGroup::FREE} : c.status);
      EXPECT_EQ(g->targetGroup, c.saved == TAIGroup::KAMIKAZE_DEFENCE ? nullptr : partner);
    }
    if (c.setup == STRONG) {
      // The mark shows that the strong group has been picked. FindHelperGroup() passes over groups
      // that carry it.
      EXPECT_NE(partner->flags & TAIGroup::CHOOSED, 0u);
      EXPECT_EQ(g->targetGroup, nullptr);  // a retreat leaves JoiningCommands nothing to merge
    }
    if (c.status == TAIGroup::MOVE && c.setup != HELPER) {
      EXPECT_NE(g->path, nullptr);
    }
    // Buildings outlive the case in the scene, so the list is emptied to keep one case's tower or
    // headquarters out of the next.
    ai->ownBuildings[0].Clear();
    if (partner) ai->DeleteGroup(partner);
    ai->DeleteGroup(g);
    ai->DeleteGroup(enemy);
  }
}

// Two kinds of bad enemy pointer: none at all, and one to a group that is not in the enemy lists.
// The first is only reported; the second is also cleared, and the group falls back to its saved
// status.
TEST_F(TurnOrders, FindHelpWithInvalidData) {
  LogCapture log;
  TAIGroup* g = Own({Fighter(0, 0, 0)}, TAIGroup::FIGHT);
  g->savedStatus = TAIGroup::PATROL;
  TAIGroupList helpers, others;
  EXPECT_FALSE(ai->FindHelp(helpers, others, g));
  EXPECT_EQ(log.Count("\n AIT::FindHelp group hasn't enemy group or isle index is invalid"), 1);
  // Never added to a list, so its address is valid but unknown to the AI.
  TAIGroup unlisted;
  g->enemyGroup = &unlisted;
  EXPECT_FALSE(ai->FindHelp(helpers, others, g));
  EXPECT_EQ(log.Count("\n AIT::FindHelp Group has invalid pointer to enemy group - change it to NULL, group change to "
                      "sec_gr_status "),
            1);
  EXPECT_EQ(g->enemyGroup, nullptr);
  EXPECT_EQ(g->status, TAIGroup::PATROL);
}

// The choice trades nearness for strength, with the group's compareGroup as the weight of
// distance. At weight 1 the stronger candidate wins at 88 (1.21 * 1.55 = 1.88) and loses at 96
// (1.44 * 1.55 = 2.23). At weight 0 distance stops counting, so it wins even at 300.
TEST_F(TurnOrders, HelperChoiceWeighsDistanceAgainstStrength) {
  TAIGroup* enemy = Enemy({Fighter(1, 200, 0)});
  TAIGroup* g = Own({Fighter(0, 0, 0)}, TAIGroup::FIGHT);
  g->enemyGroup = enemy;
  // The first candidate is 80 away and as strong as the enemy (1); the second twice as strong
  // (0.5), so it wins while its distance ratio x 1.55 stays below 2.
  struct Case {
    int secondY;
    float k;
    bool secondWins;
  } cases[] = {{88, 1.0f, true}, {96, 1.0f, false}, {300, 0.0f, true}};  // 7744 / 6400 = 1.21; 9216 / 6400 = 1.44
  for (const Case& c : cases) {
    g->compareGroup = c.k;
    TAIGroup* first = Own({Fighter(0, 0, 80)});
    // Two fighters of attack 10 make 20 against the enemy's 10, which gives the 0.5 above.
    TAIGroup* second = Own({Fighter(0, 0, -c.secondY), Fighter(0, 4, -c.secondY)});
    TAIGroup* big = Own({});
    // At a distance of 10 and with 22 fighters, this group would beat both others on either
    // measure. It loses purely because of its size.
    for (int i = 0; i < 22; ++i) big->AddUnit(Fighter(0, 0, 10));
    TAIGroupList helpers;
    helpers.Push(big);  // more than 21 units
    helpers.Push(first);
    helpers.Push(second);
    EXPECT_EQ(ai->FindHelperGroup(helpers, g), c.secondWins ? second : first) << c.secondY;
    // Once the first candidate is marked as chosen it drops out, and the second is taken even
    // where it had lost on distance.
    first->flags |= TAIGroup::CHOOSED;
    EXPECT_EQ(ai->FindHelperGroup(helpers, g), second);
    for (TAIGroup* x : {first, second, big}) ai->DeleteGroup(x);
  }
}

// What a fleeing group does depends on the status it had before. Without an enemy, or with a
// compareGroup of 99000 or more, it gets that status back. A group that was defending turns to
// fight, one that waited for contact goes on fleeing, and a free one looks for help.
TEST_F(TurnOrders, FleeingGroupsByTheirSavedStatus) {
  struct Case {
    uint8_t saved;
    float compare;
    bool withEnemy;
    uint8_t status;
  } cases[] = {
      {TAIGroup::WAIT_FOR_CONTACT, 98999.0f, true, TAIGroup::FLEE},
      {TAIGroup::WAIT_FOR_CONTACT, 99000.0f, false, TAIGroup::WAIT_FOR_CONTACT},  // cannot fight: restored
      {TAIGroup::KAMIKAZE_DEFENCE, 5.0f, true, TAIGroup::FIGHT},
      {TAIGroup::DEFENCE, 5.0f, true, TAIGroup::FIGHT},
      {TAIGroup::DEFEND_POINT, 5.0f, true, TAIGroup::FIGHT},
      {TAIGroup::COLLECT, 5.0f, false, TAIGroup::COLLECT},       // nothing to flee from: restored
      {TAIGroup::WAIT_FOR_CONTACT, 99001.0f, false, TAIGroup::WAIT_FOR_CONTACT},
      {TAIGroup::FREE, 5.0f, true, TAIGroup::FIGHT},  // no help anywhere: last stand
  };
  for (const Case& c : cases) {
    TAIGroup* enemy = Enemy({Fighter(1, 60, 0, 30)});
    TAIGroup* g = Own({Fighter(0, 0, 0)}, TAIGroup::FLEE);
    g->savedStatus = c.saved;
    g->compareGroup = c.compare;
    // The enemy group is present in each case; what varies is whether the fleeing group points at
    // it.
    if (c.withEnemy) g->enemyGroup = enemy;
    TAIGroupList fleeing, helpers, others;
    fleeing.Push(g);
    // Both candidate lists are empty, so the search for help in the FREE case can end in nothing
    // but the last stand.
    ai->FleeingCommands(0, fleeing, helpers, others);
    EXPECT_EQ(g->status, c.status) << int(c.saved) << " " << c.compare;
    if (c.status == TAIGroup::FIGHT) {
      EXPECT_EQ(g->fightStatus, TAIGroup::FIGHT_DEFENCE_MODE);
    }
    ai->DeleteGroup(g);
    ai->DeleteGroup(enemy);
  }
}

// Enemy groups are served before buildings. The first half checks who is sent against which group,
// the second which building a group takes when no enemy group is open to it.
TEST_F(TurnOrders, FreeGroupsGoAfterEnemyGroupsThenBuildings) {
  // Two visible enemy groups, one FREE group: the first enemy gets it, the second nobody.
  TAIGroup* e1 = Enemy({Fighter(1, 200, 0)});
  TAIGroup* e2 = Enemy({Fighter(1, 0, 200)});
  TAIGroup* strong = Enemy({Fighter(1, -200, 0, 100), Fighter(1, -200, 8, 100), Fighter(1, -200, 16, 100),
                            Fighter(1, -200, 24, 100)});
  for (TAIGroup* e : {e1, e2, strong}) e->flags |= TAIGroup::VISIBLE;
  // From here the first enemy is 100 away, against 200 for the other group. The second enemy is
  // nearer to the other group: 40000 squared against 50000. Each enemy therefore has a clear
  // nearest attacker.
  TAIGroup* near = Own({Fighter(0, 100, 0)});
  TAIGroup* far = Own({Fighter(0, 0, 0)});
  // ChooseAttackerGroup: the nearest FREE group that would not flee; the first on equal distance.
  EXPECT_EQ(ai->ChooseAttackerGroup(0, e1), near);
  EXPECT_EQ(ai->ChooseAttackerGroup(0, strong), nullptr);  // 1 against 4 x 100: would flee
  ai->FreeGroupCommands(0);
  EXPECT_EQ(near->status, TAIGroup::MOVE);
  EXPECT_EQ(near->targetGroup, e1);
  EXPECT_EQ(far->status, TAIGroup::MOVE);
  EXPECT_EQ(far->targetGroup, e2);
  EXPECT_EQ(e1->status, TAIGroup::ENEMY_HAS_OPPONENT);
  EXPECT_EQ(strong->status, TAIGroup::ENEMY_NO_OPPONENT);
  // Both groups are free again, but two enemies already have an opponent and the third is too
  // strong, so nobody is sent.
  near->status = far->status = TAIGroup::FREE;
  ai->FreeGroupCommands(0);  // all taken now
  EXPECT_EQ(near->status, TAIGroup::FREE);
  // ChooseAttackerGroup() itself does not mind that the enemy already has an opponent; that check
  // belongs to its caller. Below, groups in PATROL are passed over as attackers.
  EXPECT_EQ(ai->ChooseAttackerGroup(0, e1), near);
  near->status = TAIGroup::PATROL;
  EXPECT_EQ(ai->ChooseAttackerGroup(0, e1), far);
  far->status = TAIGroup::PATROL;
  EXPECT_EQ(ai->ChooseAttackerGroup(0, e1), nullptr);
  near->status = TAIGroup::FREE;

  // Buildings: the nearest first, tube centres last, a non-solid tube centre never; a dying
  // building leaves the list.
  UnitTemplate* tubeType = Template(72, TEMPLATE_BUILDING);
  // Measured from the attacker at 100, the dying building is 1 away, the hollow tube centre 2, the
  // solid one 4, the depot 10 and the far depot 300. The depot must win although three entries are
  // nearer.
  auto* solidTube = Make<BTubeCenter>(1, tubeType);
  solidTube->props.x = kX0 + 104, solidTube->props.y = kX0;
  solidTube->SetConnections(BTubeCenter::kSolidBit);
  auto* hollowTube = Make<BTubeCenter>(1, tubeType);
  hollowTube->props.x = kX0 + 100, hollowTube->props.y = kX0 + 2;
  Entity* dying = Building(1, 40, 100, 1);
  dying->props.is_dead = 1.0f;
  Entity* depot = Building(1, 40, 110, 0);
  Entity* farDepot = Building(1, 41, 400, 0);
  // The depot is added last, after the far one, so taking the first suitable entry in the list
  // would give the wrong building.
  for (Entity* b : {static_cast<Entity*>(hollowTube), dying, static_cast<Entity*>(solidTube), farDepot, depot})
    ai->enemyBuildings[0].AddBuilding(b, nullptr);
  ai->FreeGroupCommands(0);
  // Five were added; the dying one has been dropped during the walk.
  EXPECT_EQ(ai->enemyBuildings[0].Count(), 4);
  EXPECT_EQ(near->targetId, depot->props.id);  // within reach: fights it
  EXPECT_EQ(near->status, TAIGroup::FIGHT);
  EXPECT_EQ(near->fightStatus, TAIGroup::FIGHT_BUILDING);
  // Only tube centres left: the solid one, the hollow one never.
  ai->enemyBuildings[0].Clear();
  for (Entity* b : {static_cast<Entity*>(hollowTube), static_cast<Entity*>(solidTube)})
    ai->enemyBuildings[0].AddBuilding(b, nullptr);
  near->status = TAIGroup::FREE;
  ai->FreeGroupCommands(0);
  EXPECT_EQ(near->targetId, solidTube->props.id);
  ai->enemyBuildings[0].Clear();
  ai->enemyBuildings[0].AddBuilding(hollowTube, nullptr);
  near->status = TAIGroup::FREE;
  // Cleared so that a target left from the previous call cannot pass for a new choice.
  near->targetId = 0;
  ai->FreeGroupCommands(0);
  EXPECT_EQ(near->status, TAIGroup::FREE);
  EXPECT_EQ(near->targetId, 0u);
}

// A record is open to explorers while its turnCount is above 0 and it is unmarked. The first group
// to take it sets the mark, so a second one is not sent to the same place in that pass.
TEST_F(TurnOrders, ExploringGroupsTakeTheOldestRecordOnce) {
  ai->ClassifyIsleClusters();
  TAIIsleCluster* land = nullptr;
  // Finds the record that has land behind it; the others have no cluster.
  for (auto& column : ai->clusters[0])
    for (TAIIsleCluster& r : column)
      if (r.cluster) land = &r;
  ASSERT_NE(land, nullptr);
  TAIIsleCluster& record = *land;
  TAIGroup* a = Own({Fighter(0, 0, 0)}, TAIGroup::EXPLORE);
  TAIGroup* b = Own({Fighter(0, 8, 0)}, TAIGroup::EXPLORE);
  record.turnCount = 0;
  ai->ExploreCommands(0);  // every record at 0: nobody goes
  EXPECT_EQ(a->flags & TAIGroup::MOVING, 0u);
  EXPECT_EQ(record.clusterFlags & TAIIsleCluster::EXPLORE_MARK, 0u);
  record.turnCount = 3;
  // The square within the record is drawn at random, so a fixed seed makes the run repeatable.
  korv::srand(7);
  ai->ExploreCommands(0);
  EXPECT_NE(a->flags & TAIGroup::MOVING, 0u);
  EXPECT_NE(a->path, nullptr);
  EXPECT_NE(record.clusterFlags & TAIIsleCluster::EXPLORE_MARK, 0u);
  EXPECT_EQ(b->flags & TAIGroup::MOVING, 0u);  // the one record is taken
  // A record with no square that suits the group: the draw ends, the group stays.
  record.clusterFlags &= ~TAIIsleCluster::EXPLORE_MARK;
  // The mark is removed to open the record again. The first group is still moving, so the second
  // is the one that asks for it now.
  record.SetKind(TAIIsleCluster::KIND_COAST);
  // A water group on land squares.
  b->flags = (b->flags & ~TAIGroup::kTypeMask) | (TAIGroup::TYPE_WATER << TAIGroup::kTypeShift);
  ASSERT_EQ(b->GroupType(), TAIGroup::TYPE_WATER);
  ai->ExploreCommands(0);
  EXPECT_EQ(b->flags & TAIGroup::MOVING, 0u);
  // The record is marked even though no square was found and the group stayed where it was.
  EXPECT_NE(record.clusterFlags & TAIIsleCluster::EXPLORE_MARK, 0u);
  // Squares count from 0 to 7 on each axis, so 8 is the first one past the record's own cluster.
  EXPECT_FALSE(AIT::RecordSquareSuitsGroup(a, &record, 8, 0));  // no cluster beyond the edge of the land
  EXPECT_TRUE(AIT::RecordSquareSuitsGroup(a, &record, 7, 7));
}

// The same group on the same isle is ignored while the isle is the player's home and handled once
// it is not. Switching the player is enough to change that.
TEST_F(TurnOrders, BuildingGroupsStayIdleOnTheHomeIsle) {
  Entity* hq = Building(0, 62, 100, 0);
  ai->ownBuildings[0].AddBuilding(hq, nullptr);
  TAIGroup* g = Own({Fighter(0, 0, 0)}, TAIGroup::BUILDING);
  // A marker that is neither a real cell nor the -1 written when no square is found, so any write
  // to the field shows.
  g->targetCellX = -7;
  ai->BuildingCommands(0);  // player 0's home isle
  EXPECT_EQ(g->targetCellX, -7);
  ai->SetPlayer(3);
  ai->BuildingCommands(0);
  EXPECT_NE(g->targetCellX, -7);  // asked for a build square (none: -1)
  // Puts back the player the scene was made for.
  ai->SetPlayer(0);
}

// Types 62 and 68 count as headquarters here and type 20 does not. That is why the third case
// gives index 1 although the tower comes after it. A main flag beats position: the last case gives
// index 1 despite a later headquarters without the flag.
TEST_F(TurnOrders, BuildingGroupsBuildAroundTheFirstMainHeadquartersElseTheLast) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, bool>> hqs;  // type, main flag
    int chosen;                             // index, -1 none
  } cases[] = {
      {"none", {}, -1},
      {"a tower only", {{20, false}}, -1},
      {"one", {{68, false}}, 0},
      {"two without the flag: the last", {{62, false}, {68, false}, {20, false}}, 1},
      {"the first flagged", {{62, true}, {68, false}}, 0},
      {"the second flagged", {{62, false}, {68, true}, {62, false}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entity*> made;
    for (auto [type, main] : c.hqs) {
      Entity* b = Building(0, type, 100 + 40 * static_cast<int>(made.size()), 0);
      if (main) b->props.flags |= kEntityFlagMainHQ;
      ai->ownBuildings[1].AddBuilding(b, nullptr);
      made.push_back(b);
    }
    // The expected building is looked up by its place in the case, so the list order and the order
    // of creation must stay the same.
    EXPECT_EQ(ai->BuildingHeadquarters(1), c.chosen < 0 ? nullptr : made[static_cast<size_t>(c.chosen)]);
    ai->ownBuildings[1].Clear();
  }
}

// Damaged groups are served first by their own service unit, then by repair groups or idle
// convoys. Repair groups left without work go to damaged buildings. A damaged group that nobody
// serves returns to its saved status.
TEST_F(TurnOrders, RepairOrders) {
  // A damaged group of a fighter and its service unit, in the status DAMAGED saved from PATROL.
  auto damaged = [&](int serviceType, int energy, int unitClass = UNIT_HEAVY_GROUND, int dy = 0) {
    Entity* f = UnitAt(0, UnitType(5, unitClass, unitClass == UNIT_AIR ? 0 : 3), 0, 0);
    f->props.x = kX0, f->props.y = kX0 + dy;
    TAIGroup* g = Own({f}, TAIGroup::DAMAGED);
    // A service type of 0 means that the group is the fighter alone.
    if (serviceType) {
      Entity* s = UnitAt(0, UnitType(serviceType, unitClass, unitClass == UNIT_AIR ? 0 : 3), 0, 0);
      s->props.x = kX0 + 8, s->props.y = kX0 + dy;
      s->props.energy = energy;
      s->props.energy_max = 100;
      s->props.energy_per_move = 10;  // 45 moves need more than it has: no way home
      g->AddUnit(s);
    }
    g->UpdateGroupType();
    g->savedStatus = TAIGroup::PATROL;
    return g;
  };
  // The energy share must be above 0.3, so 30 of 100 fails and 31 of 100 passes. Type 2 is exempt
  // and helps even at 0. An air group is refused although its service unit is fully charged.
  struct Case {
    const char* name;
    int service, energy, unitClass;
    bool helped, ownUnit;
  } cases[] = {
      {"an Ant however low", 2, 0, UNIT_HEAVY_GROUND, true, true},
      {"a Spider at exactly 0.3", 36, 30, UNIT_HEAVY_GROUND, false, false},
      {"a charged Spider", 36, 31, UNIT_HEAVY_GROUND, true, true},
      {"no service unit", 0, 0, UNIT_HEAVY_GROUND, false, false},
      {"an air group never by itself", 2, 100, UNIT_AIR, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAIGroup* g = damaged(c.service, c.energy, c.unitClass);
    TAIGroupList repairers, list;
    list.Push(g);
    // No repairers are offered, so any help has to come from within the group.
    ai->RepairCommands(0, repairers, list);
    EXPECT_EQ((g->flags & TAIGroup::REPAIR_HELP) != 0, c.helped);
    EXPECT_EQ(g->status, c.helped ? TAIGroup::DAMAGED : TAIGroup::PATROL);  // the unserved go back
    if (c.ownUnit) {
      // Unit 1 is the service unit, because the fighter was added first.
      EXPECT_EQ(g->repairerId, g->units->Get(1)->props.id);
    }
    ai->DeleteGroup(g);
  }

  // Pass 2: a repair group near the damaged air group is linked without a path; an idle convoy
  // farther away serves the next one with a path and turns REPAIR.
  TAIGroup* air = damaged(0, 0, UNIT_AIR);
  // The repair group stands 40 from the air group, while the convoy is 150 from both damaged
  // groups. The air group comes first in the list and takes the nearer helper, which leaves the
  // convoy for this one.
  TAIGroup* land = damaged(0, 0, UNIT_HEAVY_GROUND, 300);
  TAIGroup* repair = Own({Fighter(0, 0, 40)}, TAIGroup::REPAIR);
  TAIGroup* convoy = Own({Fighter(0, 0, 150)}, TAIGroup::CONVOY);
  TAIGroupList repairers, list;
  repairers.Push(repair);
  repairers.Push(convoy);
  list.Push(air);
  list.Push(land);
  ai->RepairCommands(0, repairers, list);
  EXPECT_EQ(repair->targetGroup, air);
  EXPECT_EQ(air->repairerId, repair->FirstUnit()->props.id);
  EXPECT_EQ(repair->flags & TAIGroup::MOVING, 0u);
  // The mark keeps the repair group from being offered to the second damaged group as well.
  EXPECT_NE(repair->flags & TAIGroup::CHOOSED, 0u);
  EXPECT_EQ(convoy->targetGroup, land);
  EXPECT_NE(convoy->flags & TAIGroup::MOVING, 0u);
  EXPECT_NE(convoy->path, nullptr);
  EXPECT_EQ(convoy->status, TAIGroup::REPAIR);
  EXPECT_EQ(convoy->savedStatus, TAIGroup::CONVOY);
  EXPECT_EQ(air->status, TAIGroup::DAMAGED);
  for (TAIGroup* x : {air, land, repair, convoy}) ai->DeleteGroup(x);

  // Passes 3 and 4: a headquarters at 56 % waits, at 54 % gets the idle repair group; a taken
  // building is never offered to a second one.
  Entity* hq = Building(0, 68, 0, 150);
  Entity* depot = Building(0, 40, 150, 0);
  hq->props.health = 280;    // 56 % of 500
  depot->props.health = 270;  // 54 %
  ai->ownBuildings[0].AddBuilding(hq, nullptr);
  ai->ownBuildings[0].AddBuilding(depot, nullptr);
  TAIGroup* r1 = Own({Fighter(0, 0, 0)}, TAIGroup::REPAIR);
  TAIGroupList idle, none;
  idle.Push(r1);
  // With no damaged groups in the call, the idle repair group is free for buildings. The limit
  // lies between 54 % and 56 %, so it goes to the depot although the headquarters is listed first.
  ai->RepairCommands(0, idle, none);
  EXPECT_EQ(r1->targetId, depot->props.id);
  EXPECT_NE(r1->flags & TAIGroup::MOVING, 0u);
  // 270 of 500 is 54 %, so the headquarters now qualifies too, but the group is still on its way
  // and keeps its target.
  hq->props.health = 270;
  ai->RepairCommands(0, idle, none);
  EXPECT_EQ(r1->targetId, depot->props.id);  // moving: not a candidate
  // Standing still makes the group a candidate again, and this time it is sent to the
  // headquarters.
  r1->flags &= ~TAIGroup::MOVING;
  ai->RepairCommands(0, idle, none);
  EXPECT_EQ(r1->targetId, hq->props.id);
  TAIGroup* r2 = Own({Fighter(0, 8, 0)}, TAIGroup::REPAIR);
  TAIGroupList second;
  second.Push(r2);
  // The first group now points at the headquarters alone, yet the depot it was sent to before
  // still counts as taken, so the second group gets nothing.
  ai->RepairCommands(0, second, none);  // both taken
  EXPECT_EQ(r2->targetId, 0u);
  EXPECT_EQ(r2->flags & TAIGroup::MOVING, 0u);
}

}  // namespace
