// The towers: the energy refill from the owner's store, the supplier link, the construction
// animation and who starts it, the shots' fire times and smoke, the Rune's spin, and the scrap
// pile's tooltip and selection.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "support/EnergySupply.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "services/Matrix4.h"
#include "services/Quat.h"
#include "services/TextDatabase.h"
#include "support/NodeModel.h"
#include "support/TemplateFixture.h"
#include "units/TowerUnit.h"
#include "units/UnitClasses.h"
#include "units/UnitKlaywor.h"
#include "units/UnitMagpie.h"

namespace {

using testsupport::NamedNodeModel;

// A model of frames frames with one node, for the construction animation.
std::unique_ptr<ConstAnim> FramesModel(int frames) {
  // The caller owns the model. Every frame gets a matrix for the root before finish() is called,
  // so each frame number the animation passes through has a pose.
  std::unique_ptr<ConstAnim> a(ConstAnim::create(frames));
  const int root = a->add_node("base", ANIM_NODE_EMPTY, nullptr);
  a->set_root(root);
  Matrix4 id;
  id.SetIdentity();
  for (int f = 0; f < frames; ++f) a->set_node_matrix(root, f, &id);
  a->finish();
  return a;
}

// Fixture for towers of player 0 standing at (300, 300) on land. The supply net, the clock, the
// creation recorder and the bullet list are global, so they are set at the start or emptied at the
// end of each test.
class TowerTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    DestroyAllParticleEmitters();
    grid = LandGrid();
    testsupport::SetSupplyNet(0, {});
    // The tests make their first updates and shots at this same time.
    theFrameClock().gameTime = 100.0f;
    theGameServer().recordCreations = &records;
  }
  // The supply net holds pointers to the suppliers of the test, so it is emptied before the base
  // class takes the entities down. The recorder is unhooked first because it points at a member of
  // the fixture.
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    testsupport::SetSupplyNet(0, {});
    theFrameClock().gameTime = 0.0f;
    theBulletList().Clear();
    DestroyAllParticleEmitters();
    theTemplateLists().Clear();
    EntityWorld::TearDown();
  }
  // Placing the tower also looks for its supplier, so suppliers made beforehand are linked when
  // this returns. At that moment the entity has no model yet; the model is set afterwards and
  // InitModel then works with it. Without a model the tower stays bare, which is enough for tests
  // of energy and commands.
  template <typename T>
  T* Tower(int type, const ConstAnim* model = nullptr, int player = 0) {
    UnitTemplate* t = Template(type, 1);
    t->unit_type = UNIT_STATIC;
    t->footprint.length = t->footprint.width = 20;
    if (model) t->state_anims.push_back(const_cast<ConstAnim*>(model));
    T* u = Make<T>(player, t);
    u->SetPosition(300, 300, 0, true, false);
    if (model) theEngineServices().SetEntityModel(u, const_cast<ConstAnim*>(model));
    u->InitModel();
    return u;
  }
  // Adds a supplier and hands the whole list to the net again, so suppliers add up within a test.
  // To start over, a test has to clear both the list and the net.
  Entity* Supplier(int x, int y) {
    Entity* relay = Make<BuildingBase>(0, Template(66, 0));
    relay->props.x = x;
    relay->props.y = y;
    suppliers.push_back(relay);
    testsupport::SetSupplyNet(0, suppliers);
    return relay;
  }
  std::vector<Entity*> suppliers;
  // An enemy of player 1, a heavy ground unit 300 units from the tower in x. The bullet in Attack
  // is aimed at the same spot.
  Entity* Target() {
    UnitTemplate* t = Template(22, 1);
    t->unit_type = UNIT_HEAVY_GROUND;
    Entity* e = Make<UnitBase>(1, t);
    e->SetPosition(600, 300, 0, true, false);
    return e;
  }
  // Puts a unit into the firing state with a bullet from the heap. Each call needs a matching
  // EndAttack, which deletes the bullet and clears the pointer.
  static void Attack(UnitBase* u, Entity* target) {
    AttackRecord& a = u->props.the_attack;
    a.state = UAST_FIRE;
    a.target_id = static_cast<int>(target->props.id);
    auto* b = new Bullet();
    b->impact = {600, 50, 300};
    b->flight_time = 1.5f;
    a.bullet_ptr = b;
  }
  static void EndAttack(UnitBase* u) {
    delete u->props.the_attack.bullet_ptr;
    u->props.the_attack.bullet_ptr = nullptr;
  }

  std::unique_ptr<Grid> grid;
  std::vector<EntityCreateParams> records;
};

// The refill needs less than half the maximum, a supplier in range and at least one whole unit in
// the store. It moves the smaller of what is missing and the whole part of the store: at 49 of 100
// with 20.7 stored, 51 are missing, 20 move, and 0.7 stays behind.
TEST_F(TowerTest, BelowHalfEnergyATowerNearItsNetTakesTheWholePartOfTheStore) {
  UnitIonstar* tower = Tower<UnitIonstar>(20);
  tower->props.energy_max = 100;
  // A reference into the player table, so it sets the store before the update and reads what the
  // update left.
  float& store = thePlayerTable().records[0].resources[RES_ENERGY];
  const struct {
    int energy;
    float store;
    bool supplier;
    int energyAfter;
    float storeAfter;
  } cases[] = {
      {49, 20.7f, true, 69, 0.7f},     // 51 missing, 20 of the store moves
      {50, 20.7f, true, 50, 20.7f},    // half full: nothing
      {10, 500.0f, true, 100, 410.0f}, // filled up to the maximum
      {10, 500.0f, false, 10, 500.0f}, // no supplier in range
      {10, -5.0f, true, 10, -5.0f},    // an overdrawn store gives nothing and takes nothing
  };
  for (const auto& c : cases) {
    // Takes the supplier of the previous case out of the net, or the case without a supplier would
    // still find one.
    testsupport::SetSupplyNet(0, {});
    suppliers.clear();
    if (c.supplier) Supplier(300 + 140, 300);
    tower->props.energy = c.energy;
    store = c.store;
    tower->Update(100.0f);
    EXPECT_EQ(tower->props.energy, c.energyAfter) << c.energy << " " << c.store;
    // Compared with a tolerance because 20.7 - 20 is not exact in floating point.
    EXPECT_NEAR(store, c.storeAfter, 1e-4f) << c.energy << " " << c.store;
  }
}

// The names near and far hold for the first position, where the distances are 60 and 120. At (450,
// 300) they are about 162 and 30, so the link has to change over. At (300, 900) both are more than
// 500 away and the link is dropped.
TEST_F(TowerTest, TheLinkFindsTheNearestSupplierAndIsRenewedOnEveryMove) {
  Entity* far = Supplier(300 + 120, 300);
  Entity* near = Supplier(300, 300 + 60);
  UnitTessera* tower = Tower<UnitTessera>(25);
  EXPECT_EQ(tower->energy_supplier, near);
  tower->SetPosition(450, 300, 0, true, false);
  EXPECT_EQ(tower->energy_supplier, far);
  tower->SetPosition(300, 900, 0, true, false);
  EXPECT_EQ(tower->energy_supplier, nullptr);
  // Inside a carrier there is no link.
  tower->props.transp_id = 5;
  // The same place where a supplier was found at first, so only the carrier id can explain the
  // missing link.
  tower->SetPosition(300, 300, 0, true, false);
  EXPECT_EQ(tower->energy_supplier, nullptr);
  // Without models no beam is drawn.
  EXPECT_EQ(tower->supply_beam, nullptr);
}

// The link and its beam are separate things. A tower that the local side does not see still has
// its supplier but draws nothing.
TEST_F(TowerTest, TheBeamIsDrawnForTheLocalSideAndNeverLeftBehind) {
  // Serves the supplier as well as the towers, so both ends of the beam find their node.
  NamedNodeModel model({{"_target", {0, 0, 3}}, {"target", {0, 0, 5}}});
  thePlayerTable().records[0].visibility_mask = 1;
  Entity* relay = Supplier(300, 360);
  theEngineServices().SetEntityModel(relay, model.anim.get());
  // Counts the rays of the whole grid, so a beam left behind by any tower shows up in the number.
  auto rays = [&] {
    int n = 0;
    for (GridRay* r = grid->active_rays(); r; r = r->next) ++n;
    return n;
  };
  UnitPluton* unseen = Tower<UnitPluton>(29, model.anim.get());
  EXPECT_EQ(unseen->energy_supplier, relay);
  EXPECT_EQ(unseen->supply_beam, nullptr);
  UnitPluton* tower = Tower<UnitPluton>(29, model.anim.get());
  tower->props.seen_mask = 1;
  // The tower was placed before it became visible, so the link has to be renewed by hand before a
  // beam can appear.
  tower->UpdateEnergyLink();
  ASSERT_NE(tower->supply_beam, nullptr);
  EXPECT_EQ(tower->supply_beam->colour, RayPlayerColour(0));
  EXPECT_EQ(tower->supply_beam->type, 9);
  // Setting the model up again, moving, or going away leaves no beam behind.
  tower->InitModel();
  tower->SetPosition(303, 300, 0, true, false);
  // One ray for two towers: the unseen one adds none, and the seen one has replaced its beam
  // instead of adding another.
  EXPECT_EQ(rays(), 1);
  // Made with new and not through the fixture, so the test can delete it and check that its
  // destructor takes the beam along.
  auto* passing = new UnitPluton();
  passing->tmpl = tower->tmpl;
  theEngineServices().SetEntityModel(passing, model.anim.get());
  passing->props.seen_mask = 1;
  passing->SetPosition(300, 300, 0, true, false);
  EXPECT_EQ(rays(), 2);
  delete passing;
  EXPECT_EQ(rays(), 1);
}

// The animation runs at 25 frames a second from the first update after the request. One second in
// shows frame 25, and at 1.99 seconds 49.75 is cut to 49. At 2 seconds the count of 50 is reached,
// and the tower goes back to its own model at frame 0.
TEST_F(TowerTest, TheConstructionAnimationPlaysOnceAndRemovesTheBuilder) {
  NamedNodeModel own({{"TURRET", {0, 0, 1}}});
  std::unique_ptr<ConstAnim> build = FramesModel(50);
  UnitTessera* tower = Tower<UnitTessera>(25, own.anim.get());
  // The demo archive is not mounted: there is no "\build" file.
  EXPECT_EQ(tower->build_model, nullptr);
  // Set by hand in place of the file. The pointer does not own the model, which stays with the
  // test.
  tower->build_model = build.get();
  Entity* builder = Make<UnitKlaywor>(0, Template(21, 1));
  builder->SetPosition(300, 300, 0, true, false);

  // This only marks the construction as pending. The next update takes the start time, switches
  // the model and removes the builder.
  tower->StartBuildAnimation();
  tower->Update(100.0f);
  EXPECT_EQ(tower->props.mesh, build.get());
  EXPECT_EQ(tower->props.frame, 0u);
  EXPECT_FLOAT_EQ(tower->build_start, 100.0f);
  // Removal shows as a destruction time being set. The builder is not deleted on the spot, so it
  // can still be read here.
  EXPECT_GE(builder->props.destruction_time, 0.0f);
  EXPECT_EQ(tower->build_pending, 0);

  const struct {
    float t;
    const ConstAnim* model;
    uint32_t frame;
  } frames[] = {{101.0f, build.get(), 25}, {101.99f, build.get(), 49}, {102.0f, own.anim.get(), 0},
                {103.0f, own.anim.get(), 0}};
  // The last two entries lie at and after the end, so the animation must neither repeat nor hold
  // its last frame.
  for (const auto& f : frames) {
    tower->Update(f.t);
    EXPECT_EQ(tower->props.mesh, f.model) << f.t;
    EXPECT_EQ(tower->props.frame, f.frame) << f.t;
  }
}

// The builder stands one unit off the tower here, so it is found without sharing its exact
// position. It has to go even though there is no animation to play.
TEST_F(TowerTest, WithoutABuildFileAPendingConstructionOnlyRemovesTheBuilder) {
  NamedNodeModel own({{"TURRET", {0, 0, 1}}});
  UnitSkull* tower = Tower<UnitSkull>(34, own.anim.get());
  Entity* builder = Make<UnitKlaywor>(0, Template(21, 1));
  builder->SetPosition(301, 300, 0, true, false);
  tower->StartBuildAnimation();
  tower->Update(100.0f);
  EXPECT_EQ(tower->props.mesh, own.anim.get());
  EXPECT_GE(builder->props.destruction_time, 0.0f);
}

// A construction value of 0 asks for the animation and -1 does not. The pile is created with 0 as
// well and still must not start one.
TEST_F(TowerTest, CreationStartsTheAnimationOfTowersWithAConstructionValueOnly) {
  RegisterUnitClasses();
  RegisterObjectClasses();
  std::deque<UnitTemplate> store;
  testsupport::AddListedTemplate(store, "tessera", TEMPLATE_UNIT, 25, UNIT_STATIC);
  testsupport::AddListedTemplate(store, "scrap1_1", TEMPLATE_UNIT, 46, UNIT_LIGHT_GROUND);
  const struct {
    const char* name;
    int construction;
    uint8_t pending;
  } cases[] = {{"tessera", 0, 1}, {"tessera", -1, 0}, {"scrap1_1", 0, 0}};
  for (const auto& c : cases) {
    EntityCreateParams r;
    r.class_name = c.name;
    r.x = r.y = 300;
    r.height = 0;
    r.construction_state = c.construction;
    Entity* e = theGameServer().CreateEntity(r);
    // Hands the created entity to the fixture before any assertion can leave the loop.
    Own(e);
    // The pile passes this cast too: it shares the tower class although it does not count as a
    // tower type.
    auto* tower = dynamic_cast<TowerUnit*>(e);
    ASSERT_NE(tower, nullptr) << c.name;
    EXPECT_EQ(tower->build_pending, c.pending) << c.name << " " << c.construction;
  }
}

TEST_F(TowerTest, TheFactoryMakesEachTowerThePileAndTheCollectorOfTheirOwnClass) {
  RegisterUnitClasses();
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and each row can
    // carry its own cast.
    bool (*is)(Entity*);
  } cases[] = {
      {"UnitIonstar", [](Entity* e) { return dynamic_cast<UnitIonstar*>(e) != nullptr; }},
      {"UnitTessera", [](Entity* e) { return dynamic_cast<UnitTessera*>(e) != nullptr; }},
      {"UnitPluton", [](Entity* e) { return dynamic_cast<UnitPluton*>(e) != nullptr; }},
      {"UnitRune", [](Entity* e) { return dynamic_cast<UnitRune*>(e) != nullptr; }},
      {"UnitSkull", [](Entity* e) { return dynamic_cast<UnitSkull*>(e) != nullptr; }},
      {"UnitScrap", [](Entity* e) { return dynamic_cast<UnitScrap*>(e) != nullptr; }},
      {"UnitMagpie", [](Entity* e) { return dynamic_cast<UnitMagpie*>(e) != nullptr; }},
  };
  for (const auto& c : cases) {
    // These objects get no template, position or player, so the test owns them and deletes them at
    // the end of each round.
    std::unique_ptr<Entity> e(CreateObjectByName(c.name));
    EXPECT_TRUE(e && c.is(e.get())) << c.name;
  }
}

// The list also holds the types this file uses for the pile (46) and the builder (21), which must
// be refused, and so must a null entity.
TEST_F(TowerTest, OnlyTheFiveTowerTypesAreTowers) {
  for (int type : {20, 25, 29, 32, 34, 46, 21, 0}) {
    Entity e;
    UnitTemplate* t = Template(type, 1);
    e.tmpl = t;
    const bool tower = type == 20 || type == 25 || type == 29 || type == 32 || type == 34;
    EXPECT_EQ(IsTowerUnitType(&e), tower) << type;
  }
  EXPECT_FALSE(IsTowerUnitType(nullptr));
}

// With effects of length 0 the fire time shows what each class adds by itself: the Ionstar goes
// from 0.5 to 2.0, the Pluton keeps its 0.5, and the Skull falls from 5.0 to 1.3, so its value is
// set and not merely raised.
TEST_F(TowerTest, ShotsSetTheirFireTimesAndStartTheirSmoke) {
  NamedNodeModel model({{"_shot01", {2, 0, 3}}, {"_shot02", {2, 1, 3}}},
                       {"_shell01", "_shell02", "_smokepost01", "_smokepost04"});
  const ConstAnim* m = model.anim.get();
  Entity* target = Target();
  // No weapon effect: every effect has length 0.
  const struct {
    const char* name;
    UnitBase* unit;
    float before, after;
    // Whether the second shell starts as well. The model has both muzzles for every tower, so the
    // difference comes from the class.
    bool shell2;
  } cases[] = {
      {"ionstar", Tower<UnitIonstar>(20, m), 0.5f, 2.0f, false},
      {"pluton", Tower<UnitPluton>(29, m), 0.5f, 0.5f, false},
      // The second muzzle's time replaces the first's and whatever was there.
      {"skull", Tower<UnitSkull>(34, m), 5.0f, 1.3f, true},
  };
  for (const auto& c : cases) {
    Attack(c.unit, target);
    // Set to a known value first, so that both the shot at nothing and the real one can be
    // measured against it.
    c.unit->props.the_attack.fire_time = c.before;
    // A target that is gone changes nothing.
    c.unit->FireShot(100.0f, -1);
    EXPECT_EQ(c.unit->props.the_attack.fire_time, c.before) << c.name;
    EXPECT_FALSE(model.Running(c.unit, "_smokepost01")) << c.name;
    c.unit->FireShot(100.0f, static_cast<int>(target->props.id));
    EXPECT_FLOAT_EQ(c.unit->props.the_attack.fire_time, c.after) << c.name;
    EXPECT_TRUE(model.Running(c.unit, "_shell01")) << c.name;
    EXPECT_EQ(model.Running(c.unit, "_shell02"), c.shell2) << c.name;
    EXPECT_TRUE(model.Running(c.unit, "_smokepost04")) << c.name;
    EndAttack(c.unit);
  }
  // Without its muzzle a tower shows nothing.
  NamedNodeModel bare({}, {"_shell01"});
  // The model has the shell but no muzzle node. The shell staying off shows that it depends on the
  // muzzle being found.
  UnitIonstar* blind = Tower<UnitIonstar>(20, bare.anim.get());
  Attack(blind, target);
  blind->FireShot(100.0f, static_cast<int>(target->props.id));
  EXPECT_FALSE(bare.Running(blind, "_shell01"));
  EndAttack(blind);
}

// The first tower has both nodes for all six tubes and launches. The second has none and must
// neither create a rocket nor smoke, although its model does have the smoke post.
TEST_F(TowerTest, TheTesseraLaunchesARocketOnlyFromATubeWithBothNodes) {
  std::vector<std::pair<std::string, Vec3>> nodes;
  for (int n = 1; n <= 6; ++n) {
    nodes.push_back({"_shot0" + std::to_string(n), {2, 0, 3}});
    nodes.push_back({"_respawn_0" + std::to_string(n), {1, 0, 3}});
  }
  NamedNodeModel full(nodes, {"_normal_smoke01", "_normal_smoke02", "_smokepost01"});
  NamedNodeModel none({}, {"_smokepost01"});
  Entity* target = Target();
  UnitTessera* tessera = Tower<UnitTessera>(25, full.anim.get());
  EXPECT_FLOAT_EQ(tessera->shot_time_per_unit, 0.01f);
  Attack(tessera, target);
  tessera->FireShot(100.0f, static_cast<int>(target->props.id));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].class_name, "_rocket_basic");
  // The rocket goes to player slot 11 and not to the tower's owner, player 0.
  EXPECT_EQ(records[0].owner, 11);
  EXPECT_TRUE(full.Running(tessera, "_smokepost01"));
  // The tube is not fixed by a seed here, so the smoke of either tube is accepted.
  EXPECT_TRUE(full.Running(tessera, "_normal_smoke01") || full.Running(tessera, "_normal_smoke02"));
  EndAttack(tessera);

  UnitTessera* bare = Tower<UnitTessera>(25, none.anim.get());
  Attack(bare, target);
  bare->FireShot(100.0f, static_cast<int>(target->props.id));
  // Still the one record of the first tower, as the list is not cleared in between.
  EXPECT_EQ(records.size(), 1u);
  EXPECT_FALSE(none.Running(bare, "_smokepost01"));
  EndAttack(bare);
}

// The first update has no earlier time to measure from, so it leaves the pose and the angle alone.
// The second, one second later, draws the turret at the old angle of 1.0 and then steps it to 0.6,
// which is 0.4 a second downwards.
TEST_F(TowerTest, TheRuneRecordsTheTimeFirstAndTurnsFromItsSecondUpdate) {
  NamedNodeModel model({{"TURRET", {0, 0, 1}}});
  UnitRune* rune = Tower<UnitRune>(32, model.anim.get());
  EXPECT_GE(rune->spin_angle, 0.0f);
  EXPECT_LT(rune->spin_angle, 2.0f);
  const int turret = model.anim->find_node("TURRET");
  ASSERT_GE(turret, 0);
  // Replaces the starting angle, which is only known to lie from 0 up to 2, so the numbers below
  // are fixed.
  rune->spin_angle = 1.0f;
  rune->Update(100.0f);
  EXPECT_EQ(rune->props.pose->get_matrix(turret), nullptr);
  EXPECT_FLOAT_EQ(rune->spin_angle, 1.0f);
  rune->Update(101.0f);
  ASSERT_NE(rune->props.pose->get_matrix(turret), nullptr);
  // The drawn angle is the one before this frame's step.
  const Matrix4* m = rune->props.pose->get_matrix(turret);
  const Vec3 up = {0.0f, 0.0f, 1.0f};
  Quat q;
  q.FromAxisAngle(&up, 1.0f);
  Matrix4 expected;
  q.ToMatrix(&expected);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m->m[i], expected.m[i], 1e-5f) << i;
  EXPECT_NEAR(rune->spin_angle, 0.6f, 1e-5f);
  // No commands and no panel.
  rune->RegisterCommands();
  EXPECT_TRUE(rune->props.primary_commands.empty());
  EXPECT_TRUE(rune->props.secondary_commands.empty());
  // A panel is put up first so that its removal can be seen. It is handed to the window manager,
  // and the test does not delete it.
  theHud().objectPanel = new GuiUnitSidebar(0, GuiRect{0, 0, 0, 0}, rune);
  theGuiManager().AddWindow(theHud().objectPanel);
  rune->BuildActionPanel();
  EXPECT_EQ(theHud().objectPanel, nullptr);
}

TEST_F(TowerTest, TowersOfferAnAttackOnly) {
  UnitPluton* pluton = Tower<UnitPluton>(29);
  pluton->RegisterCommands();
  // Compares the whole list, so an extra command or another order fails as well.
  EXPECT_EQ(pluton->props.primary_commands, (std::vector<int>{0x200003c, 0x2000041}));
  EXPECT_TRUE(pluton->props.secondary_commands.empty());
  // Every tower sees all around.
  EXPECT_FLOAT_EQ(pluton->props.sight_cos, -1.0f);
}

TEST_F(TowerTest, TheScrapPileListsItsAmountsAndCannotBeSelected) {
  UnitScrap* pile = Tower<UnitScrap>(46);
  EXPECT_FALSE(pile->IsSelectable());
  EXPECT_EQ(pile->scrap_resources[2], 100);
  EXPECT_EQ(pile->scrap_resources[3], 15);
  // The index order differs from the order of the tooltip, which shows energy before water. The
  // four values differ, so a mix-up would be noticed.
  const int amounts[4] = {7, 95, 100, 15};  // water, energy, steel, high steel
  pile->SetScrapResources(amounts);
  TextDatabase& db = theTextDatabase();
  db.Clear();
  std::string text = "caller's";
  // An empty id leaves out the description line. The entity sees its template as const, hence the
  // cast.
  const_cast<UnitTemplate*>(pile->tmpl)->info_id.clear();
  // Without the texts the caller's line stays and the missing keys show as such.
  ASSERT_TRUE(pile->GetTooltipText(&text));
  // rfind with position 0 can match only at the start, so this checks that the text begins with
  // the caller's line.
  EXPECT_EQ(text.rfind("caller's\n", 0), 0u) << text;
  db.SetText("unt_scrap", "Scrap pile");
  db.SetText("tt_scrap", "Wreck");
  db.SetText("i_energy", "Energy");
  db.SetText("i_water", "Water");
  db.SetText("i_steel", "Steel");
  db.SetText("i_hsteel", "High steel");
  const_cast<UnitTemplate*>(pile->tmpl)->info_id = "tt_scrap";
  // The string still holds the result of the first call. The expected text begins with the pile's
  // name, so with the texts present the old content is replaced and not added to.
  ASSERT_TRUE(pile->GetTooltipText(&text));
  EXPECT_EQ(text, "Scrap pile\nWreck\nEnergy = 95\nWater = 7\nSteel = 100\nHigh steel = 15");
  // The text database is shared by the whole program, so the entries must not stay for later
  // tests.
  db.Clear();
}

}  // namespace
