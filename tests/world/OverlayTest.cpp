// Line colours, terrain lines, the selection box, range overlays, user paths and the development
// overlays around the cursor.
#include <cmath>
#include <memory>

#include "WorldFixture.h"
#include "ai/EAIController.h"
#include "ai/TAIUnitList.h"
#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "render/LineOverlays.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "scenario/UserPaths.h"

namespace {

TEST(LineColours, AlphaStepsAndHalving) {
  const struct {
    uint32_t in, alpha;
  } cases[] = {{0x00FF0000u, 64}, {0x40FF0000u, 64}, {0x3F00FF00u, 252}, {0x10000000u, 64},
               {0x20FFFFFFu, 128}, {0x80FFFFFFu, 64}, {0x01000000u, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(LineColour(c.in) >> 24, c.alpha) << std::hex << c.in;
    EXPECT_EQ(LineColour(c.in) & 0xFFFFFFu, c.in & 0xFFFFFFu);
  }
  EXPECT_EQ(HalveAlpha(0xFF80FFFFu), 0x7F80FFFFu);
  EXPECT_EQ(HalveAlpha(0xA000FFFFu), 0x5000FFFFu);
  EXPECT_EQ(OverlaySegments(6.0f, 3.14159265f / 4.0f, 1.0f), 12);
  EXPECT_EQ(OverlaySegments(0.0f, 6.2831853f / 8.0f, 2000.0f), 100);
  EXPECT_EQ(OverlaySegments(0.0f, 6.2831853f / 8.0f, 100.0f), 78);
  // Radii from damaged data stay within the bounds.
  EXPECT_EQ(OverlaySegments(0.0f, 1.0f, HUGE_VALF), 100);
  EXPECT_EQ(OverlaySegments(0.0f, 1.0f, -3e38f), 12);
  EXPECT_EQ(OverlaySegments(0.0f, 1.0f, std::nanf("")), 12);
}

class OverlayTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    MakeGrid();
    theGameView() = GameView();
    ASSERT_EQ(crBeginFrame(), 0);
    fake.ClearCalls();
  }
  void TearDown() override {
    crEndFrame(false);
    theGameView() = GameView();
    WorldFixture::TearDown();
  }
};

TEST_F(OverlayTest, TerrainLinesFollowTheGroundInUnitSteps) {
  Land(128, 128, 90);
  DrawTerrainLine(200.0f, 200.0f, 200.0f, 220.5f, 0x20FFFFFFu, 0);
  std::vector<StdVertex> v = Drawn();
  ASSERT_EQ(v.size(), 22u);  // n = trunc(20.5) + 1 = 21 steps
  for (const StdVertex& p : v) {
    EXPECT_FLOAT_EQ(p.y, 90.25f);
    EXPECT_EQ(p.diffuse, 0x80FFFFFFu);
  }
  EXPECT_FLOAT_EQ(v.back().z, 220.5f);
  fake.ClearCalls();
  DrawTerrainLine(5.0f, 5.0f, 5.0f, 5.0f, 0, 0);
  v = Drawn();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].x, v[1].x);
  EXPECT_EQ(v[0].diffuse >> 24, 64u);
  fake.ClearCalls();
  DrawTerrainLine(0, 0, 1499.5f, 0, 0, 0);
  EXPECT_EQ(Drawn().size(), 1501u);
  fake.ClearCalls();
  DrawTerrainLine(0, 0, 1500.0f, 0, 0, 0);
  EXPECT_EQ(Draws(), 0);
  DrawTerrainLine(0, 0, 3e38f, 3e38f, 0, 0);  // a path point from a damaged save
  EXPECT_EQ(Draws(), 0);
}

TEST_F(OverlayTest, SelectionBoxByMode) {
  ViewInput& view = theViewInput();
  int& mode = theGameOptions().unitSelectionMode;
  view.boxActive = true;
  view.boxStart = {0.4f, 0.4f, 0};
  view.boxCurrent = {0.401f, 0.4f, 0};
  mode = 0;
  DrawSelectionBox();
  EXPECT_EQ(Drawn().size(), 5u);  // a closed strip even for a tiny drag
  fake.ClearCalls();
  mode = 1;
  view.boxStart = {100, 40, 100};
  view.boxCurrent = {100.5f, 40, 100};
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 0);
  view.boxCurrent = {110, 40, 100};
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 10 + 15);  // n = 10 + trunc(pi x 10 / 2)
  fake.ClearCalls();
  mode = 2;
  view.boxCurrent = {120, 40, 130};
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 4);
  view.boxActive = false;
  mode = 0;
  fake.ClearCalls();
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 0);
}

TEST_F(OverlayTest, RangeCirclesOnlyBetweenOneAndEightHundred) {
  Entity e;
  e.props.range_max = 900;
  e.props.range_min = 10;
  e.props.sight_half_angle = 3.14159265f;  // a full circle: no edge lines
  e.props.sight_range = 40;
  e.props.radar_range = 0;
  GameView& view = theGameView();
  theGameOptions().show_unit_ranges = 0;
  DrawUnitRangeOverlays(&e);
  EXPECT_EQ(Draws(), 0);  // the option is off and no Alt key is held
  view.keyStates[184] = 1;
  DrawUnitRangeOverlays(&e);
  // Only the arc: n = trunc(pi x 40 / 2) = 62 segments, twice.
  EXPECT_EQ(Draws(), 2 * 62);
  fake.ClearCalls();
  e.props.range_max = 100;
  e.props.sight_half_angle = -1.0f;
  DrawUnitRangeOverlays(&e);
  // Min circle 6 + trunc(pi x 10 / 4) = 13, max circle 78, each twice.
  EXPECT_EQ(Draws(), 2 * (13 + 78));
  fake.ClearCalls();
  theGuiManager().cursorShown = false;
  DrawUnitRangeOverlays(&e);
  theGuiManager().cursorShown = true;
  EXPECT_EQ(Draws(), 0);
}

// A service unit whose service reach is 100.
struct ServiceUnit : Entity {
  int GetServiceRange() const override { return 100; }
};

TEST_F(OverlayTest, GroupLinesAndServiceRangesFromTheEntity) {
  theGameOptions().show_unit_ranges = 1;
  UnitTemplate unitType, antType, scrapType;
  unitType.kind = antType.kind = scrapType.kind = 1;
  antType.type_id = 2;
  scrapType.type_id = 46;
  ServiceUnit ant;
  ant.tmpl = &antType;
  ant.props.range_min = 10;
  ant.props.range_max = 30;
  ant.props.sight_half_angle = -1.0f;
  // Group members resolve by their ids; scrap piles get no line.
  Entity member, scrap;
  member.tmpl = &unitType;
  scrap.tmpl = &scrapType;
  member.props.id = MakeEntityId(0, 1);
  scrap.props.id = MakeEntityId(11, 1);
  member.props.owner = 0;
  scrap.props.owner = 11;
  thePlayerTable().records[0].first_entity = &member;
  thePlayerTable().records[11].first_entity = &scrap;
  testsupport::RegisterEntity(&member);
  testsupport::RegisterEntity(&scrap);
  ant.props.attackable_list->Add(&member);
  ant.props.attackable_list->Add(&scrap);
  DrawUnitRangeOverlays(&ant);
  // One group line, then no minimum circle and the service reach as the maximum: 78, twice.
  EXPECT_EQ(Draws(), 1 + 2 * 78);
  // No group lines while it moves.
  fake.ClearCalls();
  ant.props.keyframes.resize(2);
  DrawUnitRangeOverlays(&ant);
  EXPECT_EQ(Draws(), 2 * 78);
  thePlayerTable().records[0].first_entity = nullptr;
  thePlayerTable().records[11].first_entity = nullptr;
}

TEST_F(OverlayTest, PathDashesMoveOneSpacingPerTwoSeconds) {
  auto* p0 = new UserPathPoint();
  auto* p1 = new UserPathPoint();
  p0->flags = 1;
  p0->z = 100;
  p1->z = 356;
  UserPath path;
  path.points = {p0, p1};
  theUserPaths().paths = {&path};
  ShowAllUserPaths = true;
  auto draws = [&](float t) {
    fake.ClearCalls();
    SetClock(t, 0.0f);
    DrawUserPaths();
    return Draws();
  };
  // 256 units at spacing 64 with phase -256: dashes at 0, 64, .., 256 and both markers.
  EXPECT_EQ(draws(0.0f), 5 + 2);
  // One second later the phase is -224: dashes at 32, 96, 160, 224.
  EXPECT_EQ(draws(1.0f), 4 + 2);
  EXPECT_EQ(draws(2.0f), 5 + 2);
  // Four spacings later the pattern starts again.
  EXPECT_EQ(draws(8.0f), 5 + 2);
  ShowAllUserPaths = false;
  EXPECT_EQ(draws(0.0f), 0);
  theUserPaths().Clear();
}

// A plan of one segment has its two ends: the line is drawn, green while placeable, red when
// blocked; without a plan nothing is.
TEST_F(OverlayTest, APlannedTubeLineOfOneSegmentIsDrawn) {
  Land(128, 128, 90);  // tiles 4096 to 4127, world x and z 0 to 512
  PlayerTable& players = thePlayerTable();
  players.Create();
  players.local_player = 0;
  PlayerRecord& own = players.records[0];
  EAIController economy;
  economy.tubesNet = std::make_unique<TubesNet>(&own);
  EAIController* kept = own.economy;
  own.economy = &economy;
  auto* s = new TubeDrawSegment;
  s->x0 = 4100, s->y0 = 4100, s->x1 = 4105, s->y1 = 4100;
  economy.tubesNet->draw_segments = s;
  economy.tubesNet->drawing = 2;
  for (uint8_t state : {uint8_t(0), uint8_t(1)}) {
    s->state = state;
    fake.ClearCalls();
    grid->draw_tube_plan();
    const std::vector<StdVertex> v = Drawn();
    ASSERT_EQ(v.size(), 82u) << int(state);  // 80 units at 1-unit steps from tile centre to tile centre
    EXPECT_FLOAT_EQ(v.front().x, 72.0f);
    EXPECT_FLOAT_EQ(v.front().z, 72.0f);
    EXPECT_FLOAT_EQ(v.back().x, 152.0f);
    EXPECT_FLOAT_EQ(v.back().y, 90.25f);
    EXPECT_EQ(v.front().diffuse, state == 0 ? 0xFC00FF00u : 0xFCFF0000u);
  }
  economy.tubesNet->draw_segments = nullptr;
  delete s;
  fake.ClearCalls();
  grid->draw_tube_plan();
  EXPECT_EQ(Draws(), 0);
  own.economy = kept;
}

// ---- Development overlays ----

class DebugOverlayTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    land = Land(128, 128, 90);  // world x and z 0..512
    PickResults& pick = thePickResults();
    pick.CursorGround = {100.5f, 90.0f, 100.5f};
    pick.CursorGroundValid = true;
  }
  void TearDown() override {
    SetLineOverlayDebug(0);
    SetDebugLineRoutine(nullptr);
    thePickResults() = PickResults();
    OverlayTest::TearDown();
  }
  // The last value the device got for a render state since the last clear, -1 for none.
  int64_t LastState(uint32_t state) const {
    int64_t v = -1;
    for (const d3d7::Call* c : fake.Find("Device::SetRenderState"))
      if (c->args.size() >= 2 && c->args[0] == state) v = c->args[1];
    return v;
  }
  std::vector<std::vector<StdVertex>> Lines() const {
    std::vector<std::vector<StdVertex>> out;
    for (const d3d7::Call& c : fake.calls()) {
      if (c.method.rfind("Device::Draw", 0) != 0) continue;
      out.emplace_back(c.vertices.size() / sizeof(StdVertex));
      std::memcpy(out.back().data(), c.vertices.data(), out.back().size() * sizeof(StdVertex));
    }
    return out;
  }
  GridCluster* land = nullptr;
};

struct Line {
  Vec3 a, b;
  uint32_t colour;
};
std::vector<Line> recorded;
void RecordLine(const Vec3* a, const Vec3* b, uint32_t colour, uint32_t) { recorded.push_back({*a, *b, colour}); }

TEST_F(DebugOverlayTest, CellBoxTurnsDepthOffAndGoesThroughTheEmptyLineRoutine) {
  // One sample of the cell under the cursor (x and z 64..128) stands at 120.
  land->heights[12 * 64 + 12] = 120;
  land->update_bounds(true);
  crSetRenderState(d3d7::rs::ZEnable, d3d7::zbuf::True);
  crSetRenderState(d3d7::rs::ZWriteEnable, 1);
  fake.ClearCalls();
  DrawDebugCellBox();
  EXPECT_TRUE(fake.calls().empty()) << "off by default";

  SetLineOverlayDebug(kLineDebugCellBox);
  DrawDebugCellBox();
  EXPECT_EQ(LastState(d3d7::rs::ZEnable), int64_t(d3d7::zbuf::False));
  EXPECT_EQ(LastState(d3d7::rs::ZWriteEnable), 0);
  EXPECT_EQ(Draws(), 0);

  // What reaches the line routine: the box's 12 edges, then the three marks at the point.
  recorded.clear();
  SetDebugLineRoutine(&RecordLine);
  DrawDebugCellBox();
  ASSERT_EQ(recorded.size(), 15u);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  int vertical = 0;
  for (int i = 0; i < 12; ++i) {
    const Line& l = recorded[size_t(i)];
    for (const Vec3* p : {&l.a, &l.b}) {
      const float c[3] = {p->x, p->y, p->z};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    vertical += l.a.x == l.b.x && l.a.z == l.b.z;
  }
  EXPECT_EQ(vertical, 4);
  EXPECT_FLOAT_EQ(lo[0], 64.0f);
  EXPECT_FLOAT_EQ(hi[0], 128.0f);
  EXPECT_FLOAT_EQ(lo[2], 64.0f);
  EXPECT_FLOAT_EQ(hi[2], 128.0f);
  EXPECT_FLOAT_EQ(lo[1], 90.0f);
  EXPECT_FLOAT_EQ(hi[1], 120.0f);
  const float marks[3] = {grid->ground_height_at(100.5f, 100.5f), grid->height_at(100.5f, 100.5f),
                          grid->cursor_height_at(100.5f, 100.5f)};
  for (int m = 0; m < 3; ++m) {
    const Line& l = recorded[size_t(12 + m)];
    EXPECT_FLOAT_EQ(l.a.y, marks[m]);
    EXPECT_FLOAT_EQ(l.b.y, marks[m]);
    EXPECT_LT(l.a.x, 100.5f);
    EXPECT_GT(l.b.x, 100.5f);
  }
  EXPECT_GT(marks[0], 90.0f);  // the raised sample lifts the ground there

  // Over the open sea there is no cell: only the marks. No cursor point: nothing.
  recorded.clear();
  thePickResults().CursorGround = {-3000.0f, 40.0f, 100.0f};
  DrawDebugCellBox();
  EXPECT_EQ(recorded.size(), 3u);
  recorded.clear();
  thePickResults().CursorGroundValid = false;
  DrawDebugCellBox();
  EXPECT_TRUE(recorded.empty());

  // DrawLine3D plugged in shows it.
  thePickResults().CursorGroundValid = true;
  thePickResults().CursorGround = {100.5f, 90.0f, 100.5f};
  SetDebugLineRoutine(&DrawLine3D);
  fake.ClearCalls();
  DrawDebugCellBox();
  EXPECT_EQ(Draws(), 15);
}

TEST_F(DebugOverlayTest, TileSquaresColouredByObjectCountWithACrossPerObject) {
  UnitTemplate bigT, tinyT;
  testsupport::GiveFootprint(&bigT, 16, 1);
  testsupport::GiveFootprint(&tinyT, 1, 1);
  std::vector<std::unique_ptr<Entity>> objects;
  auto add = [&](const UnitTemplate* t) {
    objects.push_back(std::make_unique<Entity>());
    Entity* e = objects.back().get();
    e->tmpl = t;
    e->props.x = e->props.y = 104;  // inside the cursor's tile (96..112)
    e->props.SetGridMode(GRID_MODE_MOVING);
    grid->add_object(e);
  };
  SetLineOverlayDebug(kLineDebugTileObjects);
  struct Case {
    int objects;       // in the tile, the first one tiny
    uint32_t colour;   // of the squares
  } cases[] = {{0, 0x8000FF00u}, {1, 0x80FFFF00u}, {2, 0x80FF8000u}, {3, 0x80FF0000u}, {17, 0x80FF0000u}};
  for (const Case& c : cases) {
    while (int(objects.size()) < c.objects) add(objects.empty() ? &tinyT : &bigT);
    fake.ClearCalls();
    DrawDebugTileObjects();
    auto lines = Lines();
    const int crosses = std::min(c.objects, 16);
    ASSERT_EQ(lines.size(), size_t(8 + 2 * crosses)) << c.objects;
    // The tile square from its corner (96, 96), then the cell square from (64, 64).
    EXPECT_FLOAT_EQ(lines[0][0].x, 96.0f);
    EXPECT_FLOAT_EQ(lines[0][0].z, 96.0f);
    EXPECT_EQ(lines[0].size(), 18u);
    EXPECT_FLOAT_EQ(lines[4][0].x, 64.0f);
    EXPECT_FLOAT_EQ(lines[4][0].z, 64.0f);
    EXPECT_EQ(lines[4].size(), 66u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[size_t(i)][0].diffuse, c.colour) << c.objects;
    for (int i = 8; i < 8 + 2 * crosses; ++i) {
      EXPECT_EQ(lines[size_t(i)][0].diffuse, 0x40FFFFFFu);
      // A 1-unit footprint still gets a cross of 3 (4 steps); 16 units take 17.
      EXPECT_EQ(lines[size_t(i)].size(), i < 10 ? 5u : 18u) << i;
    }
  }
  SetLineOverlayDebug(kLineDebugCellBox);
  fake.ClearCalls();
  DrawDebugTileObjects();
  EXPECT_EQ(Draws(), 0);
  for (auto& o : objects) grid->remove_object(o.get());
}

}  // namespace
