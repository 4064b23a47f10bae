// Entities made from template names: class, owner list, ids and who sees them at first.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "buildings/BuildingClasses.h"
#include "buildings/ItemsNet.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "support/EntityLists.h"
#include "support/TechTree.h"
#include "units/UnitClasses.h"

namespace {

// Runs CreateUnit against templates built in memory, so no def files are needed. SetUp registers
// the object, unit and building classes, resets the players and pushes four fixture templates into
// the global template lists; CreateUnit then finds them by name. The tests read the result from
// the entity's props, from the owner's PlayerRecord and from global services such as the tech tree
// and the experience pool. The lists hold raw pointers to the templates, so TearDown deletes the
// entities and then empties the lists before the fixture goes.
class UnitCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::ResetPlayers();
    theGameServer().NetworkGameActive = false;
    Template(tank, "tank", 1, 33);
    Template(mine, "ore_mine", 0, 48);
    Template(rocket, "_rocket", 1, 45);
    Template(tree, "tree01", 2, 78);
    tank.state_points = 140;
    tank.action_points[0] = 60;
    tank.energy_acc = 300;
    tank.sight[0] = 90;
    tank.sight[1] = 20;
    tank.cargo[0] = 2;
  }
  void TearDown() override {
    testsupport::DeleteAllEntities();
    theTemplateLists().Clear();
  }
  static void Template(UnitTemplate& t, const char* name, int kind, int type) {
    t.name = name;
    t.class_name = GetClassNameByType(type);
    t.kind = kind;
    t.type_id = type;
    theTemplateLists().Push(kind, &t);
  }
  UnitTemplate tank, mine, rocket, tree;
};

TEST_F(UnitCreation, ClassListIdsAndFirstSight) {
  EXPECT_EQ(CreateUnit("nothing", 2, kNoEntityId), nullptr);
  EXPECT_EQ(CreateUnit("tank", 13, kNoEntityId), nullptr);
  PlayerRecord& rec = thePlayerTable().records[2];
  // Both fields get values other than the expected ones: 5 shows that the new id comes from this
  // counter, and 9 shows that creation resets the limit count to -1.
  rec.next_entity_id = 5;
  rec.unit_limit_count = 9;
  // The template is registered as "tank", so this also pins a lookup that ignores case.
  Entity* a = CreateUnit("TANK", 2, kNoEntityId);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsUnit());
  EXPECT_EQ(a->tmpl, &tank);
  EXPECT_EQ(a->props.owner, 2);
  EXPECT_EQ(a->props.id, MakeEntityId(2, 5));
  EXPECT_EQ(a->props.seen_mask, 1u << 2);
  EXPECT_EQ(rec.unit_limit_count, -1);
  EXPECT_EQ(a->props.health, 140);
  EXPECT_EQ(a->props.ap, 60);
  EXPECT_EQ(a->props.energy, 300);
  EXPECT_EQ(a->props.sight_range, 90);
  EXPECT_EQ(a->props.radar_range, 20);
  EXPECT_EQ(a->props.cargo_free, 2);
  EXPECT_EQ(a->is_local, 0);
  // A saved id is kept and raises the counter; an id in use gets a new one.
  Entity* b = CreateUnit("tank", 2, MakeEntityId(2, 10));
  EXPECT_EQ(b->props.id, MakeEntityId(2, 10));
  // Id 10 belongs to b by now. Keeping b's id moved the counter past 10, so c receives 11.
  Entity* c = CreateUnit("tank", 2, MakeEntityId(2, 10));
  EXPECT_EQ(c->props.id, MakeEntityId(2, 11));
  // Mines lead the list; buildings are seen by everybody.
  Entity* m = CreateUnit("ore_mine", 2, kNoEntityId);
  EXPECT_TRUE(m->IsBuilding());
  EXPECT_EQ(rec.first_entity, m);
  EXPECT_EQ(m->next, c);  // the others go in front, behind the mines
  EXPECT_EQ(m->props.seen_mask, 0xFFFFFFFFu);
  EXPECT_EQ(theGameServer().FindEntityById(b->props.id), b);

  // The mask depends on the template as well as the owner. Player 11's tank gets only bit 11, yet
  // that player's _rocket and tree01 get all 32 bits, while tree01 of player 4 gets 1u << 4 = 16.
  struct Sight {
    const char* name;
    int player;
    uint32_t mask;
  } sights[] = {{"tank", 10, 0xFFFFFFFFu}, {"tank", 11, 1u << 11}, {"_rocket", 11, 0xFFFFFFFFu},
                {"tree01", 11, 0xFFFFFFFFu}, {"tree01", 4, 1u << 4}, {"tank", 0, 1u}};
  for (const Sight& s : sights) {
    Entity* e = CreateUnit(s.name, s.player, kNoEntityId);
    ASSERT_NE(e, nullptr) << s.name;
    EXPECT_EQ(e->props.seen_mask, s.mask) << s.name << " " << s.player;
  }
  EXPECT_EQ(thePlayerTable().records[0].first_entity->is_local, 1);
}

TEST_F(UnitCreation, ANewUnitIsDoneInItsOwnersTree) {
  tank.create_unit.time = 1;
  ItemsNet& net = testsupport::BuildTechTree(2, {&tank});
  // Checked before creation, so that the true result afterwards can only come from CreateUnit.
  ASSERT_FALSE(net.IsDone(&tank, 3));
  ASSERT_NE(CreateUnit("tank", 2, kNoEntityId), nullptr);
  EXPECT_TRUE(net.IsDone(&tank, 3));
}

TEST_F(UnitCreation, PooledExperienceGoesToTheLocalPlayersArmedUnits) {
  UnitTemplate gunner;
  Template(gunner, "gunner", 1, 33);
  gunner.attack_strength[0] = 12;
  // The luck is the game's generator's: a fixed seed gives the same hand-out on every peer.
  korv::srand(3);
  const float luck = static_cast<float>(korv::rand() % 200);
  struct Case {
    const char* name;
    int player;
    bool network;
    float pool, experience;
  } cases[] = {
      {"gunner", 0, false, 50000.0f, 22000.0f + luck},  // at most 22,000 and a little luck
      {"gunner", 0, false, 150.0f, 150.0f},             // never more than the pool holds
      {"gunner", 1, false, 50000.0f, 0.0f},             // another player's unit
      {"tank", 0, false, 50000.0f, 0.0f},               // unarmed
      {"gunner", 0, true, 50000.0f, 0.0f},              // not in a network game
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.player) + " " + std::to_string(c.pool));
    theGameServer().NetworkGameActive = c.network;
    theMissionLoader().experiencePool = c.pool;
    // Seeding again makes the draw inside CreateUnit repeat the value stored in luck. Another draw
    // made ahead of it there would change the expected sum.
    korv::srand(3);
    Entity* e = CreateUnit(c.name, c.player, kNoEntityId);
    // Switched back before the assertion, because a failed ASSERT leaves the test at once and
    // would keep the flag set.
    theGameServer().NetworkGameActive = false;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->props.experience, c.experience);
    // The cast cuts the fraction: luck is at most 199, so 22,199 still gives level 2, and 150
    // gives level 0.
    EXPECT_EQ(e->props.level, static_cast<int>(c.experience / 10000.0f));
    EXPECT_FLOAT_EQ(theMissionLoader().experiencePool, c.pool - c.experience);
  }
  // The pool is global; whatever stayed in it would be handed to armed units of later tests.
  theMissionLoader().experiencePool = 0.0f;
}

}  // namespace
