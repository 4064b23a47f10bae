// Sight, hearing and radar between entities on a small grid: a flat land cluster at height 50 with
// a ridge 150 high across the southern rows, and boxes that the object pick hits; and the sight
// manager's masks built from the entities' scans.
#include <cmath>
#include <memory>

#include "EntityWorldFixture.h"
#include "ai/TAIGroup.h"
#include "objects/Detection.h"
#include "objects/SightManager.h"
#include "support/BoxModel.h"
#include "support/TemplateFixture.h"

namespace {

constexpr int kCx = 100, kCy = 64;
constexpr int kX0 = kCx * 512 - 65536, kY0 = kCy * 512 - 65536;  // world corner of the cluster
// Rows of the scene: behind the ridge, open land, and two rows with a box each.
constexpr int kRidgeRow = kY0 + 128, kOpenRow = kY0 + 384, kPillboxRow = kY0 + 320, kBoxRow = kY0 + 448;
constexpr int kGround = 50;
constexpr uint32_t kAll = 0xFFFFFFFFu;

struct DeepRadarUnit : Entity {
  bool HasDeepRadar() override { return true; }
};

class Sight : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    PlayerTable& players = thePlayerTable();
    players.records[0].visibility_mask = players.records[2].visibility_mask = 0x5;
    players.records[1].visibility_mask = 0x2;
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    grid->ensure_cluster(kCx, kCy);
    GridCluster* c = grid->get_cluster_at(kCx, kCy);
    c->create_cells();
    for (int lx = 0; lx < 64; ++lx)
      for (int ly = 0; ly < 64; ++ly) c->heights[lx * 64 + ly] = (lx == 30 || lx == 31) && ly < 32 ? 200 : kGround;
    c->update_bounds(true);
    theGrid = grid.get();

    tank = Unit(26, 1, 3, 8, 6, 4);
    infantry = Unit(22, 0, 1, 2, 2, 2);
    aircraft = Unit(40, 2, 0, 8, 8, 4);
    aircraft->flags |= kTemplateFlagRadarVisible;
    mine = Unit(80, 0, 10, 2, 2, 2);
    pillboxT = Template(69, 0);
    boxT = Template(60, 0);
    for (UnitTemplate* t : {pillboxT, boxT}) {
      testsupport::GiveFootprint(t, 16, 1);
      t->footprint.length = t->footprint.width = t->footprint.size = 12;
      t->footprint.height = 10;
    }
  }
  void TearDown() override {
    grid.reset();
    EntityWorld::TearDown();
  }

  UnitTemplate* Unit(int type, int unitClass, int moveType, int length, int width, int height) {
    UnitTemplate* t = Template(type, 1);
    t->unit_type = unitClass;
    t->move_type = moveType;
    t->footprint.length = length;
    t->footprint.width = width;
    t->footprint.height = height;
    return t;
  }
  template <typename T = Entity>
  T* Put(int player, UnitTemplate* t, int x, int y, int dir, int sight = 200) {
    T* e = Make<T>(player, t);
    e->props.x = x;
    e->props.y = y;
    e->props.height = static_cast<int>(grid->ground_height_at(float(x), float(y)));
    e->props.direction = dir;
    e->props.sight_range = static_cast<int16_t>(sight);
    e->props.radar_range = 300;
    return e;
  }
  // A box of half size 6 standing on the ground, seen by everyone so that the pick considers it.
  Entity* PutBox(int player, UnitTemplate* t, int x, int y) {
    Entity* e = Put(player, t, x, y, 0, 0);
    e->props.anim_position = {float(x), float(kGround + 4), float(y)};
    e->props.mesh = box.anim.get();
    e->props.seen_mask = kAll;
    grid->add_object(e);
    return e;
  }
  static Vec3 At(const Entity* e) { return {float(e->props.x), float(e->props.height), float(e->props.y)}; }
  static bool Sees(Entity* o, Entity* t, bool radar = false) {
    const Vec3 p = At(t);
    return o->CanSee(t, &p, t->props.direction, radar);
  }
  static void SetMasks(Entity* e, uint32_t seen, uint32_t radar, uint32_t deep, uint32_t heard) {
    e->props.seen_mask = seen;
    e->props.radar_mask = radar;
    e->props.deep_radar_mask = deep;
    e->props.heard_mask = heard;
  }

  std::unique_ptr<Grid> grid;
  testsupport::BoxModel box{6.0f};
  UnitTemplate *tank = nullptr, *infantry = nullptr, *aircraft = nullptr, *mine = nullptr;
  UnitTemplate *pillboxT = nullptr, *boxT = nullptr;
};

}  // namespace

// One rule decides: the hearing test counts an entity the observer's own bit detects, and the enemy
// scan passes over entities the side already detects by it.
TEST_F(Sight, DetectionRuleDecidesTheTestsAndTheScans) {
  Entity* s = Put(0, tank, kX0 + 150, kOpenRow, 0);
  Entity* v = Put(1, tank, kX0 + 300, kOpenRow, 0);
  struct Row {
    uint32_t seen, radar, deep, heard;
    bool byOwnBit, bySide;
  } rows[] = {
      {0, 0, 0, 0, false, false},  // unknown: scanned and found
      {1, 0, 0, 0, true, true},    {0, 0, 0, 1, true, true},  {0, 1, 0, 0, true, true},
      {0, 1, 1, 0, false, false},  // radar while our own deep radar covers it
      {0, 4, 0, 0, false, true},   // the ally's radar counts for the side, not for player 0's bit
      {0, 1, 4, 0, true, false},   // our radar, but the ally's deep radar covers it
      {4, 0, 0, 0, false, true},   {2, 2, 0, 2, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.seen << " " << r.radar << " " << r.deep << " " << r.heard);
    SetMasks(v, r.seen, r.radar, r.deep, r.heard);
    EXPECT_EQ(IsDetectedBy(v, 0x5), r.bySide);
    EXPECT_EQ(s->CanDetect(v, 1), r.byOwnBit ? 1 : 0);
    EXPECT_EQ(s->ScanSight(), !r.bySide);
    EXPECT_EQ(s->props.seen_list->Contains(v), !r.bySide);
  }
}

TEST_F(Sight, ConeRangeRidgeAndObjectsOnTheLine) {
  Entity* o = Put(0, tank, kX0 + 150, kOpenRow, 0);
  struct Case {
    int x, row, observerDir;
    bool seen;
  } cases[] = {
      {kX0 + 330, kOpenRow, 0, true},     // open land ahead
      {kX0 + 330, kOpenRow, 1, true},     // 45 degrees off: inside the cone of cos 0.5
      {kX0 + 330, kOpenRow, 2, false},    // 90 degrees off
      {kX0 + 360, kOpenRow, 0, false},    // beyond the sight range of 200
      {kX0 + 330, kRidgeRow, 0, false},   // behind the ridge
      {kX0 + 330, kBoxRow, 0, false},     // a box on the line
  };
  PutBox(10, boxT, kX0 + 240, kBoxRow);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x - kX0 << " " << c.row - kY0 << " " << c.observerDir);
    o->props.y = c.row;
    o->props.direction = c.observerDir;
    Entity* t = Put(1, tank, c.x, c.row, 0);
    EXPECT_EQ(Sees(o, t), c.seen);
    // The B form has no distance test.
    EXPECT_EQ(o->CanSeeTargetB(t, c.observerDir), c.seen || c.x == kX0 + 360);
  }
}

// A pillbox's passenger looks all round and through the pillbox; any other carrier keeps the cone,
// and a unit beside the pillbox finds it in the way.
TEST_F(Sight, PillboxConeAndTheIgnoredPillbox) {
  Entity* pillbox = PutBox(0, pillboxT, kX0 + 150, kPillboxRow);
  Entity* inside = Put(0, tank, kX0 + 150, kPillboxRow, 4);  // facing away from the target
  inside->props.transp_id = int(pillbox->props.id);
  Entity* target = Put(1, tank, kX0 + 300, kPillboxRow, 0);
  EXPECT_TRUE(Sees(inside, target));
  EXPECT_TRUE(inside->ScanSight());

  Entity* truck = Put(0, Unit(3, 1, 2, 8, 6, 4), kX0 + 100, kOpenRow, 0);
  Entity* passenger = Put(0, tank, kX0 + 100, kOpenRow, 4);
  passenger->props.transp_id = int(truck->props.id);
  Entity* ahead = Put(1, tank, kX0 + 250, kOpenRow, 0);
  EXPECT_FALSE(Sees(passenger, ahead));
  passenger->props.direction = 0;
  EXPECT_TRUE(Sees(passenger, ahead));

  Entity* behind = Put(0, tank, kX0 + 130, kPillboxRow, 0);
  EXPECT_FALSE(Sees(behind, target));
  pillbox->props.seen_mask = 0;  // the pick passes over what the local side does not see
  EXPECT_TRUE(Sees(behind, target));
}

TEST_F(Sight, TargetInACarrierIsNeverSeen) {
  Entity* o = Put(0, tank, kX0 + 150, kOpenRow, 0);
  Entity* carrier = Put(1, tank, kX0 + 200, kOpenRow, 0);
  Entity* t = Put(1, aircraft, kX0 + 200, kOpenRow, 0);
  ASSERT_TRUE(Sees(o, t, true));
  t->props.transp_id = int(carrier->props.id);
  EXPECT_FALSE(Sees(o, t, true));
  EXPECT_FALSE(o->CanSeeTargetB(t, 0));
  EXPECT_TRUE(o->ScanSight());
  EXPECT_FALSE(o->props.seen_list->Contains(t));
  // A carrier id that no longer resolves counts as no carrier.
  t->props.transp_id = int(MakeEntityId(1, 999));
  EXPECT_TRUE(Sees(o, t, true));
}

// Squared sight distances below 1 count as 0.5 before the factor; infantry sees a mine within
// sight / sqrt(3), nobody else sees it at all.
TEST_F(Sight, MineFactorAndTheHalfUnitFloor) {
  Entity* o = Put(0, infantry, kX0 + 150, kOpenRow, 0, 100);
  Entity* m = Put(1, mine, kX0 + 150 + 57, kOpenRow, 0);
  EXPECT_TRUE(Sees(o, m));  // 57 < 100 / sqrt(3) = 57.7
  m->props.x = kX0 + 150 + 59;  // its near side point at 58
  EXPECT_FALSE(Sees(o, m));
  m->props.x = kX0 + 150 + 20;
  EXPECT_TRUE(Sees(o, m));
  o->tmpl = tank;
  EXPECT_FALSE(Sees(o, m));
  EXPECT_EQ(o->GetSightDistanceFactor(m), 3.4028235e38f);

  // A side point of the mine on the infantry's eye: distance 0 counts as 0.5, times 3 is 1.5.
  o->tmpl = infantry;
  mine->footprint.length = 10;  // side points 5 to either side of the centre
  m->props.x = kX0 + 155;
  mine->footprint.height = 2 * infantry->footprint.height;  // side points at the eye's height
  o->props.sight_range = 1;
  EXPECT_FALSE(Sees(o, m));
  o->props.sight_range = 2;
  EXPECT_TRUE(Sees(o, m));
}

// With the radar flag an aircraft within radar range is seen behind the ridge, unless the observer
// has deep radar; ground units never go by the shortcut.
TEST_F(Sight, RadarShortcutBehindTheRidge) {
  Entity* o = Put(0, tank, kX0 + 150, kRidgeRow, 0);
  DeepRadarUnit* deep = Put<DeepRadarUnit>(0, tank, kX0 + 150, kRidgeRow, 0);
  Entity* plane = Put(1, aircraft, kX0 + 330, kRidgeRow, 0);
  Entity* ground = Put(1, tank, kX0 + 330, kRidgeRow, 0);
  EXPECT_FALSE(Sees(o, plane, false));
  EXPECT_TRUE(Sees(o, plane, true));
  EXPECT_FALSE(Sees(deep, plane, true));
  EXPECT_FALSE(Sees(o, ground, true));
  aircraft->flags &= ~kTemplateFlagRadarVisible;
  EXPECT_FALSE(Sees(o, plane, true));
  aircraft->flags |= kTemplateFlagRadarVisible;
  o->props.radar_range = 150;
  EXPECT_FALSE(Sees(o, plane, true));
  // The scan lists it as on radar, and the deep-radar scanner does not.
  o->props.radar_range = 300;
  EXPECT_TRUE(o->ScanSight());
  ASSERT_EQ(o->props.seen_list->Count(), 1);
  EXPECT_EQ(o->props.seen_list->Get(0), plane);
  EXPECT_EQ(o->props.seen_list->GetValue(0), 2);
  EXPECT_FALSE(deep->ScanSight());
}

// An audible enemy is heard only within sight distance; beyond it only its side points are looked
// at. Without noise values nothing is ever heard.
TEST_F(Sight, ScanHearsOnlyWithinSightDistance) {
  Entity* s = Put(0, tank, kX0 + 150, kRidgeRow, 0);
  UnitTemplate* loudT = Unit(26, 1, 3, 8, 6, 4);
  loudT->noise[0] = 400;
  Entity* behindRidge = Put(1, loudT, kX0 + 330, kRidgeRow, 0);
  EXPECT_TRUE(s->ScanSight());
  EXPECT_EQ(s->props.seen_list->Count(), 0);
  ASSERT_EQ(s->props.heard_list->Count(), 1);
  EXPECT_EQ(s->props.heard_list->Get(0), behindRidge);

  // On open land: a long loud one whose centre is out of sight but a side point is not, a loud one
  // out of sight, and a quiet one in sight.
  s->props.y = kOpenRow;
  UnitTemplate* longT = Unit(26, 1, 3, 120, 6, 4);
  longT->noise[0] = 400;
  Entity* longOne = Put(1, longT, kX0 + 400, kOpenRow, 0);
  Put(1, loudT, kX0 + 420, kOpenRow, 0);
  Entity* quiet = Put(1, tank, kX0 + 300, kOpenRow, 0);
  EXPECT_TRUE(s->ScanSight());
  EXPECT_EQ(s->props.heard_list->Count(), 0);
  ASSERT_EQ(s->props.seen_list->Count(), 2);
  EXPECT_TRUE(s->props.seen_list->Contains(longOne));
  EXPECT_TRUE(s->props.seen_list->Contains(quiet));
  // Hearing sensitivity above the enemy's noise: the one behind the ridge goes unheard too.
  s->props.y = kRidgeRow;
  tank->noise_sensibility = 400;
  EXPECT_FALSE(s->ScanSight());
}

TEST_F(Sight, ScansWithoutEnemiesFindNothing) {
  Entity* s = Put(0, tank, kX0 + 150, kOpenRow, 0);
  Put(2, tank, kX0 + 300, kOpenRow, 0);  // an ally in plain view
  s->props.seen_list->AddWithValue(s, 1);
  const Vec3 eye = At(s);
  EXPECT_FALSE(s->ScanSight());
  EXPECT_FALSE(s->ScanEnemiesFromB(&eye, 0, 1));
  EXPECT_EQ(s->props.seen_list->Count(), 0);
  EXPECT_EQ(s->props.heard_list->Count(), 0);
  uint32_t mask = 0;
  EXPECT_EQ(s->ComputeExposureAt(&eye, 0, 1, &mask), 0);
  EXPECT_EQ(mask, 0x1u);
  EXPECT_FALSE(s->IsExposedAt(&eye, 0));
}

// The close scan serves a planned move: its lists gather the sightings of every cell, each enemy
// once, and it answers true only where a seen enemy is near.
TEST_F(Sight, CloseScanGathersAlongAMove) {
  Entity* s = Put(0, tank, kX0 + 100, kOpenRow, 0);
  Entity* e = Put(1, tank, kX0 + 300, kOpenRow, 0);
  s->props.seen_list->Clear();
  const Vec3 far = {float(kX0 + 150), float(kGround + 4), float(kOpenRow)};
  const Vec3 near = {float(kX0 + 280), float(kGround + 4), float(kOpenRow)};
  EXPECT_FALSE(s->ScanEnemiesFromC(&far, 0, 1));
  EXPECT_EQ(s->props.seen_list->Count(), 1);
  EXPECT_TRUE(s->ScanEnemiesFromC(&near, 0, 1));
  ASSERT_EQ(s->props.seen_list->Count(), 1);
  EXPECT_EQ(s->props.seen_list->Get(0), e);
}

// A unit moving to a place gets the bits of the enemies that would see it there.
TEST_F(Sight, UpdateVisibilityAtMarksTheEnemiesThatSeeThePlace) {
  Put(1, tank, kX0 + 150, kOpenRow, 0);  // the enemy watching the open row
  Put<DeepRadarUnit>(2, tank, kX0 + 150, kPillboxRow, 0);  // the ally's deep radar
  Entity* u = Put(0, aircraft, kX0 + 50, kOpenRow, 0);  // behind the watcher now: the cone looks at the place
  SetMasks(u, kAll, kAll, kAll, kAll);
  u->UpdateVisibilityAt(kX0 + 300, kOpenRow, 4);
  EXPECT_EQ(u->props.seen_mask, 0x3u);
  EXPECT_EQ(u->props.radar_mask, 0x2u);
  EXPECT_EQ(u->props.deep_radar_mask, 0x4u);
  EXPECT_EQ(u->props.heard_mask, 0x1u);
  u->UpdateVisibilityAt(kX0 + 400, kOpenRow, 4);  // out of sight, within radar range
  EXPECT_EQ(u->props.seen_mask, 0x1u);
  EXPECT_EQ(u->props.radar_mask, 0x2u);
  u->UpdateVisibilityAt(kX0 + 330, kRidgeRow, 4);  // far behind the ridge
  EXPECT_EQ(u->props.seen_mask | u->props.radar_mask, 0x1u);
}

// Full recompute: buildings, the Creator and neutral entities are seen by all; units get their
// owner's bits and what the enemies' scans find.
TEST_F(Sight, RecomputeAllResetsAndScans) {
  Entity* mineU = Put(0, tank, kX0 + 150, kOpenRow, 0);
  Entity* ally = Put(2, tank, kX0 + 20, kRidgeRow, 4);
  Entity* inView = Put(1, tank, kX0 + 300, kOpenRow, 0);  // facing away from player 0
  Entity* hidden = Put(1, tank, kX0 + 330, kRidgeRow, 0);
  Entity* building = PutBox(1, boxT, kX0 + 400, kBoxRow);
  Entity* creator = Put(1, Unit(10, 1, 3, 8, 6, 4), kX0 + 450, kRidgeRow, 0);
  Entity* neutral = Put(10, tank, kX0 + 200, kOpenRow, 0);
  for (Entity* e : {mineU, ally, inView, hidden, building, creator, neutral}) SetMasks(e, 0x700, 0x700, 0x700, 0x700);
  SightManager::RecomputeAll();
  EXPECT_EQ(SightManager::local_player, 0);
  struct Expect {
    Entity* e;
    uint32_t seen, radar, deep, heard;
  } expect[] = {
      {mineU, 0x1, 0, 0, 0x1},         {ally, 0x4, 0, 0, 0x4},
      {inView, 0x3, 0, 0, 0x2},        {hidden, 0x2, 0, 0, 0x2},
      {building, kAll, 0x700, 0x700, 0x700}, {creator, kAll, 0x700, 0x700, 0x700},
      {neutral, kAll, 0x700, 0x700, 0x700},
  };
  for (const Expect& x : expect) {
    SCOPED_TRACE(x.e->props.owner);
    EXPECT_EQ(x.e->props.seen_mask, x.seen);
    EXPECT_EQ(x.e->props.radar_mask, x.radar);
    EXPECT_EQ(x.e->props.deep_radar_mask, x.deep);
    EXPECT_EQ(x.e->props.heard_mask, x.heard);
  }
  // The partial recompute for player 1 resets only the seen masks and applies its enemies' scans;
  // its own units' scans are left to the caller.
  SetMasks(mineU, 0x700, 0x700, 0x700, 0x700);
  SetMasks(inView, 0x700, 0x700, 0x700, 0x700);
  SightManager::RecomputeForPlayer(1);
  EXPECT_EQ(inView->props.seen_mask, 0x3u);
  EXPECT_EQ(inView->props.radar_mask, 0x700u);
  EXPECT_EQ(mineU->props.seen_mask, 0x1u);
  EXPECT_EQ(mineU->props.heard_mask, 0x700u);
  SightManager::RevealAll();
  EXPECT_EQ(hidden->props.seen_mask, kAll);
  EXPECT_EQ(ally->props.seen_mask, 0x4u);
}

TEST_F(Sight, ApplySeenListValuesAndWaitingGroups) {
  Entity* a = Put(1, tank, 0, 0, 0);
  Entity* b = Put(1, tank, 0, 0, 0);
  Entity* c = Put(1, tank, 0, 0, 0);
  Entity* d = Put(1, tank, 0, 0, 0);
  Entity* gone = Put(1, tank, 0, 0, 0);
  TAIGroup groups[5];
  Entity* all[] = {a, b, c, d, gone};
  for (int i = 0; i < 5; ++i) {
    groups[i].status = TAIGroup::WAIT_FOR_CONTACT;
    all[i]->props.ai_groups[1 + i % 2] = &groups[i];
  }
  TAIGroup busy;
  busy.status = 5;
  a->props.ai_groups[7] = &busy;
  TAIUnitList list(TAIUnitList::kWithValues);
  int value = 1;
  for (Entity* e : all) list.AddWithValue(e, value++);
  gone->props.is_dead = 1.0f;  // no longer resolves
  SightManager::ApplySeenList(&list, 2);
  EXPECT_EQ(groups[0].status, TAIGroup::FREE);
  EXPECT_EQ(groups[1].status, TAIGroup::FREE);
  EXPECT_EQ(groups[2].status, TAIGroup::WAIT_FOR_CONTACT);  // deep radar coverage is no contact
  EXPECT_EQ(groups[3].status, TAIGroup::FREE);              // an unknown value still frees
  EXPECT_EQ(groups[4].status, TAIGroup::WAIT_FOR_CONTACT);
  EXPECT_EQ(busy.status, 5);
  const uint32_t masks[4][4] = {{0x4, 0, 0, 0}, {0, 0x4, 0, 0}, {0, 0, 0x4, 0}, {0, 0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(all[i]->props.seen_mask, masks[i][0]);
    EXPECT_EQ(all[i]->props.radar_mask, masks[i][1]);
    EXPECT_EQ(all[i]->props.deep_radar_mask, masks[i][2]);
    EXPECT_EQ(all[i]->props.heard_mask, masks[i][3]);
  }
  SightManager::ApplyHeardList(&list, 2);
  EXPECT_EQ(a->props.heard_mask, 0x4u);
  EXPECT_EQ(b->props.heard_mask, 0u);
  for (Entity* e : all) e->props.ai_groups[1] = e->props.ai_groups[2] = e->props.ai_groups[7] = nullptr;
}

// When a unit dies the enemies only it saw lose its owner's bits; one that another unit still sees
// gets the seen bit back. Nothing happens during the dead unit's own alliance's turn.
TEST_F(Sight, OnEntityChangedRepairsTheMasks) {
  Entity* x = Put(0, tank, kX0 + 150, kOpenRow, 0, 200);
  Put(0, tank, kX0 + 150, kOpenRow, 0, 100);
  Entity* far = Put(1, tank, kX0 + 330, kOpenRow, 0);
  Entity* near = Put(1, tank, kX0 + 230, kOpenRow, 0);
  for (Entity* y : {far, near}) SetMasks(y, 0x3, 0x3, 0x3, 0x3);
  theGameStateStruct().turnWord = 0;
  SightManager::OnEntityChanged(0, x);
  EXPECT_EQ(far->props.seen_mask, 0x3u);
  EXPECT_EQ(far->props.heard_mask, 0x3u);

  x->props.destruction_time = 0.0f;
  theGameStateStruct().turnWord = 1;
  SightManager::OnEntityChanged(10, x);
  EXPECT_EQ(far->props.seen_mask, 0x3u);
  SightManager::OnEntityChanged(0, x);
  for (Entity* y : {far, near}) {
    EXPECT_EQ(y->props.radar_mask, 0x2u);
    EXPECT_EQ(y->props.deep_radar_mask, 0x2u);
    EXPECT_EQ(y->props.heard_mask, 0x2u);
  }
  EXPECT_EQ(far->props.seen_mask, 0x2u);
  EXPECT_EQ(near->props.seen_mask, 0x3u);
}
