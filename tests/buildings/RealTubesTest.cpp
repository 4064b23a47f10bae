// Real tubes on the recording game server: the requests a net makes of its changed nodes and link
// interiors, the words beside buildings, updating standing tube centres, the net codes, the
// registration of a created tube centre, the dirty-node refresh and a link's tubes bursting.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "ai/EAIController.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingClasses.h"
#include "buildings/BTubeCenter.h"
#include "buildings/BuildingBase.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "terrain/GridTypes.h"

namespace {

// The land cluster of the fixture's grid starts at this tile.
constexpr int T = 4096;

int Sign(int v) { return (v > 0) - (v < 0); }

class RealTubes : public EntityWorld {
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
    ownEconomy_ = owner.economy;  // the record's own, put back after
    owner.economy = &economy_;
    net_ = economy_.tubesNet.get();
    theGameState = GS_InGame;
    GameServer& server = theGameServer();
    server.recordCreations = &creations_;
    server.recordTubeBatches = &batches_;
    server.tube_request_pending = false;
  }
  void TearDown() override {
    GameServer& server = theGameServer();
    server.recordCreations = nullptr;
    server.recordTubeBatches = nullptr;
    server.tube_request_pending = false;
    theGameState = 0;
    thePlayerTable().records[0].economy = ownEconomy_;
    economy_.tubesNet.reset();
    testsupport::DeleteAllEntities();
    theTemplateLists().Clear();
    EntityWorld::TearDown();
  }

  // A link between two nodes of the group, its points one tile apart from a to b.
  TubeLink* Link(TubeGroup* g, TubeNode* a, TubeNode* b) {
    auto* link = new TubeLink;
    link->a = a;
    link->b = b;
    int x = a->x, y = a->y;
    TubePoint* prev = nullptr;
    for (;;) {
      auto* p = new TubePoint;
      p->x = x;
      p->y = y;
      p->prev = prev;
      (prev ? prev->next : link->points) = p;
      prev = p;
      if (x == b->x && y == b->y) break;
      x += Sign(b->x - x);
      y += Sign(b->y - y);
    }
    g->AddLink(link);
    return link;
  }
  TubeNode* Node(TubeGroup* g, int x, int y) {
    TubeNode* n = g->AddNode(x, y);
    n->changed = 1;
    return n;
  }
  // (x, y, word, net code) of every creation.
  std::set<std::tuple<int, int, int, int>> Created() const {
    std::set<std::tuple<int, int, int, int>> out;
    for (const EntityCreateParams& c : creations_) {
      out.insert({(c.x + kGridWorldHalf) >> 4, (c.y + kGridWorldHalf) >> 4, c.tube_connection_word, c.tube_link});
    }
    return out;
  }

  std::unique_ptr<Grid> grid_;
  std::deque<UnitTemplate> store_;
  EAIController economy_;
  EAIController* ownEconomy_ = nullptr;
  TubesNet* net_ = nullptr;
  PlayerRecord* Owner() { return &thePlayerTable().records[0]; }
  // An entity of the template standing on the tile's centre.
  static Entity* At(const char* name, int x, int y, int player = 0) {
    Entity* e = CreateUnit(name, player, kNoEntityId);
    if (e) e->SetPosition(x * 16 - kGridWorldHalf + 8, y * 16 - kGridWorldHalf + 8, 0, true, false);
    return e;
  }
  std::vector<EntityCreateParams> creations_;
  std::vector<GameServer::TubeBatch> batches_;
};

TEST_F(RealTubes, AStraightTubeOfFiveTilesAsksForTwoNodesAndThreePoints) {
  TubeGroup* g = net_->FirstMainGroup();
  Link(g, Node(g, T + 10, T + 20), Node(g, T + 14, T + 20));
  net_->hq_group_index = 1;
  EXPECT_EQ(net_->CreateRealTubes(Owner(), 0), 0);
  EXPECT_EQ(Created(), (std::set<std::tuple<int, int, int, int>>{
                           {T + 10, T + 20, 0x101, 2}, {T + 14, T + 20, 0x110, 2},  // one direction and 0x100
                           {T + 11, T + 20, 0x11, 2}, {T + 12, T + 20, 0x11, 2}, {T + 13, T + 20, 0x11, 2}}));
  // One creation batch and one parameter batch; the changed marks are spent.
  ASSERT_EQ(batches_.size(), 2u);
  EXPECT_EQ(batches_[0].creations, 5);
  EXPECT_EQ(batches_[1].creations, -1);
  creations_.clear();
  net_->CreateRealTubes(Owner(), 0);
  EXPECT_EQ(Created().size(), 3u);  // the interior points are asked for again, the nodes not
}

TEST_F(RealTubes, NodesBesideABuildingTakeItsSideAsTheAdaptorDirection) {
  // A 2 x 2 hall on tiles (T+20, T+20)-(T+21, T+21), centred on their common corner: its area
  // runs from T+19 to T+22 both ways.
  Entity* hall = At("Hall", T + 20, T + 20);
  ASSERT_NE(hall, nullptr);
  hall->SetPosition((T + 21) * 16 - kGridWorldHalf, (T + 21) * 16 - kGridWorldHalf, 0, true, false);
  TubeGroup* g = net_->FirstMainGroup();
  struct Case {
    const char* what;
    int x, y, farX, farY;
    int word, facing;
  } cases[] = {
      {"left", T + 19, T + 20, T + 16, T + 20, 0x110, 0},      // side 1 replaces the node's 0x100
      {"right", T + 22, T + 21, T + 25, T + 21, 0x1001, 4},
      {"top", T + 21, T + 19, T + 21, T + 16, 0x404, 2},
      {"bottom", T + 20, T + 22, T + 20, T + 25, 0x4040, 6},
      {"top-left corner", T + 19, T + 19, T + 16, T + 16, 0x208, 1},
      {"bottom-right corner", T + 22, T + 22, T + 25, T + 25, 0x2080, 5},
  };
  for (const Case& c : cases) Link(g, Node(g, c.x, c.y), Node(g, c.farX, c.farY));
  net_->CreateRealTubes(Owner(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto created = Created();
    const auto hit = std::find_if(created.begin(), created.end(), [&](const auto& t) {
      return std::get<0>(t) == c.x && std::get<1>(t) == c.y;
    });
    ASSERT_NE(hit, created.end());
    EXPECT_EQ(std::get<2>(*hit), c.word);
  }
  // The tube centres made face the hall and carry bits 30 and 31.
  int adaptors = 0;
  for (Entity* e = Owner()->first_entity; e; e = e->next)
    if (auto* t = dynamic_cast<BTubeCenter*>(e)) {
      int x, y;
      EntityTile(t, &x, &y);
      for (const Case& c : cases)
        if (c.x == x && c.y == y) {
          SCOPED_TRACE(c.what);
          EXPECT_EQ(t->GetConnections(), 0xC0000000u | c.word);
          EXPECT_EQ(t->props.direction, c.facing);
          ++adaptors;
        }
    }
  EXPECT_EQ(adaptors, 6);
}

TEST_F(RealTubes, AStandingTubeCentreIsUpdatedAndItsWordSentAsParameterSeven) {
  TubeGroup* g = net_->FirstMainGroup();
  Link(g, Node(g, T + 10, T + 20), Node(g, T + 14, T + 20));
  auto* standing = dynamic_cast<BTubeCenter*>(At("TubeCenter", T + 12, T + 20));
  ASSERT_NE(standing, nullptr);
  net_->CreateRealTubes(Owner(), 1);
  EXPECT_EQ(Created().size(), 4u);
  EXPECT_EQ(standing->GetConnections(), 0x11u);
  ASSERT_EQ(batches_.size(), 2u);
  ASSERT_EQ(batches_[1].params.size(), 1u);
  const GameServer::TubeParamChange& sent = batches_[1].params[0];
  EXPECT_EQ(sent.id, standing->props.id);
  EXPECT_EQ(sent.parameter, 7);
  EXPECT_EQ(sent.value, 0x11u);

  // Without the update a new one is asked for on the same tile.
  creations_.clear();
  for (TubeNode* n = g->nodes; n; n = n->next) n->changed = 1;
  net_->CreateRealTubes(Owner(), 0);
  EXPECT_EQ(Created().size(), 5u);
}

TEST_F(RealTubes, NetCodesAndRegistrationFollowTheHeadquartersGroup) {
  TubeGroup* g = net_->FirstMainGroup();
  TubeLink* link = Link(g, Node(g, T + 10, T + 20), Node(g, T + 12, T + 20));
  net_->hq_group_index = -1;
  net_->CreateRealTubes(Owner(), 0);
  for (const auto& c : Created()) EXPECT_EQ(std::get<3>(c), -2);
  // The server handed each new tube centre to the owner's net, which bound it to its tile.
  for (TubePoint* p = link->points; p; p = p->next) {
    ASSERT_NE(p->tube, nullptr);
    int x, y;
    EntityTile(p->tube, &x, &y);
    EXPECT_EQ(x, p->x);
    EXPECT_EQ(p->tube->props.tube_connected, 0);
  }
  Entity* middle = link->points->next->tube;

  // Another one on the node's tile takes the node and the point there over.
  for (int code : {2, -2}) {
    SCOPED_TRACE(code);
    Entity* e = At("TubeCenter", T + 10, T + 20);
    net_->RegisterTubeEntity(e, 0x10101, code);
    auto* t = dynamic_cast<BTubeCenter*>(e);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetConnections(), 0xC0000101u);  // the low 16 bits
    EXPECT_EQ(e->props.tube_state, 1);
    EXPECT_EQ(e->props.tube_connected, code >= 2 ? 1 : 0);
    EXPECT_EQ(link->a->tube, e);
    EXPECT_EQ(link->points->tube, e);
    EXPECT_EQ(link->points->next->tube, middle);
  }
}

TEST_F(RealTubes, NothingHappensOutsideTheGameOrWhileARequestWaits) {
  TubeGroup* g = net_->FirstMainGroup();
  Link(g, Node(g, T + 10, T + 20), Node(g, T + 14, T + 20));
  theGameState = 13;
  net_->CreateRealTubes(Owner(), 0);
  theGameState = GS_InGame;
  theGameServer().tube_request_pending = true;
  net_->CreateRealTubes(Owner(), 0);
  EXPECT_TRUE(creations_.empty());
  EXPECT_TRUE(batches_.empty());
  // The graph's changes wait for a later call.
  theGameServer().tube_request_pending = false;
  net_->CreateRealTubes(Owner(), 0);
  EXPECT_EQ(Created().size(), 5u);
}

TEST_F(RealTubes, ALinksTubesBurstButItsEndsBelongToTheNodes) {
  TubeGroup* g = net_->FirstMainGroup();
  TubeLink* link = Link(g, Node(g, T + 10, T + 20), Node(g, T + 15, T + 20));  // 6 points
  std::vector<Entity*> tubes;
  for (TubePoint* p = link->points; p; p = p->next) {
    tubes.push_back(At("TubeCenter", p->x, p->y));
    p->tube = tubes.back();
  }
  net_->DestroyLinkTubes(link);
  for (TubePoint* p = link->points; p; p = p->next) EXPECT_EQ(p->tube, nullptr);
  EXPECT_FALSE(tubes.front()->props.BeingDestroyed());
  EXPECT_FALSE(tubes.back()->props.BeingDestroyed());
  for (size_t i = 1; i + 1 < tubes.size(); ++i) EXPECT_TRUE(tubes[i]->props.BeingDestroyed());
  int bursts = 0;
  for (Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next) {
    ASSERT_NE(e->tmpl, nullptr);
    EXPECT_EQ(e->tmpl->name, "explo_pipe");
    ++bursts;
  }
  EXPECT_EQ(bursts, 4);
}

TEST_F(RealTubes, ADirtyNodeGetsTheDirectionsOfItsRemainingLinks) {
  TubeGroup* g = net_->FirstMainGroup();
  TubeNode* hub = Node(g, T + 10, T + 20);
  Link(g, hub, Node(g, T + 14, T + 20));
  Link(g, Node(g, T + 10, T + 16), hub);  // ends at the hub from above: -y seen from the hub
  auto* t = dynamic_cast<BTubeCenter*>(At("TubeCenter", T + 10, T + 20));
  ASSERT_NE(t, nullptr);
  hub->tube = t;
  net_->MarkDirty(g, hub);
  net_->RefreshDirtyNodes();
  EXPECT_EQ(t->GetConnections() & 0xFFu, 0x05u);
  EXPECT_TRUE(t->IsSolid());
  EXPECT_EQ(net_->dirty_nodes, nullptr);
}

// A building placed over realised tubes takes the tiles inside its area: every tube centre of a
// cut-out link interior bursts with "explo_pipe" on its tile; the tubes on the area's border stay
// as the ends joined to the building, and those outside are untouched.
TEST_F(RealTubes, ABuildingPlacedOverTubesBurstsTheTubesItCovers) {
  UnitTemplate& block = testsupport::AddListedTemplate(store_, "Block", TEMPLATE_BUILDING, 52, 0);
  block.flags |= kTemplateFlagTubeNet;
  block.footprint.length = block.footprint.width = 48;  // 3 x 3 tiles: its area reaches 2 tiles out
  struct Case {
    const char* what;
    int x0, x1;               // the tube along the row, tiles from T
    std::set<int> bursts;     // columns from T
    std::set<int> destroyed;  // columns whose tube centre goes
  } cases[] = {
      {"across: the inner part bursts", 10, 17, {13, 14, 15}, {13, 14, 15}},
      {"ending on the border: joined, nothing bursts", 6, 12, {}, {}},
      // The link's ends were its only nodes: pruned with it, without a burst.
      {"wholly inside: removed", 13, 15, {14}, {13, 14, 15}},
  };
  const int rows[] = {T + 20, T + 30, T + 40};
  std::map<std::pair<int, int>, Entity*> tubes;  // (column, row) -> the tube centre there
  for (size_t i = 0; i < std::size(cases); ++i)
    net_->LaySegment(T + cases[i].x0, rows[i], T + cases[i].x1, rows[i], nullptr, nullptr);
  net_->CreateRealTubes(Owner(), 0);
  for (Entity* e = Owner()->first_entity; e; e = e->next)
    if (e->TypeId() == kTypeTubeCenterId) {
      int x, y;
      EntityTile(e, &x, &y);
      tubes[{x, y}] = e;
    }
  for (int row : rows) net_->AddBuilding(static_cast<BuildingBase*>(At("Block", T + 14, row)));

  std::map<int, std::set<int>> bursts;  // row -> columns
  for (Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next) {
    ASSERT_NE(e->tmpl, nullptr);
    EXPECT_EQ(e->tmpl->name, "explo_pipe");
    int x, y;
    EntityTile(e, &x, &y);
    bursts[y].insert(x - T);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bursts[rows[i]], c.bursts);
    for (int x = c.x0; x <= c.x1; ++x) {
      const auto at = tubes.find({T + x, rows[i]});
      ASSERT_NE(at, tubes.end()) << x;
      EXPECT_EQ(at->second->props.BeingDestroyed(), c.destroyed.count(x) == 1) << x;
    }
  }
}


// A running net from the headquarters through a junction to two factories, and a site placed over
// it. When the builders arrive the site is cleared: what stands on its footprint goes, and a
// junction there would take every link that meets at it along. A building that takes the
// junction's place joins those links itself, so every factory beyond it stays connected and every
// tube centre outside the site's area stands.
TEST_F(RealTubes, ASiteClearedOverAJunctionKeepsTheBuildingsBeyondItConnected) {
  UnitTemplate* tube = nullptr;
  for (UnitTemplate& t : store_)
    if (t.name == "TubeCenter") tube = &t;
  ASSERT_NE(tube, nullptr);
  tube->flags |= kTemplateFlagLevelOnDestroy;  // as the game's tube centres
  testsupport::GiveFootprint(tube, 16, 1);
  UnitTemplate& hq = testsupport::AddListedTemplate(store_, "EconomyHQ", TEMPLATE_BUILDING, 62, 0);
  UnitTemplate& works = testsupport::AddListedTemplate(store_, "Works", TEMPLATE_BUILDING, 51, 0);
  for (UnitTemplate* t : {&hq, &works}) {
    t->flags |= kTemplateFlagTubeNet;
    t->footprint.length = t->footprint.width = 48;  // 3 x 3 tiles
  }
  // Neither joins the tubes.
  UnitTemplate& windmill = testsupport::AddListedTemplate(store_, "Windmill", TEMPLATE_BUILDING, 58, 0);
  windmill.footprint.length = windmill.footprint.width = 32;  // 2 x 2 tiles
  UnitTemplate& post = testsupport::AddListedTemplate(store_, "RelayPost", TEMPLATE_BUILDING, 66, 0);
  post.footprint.length = post.footprint.width = 16;  // one tile
  UnitTemplate& hall = store_[1];  // 2 x 2 tiles, on the tubes
  ASSERT_EQ(hall.name, "Hall");
  economy_.player = Owner();

  struct Case {
    const char* what;
    const char* site;
    int x, y;  // the top-left tile of its footprint
    bool joinsNet;
  } cases[] = {
      {"a windmill over the junction", "Windmill", T + 20, T + 20, true},
      {"a windmill whose corner holds the junction", "Windmill", T + 19, T + 19, true},
      {"a hall of the net over the junction", "Hall", T + 20, T + 20, true},
      // The node where the tube meets the east works' border; the post's area reaches into the
      // works, whose join to that node is no tube to cut.
      {"a relay post on the tube's end at a works", "RelayPost", T + 28, T + 20, true},
      // Only plain tube under it: the links stay as they are.
      {"a windmill over the run to the east", "Windmill", T + 24, T + 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::DeleteAllEntities();
    economy_.tubesNet = std::make_unique<TubesNet>(Owner());
    net_ = economy_.tubesNet.get();
    // The headquarters west of the junction (T+20, T+20), the works east of it and south of it.
    Entity* home = At("EconomyHQ", T + 10, T + 20);
    Entity* east = At("Works", T + 30, T + 20);
    Entity* south = At("Works", T + 20, T + 30);
    ASSERT_TRUE(home && east && south);
    for (Entity* b : {home, east, south}) net_->AddBuilding(b);
    net_->LaySegment(T + 12, T + 20, T + 28, T + 20, nullptr, nullptr);
    net_->LaySegment(T + 20, T + 20, T + 20, T + 28, nullptr, nullptr);
    net_->CreateRealTubes(Owner(), 0);
    economy_.CheckHQConnections();
    ASSERT_EQ(east->props.tube_connected, 1);
    ASSERT_EQ(south->props.tube_connected, 1);
    std::vector<Entity*> tubes;
    for (Entity* e = Owner()->first_entity; e; e = e->next)
      if (e->TypeId() == kTypeTubeCenterId) tubes.push_back(e);
    ASSERT_EQ(tubes.size(), 17u + 8u);
    creations_.clear();

    // A 2 x 2 site's centre is the common corner of its four tiles.
    auto* site = dynamic_cast<BuildingBase*>(At(c.site, c.x, c.y));
    ASSERT_NE(site, nullptr);
    if (site->tmpl->footprint.length == 32)
      site->SetPosition((c.x + 1) * 16 - kGridWorldHalf, (c.y + 1) * 16 - kGridWorldHalf, 0, true, false);
    site->StartConstruction();
    ASSERT_EQ(site->state, AwaitingCreator);
    site->working_creators = 1;
    site->Update(1.0f);
    ASSERT_EQ(site->state, SiteClearing);

    economy_.CheckHQConnections();
    EXPECT_EQ(east->props.tube_connected, 1);
    EXPECT_EQ(south->props.tube_connected, 1);
    EXPECT_EQ(net_->FindArea(site) != nullptr, c.joinsNet);
    int left, right, top, bottom;
    site->GetAreaRect(&left, &right, &top, &bottom);
    for (Entity* t : tubes) {
      int x, y;
      EntityTile(t, &x, &y);
      const bool footprint = left < x && x < right && top < y && y < bottom;
      const bool outside = x < left || x > right || y < top || y > bottom;
      // Levelled on the footprint, untouched outside the area; the ring is the net's business.
      if (footprint || outside) {
        EXPECT_EQ(t->props.BeingDestroyed(), footprint) << x - T << "," << y - T;
      }
    }
    // No tube centre is asked for under a site that joined the net.
    for (const EntityCreateParams& p : creations_) {
      const int x = (p.x + kGridWorldHalf) >> 4, y = (p.y + kGridWorldHalf) >> 4;
      const bool footprint = left < x && x < right && top < y && y < bottom;
      EXPECT_FALSE(c.joinsNet && p.class_name == "TubeCenter" && footprint) << x - T << "," << y - T;
    }
  }
}

}  // namespace
