#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "CoreTestSupport.h"
#include "ai/TAIUnitList.h"
#include "buildings/BuildingBase.h"
#include "core/EntityUpdate.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "objects/Detection.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/LogCapture.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"
#include "support/TemplateFixture.h"
#include "support/NodeModel.h"
#include "screens/EntityRendering.h"

namespace {

using Lines = std::vector<std::string>;

struct Probe : UnitBase {
  int actions = 0, updates = 0;
  uint32_t nextFrame = 0;
  bool setFrame = false;
  void ProcessActions(float) override { ++actions; }
  int Update(float) override {
    ++updates;
    if (setFrame) props.frame = nextFrame;
    return -1;
  }
};

class EntityPass : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    for (int t : {45, 62, 76, 1}) {
      auto tp = std::make_unique<UnitTemplate>();
      tp->type_id = t;
      tp->kind = t == 62 ? 0 : 1;
      tmpl[t] = std::move(tp);
    }
  }
  void TearDown() override {
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p) {
      Entity* e = players.records[p].first_entity;
      while (e) {
        Entity* next = e->next;
        delete e;
        e = next;
      }
      players.records[p].first_entity = nullptr;
    }
    CoreTest::TearDown();
  }
  // A new entity at the end of the player's list.
  Probe* Add(int player, uint32_t counter, int type = 1) {
    auto* e = new Probe;
    e->props.id = MakeEntityId(player, counter);
    e->props.owner = player;
    e->tmpl = tmpl[type].get();
    Entity** link = &thePlayerTable().records[player].first_entity;
    while (*link) link = &(*link)->next;
    *link = e;
    return e;
  }
  std::unique_ptr<UnitTemplate> tmpl[100];
};

TEST_F(EntityPass, DeletionCleansUpInOrderAndRestartsFromTheHead) {
  Probe* first = Add(1, 1);
  Probe* dead = Add(1, 2);
  Probe* third = Add(1, 3);
  Probe* lastDead = Add(1, 4);
  dead->props.is_dead = lastDead->props.is_dead = 1.0f;
  // The dead entity is the second of a three-entity selection and under the cursor.
  theViewInput().SelectedEntity = first;
  first->next_selected = dead;
  dead->next_selected = third;
  TAIUnitList& group = *first->props.attackable_list;
  group.Add(dead);
  group.Add(third);
  // A bullet in flight hits both; the dead one's entry is blanked in place.
  auto* shot = new Bullet;
  shot->AddHit(dead, 5);
  shot->AddHit(third, 7);
  theBulletList().Add(shot);
  GuiSidebar panel;
  theHud().objectPanel = &panel;
  thePickResults().HoverEntity = dead;
  thePickResults().TargetEntity = dead;
  thePickResults().lastHovered = dead;
  ClearPickAnchors();
  AddPickAnchor(5, 5, dead);
  dead->help_tip = new GuiWidget;
  theGuiManager().AddWindow(dead->help_tip);
  CallTraceClear();

  UpdateEntities(1.0f);

  EXPECT_EQ(thePlayerTable().records[1].first_entity, first);
  EXPECT_EQ(first->next, third);
  EXPECT_EQ(third->next, nullptr);
  EXPECT_EQ(theViewInput().SelectedEntity, first);
  EXPECT_EQ(first->next_selected, third);
  EXPECT_FALSE(panel.IsShown());
  EXPECT_EQ(group.Count(), 2);
  EXPECT_EQ(group.IdAt(0), 0u);
  EXPECT_EQ(group.IdAt(1), third->props.id);
  EXPECT_EQ(thePickResults().HoverEntity, nullptr);
  EXPECT_EQ(thePickResults().TargetEntity, nullptr);
  EXPECT_EQ(thePickResults().lastHovered, nullptr);
  PickAnchor m;
  ASSERT_TRUE(GetPickAnchor(0, &m));
  EXPECT_EQ(m.entity, nullptr);
  EXPECT_EQ(Trace({"GameServer::CheckPlayerEliminated", "OnEntityDeleted", "GameServer::OnPlayerLost"}),
            (Lines{"GameServer::CheckPlayerEliminated 10000002", "OnEntityDeleted 10000002",
                   "GameServer::CheckPlayerEliminated 10000004", "OnEntityDeleted 10000004"}));
  EXPECT_EQ(shot->hits.IdAt(0), 0u);
  EXPECT_EQ(shot->hits.IdAt(1), third->props.id);
  EXPECT_EQ(shot->damages, (std::vector<uint16_t>{5, 7}));
  theBulletList().Clear();
  // A real object of the player went away while a unit is selected: the move range is refreshed.
  EXPECT_EQ(theGameStateStruct().refreshBits & 1u, 1u);
  theViewInput().SelectedEntity = nullptr;
  first->next_selected = nullptr;
  theHud().objectPanel = nullptr;
}

// The pass unlinks a dead entity from the list it walks, whatever its owner says (an owner changed
// without moving the entity, or one outside the table from a damaged save), and deletes it once.
TEST_F(EntityPass, DeadEntityInAnotherPlayersListIsDeletedOnce) {
  Probe* ownerOf3 = Add(3, 1);
  Probe* moved = Add(2, 1);
  Probe* living = Add(2, 2);
  Probe* past = Add(2, 3);
  Probe* negative = Add(2, 4);
  moved->props.owner = 3;
  past->props.owner = 13;
  negative->props.owner = -1;
  for (Probe* e : {moved, past, negative}) e->props.is_dead = 1.0f;
  UpdateEntities(1.0f);
  EXPECT_EQ(thePlayerTable().records[2].first_entity, living);
  EXPECT_EQ(living->next, nullptr);
  EXPECT_EQ(thePlayerTable().records[3].first_entity, ownerOf3);
  EXPECT_EQ(ownerOf3->next, nullptr);
  EXPECT_EQ(Trace({"OnEntityDeleted"}),
            (Lines{"OnEntityDeleted 20000001", "OnEntityDeleted 20000003", "OnEntityDeleted 20000004"}));
}

// Should a clean-up step take the entity out of the list itself, the pass neither frees it (who
// holds it now is not known) nor walks on through a list that changed under it.
TEST_F(EntityPass, EntityLeavingTheListDuringItsDeletionIsNotFreed) {
  testsupport::TempProgramDir dir;
  struct UnlinkingTip : GuiWidget {
    Entity* entity = nullptr;
    ~UnlinkingTip() override { thePlayerTable().records[2].UnlinkEntity(entity); }
  };
  Probe* dead = Add(2, 1);
  Probe* later = Add(2, 2);
  dead->props.is_dead = later->props.is_dead = 1.0f;
  auto* tip = new UnlinkingTip;
  tip->entity = dead;
  dead->help_tip = tip;
  theGuiManager().AddWindow(tip);
  LogCapture log;
  UpdateEntities(1.0f);
  EXPECT_EQ(log.Count("left the list of player 2 during its deletion, not deleted"), 1);
  EXPECT_TRUE(Trace({"OnEntityDeleted"}).empty());
  EXPECT_EQ(thePlayerTable().records[2].first_entity, later);
  delete dead;
  UpdateEntities(1.0f);
  EXPECT_EQ(Trace({"OnEntityDeleted"}), (Lines{"OnEntityDeleted 20000002"}));
}

TEST_F(EntityPass, ExplosionsAndRocketsAreNoRealLoss) {
  Probe* selected = Add(0, 1);
  theViewInput().SelectedEntity = selected;
  Add(2, 1, 76)->props.is_dead = 1.0f;
  Add(2, 2, 45)->props.is_dead = 1.0f;
  UpdateEntities(1.0f);
  EXPECT_EQ(thePlayerTable().records[2].first_entity, nullptr);
  EXPECT_TRUE(Trace({"GameServer::CheckPlayerEliminated"}).empty());
  EXPECT_EQ(Trace({"OnEntityDeleted"}).size(), 2u);
  EXPECT_EQ(theGameStateStruct().refreshBits, 0u);
  theViewInput().SelectedEntity = nullptr;
}

TEST_F(EntityPass, DeadHeadquartersLosesAndLeavesTheGrid) {
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = &grid;
  grid.ensure_cluster(128, 128);
  grid.get_cluster_at(128, 128)->create_cells();
  testsupport::GiveFootprint(tmpl[62].get(), 8, 1);
  Probe* hq = Add(3, 1, 62);
  hq->props.x = 8;
  hq->props.y = 8;
  ASSERT_EQ(grid.add_object(hq), 0);
  ASSERT_TRUE(grid.tile_has_object(4096, 4096, false, false));
  hq->props.is_dead = 1.0f;
  UpdateEntities(1.0f);
  EXPECT_EQ(Trace({"GameServer::OnPlayerLost", "OnEntityDeleted"}), (Lines{"GameServer::OnPlayerLost 30000001"}));
  EXPECT_EQ(thePlayerTable().records[3].lost, 1);
  EXPECT_EQ(thePlayerTable().records[3].first_entity, nullptr);
  // Not left in its cells to be drawn or picked.
  EXPECT_FALSE(grid.tile_has_object(4096, 4096, false, false));
  theGrid = nullptr;
}

TEST_F(EntityPass, UpdatesActionsVisibilityAndLoops) {
  thePlayerTable().records[0].visibility_mask = 4;
  Probe* e = Add(1, 1);
  e->props.flags &= ~kEntityFlagLocallyVisible;
  e->props.seen_mask = 4;
  e->props.frame = 9;
  e->setFrame = true;
  e->nextFrame = 0;  // the animation starts over
  // A hidden smoke emitter on its model shows once the entity becomes visible.
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  anim->add_node("_smoke01", ANIM_NODE_EMITTER, nullptr);
  ParticleEmitterParams params = {};
  ParticleParamEntry entry = {13, 0, 1, 0, 0};
  ParticleKey key = {0.0f, 0, 0.0f};
  const int emitter = CreateParticleEmitter(0.0f, &params, &entry, 1, &key, 1);
  ASSERT_GT(emitter, 0);
  SetParticleEmitterVisible(emitter, 0);
  e->props.mesh = anim.get();
  e->props.node_effects = {emitter};
  UpdateEntities(1.0f);
  EXPECT_EQ(e->actions, 1);
  EXPECT_TRUE(e->props.flags & kEntityFlagAnimLooped);
  EXPECT_TRUE(e->props.flags & kEntityFlagLocallyVisible);
  EXPECT_EQ(IsParticleEmitterVisible(emitter), 1);
  UpdateEntities(1.0f);
  EXPECT_EQ(Trace({"EventManager::OnObjectVisible"}), (Lines{"EventManager::OnObjectVisible 10000001"}));
  e->props.mesh = nullptr;
  DestroyAllParticleEmitters();
  // In the network-save state entities update without processing their actions.
  theGameState = GS_NetworkSave;
  UpdateEntities(1.0f);
  EXPECT_EQ(e->actions, 2);
  EXPECT_EQ(e->updates, 3);
}

// Seen, heard, or on ordinary radar while no deep radar of the side covers it; the pass keeps the
// local side's flag by that rule.
TEST_F(EntityPass, DetectionRuleSetsTheLocalFlag) {
  const uint32_t side = 0x5;  // players 0 and 2
  thePlayerTable().records[0].visibility_mask = int(side);
  struct Row {
    uint32_t seen, radar, deep, heard;
    bool detected;
  } rows[] = {
      {1, 0, 0, 0, true},  {0, 0, 0, 4, true},  {0, 4, 0, 0, true},   {0, 1, 4, 0, false},
      {0, 0, 1, 0, false}, {0, 1, 0, 1, true},  {4, 1, 1, 0, true},   {0, 1, 1, 4, true},
      {2, 2, 0, 2, false}, {0, 0, 0, 0, false}, {0, 2, 1, 0, false},  {0, 1, 2, 0, true},
  };
  Probe* e = Add(1, 1);
  for (const Row& r : rows) {
    e->props.seen_mask = r.seen;
    e->props.radar_mask = r.radar;
    e->props.deep_radar_mask = r.deep;
    e->props.heard_mask = r.heard;
    SCOPED_TRACE(::testing::Message() << r.seen << " " << r.radar << " " << r.deep << " " << r.heard);
    EXPECT_EQ(IsDetectedBy(e, side), r.detected);
    UpdateEntities(1.0f);
    EXPECT_EQ((e->props.flags & kEntityFlagLocallyVisible) != 0, r.detected);
  }
}

class EmitterPass : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    theGrid = grid.get();
    for (int c : {0, 255}) {
      grid->ensure_cluster(c, c);
      grid->get_cluster_at(c, c)->create_cells();
    }
    testsupport::GiveFootprint(&building, 1, 1);
    building.footprint.height = 10;
    building.footprint.size = 4;
    building.kind = 0;
    building.type_id = 57;
  }
  void TearDown() override {
    DestroyAllParticleEmitters();
    theGrid = nullptr;
    grid.reset();
    CoreTest::TearDown();
  }
  // A static object with a running node emitter in the world cell (cx, cy).
  void Place(Entity* e, int cx, int cy) {
    e->tmpl = &building;
    e->props.x = cx * 64 + 32 - 65536;
    e->props.y = cy * 64 + 32 - 65536;
    e->props.anim_position = {float(e->props.x), 5.0f, float(e->props.y)};
    e->props.mesh = model.anim.get();
    e->props.node_effects.assign(size_t(model.anim->node_count()), -1);
    StartEntityEmitters(e, 0.0f);
    ASSERT_TRUE(model.Running(e, "_smoke01"));
    ASSERT_EQ(grid->add_object(e), 0);
  }
  static void Unplace(Entity* e) {
    theGrid->remove_object(e);
    StopEntityEmitters(e, true);
    e->props.mesh = nullptr;
  }
  static ParticleEmitter* Smoke(const Entity* e) { return FindParticleEmitter(e->props.node_effects.back()); }
  std::unique_ptr<Grid> grid;
  UnitTemplate building;
  testsupport::NamedNodeModel model{{}, {"_smoke01"}};
};

TEST_F(EmitterPass, SquareAtTheWorldEdges) {
  BuildingBase low, high;
  low.props.id = 1;
  high.props.id = 2;
  Place(&low, 0, 0);
  Place(&high, 2047, 2047);
  theGameView().PlaceCamera({-65530.0f, 465.0f, -65530.0f});
  UpdateEntityEmitters();
  EXPECT_TRUE(low.props.flags & kEntityFlagEmittersPlaced);
  EXPECT_TRUE(Smoke(&low)->positioned);
  EXPECT_FALSE(Smoke(&high)->positioned);
  // The emitter node stands 1 above the model's origin (model files are z-up).
  EXPECT_FLOAT_EQ(Smoke(&low)->position.y, 6.0f);
  EXPECT_FLOAT_EQ(Smoke(&low)->position.x, low.props.anim_position.x);
  theGameView().PlaceCamera({65530.0f, 465.0f, 65530.0f});
  UpdateEntityEmitters();
  EXPECT_TRUE(Smoke(&high)->positioned);
  EXPECT_FLOAT_EQ(Smoke(&high)->position.z, high.props.anim_position.z);
  Unplace(&low);
  Unplace(&high);
}

TEST_F(EmitterPass, LoopedAnimationRestartsUnlessHeldBack) {
  BuildingBase b;
  b.props.id = 3;
  Place(&b, 1, 1);
  theGameView().PlaceCamera({-65536.0f + 96.0f, 465.0f, -65536.0f + 96.0f});
  b.props.flags |= kEntityFlagAnimLooped | kEntityFlagRestartOnLoop;
  b.state = AwaitingCreator;
  const int first = b.props.node_effects.back();
  // A building that is not working (state 4 and switched on) keeps its emitters running.
  UpdateEntityEmitters();
  EXPECT_EQ(b.props.node_effects.back(), first);
  EXPECT_TRUE(b.props.flags & kEntityFlagAnimLooped);
  b.state = 4;
  b.props.work_state = 1;
  UpdateEntityEmitters();
  // Stopped, started anew and placed in the same pass.
  ASSERT_NE(FindParticleEmitter(first), nullptr);
  EXPECT_TRUE(FindParticleEmitter(first)->stopped());  // its particles fade out on their own
  ASSERT_TRUE(model.Running(&b, "_smoke01"));
  EXPECT_NE(b.props.node_effects.back(), first);
  EXPECT_TRUE(Smoke(&b)->positioned);
  EXPECT_FALSE(b.props.flags & kEntityFlagAnimLooped);
  Unplace(&b);
}

}  // namespace
