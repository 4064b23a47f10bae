// The fight evaluation: attack weights, the strength comparison of two groups, the flee draw, the
// fight status bands, damage, the danger ranking with its splash adjustments, interceptions and
// the turn-start decisions of a group in a fight.
#include <gtest/gtest.h>

#include <cmath>

#include "AiScene.h"
#include "ai/TAIFight.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "units/PathPointList.h"

namespace {

class GroupFight : public AiScene {
 protected:
  // A heavy ground unit of the player at world (x, y) with an attack value against heavy units.
  Entity* Fighter(int player, int x, int y, int attack, int type = 5) {
    Entity* e = UnitAt(player, UnitType(type, UNIT_HEAVY_GROUND, 3), 0, 0);
    e->props.x = x;
    e->props.y = y;
    e->props.attack[UNIT_HEAVY_GROUND] = attack;
    if (player != 0) e->props.seen_mask = 1;
    return e;
  }
  TAIGroup* Own(std::initializer_list<Entity*> units, uint8_t status = TAIGroup::FREE) {
    TAIGroup* g = ai->NewGroup(0);
    for (Entity* e : units) g->AddUnit(e);
    g->status = status;
    ai->ownGroups[0].Push(g);
    return g;
  }
};

TEST_F(GroupFight, AttackWeightFollowsTheNetAttack) {
  Entity* target = Fighter(1, 0, 0, 0);
  struct Case {
    int n;
    float weight;
  } cases[] = {{0, 120.0f / (1.0f + std::exp(1.0f))}, {10, 60.0f}, {30, 120.0f / (1.0f + std::exp(-2.0f))}, {-30, 4.0f}};
  for (const Case& c : cases) {
    Entity* a = Fighter(0, 0, 0, c.n > 0 ? c.n : 0);
    target->props.armor_base = c.n < 0 ? -c.n : 0;
    EXPECT_NEAR(AttackWeight(a, target), c.weight, 1e-3) << c.n;
  }
}

TEST_F(GroupFight, CompareGroupsCountsAtLeastOneEnemyFighter) {
  TAIGroup* own = Own({Fighter(0, 0, 0, 10), Fighter(0, 10, 0, 10)});
  // Two Ants that shoot back: service units, so the enemy side counts one fighter.
  TAIGroup* service = Enemy({Fighter(1, 50, 0, 10, 2), Fighter(1, 60, 0, 10, 2)});
  // Each pair weighs 60 both ways: 240 against 240, the own side scaled by 2 / 1.
  EXPECT_FLOAT_EQ(AIT::CompareGroups(own, service), 0.5f);
  TAIGroup* harmless = Own({Fighter(0, 0, 0, 0)});
  EXPECT_FLOAT_EQ(AIT::CompareGroups(harmless, service), 99000.0f);
  EXPECT_EQ(AIT::FightMode(0.5f), TAIGroup::FIGHT_ATTACK_MODE);
  EXPECT_EQ(AIT::FightMode(0.81f), TAIGroup::FIGHT_DEFENCE_MODE);  // difficulty 0: above 0.8
}

TEST_F(GroupFight, OnlyAGroupOfFiveOrMoreFlees) {
  LogCapture log;
  TAIGroup* enemy = Enemy({Fighter(1, 100, 0, 30)});
  auto weak = [this](int n) {
    TAIGroup* g = Own({});
    for (int i = 0; i < n; ++i) {
      Entity* e = Fighter(0, i * 10, 0, 1);
      e->props.health = 10;
      g->AddUnit(e);
    }
    return g;
  };
  TAIGroup* four = weak(4);
  TAIGroup* five = weak(5);
  int fled = 0, stood = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    korv::srand(seed);
    const int draw = korv::rand() % 101;
    for (TAIGroup* g : {four, five}) {
      korv::srand(seed);
      enemy->status = TAIGroup::ENEMY_NO_OPPONENT;
      ai->StartAttack(g, enemy, 20);
      ASSERT_GT(g->compareGroup, AIT::FleeThreshold());
      const bool flees = g == five && draw < 20;
      EXPECT_EQ(g->status, flees ? TAIGroup::FLEE : TAIGroup::FIGHT) << seed;
      EXPECT_EQ(enemy->status, flees ? TAIGroup::ENEMY_NO_OPPONENT : TAIGroup::ENEMY_HAS_OPPONENT);
      if (g == five) (flees ? fled : stood)++;
    }
  }
  EXPECT_GT(fled, 0);
  EXPECT_GT(stood, 0);
  EXPECT_EQ(five->enemyGroup, enemy);
  EXPECT_EQ(log.Count("\n startattackenemygroup : rand_fleeing_value = "), 80);
}

TEST_F(GroupFight, FightStatusBands) {
  TAIGroup* strong = Own({Fighter(0, 0, 0, 30), Fighter(0, 10, 0, 30)});
  strong->enemyGroup = Enemy({Fighter(1, 50, 0, 1)});
  struct Case {
    int losses, damages;
    int status;
  } cases[] = {{10, 3, 8}, {10, 2, 7}, {0, 0, 1}, {5, 0, 7}, {1, 10, 1}, {5, 10, 2},
               {9, 10, 3}, {11, 10, 4}, {20, 10, 6}, {39, 10, 8}, {40, 10, 7}};
  for (const Case& c : cases) {
    strong->losses = c.losses;
    strong->damages = c.damages;
    ai->UpdateFightStatus(strong);
    EXPECT_EQ(strong->fightStatus, c.status) << c.losses << "/" << c.damages;
  }
  // Against a group it cannot match the status rises by one, up to 8.
  TAIGroup* weak = Own({Fighter(0, 0, 0, 0)});
  weak->enemyGroup = strong->enemyGroup;
  weak->damages = 10;
  for (auto [losses, status] : {std::pair{1, 2}, std::pair{30, 8}, std::pair{50, 8}}) {
    weak->losses = losses;
    ai->UpdateFightStatus(weak);
    EXPECT_EQ(weak->fightStatus, status) << losses;
  }
}

TEST_F(GroupFight, EvaluateDamageAtItsTwoThresholds) {
  struct Case {
    int health, energy;
    bool damaged;
  } cases[] = {{60, 30, false}, {59, 100, true}, {100, 29, true}, {100, 100, false}};
  for (const Case& c : cases) {
    Entity* u = Fighter(0, 0, 0, 10);
    u->props.health = c.health;
    u->props.energy = c.energy;
    TAIGroup* g = Own({u}, TAIGroup::MOVE);
    g->savedStatus = TAIGroup::PATROL;
    g->path = std::make_unique<PathPointList>(2);
    ai->EvaluateDamage(g);
    EXPECT_EQ(g->status == TAIGroup::DAMAGED, c.damaged) << c.health << " " << c.energy;
    EXPECT_EQ(g->path == nullptr, c.damaged);  // a damaged mover drops its move
  }
  // A fighting group that is still fit takes back its saved status; a weak one closes the fight.
  Entity* fit = Fighter(0, 0, 0, 10);
  TAIGroup* g = Own({fit}, TAIGroup::FIGHT);
  g->savedStatus = TAIGroup::PATROL;
  ai->EvaluateDamage(g);
  EXPECT_EQ(g->status, TAIGroup::PATROL);
  fit->props.health = 10;
  g->status = TAIGroup::FIGHT;
  ai->EvaluateDamage(g);
  EXPECT_EQ(g->status, TAIGroup::DAMAGED);
  EXPECT_EQ(g->fightStatus, TAIGroup::CLOSE);
  EXPECT_FLOAT_EQ(g->damageRatio, 0.075f);
}

TEST_F(GroupFight, DangerListRanksByHealthAndDistance) {
  LogCapture log;
  Entity* shooter = Fighter(0, 0, 0, 0);
  TAIGroup* own = Own({shooter});
  Entity* full = Fighter(1, 40, 0, 0);
  Entity* hurt = Fighter(1, 0, 40, 0);
  hurt->props.health = 40;  // x4
  Entity* onTop = Fighter(1, 1, 0, 0);
  Entity* unseen = Fighter(1, 0, 20, 0);
  unseen->props.seen_mask = 0;
  TAIGroup* enemy = Enemy({full, hurt, onTop, unseen});
  ai->PrepareDangerList(own, enemy, true);
  // B = (1 + 32 + int(2.25 x 32))^2 = 11025; D / C / 4 = (1 + 1600) / 2 / 4 = 200.
  ASSERT_EQ(own->dangerList->Count(), 3);
  EXPECT_EQ(own->dangerList->Get(0), hurt);
  EXPECT_EQ(own->dangerList->GetValue(0), 44100 / 200);
  EXPECT_EQ(own->dangerList->Get(1), full);
  EXPECT_EQ(own->dangerList->GetValue(1), 11025 / 200);
  EXPECT_EQ(own->dangerList->Get(2), onTop);
  EXPECT_EQ(own->dangerList->GetValue(2), 0);
  ASSERT_EQ(own->orderList->Count(), 1);
  EXPECT_EQ(own->orderList->GetValue(0), 32);
  ai->PrepareDangerList(own, Enemy({unseen}), false);
  EXPECT_EQ(log.Count("\n no units in dangerous list "), 1);
  // A unit that joined since, and only an enemy out of sight: the order list still holds the
  // group's units, in unit order, for the fight steps that read it at the unit cursor.
  Entity* joined = Fighter(0, 2, 0, 0);
  own->AddUnit(joined);
  ai->PrepareDangerList(own, Enemy({unseen}), true);
  EXPECT_EQ(own->dangerList->Count(), 0);
  ASSERT_EQ(own->orderList->Count(), 2);
  EXPECT_EQ(own->orderList->Get(0), shooter);
  EXPECT_EQ(own->orderList->Get(1), joined);
}

TEST_F(GroupFight, SplashRaisesAClusteredTargetAndLowersOneBesideOwnUnits) {
  Entity* shooter = Fighter(0, 0, 0, 50);
  Entity* friendNear = Fighter(0, 200, 6, 0);
  TAIGroup* own = Own({shooter, friendNear});
  own->orderList->Add(shooter);
  own->orderList->Add(friendNear);
  Entity* besideFriend = Fighter(1, 200, 0, 0);
  Entity* clustered = Fighter(1, 0, 200, 0);
  Entity* neighbour = Fighter(1, 0, 206, 0);  // in the splash of a shot at the clustered one
  TAIGroup* enemy = Enemy({besideFriend, clustered, neighbour});
  auto valueOf = [own](Entity* e) {
    for (uint16_t i = 0; i < own->dangerList->Count(); ++i)
      if (own->dangerList->Get(i) == e) return own->dangerList->GetValue(i);
    return -1;
  };
  UnitTemplate* weapon = const_cast<UnitTemplate*>(shooter->tmpl);
  weapon->attack_splash[UNIT_HEAVY_GROUND] = 0;
  ai->ChooseUnitTargets(own, enemy, false, shooter->props.id);
  const int plainBeside = valueOf(besideFriend), plainClustered = valueOf(clustered);
  ASSERT_GT(plainBeside, 0);
  weapon->attack_splash[UNIT_HEAVY_GROUND] = 30;
  ai->ChooseUnitTargets(own, enemy, false, shooter->props.id);
  EXPECT_GT(valueOf(clustered), plainClustered);
  EXPECT_LT(valueOf(besideFriend), plainBeside);
  EXPECT_GE(valueOf(besideFriend), 0);
}

TEST_F(GroupFight, InterceptionOfAMovingAndAJoiningGroup) {
  LogCapture log;
  TAIGroup* e1 = Enemy({Fighter(1, 100, 0, 5)});
  TAIGroup* e2 = Enemy({Fighter(1, 0, 100, 5)});
  // A moving group meets its own target.
  TAIGroup* mover = Own({Fighter(0, 0, 0, 10)}, TAIGroup::MOVE);
  mover->targetGroup = e1;
  mover->flags |= TAIGroup::MOVING | TAIGroup::CHOOSED;
  mover->path = std::make_unique<PathPointList>(3);
  ai->Interception(mover, e1);
  EXPECT_EQ(mover->status, TAIGroup::FIGHT);
  EXPECT_EQ(mover->savedStatus, TAIGroup::MOVE);
  EXPECT_EQ(mover->targetGroup, nullptr);
  EXPECT_EQ(mover->enemyGroup, e1);
  EXPECT_EQ(e1->status, TAIGroup::ENEMY_HAS_OPPONENT);
  EXPECT_EQ(mover->path, nullptr);
  EXPECT_EQ(mover->flags & (TAIGroup::MOVING | TAIGroup::CHOOSED), 0u);
  EXPECT_EQ(log.Count(" can attack it's origin target"), 1);
  // One that helps another own group meets a stranger: the helped group is let go.
  TAIGroup* helped = Own({Fighter(0, 50, 50, 10)});
  helped->flags |= TAIGroup::HELP;
  helped->targetGroup = e1;
  TAIGroup* helper = Own({Fighter(0, 10, 0, 10)}, TAIGroup::MOVE);
  helper->targetGroup = helped;
  ai->Interception(helper, e2);
  EXPECT_EQ(helped->flags & TAIGroup::HELP, 0u);
  EXPECT_EQ(helped->targetGroup, nullptr);
  EXPECT_EQ(helper->enemyGroup, e2);
  EXPECT_EQ(log.Count(" it isn't origin target"), 1);
  // One that cannot hurt the enemy (the comparison is exactly the "cannot fight" value) moves on.
  TAIGroup* unarmed = Own({Fighter(0, 0, 10, 0)}, TAIGroup::MOVE);
  unarmed->flags |= TAIGroup::MOVING;
  unarmed->path = std::make_unique<PathPointList>(3);
  ai->Interception(unarmed, e2);
  EXPECT_EQ(unarmed->status, TAIGroup::MOVE);
  EXPECT_EQ(unarmed->compareGroup, 0.0f);
  EXPECT_NE(unarmed->path, nullptr);
  EXPECT_EQ(log.Count(" can't attack"), 1);

  // A joining group flees from e1: meeting e1 again changes nothing, meeting e2 means a fight.
  TAIGroup* partner = Own({Fighter(0, 30, 30, 10)}, TAIGroup::MOVE);
  partner->savedStatus = TAIGroup::FREE;
  partner->path = std::make_unique<PathPointList>(2);
  TAIGroup* joiner = Own({Fighter(0, 20, 20, 10)}, TAIGroup::JOIN);
  joiner->targetGroup = partner;
  joiner->enemyGroup = e1;
  ai->Interception(joiner, e1);
  EXPECT_EQ(joiner->status, TAIGroup::JOIN);
  EXPECT_EQ(log.Count(" it's origin group before which I flee"), 1);
  e1->status = TAIGroup::ENEMY_HAS_OPPONENT;
  ai->Interception(joiner, e2);
  EXPECT_EQ(joiner->status, TAIGroup::FIGHT);
  EXPECT_EQ(joiner->savedStatus, TAIGroup::FREE);
  EXPECT_EQ(joiner->enemyGroup, e2);
  EXPECT_EQ(joiner->targetGroup, nullptr);
  EXPECT_EQ(e1->status, TAIGroup::ENEMY_NO_OPPONENT);
  EXPECT_EQ(partner->status, TAIGroup::FREE);
  EXPECT_EQ(partner->path, nullptr);
}

TEST_F(GroupFight, TurnStartDecisions) {
  Entity* seen = Fighter(1, 60, 0, 5);
  TAIGroup* enemy = Enemy({seen});
  struct Case {
    uint8_t status;
    uint8_t expected, saved;
  } cases[] = {
      {TAIGroup::FREE, TAIGroup::FIGHT, TAIGroup::FREE},
      {TAIGroup::PATROL, TAIGroup::FIGHT, TAIGroup::PATROL},
      {TAIGroup::BUILDING, TAIGroup::FLEE, TAIGroup::BUILDING},
      {TAIGroup::COLLECT, TAIGroup::COLLECT, TAIGroup::FREE},
  };
  for (const Case& c : cases) {
    TAIGroup* g = Own({Fighter(0, 0, 0, 10)}, c.status);
    g->seenEnemies = std::make_unique<TAIUnitList>();
    g->seenEnemies->Add(seen);
    ai->LookForEnemies(g);
    EXPECT_EQ(g->status, c.expected) << int(c.status);
    EXPECT_EQ(g->savedStatus, c.saved) << int(c.status);
  }
  // Nothing seen: a free group attacks a same-type enemy group within 8100.
  TAIGroup* idle = Own({Fighter(0, 0, 0, 10)});
  ai->LookForEnemies(idle);
  EXPECT_EQ(idle->status, TAIGroup::FIGHT);
  EXPECT_EQ(idle->enemyGroup, enemy);

  // Lost from sight with a buffer left: attacked again; without: the fight closes.
  idle->fightStatus = TAIGroup::FIGHT_ATTACK_MODE;
  enemy->flags = 1u << TAIGroup::kVisibleBufferShift;
  ai->LookForEnemies(idle);
  EXPECT_EQ(idle->status, TAIGroup::FIGHT);
  EXPECT_EQ(idle->enemyGroup, enemy);
  enemy->flags = 0;
  ai->LookForEnemies(idle);
  EXPECT_EQ(idle->fightStatus, TAIGroup::CLOSE);
  EXPECT_EQ(idle->enemyGroup, nullptr);
  EXPECT_EQ(enemy->status, TAIGroup::ENEMY_NO_OPPONENT);
  ai->LookForEnemies(idle);
  EXPECT_EQ(idle->fightStatus, TAIGroup::NO_FIGHT);
  // A group in a fight that cannot hurt its visible enemy closes the fight.
  TAIGroup* unarmed = Own({Fighter(0, 0, 0, 0)}, TAIGroup::FIGHT);
  unarmed->fightStatus = TAIGroup::FIGHT_ATTACK_MODE;
  unarmed->enemyGroup = enemy;
  enemy->flags = TAIGroup::VISIBLE;
  ai->LookForEnemies(unarmed);
  EXPECT_EQ(unarmed->fightStatus, TAIGroup::CLOSE);
  enemy->flags = 0;

  // A destroyed enemy group is deleted and no group keeps it.
  TAIGroup* other = Own({Fighter(0, 5, 5, 10)});
  idle->enemyGroup = other->enemyGroup = enemy;
  other->targetGroup = enemy;
  idle->fightStatus = TAIGroup::FIGHT_ATTACK_MODE;
  enemy->RemoveUnit(seen);
  ASSERT_EQ(enemy->status, TAIGroup::ENEMY_DESTROYED);
  ai->LookForEnemies(idle);
  EXPECT_EQ(idle->enemyGroup, nullptr);
  EXPECT_EQ(other->enemyGroup, nullptr);
  EXPECT_EQ(other->targetGroup, nullptr);
  EXPECT_EQ(ai->enemyGroups[0].Count(), 0);
}

}  // namespace
