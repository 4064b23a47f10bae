// The turreted vehicle types: rocket tubes and their smoke, the artillery lob, the discharge's fixed
// pace, the fire-state times, the gatling pose, what the carriers take and the factory's classes;
// and the Klaywor: its carried type, energy-net range and transform.
#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "support/EnergySupply.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/Bullet.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "services/DefBlock.h"
#include "services/DefFileParser.h"
#include "services/GameRandom.h"
#include "support/ClassUnits.h"
#include "support/EmitterRecord.h"
#include "support/NodeModel.h"
#include "support/TemplateFixture.h"
#include "units/TurretTypes.h"
#include "units/UnitClasses.h"
#include "units/UnitKlaywor.h"

namespace {

using testsupport::NamedNodeModel;

// Nodes a little ahead of the hull; the names in emitters carry a particle emitter.
NamedNodeModel AheadModel(const std::vector<std::string>& names, const std::vector<std::string>& emitters = {}) {
  // Every node gets the same offset, so the nodes differ by name only and a test cannot tell two
  // of them apart by position.
  std::vector<std::pair<std::string, Vec3>> nodes;
  for (const std::string& n : names) nodes.push_back({n, {2.0f, 3.0f, 0.0f}});
  return NamedNodeModel(nodes, emitters);
}

// All rocket tubes 1..6 but the launch point of skipTube, and the smoke emitters.
NamedNodeModel TubeModel(int skipTube) {
  // Tubes are numbered from 1, so a skipTube of 0 leaves nothing out. With 3, "_shot03_rocket" is
  // still there but "_respawn_03_rocket" is not.
  std::vector<std::string> names;
  for (int n = 1; n <= 6; ++n) {
    names.push_back("_shot0" + std::to_string(n) + "_rocket");
    if (n != skipTube) names.push_back("_respawn_0" + std::to_string(n) + "_rocket");
  }
  return AheadModel(names, {"_normal_smoke01", "_normal_smoke02", "_normal_smoke03", "_smokepost01", "_smokepost02",
                           "_smokepost03", "_smokepost04"});
}

// A seed whose first draw picks tube want of count tubes starting at first.
unsigned SeedForTube(int want, int first, int count) {
  // The loop has no upper bound: want must lie in first to first + count - 1, or it never ends.
  // For want 3, first 1 and count 4 it looks for a draw with remainder 2. The search uses up draws
  // itself, so the caller has to seed again with the result.
  for (unsigned s = 1;; ++s) {
    korv::srand(s);
    if (first + korv::rand() % count == want) return s;
  }
}

// Fixture for the vehicle tests: it puts flat ground under the units, records what the game server
// is asked to create, and offers helpers that build a unit, a target and an attack already in
// progress. Attack times are counted from a state start of 10, so a test picks a moment in a state
// by the time it passes to Update.
class TurretTypesTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    DestroyAllParticleEmitters();
    grid = LandGrid();
    GridCluster* c = grid->get_cluster_at(128, 128);
    // Level ground at height 50 matches the y of most impact points used below. The bounds are
    // worked out from the heights, so update_bounds has to come after the loop.
    for (int i = 0; i < 64 * 64; ++i) c->heights[i] = 50;
    c->update_bounds(true);
    theGameServer().recordCreations = &records;
  }
  void TearDown() override {
    // The server holds a plain pointer to a member of this fixture, so it must be cleared before
    // the fixture goes away.
    theGameServer().recordCreations = nullptr;
    theBulletList().Clear();
    DestroyAllParticleEmitters();
    EntityWorld::TearDown();
  }
  // Builds a unit of class T with a template of the given type. The model may be null, as for the
  // carriers, and then the node effects are left alone. The model is not copied here, so the
  // caller keeps it alive while the unit uses it.
  template <typename T>
  T* Unit(int type, const ConstAnim* model) {
    UnitTemplate* t = Template(type, 1);
    t->unit_type = 1;
    t->move_type = 3;
    t->footprint.length = t->footprint.width = 20;
    T* u = Make<T>(0, t);
    u->SetPosition(300, 300, 0, true, false);
    if (model) {
      u->props.node_effects.assign(static_cast<size_t>(model->node_count()), -1);
      theEngineServices().SetEntityModel(u, const_cast<ConstAnim*>(model));
      // Filled again after the model is set, so the test starts with exactly one entry per node
      // and all of them -1, which Smoking reads as no emitter.
      u->props.node_effects.assign(static_cast<size_t>(model->node_count()), -1);
    }
    u->InitModel();
    return u;
  }
  Entity* Target(int unitClass, int x = 600, int y = 300) {
    UnitTemplate* t = Template(unitClass == UNIT_AIR ? 43 : 22, 1);
    // The class asked for overrides whatever the template had, so the type number only has to be a
    // plausible one for air or ground.
    t->unit_type = unitClass;
    Entity* e = Make<UnitBase>(1, t);
    e->SetPosition(x, y, 0, true, false);
    return e;
  }
  // An attack on target in the given state, with a bullet landing at impact.
  static Bullet* Attack(UnitBase* u, Entity* target, int state, Vec3 impact) {
    // Every state lasts one second from time 10, so Update(10.3f) falls 0.3 into the state. Tests
    // that need other lengths overwrite them after this call.
    AttackRecord& a = u->props.the_attack;
    a.state = state;
    a.state_start = 10.0f;
    a.turn_time = a.pre_fire_time = a.fire_time = a.turn_back_time = 1.0f;
    a.target_id = static_cast<int>(target->props.id);
    // The attack holds the bullet by a raw pointer. Unless the attack sequence has passed it to
    // the bullet list, the test has to delete it and clear bullet_ptr.
    auto* b = new Bullet();
    b->impact = impact;
    b->flight_time = 1.5f;
    a.bullet_ptr = b;
    return b;
  }
  static bool Smoking(const Entity* u, const ConstAnim* m, const char* node) {
    // A node the model lacks counts as not smoking, so a false result alone does not prove that
    // the node exists.
    const int n = m->find_node(node);
    return n >= 0 && u->props.node_effects[static_cast<size_t>(n)] > 0;
  }

  std::unique_ptr<Grid> grid;
  std::vector<EntityCreateParams> records;
};

TEST_F(TurretTypesTest, RocketTubesStartTheirSmokeNodeAndLaunchARocketFromTheTube) {
  // The tubes sit on the borders between smoke nodes. Type 6 changes from smoke 1 to 2 between
  // tubes 3 and 4, while type 33 shares a smoke node between two tubes: 3 and 4 use 2, 5 and 6 use
  // 3.
  const struct {
    int type, tube, smoke;
  } cases[] = {{6, 3, 1}, {6, 4, 2}, {33, 3, 2}, {33, 4, 2}, {33, 5, 3}, {33, 6, 3}, {3, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " tube " << c.tube);
    NamedNodeModel model = TubeModel(0);
    UnitBase* u = c.type == 6    ? static_cast<UnitBase*>(Unit<UnitComet>(6, model.anim.get()))
                  : c.type == 33 ? static_cast<UnitBase*>(Unit<UnitSamurai>(33, model.anim.get()))
                                 : static_cast<UnitBase*>(Unit<UnitArchimedes>(3, model.anim.get()));
    Entity* target = Target(c.type == 33 ? UNIT_AIR : UNIT_HEAVY_GROUND);
    Attack(u, target, UAST_FIRE, {600, 50, 300});
    // Drops what earlier cases recorded, so the count of one below belongs to this shot alone.
    records.clear();
    // Seeded right before the shot, because the first draw after this must be the one that picks
    // the tube. Type 33 draws from tubes 3 to 6, type 6 from 1 to 6 and type 3 from 1 to 4.
    korv::srand(c.type == 33 ? SeedForTube(c.tube, 3, 4) : SeedForTube(c.tube, 1, c.type == 6 ? 6 : 4));
    u->FireShot(11.0f, static_cast<int>(target->props.id));
    for (int m = 1; m <= 3; ++m) {
      const std::string smoke = "_normal_smoke0" + std::to_string(m);
      EXPECT_EQ(Smoking(u, model.anim.get(), smoke.c_str()), m == c.smoke) << smoke;
    }
    // Only the launchers of the ground attack have the smoke posts.
    EXPECT_EQ(Smoking(u, model.anim.get(), "_smokepost03"), c.type != 33);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].class_name, "_rocket_basic");
    EXPECT_EQ(records[0].owner, 11);
    Vec3 launch;
    ASSERT_TRUE(u->GetNodeWorldPos(("_respawn_0" + std::to_string(c.tube) + "_rocket").c_str(), &launch));
    // The creation record holds whole numbers, so the launch point is cut to int in the same way
    // before comparing. Its height is the y of the world position.
    EXPECT_EQ(records[0].x, static_cast<int>(launch.x));
    EXPECT_EQ(records[0].height, static_cast<int>(launch.y));
    // FireShot was called directly, outside the attack sequence, so the bullet still belongs to
    // the attack and is deleted here.
    delete u->props.the_attack.bullet_ptr;
    u->props.the_attack.bullet_ptr = nullptr;
  }
}

TEST_F(TurretTypesTest, AnArchimedesWithoutTheLaunchPointOfTheDrawnTubeShowsNothingButItsBulletFlies) {
  NamedNodeModel model = TubeModel(3);
  auto* u = Unit<UnitArchimedes>(3, model.anim.get());
  Entity* target = Target(UNIT_HEAVY_GROUND);
  Bullet* bullet = Attack(u, target, UAST_PRE_FIRE, {600, 50, 300});
  // With no pre-fire time left, the single step at 10.5 moves the attack on to the fire state and
  // fires.
  u->props.the_attack.pre_fire_time = 0.0f;
  // A marker value: finding it unchanged afterwards shows that the shot gave up before setting a
  // fire time.
  u->props.the_attack.fire_time = 0.25f;
  korv::srand(SeedForTube(3, 1, 4));
  AttackFrame f;
  ASSERT_EQ(u->AttackSequenceStep(10.5f, &f), 0);
  EXPECT_EQ(u->props.the_attack.state, UAST_FIRE);
  EXPECT_TRUE(records.empty());
  for (const char* n : {"_normal_smoke01", "_normal_smoke02", "_smokepost01"})
    EXPECT_FALSE(Smoking(u, model.anim.get(), n)) << n;
  EXPECT_EQ(u->props.the_attack.fire_time, 0.25f);
  // The bullet is on its way all the same.
  EXPECT_TRUE(theBulletList().IsActive(bullet));
  // The bullet list has the bullet now, so the pointer is only dropped. Deleting it here as well
  // would leave the list with a dead bullet.
  u->props.the_attack.bullet_ptr = nullptr;
}

TEST_F(TurretTypesTest, APulsarRaisesItsGunByTheLobOncePerAttack) {
  NamedNodeModel model = AheadModel({"tower", "cannon", "cannon2", "pillar", "Pillar2", "Pillar3", "radar", "_shot"});
  auto* u = Unit<UnitPulsar>(30, model.anim.get());
  EXPECT_TRUE(u->tmpl->flags & kTemplateFlagIndirectFire);
  EXPECT_FALSE(u->props.flags & kEntityFlagTurnsToFire);
  Entity* target = Target(UNIT_HEAVY_GROUND, 800);
  const Vec3 from = u->props.anim_position;
  // Offsets of 300 and 400 on the ground make a 3-4-5 triangle, hence the distance of 500.
  Attack(u, target, UAST_TURN, {from.x + 300.0f, from.y, from.z + 400.0f});  // 500 away
  u->props.the_attack.pitch = 0.2f;
  u->Update(10.3f);
  EXPECT_NEAR(u->props.the_attack.pitch, 0.2f + std::tan(1.0f), 1e-5f);
  // Still inside the same one-second turn state. If the lob were added on every update, the pitch
  // would now be 0.2 plus twice tan(1), about 3.31 instead of 1.76.
  u->Update(10.6f);
  EXPECT_NEAR(u->props.the_attack.pitch, 0.2f + std::tan(1.0f), 1e-5f);
  EXPECT_EQ(u->lob_applied, 1);
  // The fire state makes it ready for the next attack; the cannon then recoils.
  u->props.the_attack.state = UAST_FIRE;
  u->props.the_attack.state_start = 11.0f;
  // A quarter of the one-second fire state has passed, so three quarters of the recoil of -3
  // remain: -2.25.
  u->Update(11.25f);
  EXPECT_EQ(u->lob_applied, 0);
  const Matrix4* recoil = u->props.pose->get_matrix(model.anim->find_node("cannon2"));
  ASSERT_NE(recoil, nullptr);
  EXPECT_NEAR(recoil->m[12], -3.0f * 0.75f, 1e-5f);
  delete std::exchange(u->props.the_attack.bullet_ptr, nullptr);
  theBulletList().Clear();
}

TEST_F(TurretTypesTest, ATrogosAttackLastsItsTurnsAndTheFixedDischargeTimes) {
  NamedNodeModel model = AheadModel({"ROTOR", "KATODA_1", "KATODA_2", "KATODA_3", "KATODA_4", "_shot01", "_minus01", "_minus02",
                   "_minus03", "_minus04"});
  auto* u = Unit<UnitTrogos>(38, model.anim.get());
  Entity* target = Target(UNIT_HEAVY_GROUND);
  // Starting from the first state lets the unit run through the whole sequence by itself. The
  // pre-fire and fire times of 1.0 written here must not count: with them the attack would last 3
  // seconds, not 12.85.
  Attack(u, target, UAST_START, {600, 50, 300});
  u->props.the_attack.turn_time = u->props.the_attack.turn_back_time = 0.5f;
  float t = 20.0f, end = -1.0f;
  bool shown = false;
  for (; t < 40.0f; t += 0.01f) {
    u->Update(t);
    // The discharge shows for only part of the attack and is off again at the end, so it is
    // sampled on every frame.
    shown = shown || u->discharge_shown;
    // A cleared bullet pointer marks the end of the attack. If that never happens, the loop stops
    // at 40 and end stays -1, which fails the check on the length.
    if (!u->props.the_attack.bullet_ptr) {
      end = t;
      break;
    }
  }
  EXPECT_TRUE(shown);
  EXPECT_NEAR(end - 20.0f, 0.5f + 8.85f + 3.0f + 0.5f, 0.02f);
  EXPECT_EQ(u->discharge_shown, 0);
}

TEST_F(TurretTypesTest, FireStatesLastAsLongAsEachWeaponNeeds) {
  NamedNodeModel model = AheadModel({"_shot01", "_shot02", "_shot", "_shot01_biggatling"});
  const ConstAnim* m = model.anim.get();
  // No weapon effect: every effect has length 0.
  const struct {
    const char* name;
    UnitBase* unit;
    // The fire time set before the shot and the one expected after it. The snake goes down from
    // 5.0 to 1.9, so the shot sets the time and does not merely raise it to a minimum.
    float before, after;
  } cases[] = {
      {"snake", Unit<UnitSnake>(35, m), 5.0f, 1.9f},        {"vulture", Unit<UnitVulture>(40, m), 0.2f, 0.5f},
      {"nashorn", Unit<UnitNashorn>(26, m), 0.2f, 1.0f},    {"pulsar", Unit<UnitPulsar>(30, m), 1.0f, 3.0f},
      {"samurai", Unit<UnitSamurai>(33, m), 1.0f, 1.0f},
  };
  Entity* target = Target(UNIT_HEAVY_GROUND);
  for (const auto& c : cases) {
    Attack(c.unit, target, UAST_FIRE, {600, 50, 300});
    // Replaces the 1.0 that Attack has just written.
    c.unit->props.the_attack.fire_time = c.before;
    c.unit->FireShot(11.0f, static_cast<int>(target->props.id));
    EXPECT_FLOAT_EQ(c.unit->props.the_attack.fire_time, c.after) << c.name;
    // A target that is gone changes nothing.
    c.unit->props.the_attack.fire_time = c.before;
    c.unit->FireShot(11.0f, -1);
    EXPECT_EQ(c.unit->props.the_attack.fire_time, c.before) << c.name;
    delete c.unit->props.the_attack.bullet_ptr;
    c.unit->props.the_attack.bullet_ptr = nullptr;
  }
}

TEST_F(TurretTypesTest, TheNashornPosesItsGatlingOnlyAgainstAircraft) {
  NamedNodeModel model = AheadModel({"TURRET", "GATLING"});
  const int gatling = model.anim->find_node("GATLING");
  for (int cls : {UNIT_AIR, UNIT_HEAVY_GROUND}) {
    // A new unit for each class, so target_class cannot be left over from the previous round.
    auto* u = Unit<UnitNashorn>(26, model.anim.get());
    Entity* target = Target(cls);
    Attack(u, target, UAST_PRE_FIRE, {600, 50, 300});
    u->Update(10.5f);
    EXPECT_EQ(u->target_class, cls);
    // A null matrix means that the node was not posed, which is what a ground target must give.
    EXPECT_EQ(u->props.pose->get_matrix(gatling) != nullptr, cls == UNIT_AIR) << cls;
    delete u->props.the_attack.bullet_ptr;
    u->props.the_attack.bullet_ptr = nullptr;
  }
  // Barrels up to speed through the pre-fire state, slowing after half the fire state.
  EXPECT_FLOAT_EQ(GatlingSpin(UAST_PRE_FIRE, 0.5f), 10.0f * 3.14159265f);
  // The angle keeps growing through the fire state, from 30 pi at 0.25 to 70 pi at 1.0. The turn
  // state gives no spin, whatever its progress.
  EXPECT_FLOAT_EQ(GatlingSpin(UAST_FIRE, 0.25f), 30.0f * 3.14159265f);
  EXPECT_FLOAT_EQ(GatlingSpin(UAST_FIRE, 1.0f), 70.0f * 3.14159265f);
  EXPECT_EQ(GatlingSpin(UAST_TURN, 0.7f), 0.0f);
}

TEST_F(TurretTypesTest, TheCarriersTakeOnlyTheirKindsAndWhatFits) {
  auto* dogster = Unit<UnitDogster>(11, nullptr);
  auto* xodom = Unit<UnitXodom>(42, nullptr);
  for (Entity* c : {static_cast<Entity*>(dogster), static_cast<Entity*>(xodom)}) {
    c->props.cargo_capacity = 100;
    // Half the hold is taken. The soldier of size 60 would fit the capacity of 100 but not the 50
    // still free, so his refusal shows that the free space decides.
    c->props.cargo_free = 50;
  }
  auto make = [&](int type, int cls, int size) { return testsupport::WithCargoSize(Template(type, 1), cls, size); };
  const UnitTemplate* buggy = make(5, UNIT_LIGHT_GROUND, 10);
  const UnitTemplate* soldier = make(22, UNIT_LIGHT_GROUND, 10);
  const UnitTemplate* bigSoldier = make(19, UNIT_LIGHT_GROUND, 60);
  const UnitTemplate* plane = make(43, UNIT_AIR, 10);
  // The buggy has the same class and size as the soldier accepted next, so the Dogster must be
  // choosing by type.
  EXPECT_FALSE(dogster->HasCargoSpaceFor(buggy));
  EXPECT_TRUE(dogster->HasCargoSpaceFor(soldier));
  EXPECT_FALSE(dogster->HasCargoSpaceFor(bigSoldier));
  EXPECT_TRUE(xodom->HasCargoSpaceFor(buggy));
  EXPECT_FALSE(xodom->HasCargoSpaceFor(xodom->tmpl));  // another Xodom
  EXPECT_FALSE(xodom->HasCargoSpaceFor(plane));
  EXPECT_FALSE(xodom->HasCargoSpaceFor(nullptr));
}

TEST(TurretTypeClasses, EachTypeIsMadeWithItsOwnClass) {
  // The factory finds classes by name, so they have to be registered before the first
  // CreateObjectByName.
  RegisterUnitClasses();
  RegisterBuildingClasses();
  const struct {
    const char* name;
    const std::type_info& type;
  } cases[] = {{"UnitArchimedes", typeid(UnitArchimedes)}, {"UnitComet", typeid(UnitComet)},
               {"UnitDogster", typeid(UnitDogster)},       {"UnitNashorn", typeid(UnitNashorn)},
               {"UnitOrion", typeid(UnitOrion)},           {"UnitPulsar", typeid(UnitPulsar)},
               {"UnitSamurai", typeid(UnitSamurai)},       {"UnitSnake", typeid(UnitSnake)},
               {"UnitTrogos", typeid(UnitTrogos)},         {"UnitVulture", typeid(UnitVulture)},
               {"UnitXodom", typeid(UnitXodom)},           {"UnitKlaywor", typeid(UnitKlaywor)}};
  for (const auto& c : cases) {
    std::unique_ptr<Entity> e(CreateObjectByName(c.name));
    ASSERT_NE(e, nullptr) << c.name;
    // typeid compares the exact dynamic type, so an object of a base or derived class fails too,
    // where a dynamic_cast would let a derived one through.
    EXPECT_EQ(typeid(*e), c.type) << c.name;
  }
  // The radar vehicle has no attack button.
  UnitOrion orion;
  orion.RegisterCommands();
  // The whole lists are compared, order included, so an added attack command would fail here.
  EXPECT_EQ(orion.props.primary_commands, (std::vector<int>{0x2000040, 0x200003c}));
  EXPECT_EQ(orion.props.secondary_commands, (std::vector<int>{0x2000043}));
}

// ---- The Klaywor ----

class KlayworTest : public TurretTypesTest {
 protected:
  void SetUp() override {
    TurretTypesTest::SetUp();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    RegisterObjectClasses();
    // The Klaywor is created through its listed template. The building's type 79 is the one a new
    // Klaywor carries, so transforming has something to make.
    testsupport::AddListedTemplate(store, "klaywor", TEMPLATE_UNIT, 21, UNIT_HEAVY_GROUND);
    testsupport::AddListedTemplate(store, "erpmilitary", TEMPLATE_BUILDING, 79, UNIT_STATIC);
    testsupport::SetSupplyNet(0, {});
  }
  void TearDown() override {
    testsupport::SetSupplyNet(0, {});
    testsupport::SetSupplyNet(1, {});
    // Emptied while store still exists, since the listed templates live there.
    theTemplateLists().Clear();
    TurretTypesTest::TearDown();
  }
  UnitKlaywor* Klaywor(int player = 0) {
    auto* k = dynamic_cast<UnitKlaywor*>(CreateUnit("klaywor", player, kNoEntityId));
    if (k) k->SetPosition(300, 300, 0, true, false);
    Own(k);
    return k;
  }
  // A deque does not move its elements when more are added at the end, so pointers to earlier
  // templates stay valid.
  std::deque<UnitTemplate> store;
};

TEST_F(KlayworTest, TheCarriedTypeIsSavedAndZeroLoadsAsTheRelayPost) {
  UnitKlaywor* k = Klaywor();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->inside_type, 79);
  k->inside_type = 71;
  std::string text;
  k->Save(&text);
  // 71 is written as eight hexadecimal digits: 0x47.
  EXPECT_NE(text.find("\tentity_inside 0x00000047;\n"), std::string::npos) << text;
  for (const char* value : {"0x00000000", "0x00000047"}) {
    const std::string block = std::string("object2 \"klaywor\" 0x00000001 {\n\tentity_inside ") + value + ";\n}\n";
    DefFileParser parser;
    // The grammar has to be chosen before the text is loaded.
    parser.UseSavedObjectGrammar();
    ASSERT_EQ(parser.LoadText(block.c_str(), block.size()), 0) << parser.GetErrorText();
    // Neither expected result is 5, so a load that does nothing cannot pass.
    k->inside_type = 5;
    k->LoadCommand(parser.GetBlock(0)->GetItem(0)->AsCommand());
    EXPECT_EQ(k->inside_type, std::strcmp(value, "0x00000000") == 0 ? 79 : 71) << value;
  }
}

TEST_F(KlayworTest, TheEnergyNetReachesTo192UnitsOnTheThreeUnitLattice) {
  UnitKlaywor* k = Klaywor();
  EXPECT_TRUE(k->NeedsEnergyNet());
  // Without a supplier nothing is in range.
  EXPECT_FALSE(k->IsInEnergyNetRange(0, 0));
  Entity* relay = Make<BuildingBase>(0, Template(79, 0));
  relay->props.x = relay->props.y = 0;
  testsupport::SetSupplyNet(0, {relay});
  EXPECT_TRUE(k->IsInEnergyNetRange(192, 0));
  // Positions are rounded down to multiples of three: 194 / 3 is 64, which gives 192 and is still
  // in range. 195 is 65 * 3, the first lattice point beyond it.
  EXPECT_TRUE(k->IsInEnergyNetRange(194, 0));  // 192 on the lattice
  EXPECT_FALSE(k->IsInEnergyNetRange(195, 0));
  // Another player without a net is never in range.
  UnitKlaywor* theirs = Klaywor(1);
  EXPECT_FALSE(theirs->IsInEnergyNetRange(0, 0));
  testsupport::SetSupplyNet(1, {relay});
  EXPECT_TRUE(theirs->IsInEnergyNetRange(0, 0));
  // The need for a net depends on the carried type: 79 needs one, 42 does not.
  theirs->inside_type = 42;
  EXPECT_FALSE(theirs->NeedsEnergyNet());
}

TEST_F(KlayworTest, TransformingMakesTheBuildingWhichRemovesTheKlaywor) {
  UnitKlaywor* k = Klaywor();
  // The upgrade, direction and event name are set to unusual values so that the checks below can
  // tell that they were handed on to the building.
  k->props.upgrade = 2;
  k->props.direction = 3;
  k->props.SetEventName("convoy");
  theViewInput().SelectedEntity = k;
  k->OnCommand(UnitKlaywor::kCommandTransform);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  EXPECT_EQ(Trace("EventManager::OnObjectDeselected").size(), 1u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].class_name, "erpmilitary");
  EXPECT_EQ(records[0].extra_value, 2);
  EXPECT_EQ(records[0].direction, 3);
  Entity* building = nullptr;
  // The command does not return the building, so it is looked up by type among the entities of
  // player 0.
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
    if (e->TypeId() == 79) building = e;
  ASSERT_NE(building, nullptr);
  Own(building);
  EXPECT_EQ(building->props.upgrade, 2);
  EXPECT_EQ(building->props.event_name, "convoy");
  // A negative destruction time means that the Klaywor is not yet being removed. The command
  // leaves it so, and the first Update of the new building sets it.
  EXPECT_LT(k->props.destruction_time, 0.0f);
  building->Update(1.0f);
  EXPECT_GE(k->props.destruction_time, 0.0f);

  // A carried type without a template makes nothing.
  UnitKlaywor* other = Klaywor();
  other->inside_type = 71;
  // Clears the creation of the first building, so an empty list proves that the failed attempt
  // requested nothing.
  records.clear();
  EXPECT_EQ(other->CreateEntityInside(), nullptr);
  EXPECT_TRUE(records.empty());
}

}  // namespace
