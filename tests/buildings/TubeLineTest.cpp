// The tube line the player draws with the mouse: the end snapping to straight and diagonal lines,
// the price by length, laying into the net, and what missing resources leave standing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BTubeCenter.h"
#include "buildings/BuildingClasses.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "screens/ViewOrders.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "terrain/GridTypes.h"

namespace {

// The land cluster of the fixture's grid starts at this tile.
constexpr int T = 4096;

class TubeLine : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid_ = LandGrid();
    RegisterBuildingClasses();
    RegisterObjectClasses();
    testsupport::AddListedTemplate(store_, "TubeCenter", TEMPLATE_BUILDING, kTypeTubeCenterId, 0);
    UnitTemplate& hall = testsupport::AddListedTemplate(store_, "Hall", TEMPLATE_BUILDING, 51, 0);
    hall.flags |= kTemplateFlagTubeNet;
    hall.footprint.length = hall.footprint.width = 32;  // 2 x 2 tiles
    testsupport::AddListedTemplate(store_, "explo_pipe", TEMPLATE_OBJECT, 76, 0);
    PlayerRecord& owner = thePlayerTable().records[0];
    economy_.tubesNet = std::make_unique<TubesNet>(&owner);
    ownEconomy_ = owner.economy;
    owner.economy = &economy_;
    net_ = economy_.tubesNet.get();
    theGameState = GS_InGame;
    theGameServer().recordCreations = &creations_;
    theGameServer().tube_request_pending = false;
    thePickResults().CursorGroundValid = true;
    theMessageLines().Clear();
    ResetGameConstants();
  }
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    theGameServer().tube_request_pending = false;
    thePickResults() = PickResults();
    theMessageLines().Clear();
    theGameState = 0;
    thePlayerTable().records[0].economy = ownEconomy_;
    economy_.tubesNet.reset();
    testsupport::DeleteAllEntities();
    theTemplateLists().Clear();
    EntityWorld::TearDown();
  }
  // A plan started at the tile, as a building's connect-tubes button leaves it.
  void Start(int x, int y) {
    auto* s = new TubeDrawSegment;
    s->x0 = x, s->y0 = y;
    net_->draw_segments = s;
    net_->drawing = 1;
  }
  // The first plan node laid out by hand, placeable.
  void Plan(int x0, int y0, int x1, int y1) {
    Start(x0, y0);
    net_->draw_segments->x1 = x1, net_->draw_segments->y1 = y1;
    net_->drawing = 2;
  }
  void Stock(float water, float steel) {
    PlayerRecord& r = thePlayerTable().records[0];
    r.resources[RES_WATER] = water;
    r.resources[RES_STEEL] = steel;
  }
  float Water() const { return thePlayerTable().records[0].resources[RES_WATER]; }
  float Steel() const { return thePlayerTable().records[0].resources[RES_STEEL]; }
  int LinkCount() const {
    int n = 0;
    for (TubeGroup* g = net_->main_groups; g; g = g->next)
      for (TubeLink* l = g->links; l; l = l->next) ++n;
    return n;
  }

  std::unique_ptr<Grid> grid_;
  std::deque<UnitTemplate> store_;
  EAIController economy_;
  EAIController* ownEconomy_ = nullptr;
  TubesNet* net_ = nullptr;
  std::vector<EntityCreateParams> creations_;
};

// Offsets of the cursor tile from the start and of the end the line snaps to.
TEST_F(TubeLine, TheEndSnapsToStraightAndDiagonalLines) {
  struct Case {
    int cx, cy, ex, ey;
  } cases[] = {
      {5, 1, 5, 0},    // horizontal of 5
      {5, 2, 2, 2},    // diagonal of 2
      {5, 3, 3, 3},    // diagonal of 3
      {4, 4, 4, 4},    // diagonal as it is
      {0, 7, 0, 7},    // vertical as it is
      {1, 5, 0, 5},    // vertical of 5
      {2, 5, 2, 2},    // diagonal of 2, steep
      {-5, 2, -2, 2},  // the signs carry over
      {5, -3, 3, -3},
      {-2, -5, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << c.cx << "," << c.cy);
    Start(T + 20, T + 20);
    net_->draw_segments->next = new TubeDrawSegment;  // a stale rest of the chain goes
    thePickResults().CursorTile[0] = T + 20 + c.cx;
    thePickResults().CursorTile[1] = T + 20 + c.cy;
    UpdateTubeLine();
    const TubeDrawSegment* s = net_->draw_segments;
    EXPECT_EQ(s->x0, T + 20);
    EXPECT_EQ(s->y0, T + 20);
    EXPECT_EQ(s->x1 - s->x0, c.ex);
    EXPECT_EQ(s->y1 - s->y0, c.ey);
    EXPECT_EQ(s->next, nullptr);
    EXPECT_EQ(net_->drawing, 2);
    CancelTubeLine();
    EXPECT_EQ(net_->draw_segments, nullptr);
    EXPECT_EQ(net_->drawing, 0);
  }
  // Without a plan the cursor changes nothing.
  UpdateTubeLine();
  EXPECT_EQ(net_->draw_segments, nullptr);
}

// Water and steel by length (2 and 1 per world unit by default, steel a tenth), a diagonal tile
// 1.4 times a straight one, and what lies inside a building's area for free.
TEST_F(TubeLine, BuildingChargesByLengthAndLaysTheLine) {
  struct Case {
    const char* what;
    int dx, dy;
    int water, steel;
  } cases[] = {
      {"straight, 5 tiles of 16", 5, 0, 160, 8},
      {"diagonal, 3 tiles", 3, 3, 134, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    economy_.tubesNet = std::make_unique<TubesNet>(&thePlayerTable().records[0]);
    net_ = economy_.tubesNet.get();
    creations_.clear();
    Stock(1000, 1000);
    Plan(T + 10, T + 10, T + 10 + c.dx, T + 10 + c.dy);
    BuildTubeLine();
    EXPECT_EQ(Water(), 1000.0f - float(c.water));
    EXPECT_EQ(Steel(), 1000.0f - float(c.steel));
    EXPECT_EQ(LinkCount(), 1);
    EXPECT_FALSE(creations_.empty());  // the tube centres
    // Ending on open ground, the drawing goes on from the end.
    ASSERT_NE(net_->draw_segments, nullptr);
    EXPECT_EQ(net_->draw_segments->x0, T + 10 + c.dx);
    EXPECT_EQ(net_->draw_segments->y0, T + 10 + c.dy);
    EXPECT_EQ(net_->drawing, 1);
    CancelTubeLine();
  }

  // A line that ends in a building's area: the part inside is free, and the drawing stops.
  economy_.tubesNet = std::make_unique<TubesNet>(&thePlayerTable().records[0]);
  net_ = economy_.tubesNet.get();
  Entity* hall = CreateUnit("Hall", 0, kNoEntityId);
  ASSERT_NE(hall, nullptr);
  hall->SetPosition((T + 20) * 16 - kGridWorldHalf + 8, (T + 10) * 16 - kGridWorldHalf + 8, 0, true, false);
  net_->AddBuilding(hall);
  ASSERT_NE(net_->areas, nullptr);
  const float share = net_->GetLineFreeShare(T + 12, T + 10, T + 20, T + 10);
  ASSERT_GT(share, 0.0f);
  ASSERT_LT(share, 1.0f);
  Stock(1000, 1000);
  Plan(T + 12, T + 10, T + 20, T + 10);
  BuildTubeLine();
  EXPECT_EQ(Water(), 1000.0f - float(int(2.0f * 128.0f * share)));
  EXPECT_EQ(Steel(), 1000.0f - float(int(128.0f * share * 0.1f)));
  EXPECT_EQ(net_->draw_segments, nullptr);
  EXPECT_EQ(net_->drawing, 0);
}

TEST_F(TubeLine, WhatKeepsALineFromBeingBuilt) {
  // Short of water: the warning, and the plan stays as it was.
  Stock(100, 1000);
  Plan(T + 10, T + 10, T + 15, T + 10);
  BuildTubeLine();
  EXPECT_EQ(theMessageLines().Lines(), std::vector<std::string>{theTextDatabase().GetText("war_notuberes")});
  EXPECT_EQ(Water(), 100.0f);
  EXPECT_EQ(Steel(), 1000.0f);
  ASSERT_NE(net_->draw_segments, nullptr);
  EXPECT_EQ(net_->draw_segments->x0, T + 10);
  EXPECT_EQ(net_->draw_segments->x1, T + 15);
  EXPECT_EQ(net_->drawing, 2);
  EXPECT_EQ(LinkCount(), 0);

  // A blocked line, a tube request still waiting and a cursor off the ground build nothing.
  Stock(1000, 1000);
  net_->draw_segments->state = 1;
  BuildTubeLine();
  net_->draw_segments->state = 0;
  theGameServer().tube_request_pending = true;
  BuildTubeLine();
  theGameServer().tube_request_pending = false;
  thePickResults().CursorGroundValid = false;
  BuildTubeLine();
  EXPECT_EQ(Water(), 1000.0f);
  EXPECT_EQ(LinkCount(), 0);
  EXPECT_TRUE(creations_.empty());
}

}  // namespace
