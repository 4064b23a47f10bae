/*
 * Exercises the player records and table, the lookups between object class names, type ids, move
 * types and constructors, and the searches over unit templates and entities. Much of this state is
 * global: the registered constructors, the template lists and the player table outlive a single
 * test. Tests therefore register the classes they need themselves, and the template fixture fills
 * the lists before its tests and clears them afterwards. Templates and entities are linked by
 * plain pointers to objects that the tests own, so those links have to be undone before the
 * objects go.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>
#include <string>

#include "ai/AIT.h"
#include "buildings/BAcademy.h"
#include "buildings/BuildingBase.h"
#include "core/EntityLookups.h"
#include "buildings/BuildingClasses.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"
#include "units/UnitBase.h"
#include "units/UnitClasses.h"

namespace {

// Gives a record values that differ from the defaults, allocates its AI buffers and then resets
// it, so that a field Reset failed to touch would show up here. The buffer check before Reset
// matters: without it, the null checks afterwards would also pass if nothing had ever been
// allocated.
TEST(PlayerRecords, ResetGivesTheMissionDefaults) {
  PlayerRecord r;
  r.control = PLAYER_HUMAN;
  r.name = "anna";
  r.isle_directory = "data\\isles\\a";
  r.next_entity_id = 40;
  r.lists[0].Add("x");
  r.production_totals[RES_WATER] = 5.0f;
  r.statistics[RES_IRON] = 7.0f;
  r.produced_units = 3;
  r.AllocAIBuffers();
  ASSERT_NE(r.ai_buffers[1], nullptr);
  r.Reset();
  EXPECT_EQ(r.control, PLAYER_PASSIVE);
  EXPECT_TRUE(r.name.empty());
  EXPECT_TRUE(r.isle_directory.empty());
  EXPECT_EQ(r.next_entity_id, 1);
  EXPECT_EQ(r.lists[0].GetCount(), 0);
  EXPECT_FALSE(r.lists[1].AllowsDuplicates());
  for (uint8_t* b : r.ai_buffers) EXPECT_EQ(b, nullptr);
  const float resources[] = {100.0f, 100.0f, 40000.0f, 0.0f, 80000.0f, 400.0f};
  const float warnings[] = {1000.0f, 1000.0f, 3000.0f, 400.0f, 10000.0f, 400.0f};
  for (int i = 0; i < RES_COUNT; ++i) {
    EXPECT_EQ(r.resources[i], resources[i]) << i;
    EXPECT_EQ(r.warning_levels[i], warnings[i]) << i;
    EXPECT_EQ(r.low_warning_latch[i], 1);
    EXPECT_EQ(r.empty_warning_latch[i], 1);
    EXPECT_EQ(r.production_totals[i], 0.0f);
    EXPECT_EQ(r.statistics[i], 0.0f);
  }
  EXPECT_EQ(r.produced_units, 0);
  EXPECT_EQ(r.economy != nullptr && r.tactical_ai != nullptr && r.group_orders != nullptr, true);
}

TEST(PlayerRecords, TableIndexesPlayersAndDestroysInOrder) {
  testsupport::TempProgramDir dir;
  PlayerTable table;
  table.Create();
  ASSERT_EQ(table.count, 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(table.get(i)->index, i);
  EXPECT_EQ(table.get(13), nullptr);
  // The player number sits in the top four bits of an entity id and the running number below it:
  // player 3 and number 42 (0x2A) give 0x3000002A, from which 3 is read back.
  EXPECT_EQ(PlayerOfEntityId(MakeEntityId(3, 42)), 3);
  EXPECT_EQ(MakeEntityId(3, 42), 0x3000002Au);
  // Capturing starts after Create, so the text compared below holds only what Destroy logs. One
  // line for each player, 0 to 12, in that order, proves the order of destruction.
  LogCapture log;
  table.Destroy();
  EXPECT_EQ(table.count, 0);
  std::string expect;
  for (int i = 0; i < 13; ++i) expect += "\n deleting player : " + std::to_string(i);
  EXPECT_EQ(log.Text(), expect);
}

// Each row is checked in several directions: name to type, type to move type, and name to a new
// object. The lower-case row shows that case is ignored, and the last row uses type 0 to mean an
// unknown name, for which no object may be made.
TEST(ObjectFactory, NamesAndTypeIds) {
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  struct Row {
    const char* name;
    int type;
    int move;
  } rows[] = {{"UnitAlligator", 1, MOVE_SMALL_WATER}, {"unitalligator", 1, MOVE_SMALL_WATER},
              {"UnitAnt", 2, MOVE_CHAIN},             {"UnitIonstar", 20, MOVE_STATIC},
              {"UnitScrap", 46, MOVE_STATIC},         {"UnitMine", 80, MOVE_INFANTRY},
              {"UnitCrux", 9, MOVE_AIR},              {"UnitOrca", 27, MOVE_WATER},
              {"UnitBNR", 4, MOVE_HOVER},             {"UnitBuggy", 5, MOVE_WHEEL},
              {"BIronOreMine", 48, MOVE_STATIC},      {"BHQEconomyMode", 62, MOVE_STATIC},
              {"BERPMilitary", 79, MOVE_STATIC},      {"BDummyBuilding", 81, MOVE_STATIC},
              {"GeneralHelper", 73, MOVE_STATIC},     {"BaseTree", 78, MOVE_STATIC},
              {"NoSuchClass", 0, MOVE_STATIC}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GetClassTypeByName(r.name), r.type);
    EXPECT_EQ(IsObjectClassName(r.name), r.type != 0);
    EXPECT_EQ(GetDefaultMoveType(r.type), r.move);
    std::unique_ptr<Entity> e(CreateObjectByName(r.name));
    EXPECT_EQ(e != nullptr, r.type != 0);
  }
  // Type 47 belongs to no class: it has no name, yet asking for its move type still gives
  // MOVE_STATIC.
  EXPECT_EQ(GetDefaultMoveType(47), MOVE_STATIC);
  EXPECT_STREQ(GetClassNameByType(80), "UnitMine");
  EXPECT_STREQ(GetClassNameByType(72), "BTubeCenter");
  EXPECT_STREQ(GetClassNameByType(76), "Explosion");
  EXPECT_EQ(GetClassNameByType(47), nullptr);
  EXPECT_EQ(GetClassNameByType(0), nullptr);
  std::unique_ptr<Entity> unit(CreateObjectByName("UnitTitan")), building(CreateObjectByName("BAcademy"));
  EXPECT_TRUE(unit->IsUnit());
  EXPECT_TRUE(building->IsBuilding());
}

// Stands in for a real unit class. The counter is raised by the registered constructor function
// and not by the class, so it counts calls made through the factory.
struct Registered : UnitBase {
  static int made;
};
int Registered::made = 0;

TEST(ObjectFactory, RegisteredConstructorsAreUsedWhateverTheCase) {
  // A name outside the known classes is refused, so registering can replace the constructor of a
  // listed class but cannot add a new name.
  EXPECT_FALSE(RegisterObjectClass("UnitNobody", [] { return static_cast<Entity*>(new Registered); }));
  ASSERT_TRUE(RegisterObjectClass("UnitAlligator", [] {
    ++Registered::made;
    return static_cast<Entity*>(new Registered);
  }));
  std::unique_ptr<Entity> a(CreateObjectByName("UNITALLIGATOR"));
  EXPECT_EQ(Registered::made, 1);
  // Registers the real unit classes again, since the counting constructor would otherwise stay in
  // place for later tests in the same process.
  RegisterUnitClasses();
}

// The lists keep pointers to the four templates held in this fixture, which is why TearDown
// empties them before the members are destroyed. Alpha and Beta share type 63 in different lists,
// and the two technologies share one item id in list 2, so a search has to choose between them.
class TemplateLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    a.name = "Alpha";
    a.type_id = 63;
    b.name = "Beta";
    b.type_id = 63;
    radar.name = "RadarJammer";
    radar.item_id = 0x2000095;
    variz.name = "VARIZ2";
    variz.item_id = 0x2000095;
    theTemplateLists().Clear();
    TemplateLists& lists = theTemplateLists();
    // List 1 is filled before list 0, so a result that prefers Beta comes from the list number and
    // not from the order of the pushes.
    lists.Push(1, &a);
    lists.Push(0, &b);
    lists.Push(2, &radar);
    lists.Push(2, &variz);
  }
  void TearDown() override { theTemplateLists().Clear(); }
  UnitTemplate a, b, radar, variz;
};

TEST_F(TemplateLookups, ListsAreSearchedInOrder) {
  EXPECT_EQ(FindUnitTemplateByType(63), &b);  // list 0 before list 1
  EXPECT_EQ(FindUnitTemplateByType(64), nullptr);
  EXPECT_EQ(GetTemplateTypeByName("alpha"), 63);
  EXPECT_EQ(GetTemplateTypeByName("Gamma"), 0);
  EXPECT_EQ(GetTechnologyItemId("radarjammer"), 0x2000095u);
  // No template in the lists has these names, so their ids do not depend on what the fixture
  // pushed.
  EXPECT_EQ(GetTechnologyItemId("Accumulator"), 0x2000080u);
  EXPECT_EQ(GetTechnologyItemId("WindPower"), 0x200009Fu);
  EXPECT_EQ(GetTechnologyItemId("SniperRifle"), 0x20000BBu);
  EXPECT_EQ(GetTechnologyItemId("Catapult"), kUnknownTechnology);
  EXPECT_EQ(FindTemplateByItemId(0x2000095, 2), &radar);
  EXPECT_EQ(FindTechnologyTemplate(0x2000095), &radar);
  EXPECT_EQ(FindTechnologyTemplate(0x20000A0), nullptr);
  // The later push stands at the head, so list 2 runs from variz to radar. Cutting the link leaves
  // variz alone with the matching item id, and the search must still return null.
  variz.next = nullptr;
  EXPECT_EQ(FindTemplateByItemId(0x2000095, 2), nullptr);  // never "Variz2"
  EXPECT_EQ(FindTemplateByItemId(0x2000095, 6), nullptr);
}

TEST_F(TemplateLookups, EntitiesOfATypeAndBusyAcademies) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  BuildingBase hq;
  BAcademy idle, busy;
  UnitTemplate hqT;
  hqT.type_id = 62;
  hq.tmpl = &hqT;
  idle.tmpl = &a;
  busy.tmpl = &a;
  busy.props.creations.push_back({&b, 1});
  // Chains hq, idle and busy as the entities of player 5. They are locals while the player table
  // is global, so the record must let go of them before the test returns.
  hq.next = &idle;
  idle.next = &busy;
  players.records[5].first_entity = &hq;
  EXPECT_EQ(FindEconomyHQ(5), &hq);
  // 0x7000005 masked with 0xFFFFFF is 5, so this asks for the same player as the line above.
  EXPECT_EQ(FindEconomyHQ(0x7000005), &hq);  // the low 24 bits only
  EXPECT_EQ(FindEconomyHQ(4), nullptr);
  EXPECT_EQ(FindEntityOfType(63, 5, nullptr), &idle);
  EXPECT_EQ(FindEntityOfType(63, 5, &busy), &busy);  // the start itself counts
  // An academy counts as busy when its creations list has an entry; only that one gets finish_now
  // set.
  FlagBusyAcademies();
  EXPECT_EQ(idle.finish_now, 0);
  EXPECT_EQ(busy.finish_now, 1);
  players.records[5].first_entity = nullptr;
}

TEST_F(TemplateLookups, LongestEmitterTime) {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  int e1 = anim->add_node("e1", ANIM_NODE_EMITTER, nullptr);
  int e2 = anim->add_node("e2", ANIM_NODE_EMITTER, nullptr);
  anim->finish();
  // Writes the duration straight into the emitter's parameter block, at the place the emitter time
  // is read from. The animation hands out its records as const, hence the cast.
  auto setDuration = [&](int node, float d) {
    auto* rec = const_cast<EmitterNodeRecord*>(anim->node_emitter(node));
    std::memcpy(rec->params + 16, &d, sizeof d);
  };
  a.state_anims = {anim.get()};
  setDuration(e1, 0.5f);
  setDuration(e2, 2.0f);
  EXPECT_EQ(GetTemplateEmitterTime(&a), 2.0f);
  EXPECT_EQ(GetTemplateEmitterTimeByName("ALPHA"), 2.0f);
  // A single endless emitter decides the result: e1 still lasts 0.5, but the answer is -1 and not
  // the longest finite time.
  setDuration(e2, 0.0f);  // no end
  EXPECT_EQ(GetTemplateEmitterTime(&a), -1.0f);
  EXPECT_EQ(GetTemplateEmitterTime(&b), -1.0f);  // no model
  EXPECT_EQ(GetTemplateEmitterTimeByName("Gamma"), -1.0f);
  // The template outlives the animation, which is freed when this test body ends, so the pointer
  // is dropped first.
  a.state_anims.clear();
}

}  // namespace

namespace {

TEST(ObjectFactory, EveryUnitNameMakesItsOwnClass) {
  RegisterUnitClasses();
  // Unit types run from 1 to 46, with the mine apart at 80.
  std::vector<int> types = {80};
  for (int t = 1; t <= 46; ++t) types.push_back(t);
  for (int t : types) {
    const char* name = GetClassNameByType(t);
    ASSERT_NE(name, nullptr) << t;
    std::unique_ptr<Entity> e(CreateObjectByName(name));
    ASSERT_NE(e, nullptr) << name;
    // typeid on the dereferenced pointer gives the class of the object actually made, so a name
    // that only produced a plain UnitBase fails here.
    EXPECT_NE(typeid(*e), typeid(UnitBase)) << name;
  }
}

}  // namespace
