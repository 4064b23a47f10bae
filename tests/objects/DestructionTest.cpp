// Dying: passengers, sound, scrap amounts and where scrap is left, the explosion object, debris,
// the clock after loading and the scrap a collector takes. Scrap creation is checked through the
// records GameServer::CreateEntity receives.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "ai/EAIController.h"
#include "ai/TAIGroup.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "render/ConstAnim.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GameRandom.h"
#include "services/Matrix4.h"
#include "sound/SoundManager.h"
#include "sound/SoundRef.h"
#include "support/TestSupport.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "services/LogCapture.h"
#include "units/UnitClasses.h"

namespace {

// Drives single entities through dying by hand: StartDestruction settles statistics, selection,
// groups and scrap at once, then UpdateDestruction, called with a time the test chooses, advances
// progress until debris, the explosion object and is_dead appear. Those times are offsets from the
// clock value that SetUp sets. The fixture lends its records vector to the game server to observe
// scrap requests, while effects and piles are found through the entity lists of players 10 and 11.
// Server, HUD, player table and template lists are shared by the whole program, so SetUp and
// TearDown reset them around each test.
constexpr float kNow = 100.0f;

class Destruction : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::ResetPlayers();
    theGameView() = GameView();
    theHud().ForgetAll();
    GameServer& server = theGameServer();
    server.NetworkGameActive = false;
    // The server gets a raw pointer to a member of this fixture, so TearDown must take it back
    // before the fixture goes away.
    server.recordCreations = &records;
    for (auto& c : server.playerStatistics) c = {};
    // StartDestruction takes no time argument and stamps destruction_time_begin from this clock,
    // so it must be set before an entity starts dying.
    theFrameClock().gameTime = kNow;
    // A fixed seed makes random choices repeatable. The tests still compare pile names only up to
    // the underscore, so they don't depend on which variant is taken.
    korv::srand(1);
    // Scrap piles: size 1 is the largest.
    const int sizes[2][3] = {{40, 28, 16}, {60, 44, 28}};
    // Makes 18 pile templates: two families, three sizes, three variants. The footprints decide
    // later expectations, because the largest pile smaller than the dying object is chosen: a unit
    // of size 30 gets scrap2_ (28, since 40 is too big), one of size 50 gets scrap1_ (40).
    for (int b = 0; b < 2; ++b)
      for (int size = 1; size <= 3; ++size)
        for (int variant = 1; variant <= 3; ++variant) {
          const std::string name = std::string(b ? "bscrap" : "scrap") + std::to_string(size) + "_" + std::to_string(variant);
          Make(name.c_str(), TEMPLATE_UNIT, 46).footprint.size = sizes[b][size - 1];
        }
    death.file_name = "boom.wav";
    death.directory = "data\\sounds\\explosions";
  }
  // Entities go first, while the templates they point to still exist; the lists and the server's
  // borrowed pointer follow.
  void TearDown() override {
    testsupport::DeleteAllEntities();
    theTemplateLists().Clear();
    theGameServer().recordCreations = nullptr;
    theGameServer().NetworkGameActive = false;
    theGameView() = GameView();
    theHud().ForgetAll();
  }
  UnitTemplate& Make(const char* name, int kind, int type, int unitType = UNIT_HEAVY_GROUND) {
    return testsupport::AddListedTemplate(templates, name, kind, type, unitType);
  }
  // Each entity starts at the same spot, and player 2 is the default owner. The result is null if
  // nothing was created, and the tests use it unchecked, so a template of that name must have been
  // made first.
  Entity* Spawn(const char* name, int player = 2) {
    Entity* e = CreateUnit(name, player, kNoEntityId);
    if (e) e->SetPosition(1000, 2000, 30, true, false);
    return e;
  }
  // The scrap records made so far, by template name.
  std::vector<std::string> ScrapNames() const {
    std::vector<std::string> names;
    for (const EntityCreateParams& r : records) names.push_back(r.class_name);
    return names;
  }

  // A deque keeps its elements in place as it grows at the end, so the references Make returns and
  // the tmpl pointers in entities stay valid while further templates are added.
  std::deque<UnitTemplate> templates;
  std::vector<EntityCreateParams> records;
  SoundRef death;
};

// Runs both ways of dying. A negative duration kills at once: is_dead is 1 and the stored time is
// 0 instead of -1. With 2.5 the passengers take over the carrier's duration and stay not yet dead.
TEST_F(Destruction, PassengersAreCountedAndDieWithTheirCarrier) {
  Make("carrier", TEMPLATE_UNIT, 1, UNIT_WATER);
  Make("trooper", TEMPLATE_UNIT, 22, UNIT_LIGHT_GROUND);
  for (float duration : {-1.0f, 2.5f}) {
    SCOPED_TRACE(duration);
    Entity* carrier = Spawn("carrier");
    std::vector<Entity*> inside;
    for (int i = 0; i < 3; ++i) {
      inside.push_back(Spawn("trooper", 3));
      // The link has two sides, the carrier's id in the passenger and the passenger in the
      // carrier's cargo list; both are set by hand here.
      inside.back()->props.transp_id = static_cast<int>(carrier->props.id);
      carrier->props.cargo.push_back(inside.back());
    }
    // The passengers belong to player 3 and the carrier to player 2, so this proves the loss is
    // booked to the passenger's owner. The count is read anew because the first pass already left
    // 3 in it.
    const int before = theGameServer().playerStatistics[3].destroyed[UNIT_LIGHT_GROUND];
    carrier->StartDestruction(duration);
    EXPECT_EQ(theGameServer().playerStatistics[3].destroyed[UNIT_LIGHT_GROUND], before + 3);
    for (Entity* unit : inside) {
      EXPECT_EQ(unit->props.alive, 0);
      EXPECT_EQ(unit->props.is_dead, duration < 0 ? 1.0f : 0.0f);
      EXPECT_EQ(unit->props.destruction_time, duration < 0 ? 0.0f : duration);
      EXPECT_FLOAT_EQ(unit->props.destruction_time_begin, kNow);
    }
  }
  // Ships and units inside carriers leave no scrap.
  EXPECT_TRUE(records.empty());
}

TEST_F(Destruction, DyingForNoTimeThenTheExplosionObject) {
  UnitTemplate& tank = Make("tank", TEMPLATE_UNIT, 26);
  tank.footprint.size = 50;
  tank.explosion = "blast";
  tank.sound_death.refs[0] = &death;
  tank.sound_death.count = 1;
  Make("blast", TEMPLATE_OBJECT, 76);
  Entity* e = Spawn("tank");
  // The fractions and the swapped axes are deliberate: y is the height here, and the explosion
  // must appear at the truncated values 1000, 2000 and height 31, not at the spawn height of 30.
  e->props.anim_position = {1000.7f, 31.9f, 2000.2f};
  e->next_selected = nullptr;
  theViewInput().SelectedEntity = e;
  auto* panel = new GuiUnitSidebar(0, GuiRect{0, 0, 0, 0}, e);
  theGuiManager().AddWindow(panel);
  theHud().objectPanel = panel;
  // A factory the open production overview has not listed yet; the loss refreshes the bar.
  auto bar = std::make_unique<GuiQuickIconBar>(GuiRect{0, 0, 0, 0});
  theHud().quickIconBar = bar.get();
  // This entity lives on the stack and is linked in by hand at the head of the local player's
  // list. It has to be unlinked again before TearDown deletes all listed entities.
  Entity factory;
  factory.tmpl = &Make("factory", TEMPLATE_BUILDING, 50);
  PlayerRecord& local = thePlayerTable().records[thePlayerTable().local_player];
  factory.next = local.first_entity;
  local.first_entity = &factory;
  PlayerRecord& owner = thePlayerTable().records[2];
  // Any value other than -1 would do: the loss sets the count to -1 instead of lowering it to 6.
  owner.unit_limit_count = 7;
  TAIGroup group;
  // The slot index and the bit number must agree, as group membership is kept both as a pointer
  // and as a bit; dying has to clear both.
  e->props.ai_groups[4] = &group;
  e->props.ai_group_bits = 1u << 4;

  const int sounds = theSoundManager().EffectCount();
  e->StartDestruction(0.0f);
  EXPECT_EQ(theSoundManager().EffectCount(), sounds + 1);
  EXPECT_EQ(theSoundManager().LastEffect().file, "boom.wav");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].class_name.substr(0, 7), "scrap1_");
  // A duration of 0 differs from a negative one: the entity is dying but not dead until the next
  // UpdateDestruction.
  EXPECT_EQ(e->props.is_dead, 0.0f);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  EXPECT_EQ(theHud().objectPanel, nullptr);
  EXPECT_EQ(bar->GetColumnCount(), 1);
  local.first_entity = factory.next;
  EXPECT_EQ(owner.unit_limit_count, -1);
  EXPECT_EQ(e->props.ai_group_bits, 0);
  EXPECT_EQ(e->props.ai_groups[4], nullptr);
  EXPECT_FALSE(e->IsSelectable());
  e->StartDestruction(5.0f);  // already dying: nothing changes
  EXPECT_EQ(e->props.destruction_time, 0.0f);

  DestructionProgress progress;
  // No time has passed of a duration of 0, yet progress must come out as 1 and not as the
  // undefined 0 / 0. This call ends the dying and returns 0; a further call on the dead entity
  // returns -1.
  EXPECT_EQ(e->UpdateDestruction(kNow, &progress), 0);
  EXPECT_EQ(progress.p, 1.0f);
  EXPECT_EQ(e->props.is_dead, 1.0f);
  EXPECT_EQ(theSoundManager().EffectCount(), sounds + 1);  // the sound plays once
  Entity* blast = thePlayerTable().records[10].first_entity;
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->tmpl->name, "blast");
  EXPECT_EQ(blast->props.x, 1000);
  EXPECT_EQ(blast->props.y, 2000);
  EXPECT_EQ(blast->props.height, 31);
  EXPECT_EQ(e->UpdateDestruction(kNow + 1.0f, &progress), -1);
  // The bar is destroyed when the test returns, so the HUD must not keep the raw pointer for
  // TearDown to find.
  theHud().quickIconBar = nullptr;
}

TEST_F(Destruction, AShipRollsAndSinksAndExplodesBelowTheWaterLine) {
  UnitTemplate& ship = Make("ship", TEMPLATE_UNIT, 37, UNIT_WATER);
  ship.explosion = "blast";
  Make("blast", TEMPLATE_OBJECT, 76);
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  anim->set_root(anim->add_node("hull", ANIM_NODE_EMPTY, nullptr));
  anim->finish();
  Entity* e = Spawn("ship");
  // The entity borrows the model, which the local unique_ptr frees at the end of the test. The
  // pointer is cleared on the last line because the entity itself lives on until TearDown.
  e->props.mesh = anim.get();
  // Where it was drawn: the water level once the ship classes are registered.
  const float h0 = e->props.anim_position.y;
  // With 2 s of dying, one second in gives p = 0.5 and 60 * 0.25 = 15 per call. The lowering adds
  // up from call to call, so the depth depends on how many updates ran and not on the time alone.
  e->StartDestruction(2.0f);
  // Every call lowers the drawing by 60 p squared: twice at p = 0.5.
  for (int i = 0; i < 2; ++i) e->UpdateDestruction(kNow + 1.0f, nullptr);
  EXPECT_FLOAT_EQ(e->props.anim_position.y, h0 - 2 * 15.0f);
  EXPECT_GT(std::fabs(e->props.orientation.x), 0.1f);  // rolled
  e->UpdateDestruction(kNow + 3.0f, nullptr);
  const Entity* blast = thePlayerTable().records[10].first_entity;
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->props.height, static_cast<int>(h0 - 2 * 15.0f) - 60);  // 60 below where the sinking drawing was
  e->props.mesh = nullptr;
}

// Self-destruction returns 90 % of each cost, 380 giving 342. After an enemy kill water is 0,
// steel 70 % (266) and high steel 80 % (48), while energy is 50, a tenth of the 500 the building
// holds and no share of its cost.
TEST_F(Destruction, ScrapAmountsBySelfDestructOrByTheEnemy) {
  UnitTemplate& factory = Make("factory", TEMPLATE_BUILDING, 51);
  factory.footprint.size = 64;
  factory.create_unit.amounts[0] = 100;  // water
  factory.create_unit.amounts[1] = 380;  // energy
  factory.create_unit.amounts[2] = 380;  // steel
  factory.create_unit.amounts[3] = 60;   // high steel
  struct Case {
    bool self;
    int scrap[4];
  } cases[] = {{true, {90, 342, 342, 54}}, {false, {0, 50, 266, 48}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.self);
    records.clear();
    Entity* e = Spawn("factory");
    e->props.energy = 500;
    if (c.self) e->props.flags |= kEntityFlagSelfDestructed;
    e->StartDestruction(3.0f);
    ASSERT_EQ(records.size(), 1u);
    const EntityCreateParams& r = records[0];
    EXPECT_EQ(std::vector<int>(r.scrap_resources, r.scrap_resources + 4), std::vector<int>(c.scrap, c.scrap + 4));
    EXPECT_EQ(r.class_name.substr(0, 8), "bscrap1_");  // 60 is the largest pile below 64
    EXPECT_EQ(r.owner, 11);
    EXPECT_EQ(r.x, 1000);
    EXPECT_EQ(r.y, 2000);
    // A building's pile keeps the building's own height, where the record of a unit's pile carries
    // -1.
    EXPECT_EQ(r.height, 30);
    EXPECT_EQ(r.carrier, -1);
    EXPECT_EQ(r.default_word, 79);
    EXPECT_EQ(r.last_byte, 255);
    // The pile holds what the record gave it.
    Entity* pile = thePlayerTable().records[11].first_entity;
    // Nothing deletes the pile of the first case, so the second case finds its own here only
    // because new entities are put at the head of the list.
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(std::vector<int>(pile->scrap_resources, pile->scrap_resources + 4), std::vector<int>(c.scrap, c.scrap + 4));
  }
}

TEST_F(Destruction, WhoLeavesScrap) {
  struct Case {
    const char* what;
    int kind, type, unitType;
    bool inside;
    const char* scrap;  // pile name without the variant, null: none
  } cases[] = {
      {"tank", TEMPLATE_UNIT, 26, UNIT_HEAVY_GROUND, false, "scrap2_"},
      {"tank inside a carrier", TEMPLATE_UNIT, 26, UNIT_HEAVY_GROUND, true, nullptr},
      {"infantry", TEMPLATE_UNIT, 22, UNIT_LIGHT_GROUND, false, nullptr},
      {"commander", TEMPLATE_UNIT, 7, UNIT_LIGHT_GROUND, false, nullptr},
      {"aircraft", TEMPLATE_UNIT, 9, UNIT_AIR, false, nullptr},
      {"ship", TEMPLATE_UNIT, 37, UNIT_WATER, false, nullptr},
      {"submarine", TEMPLATE_UNIT, 27, UNIT_DEEP_WATER, false, nullptr},
      {"mine", TEMPLATE_UNIT, 80, UNIT_LIGHT_GROUND, false, nullptr},
      {"scrap", TEMPLATE_UNIT, 46, UNIT_LIGHT_GROUND, false, nullptr},
      {"shipyard", TEMPLATE_BUILDING, 53, UNIT_STATIC, false, nullptr},
      {"tidal power plant", TEMPLATE_BUILDING, 60, UNIT_STATIC, false, nullptr},
      {"harbour", TEMPLATE_BUILDING, 65, UNIT_STATIC, false, nullptr},
      {"tree", TEMPLATE_OBJECT, 78, UNIT_STATIC, false, nullptr},
  };
  testsupport::TempProgramDir dir;
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    records.clear();
    log.Reset();
    // Size 30 has a fitting pile in both families, so a case without scrap is refused for its kind
    // and not for lack of a small enough pile.
    Make(c.what, c.kind, c.type, c.unitType).footprint.size = 30;
    Entity* e = Spawn(c.what);
    // No carrier is spawned for this id; a set transp_id alone is enough to count as being inside.
    if (c.inside) e->props.transp_id = 0x20000001;
    e->StartDestruction(1.0f);
    if (!c.scrap) {
      EXPECT_TRUE(records.empty());
      // Objects other than buildings and units do not even ask.
      EXPECT_EQ(log.Count("No scrap creation"), c.kind == TEMPLATE_OBJECT ? 0 : 1);
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].class_name.substr(0, 7), c.scrap);
    EXPECT_EQ(records[0].height, -1);  // a unit's pile stands on the ground at a free place
    EXPECT_EQ(log.Count("!!!!!  Create Scrap !!!!!!!!!"), 1);
  }
}

// With a chance of one half, 400 tries give 200 on average with a standard deviation of 10, so the
// limits lie five deviations away. Records are cleared in every round, so each adds 0 or 1.
TEST_F(Destruction, TubeCentresLeaveScrapHalfTheTime) {
  Make("tube_centre", TEMPLATE_BUILDING, 72);
  korv::srand(7);
  int left = 0;
  for (int i = 0; i < 400; ++i) {
    records.clear();
    Spawn("tube_centre")->StartDestruction(1.0f);
    left += static_cast<int>(records.size());
  }
  EXPECT_GT(left, 150);
  EXPECT_LT(left, 250);
}

// The is_local flag of the dying entity decides who creates the pile. If each machine made one, a
// single loss would leave several piles.
TEST_F(Destruction, OnlyTheSteeringMachineMakesScrapInANetworkGame) {
  Make("factory", TEMPLATE_BUILDING, 51);
  theGameServer().NetworkGameActive = true;
  Entity* theirs = Spawn("factory", 3);
  theirs->is_local = 0;
  theirs->StartDestruction(1.0f);
  EXPECT_TRUE(records.empty());
  Entity* ours = Spawn("factory", 0);
  ours->is_local = 1;
  ours->StartDestruction(1.0f);
  EXPECT_EQ(records.size(), 1u);
}

// The counter is compared with its value before, first after a tube of type 67, which must not
// touch it, then after a factory killed at once, which must add one.
TEST_F(Destruction, BuildingsLeaveTheEconomyExceptRailwayTubes) {
  Make("factory", TEMPLATE_BUILDING, 51);
  Make("tube", TEMPLATE_BUILDING, 67);
  const EAIController& economy = *thePlayerTable().records[2].economy;
  const int before = economy.removedBuildings;
  Spawn("tube")->StartDestruction(1.0f);
  EXPECT_EQ(economy.removedBuildings, before);
  Spawn("factory")->StartDestruction(-1.0f);
  EXPECT_EQ(economy.removedBuildings, before + 1);
}

// The limit of 10 applies to each resource separately: 25 goes out as 10, 10 and 5. The result
// tells whether anything is left afterwards, so the call that returns false still hands over the
// last 5.
TEST_F(Destruction, TakeScrapUntilThePileIsEmpty) {
  Entity pile;
  const int amounts[4] = {25, 0, 3, 10};
  pile.SetScrapResources(amounts);
  struct Step {
    int taken[4];
    bool more;
  } steps[] = {{{10, 0, 3, 10}, true}, {{10, 0, 0, 0}, true}, {{5, 0, 0, 0}, false}};
  for (const Step& s : steps) {
    // Filled with -1 to show that TakeScrap writes every slot, zeros included.
    int taken[4] = {-1, -1, -1, -1};
    EXPECT_EQ(pile.TakeScrap(taken, 10), s.more);
    EXPECT_EQ(std::vector<int>(taken, taken + 4), std::vector<int>(s.taken, s.taken + 4));
  }
}

// The times are shares of the dying time: with 10 s, 0.5 is due at 5 s and 0.2 at 2 s. An entry
// fires only once progress has passed its time, so at exactly 5 s the spark is still missing and
// at 6 s it is there.
TEST_F(Destruction, DebrisAtItsTimeOnce) {
  Make("wreck", TEMPLATE_UNIT, 26).unit_type = UNIT_AIR;  // no scrap in the way
  Make("spark", TEMPLATE_OBJECT, 76);
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  const int body = anim->add_node("body", ANIM_NODE_EMPTY, nullptr);
  const int node = anim->add_node("_death01", ANIM_NODE_EMPTY, nullptr);
  anim->set_root(body);
  anim->add_child(body, node);
  Matrix4 id, up;
  id.SetIdentity();
  // The model's z becomes the height and its x stays x, so the spark is expected at 999 + 4 = 1003
  // and at height 30 + 10 = 40.
  up.Translation(4, 0, 10);  // z-up model: 10 above, 4 ahead
  anim->set_node_matrix(body, 0, &id);
  anim->set_node_matrix(node, 0, &up);
  anim->finish();
  // The entity keeps bare pointers to these arrays and outlives the test body, hence static. All
  // four run in parallel and need death_count entries each.
  static const char* const kNodes[] = {"_death01", "_missing"};
  static const char* const kObjects[] = {"spark", "spark"};
  static const char* const kSounds[] = {"06dd_death_01", "06dd_death_01"};
  static const float kTimes[] = {0.5f, 0.2f};

  Entity* e = Spawn("wreck");
  e->props.mesh = anim.get();
  e->death_nodes = kNodes;
  e->death_objects = kObjects;
  e->death_sounds = kSounds;
  e->death_times = kTimes;
  e->death_count = 2;
  e->StartDestruction(10.0f);
  auto sparks = [] {
    int n = 0;
    for (Entity* s = thePlayerTable().records[10].first_entity; s; s = s->next) ++n;
    return n;
  };
  const int sounds = theSoundManager().EffectCount();
  // The entry whose node is missing is used up without making anything.
  for (float t : {4.0f, 5.0f}) e->UpdateDestruction(kNow + t, nullptr);
  EXPECT_EQ(sparks(), 0);
  // The flags follow the order of the entries and not of their times: the second entry is due
  // first and is done, the first is still waiting.
  EXPECT_EQ(e->death_done, (std::vector<uint8_t>{0, 1}));
  e->UpdateDestruction(kNow + 6.0f, nullptr);
  ASSERT_EQ(sparks(), 1);
  const Entity* spark = thePlayerTable().records[10].first_entity;
  EXPECT_EQ(spark->props.x, 1003);  // the wreck stands on the 3-unit lattice at 999
  EXPECT_EQ(spark->props.height, 40);
  EXPECT_EQ(theSoundManager().EffectCount(), sounds + 1);
  EXPECT_EQ(theSoundManager().LastEffect().directory, "data//sounds//explosions");
  // Further updates past the due time must add nothing, as the entry is marked done.
  for (float t : {7.0f, 8.0f}) e->UpdateDestruction(kNow + t, nullptr);
  EXPECT_EQ(sparks(), 1);
  e->props.mesh = nullptr;
}

// Loading moves the start by the difference between the new clock and the saved one: 97 - 100 + 10
// = 7. At 11 progress is then (11 - 7) / 5 = 0.8, and just after 12 the 5 s are over. A second
// shift would move the start again and break both values.
TEST_F(Destruction, LoadingKeepsTheDyingTimeLeft) {
  Entity e;
  e.StartDestruction(5.0f);
  e.props.destruction_time_begin = 97.0f;  // 2 s are left at the save at 100
  e.prev_time = 100.0f;
  e.RebaseTimers(10.0f);
  e.RebaseTimers(10.0f);  // once per load, however often it is called
  DestructionProgress progress;
  e.UpdateDestruction(11.0f, &progress);
  EXPECT_FLOAT_EQ(progress.p, 0.8f);
  EXPECT_EQ(e.props.is_dead, 0.0f);
  e.UpdateDestruction(12.01f, &progress);
  EXPECT_EQ(e.props.is_dead, 1.0f);
  // Alive or never saved: no shift.
  Entity alive;
  alive.prev_time = 100.0f;
  alive.RebaseTimers(10.0f);
  EXPECT_EQ(alive.props.destruction_time_begin, 0.0f);
}

// Both place and kind count. The klaywor one unit off on each axis dies at once, the one 2 units
// off survives, and the tank survives although it stands on the exact spot.
TEST_F(Destruction, AFinishedBuildingRemovesTheKlayworUnderIt) {
  Make("klaywor", TEMPLATE_UNIT, 21);
  Make("tank", TEMPLATE_UNIT, 26);
  Make("factory", TEMPLATE_BUILDING, 51);
  Entity* tank = Spawn("tank");
  Entity* away = Spawn("klaywor");
  away->SetPosition(1002, 2000, 30, true, false);  // 2 units off: stays
  Entity* under = Spawn("klaywor");
  under->SetPosition(1001, 2001, 30, true, false);
  Entity* building = Spawn("factory");
  building->DestroyKlaywor(1000, 2000);
  EXPECT_EQ(under->props.is_dead, 1.0f);
  EXPECT_EQ(away->props.is_dead, 0.0f);
  EXPECT_EQ(tank->props.is_dead, 0.0f);
}

}  // namespace
