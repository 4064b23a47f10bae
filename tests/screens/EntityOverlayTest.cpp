// The entity overlay on the recording device with fixture entities: where it is drawn at all, its
// colours and bars by owner, the bars-only-under-the-mouse option, a building's status row with its
// tooltip boxes, and the icon and bar-piece primitives under it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "objects/EntityWorldFixture.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/Cr2D.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/cr.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameFrame.h"
#include "screens/GameKeys.h"
#include "screens/ScreenServices.h"
#include "support/DemoDevice.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kTypeTank = 3, kTypeScrap = 46, kTypeFactory = 50;

// A quad as the overlay put it on the screen: its top-left pixel, size, colour and texels.
struct Quad {
  float x, y, w, h;
  uint32_t colour;
  float u0, v0, u1, v1;
};

class EntityOverlay : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    ASSERT_GE(testsupport::StartDevice(kW, kH, reinterpret_cast<d3d7::WindowHandle>(0x1234)), 0);
    // A camera that puts world x and y on the same screen pixels, with world z as the depth.
    Matrix4 screen;
    std::memset(screen.m, 0, sizeof screen.m);
    screen.m[0] = 2.0f / kW, screen.m[12] = -1.0f;
    screen.m[5] = -2.0f / kH, screen.m[13] = 1.0f;
    screen.m[10] = 1.0f, screen.m[15] = 1.0f;
    crMatrixMode(CR_MATRIX_VIEW);
    crLoadIdentity();
    crMatrixMode(CR_MATRIX_PROJECTION);
    crLoadMatrix(&screen);
    crMatrixMode(CR_MATRIX_WORLD);
    CaptureOverlayProjection();
    ShowUnitLabels = false;
    thePickResults() = PickResults();
    theViewInput().SelectedEntity = nullptr;
    unit = Template(kTypeTank, TEMPLATE_UNIT);
    unit->footprint.height = 10;
    scrap = Template(kTypeScrap, TEMPLATE_UNIT);
    scrap->footprint.height = 10;
    factory = Template(kTypeFactory, TEMPLATE_BUILDING);
    factory->footprint.height = 20;
  }
  void TearDown() override {
    thePickResults() = PickResults();
    EntityWorld::TearDown();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
  }

  // An entity whose top is at screen (x, y), depth 0.5, seen from its top: full alpha and near.
  template <typename T = Entity>
  T* At(int player, UnitTemplate* t, int x, int y) {
    T* e = Make<T>(player, t);
    e->props.x = x, e->props.height = y - t->footprint.height, e->props.y = 0;
    crCameraPos = Vec3{float(x), float(y), 0.0f};
    return e;
  }
  static void Full(Entity* e) {
    EntityProps& p = e->props;
    p.health = p.health_max = 100;
    p.ap = p.ap_per_turn = 50;
    p.energy = p.energy_max = 80;
  }

  // The overlay of one entity on fresh tables: the bar quads and the icon quads it drew.
  void Draw(Entity* e) {
    ClearScreenBoxes();
    ClearPickAnchors();
    device.ClearCalls();
    DrawEntityOverlay(e);
    bars.clear();
    icons.clear();
    // Both come as indexed draws: the bars as one list, each icon as a fan of four.
    for (const d3d7::Call& call : device.calls()) {
      if (call.method != "Device::DrawIndexedPrimitiveVB" && call.method != "Device::DrawPrimitiveVB") continue;
      const bool list = call.args[0] == d3d7::prim::TriangleList;
      std::vector<StdVertex> v(call.vertices.size() / sizeof(StdVertex));
      std::memcpy(v.data(), call.vertices.data(), v.size() * sizeof(StdVertex));
      for (size_t i = 0; i + 3 < v.size(); i += 4)
        (list ? bars : icons)
            .push_back(Quad{v[i].x + 0.5f, v[i].y + 0.5f, v[i + 1].x - v[i].x, v[i + 2].y - v[i + 1].y, v[i].diffuse,
                            v[i].u, v[i].v, v[i + 2].u, v[i + 2].v});
    }
  }
  const Quad* BarAt(float x, float y) const {
    for (const Quad& q : bars)
      if (q.x == x && q.y == y) return &q;
    return nullptr;
  }

  d3d7::RecordingSystem device;
  d3d7::ScopedSystem use{&device};
  UnitTemplate *unit = nullptr, *scrap = nullptr, *factory = nullptr;
  std::vector<Quad> bars, icons;
};

TEST_F(EntityOverlay, OnlyAnEntityWhoseTopIsOnTheScreenIsDrawn) {
  const struct {
    int x, y;
    float depth;
    bool drawn;
  } cases[] = {
      {kW, 100, 0.5f, true},  {kW + 1, 100, 0.5f, false}, {0, 100, 0.5f, true},   {-1, 100, 0.5f, false},
      {320, kH, 0.5f, true},  {320, kH + 1, 0.5f, false}, {320, 0, 0.5f, true},   {320, -1, 0.5f, false},
      {320, 100, 1.0f, true}, {320, 100, 1.5f, false},    {320, 100, -0.5f, false},
  };
  for (const auto& c : cases) {
    Entity* e = At(0, unit, c.x, c.y);
    Full(e);
    e->props.y = 0;
    // The depth is the world z of this camera.
    crMatrixMode(CR_MATRIX_PROJECTION);
    Matrix4 m = *crGetMatrix();
    m.m[14] = c.depth;
    crLoadMatrix(&m);
    crMatrixMode(CR_MATRIX_WORLD);
    CaptureOverlayProjection();
    Draw(e);
    EXPECT_EQ(GetPickAnchorCount(), c.drawn ? 1 : 0) << c.x << "," << c.y << " depth " << c.depth;
    EXPECT_EQ(GetScreenBoxCount(), c.drawn ? 1 : 0) << c.x << "," << c.y;
    EXPECT_EQ(bars.empty(), !c.drawn) << c.x << "," << c.y;
    PickAnchor a;
    if (c.drawn && GetPickAnchor(0, &a)) {
      // The middle is half the height (10) below the top.
      EXPECT_EQ(a.x, c.x);
      EXPECT_EQ(a.y, c.y - 5);
      EXPECT_NEAR(a.squaredRadius, 25, 1);  // float projection, truncated
      EXPECT_EQ(a.entity, e);
    }
  }
}

TEST_F(EntityOverlay, BarsAndColoursFollowTheOwner) {
  // Top at (100, 200): the origin is (76, 178).
  constexpr float ox = 76, oy = 178;
  const struct {
    const char* what;
    int player;
    bool isScrap;
    int boxHeight;
    uint32_t main, second, third;  // 0: that bar is not drawn
    float healthY;                 // the health bar's row on the screen
  } cases[] = {
      {"own", 0, false, 18, 0xFF00FF00, 0xFF00FFFF, 0xFFDCD94C, oy + 3},
      {"allied", 2, false, 18, 0xFF808080, 0xFF606060, 0xFF404040, oy + 3},
      {"enemy", 1, false, 12, 0xFFFF0000, 0, 0, oy + 7},
      {"own scrap", 0, true, 12, 0xFF808080, 0, 0, oy + 7},
      {"enemy scrap", 1, true, 12, 0xFF808080, 0, 0, oy + 7},
  };
  for (const auto& c : cases) {
    Entity* e = At(c.player, c.isScrap ? scrap : unit, 100, 200);
    Full(e);
    e->props.health = 50;
    e->props.upgrade = 2, e->props.level = 1;
    Draw(e);
    const ScreenBox* box = GetScreenBox(0);
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_EQ(box->x, ox);
    EXPECT_EQ(box->y, oy);
    EXPECT_EQ(box->width, 49) << c.what;
    EXPECT_EQ(box->height, c.boxHeight) << c.what;
    EXPECT_EQ(box->kind, 0u);
    EXPECT_EQ(box->object, e);
    // Health 50 of 100 is 16 of 31 pixels (rounded half up).
    const Quad* health = BarAt(ox + 8, c.healthY);
    ASSERT_NE(health, nullptr) << c.what;
    EXPECT_EQ(health->w, 16) << c.what;
    EXPECT_EQ(health->colour, c.main) << c.what;
    const Quad* ap = BarAt(ox + 8, oy + 7);
    const Quad* energy = BarAt(ox + 8, oy + 11);
    if (c.second) {
      ASSERT_NE(ap, nullptr) << c.what;
      EXPECT_EQ(ap->w, 31) << c.what;
      EXPECT_EQ(ap->colour, c.second);
      ASSERT_NE(energy, nullptr) << c.what;
      EXPECT_EQ(energy->w, 31) << c.what;
      EXPECT_EQ(energy->colour, c.third);
    }
    // Six brackets, the health bar, and near the upgrade (2 x 4 rows) and level (1 x 6) marks;
    // for the local alliance also the action points and energy.
    EXPECT_EQ(bars.size(), c.second ? 11u : 9u) << c.what;
    const float markTop = c.second ? oy + 1 : oy + 3;
    const Quad* upgrade = BarAt(ox, markTop);
    ASSERT_NE(upgrade, nullptr) << c.what;
    EXPECT_EQ(upgrade->h, 8);
    // Everything but the action points and energy is in the main colour.
    for (const Quad& q : bars)
      if (&q != ap && &q != energy) {
        EXPECT_EQ(q.colour, c.main) << c.what << " at " << q.x << "," << q.y;
      }
  }
}

TEST_F(EntityOverlay, FarAwayTheMarksGoAndTheAlphaFades) {
  Entity* e = At(0, unit, 100, 200);
  Full(e);
  e->props.upgrade = 1, e->props.level = 1;
  // 256 units away: the bars at a quarter of full alpha, too far to count as near.
  crCameraPos = Vec3{100.0f, 200.0f, -256.0f};
  Draw(e);
  EXPECT_EQ(bars.size(), 9u);  // brackets, health, action points, energy
  for (const Quad& q : bars) EXPECT_EQ(q.colour >> 24, 63u);
  // Under the mouse the marks come back.
  thePickResults().HoverEntity = e;
  Draw(e);
  EXPECT_EQ(bars.size(), 11u);
}

TEST_F(EntityOverlay, ABarWithoutMaximumIsNotDrawn) {
  Entity* e = At(0, unit, 100, 200);
  Full(e);
  e->props.energy_max = 0;
  e->props.ap = 0;  // and an empty one neither
  Draw(e);
  EXPECT_EQ(bars.size(), 7u);  // brackets and health
  EXPECT_EQ(BarAt(76 + 8, 178 + 11), nullptr);
  EXPECT_EQ(BarAt(76 + 8, 178 + 7), nullptr);
}

TEST_F(EntityOverlay, BarsOnlyUnderTheMouseStillRegisterTheEntity) {
  theGameOptions().unit_bars = 2;
  Entity* own = At(0, unit, 100, 200);
  Full(own);
  own->props.energy = 1;  // would show the low-energy icon
  own->props.flags |= kEntityFlagInGroupOrder;
  Entity* enemy = At(1, unit, 300, 200);
  Full(enemy);
  BuildingBase* b = At<BuildingBase>(0, factory, 500, 200);
  Full(b);
  b->lack[kLackWater] = 1;
  for (Entity* e : {own, enemy, static_cast<Entity*>(b)}) {
    Draw(e);
    EXPECT_EQ(GetPickAnchorCount(), 1);
    ASSERT_EQ(GetScreenBoxCount(), 1);
    EXPECT_EQ(GetScreenBox(0)->object, e);
    EXPECT_EQ(device.Count("Device::DrawIndexedPrimitiveVB") + device.Count("Device::DrawPrimitiveVB"), 0u);
    thePickResults().HoverEntity = e;
    Draw(e);
    EXPECT_FALSE(bars.empty());
    thePickResults().HoverEntity = nullptr;
  }
}

TEST_F(EntityOverlay, ABuildingShortOfWaterAndEnergyShowsTwoIconsCentredOverIt) {
  BuildingBase* b = At<BuildingBase>(0, factory, 300, 200);
  Full(b);
  b->lack[kLackWater] = 1;
  b->lack[kLackEnergy] = 2;
  Draw(b);
  // The building's box, then one per icon: 24 pixels, 25 apart, the row of two starting 10 right
  // of the origin (276, 178) and 18 below it.
  ASSERT_EQ(GetScreenBoxCount(), 3);
  EXPECT_EQ(GetScreenBox(0)->width, 64);
  EXPECT_EQ(GetScreenBox(0)->height, 14);
  const struct {
    int x;
    uint32_t kind, colour;
    float u, v;
  } want[] = {{286, 1, 0xFFFFFF00, 0.25f, 0.0f}, {311, 2, 0xFFFF0000, 0.0f, 0.0f}};
  ASSERT_EQ(icons.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const ScreenBox* box = GetScreenBox(i + 1);
    EXPECT_EQ(box->x, want[i].x);
    EXPECT_EQ(box->y, 196);
    EXPECT_EQ(box->width, 24);
    EXPECT_EQ(box->kind, want[i].kind);
    EXPECT_EQ(box->object, nullptr);
    EXPECT_EQ(icons[i].x, want[i].x);
    EXPECT_EQ(icons[i].colour, want[i].colour);
    EXPECT_EQ(icons[i].u0, want[i].u);
    EXPECT_EQ(icons[i].v0, want[i].v);
  }
  // The mouse over the first icon finds the water box first (the frame shows "bt_water" for kind 1).
  int found = 0;
  for (int i = 0; i < GetScreenBoxCount(); ++i) {
    const ScreenBox* box = GetScreenBox(i);
    if (box->kind != 0 && 290 >= box->x && 290 <= box->x + box->width && 200 >= box->y &&
        200 <= box->y + box->height) {
      found = static_cast<int>(box->kind);
      break;
    }
  }
  EXPECT_EQ(found, 1);
  // Another player's building has no status row.
  BuildingBase* other = At<BuildingBase>(2, factory, 300, 200);
  other->lack[kLackWater] = 1;
  Draw(other);
  EXPECT_EQ(GetScreenBoxCount(), 1);
  EXPECT_TRUE(icons.empty());
}

TEST_F(EntityOverlay, TheBuildingRowKeepsTheTableOrderAndKinds) {
  UnitTemplate* tubed = Template(kTypeFactory + 1, TEMPLATE_BUILDING);
  tubed->footprint.height = 20;
  tubed->flags = kTemplateFlagTubeNet;
  BuildingBase* b = At<BuildingBase>(0, tubed, 300, 200);
  Full(b);
  for (uint8_t& l : b->lack) l = 1;
  b->props.work_state = 0;  // switched on but not working: orange
  b->props.flags |= kEntityFlagSwitchedOn | kEntityFlagDamagedLastTurn;
  b->props.tube_connected = 0;
  Draw(b);
  ASSERT_EQ(GetScreenBoxCount(), 11);
  // Ten icons: the row starts 120 left of the origin + 34.
  EXPECT_EQ(GetScreenBox(1)->x, 276 + 34 - 120);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(GetScreenBox(i)->kind, static_cast<uint32_t>(i));
    EXPECT_EQ(GetScreenBox(i)->x, 276 + 34 - 120 + 25 * (i - 1));
  }
  ASSERT_EQ(icons.size(), 10u);
  EXPECT_EQ(icons[7].colour, 0xFFFFE000u);  // not working
  EXPECT_EQ(icons[8].colour, 0xFFFFFF00u);  // damaged
  EXPECT_EQ(icons[9].colour, 0xFFFF0000u);  // no connection
}

TEST_F(EntityOverlay, WhatHasNoOverlay) {
  UnitTemplate* tube = Template(72, TEMPLATE_BUILDING);
  UnitTemplate* creator = Template(10, TEMPLATE_UNIT);
  UnitTemplate* rocket = Template(45, TEMPLATE_UNIT);
  UnitTemplate* tree = Template(90, TEMPLATE_OBJECT);
  for (UnitTemplate* t : {tube, creator, rocket, tree}) {
    Entity* e = At(0, t, 100, 200);
    Draw(e);
    EXPECT_EQ(GetPickAnchorCount(), 0) << t->type_id;
  }
  Entity* dying = At(0, unit, 100, 200);
  dying->props.destruction_time = 0.0f;
  Draw(dying);
  EXPECT_EQ(GetPickAnchorCount(), 0);
}

TEST_F(EntityOverlay, IconsOfTheLocalAlliance) {
  Entity* e = At(0, unit, 100, 200);
  Full(e);
  e->props.energy = 19;  // below a quarter of 80
  e->props.flags |= kEntityFlagInGroupOrder;
  Draw(e);
  // Low energy (14 pixels, yellow) and the group order (16 pixels, green), neither with a box.
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].x, 76 - 12);
  EXPECT_EQ(icons[0].y, 178 + 2);
  EXPECT_EQ(icons[0].w, 14);
  EXPECT_EQ(icons[0].colour, 0xFFFFFF00u);
  EXPECT_EQ(icons[1].x, 76 - 2);
  EXPECT_EQ(icons[1].y, 178 + 18);
  EXPECT_EQ(icons[1].colour, 0xFF00FF00u);
  EXPECT_EQ(icons[1].v0, 0.25f);
  EXPECT_EQ(GetScreenBoxCount(), 1);
  // An enemy's low energy is not shown.
  Entity* enemy = At(1, unit, 100, 200);
  Full(enemy);
  enemy->props.energy = 1;
  Draw(enemy);
  EXPECT_TRUE(icons.empty());
}

TEST_F(EntityOverlay, IconQuadStatesKindsAndAdvance) {
  const struct {
    int state, size, kind;
    int advance;
    bool box;
    uint32_t colour;
  } cases[] = {
      {0, 24, 1, 0, false, 0},          {1, 24, 1, 25, true, 0xFF00FF00}, {2, 24, 3, 25, true, 0xFFFF0000},
      {1, 14, 13, 14, false, 0xFF00FF00}, {1, 16, 13, 17, false, 0xFF00FF00}, {3, 32, 12, 34, true, 0xFFFF0000},
  };
  for (const auto& c : cases) {
    ClearScreenBoxes();
    device.ClearCalls();
    EXPECT_EQ(DrawIconQuad(c.state, 0xFF00FF00, 0xFFFF0000, 10, 20, c.size, 0.5f, 0.25f, c.kind), c.advance)
        << c.state << " " << c.size;
    EXPECT_EQ(GetScreenBoxCount(), c.box ? 1 : 0) << c.state << " " << c.kind;
    if (c.box) {
      EXPECT_EQ(GetScreenBox(0)->kind, static_cast<uint32_t>(c.kind));
    }
    const d3d7::Call* draw = device.Last("Device::DrawIndexedPrimitiveVB");
    ASSERT_EQ(draw != nullptr, c.state != 0);
    if (!draw) continue;
    StdVertex v[4];
    ASSERT_EQ(draw->vertices.size(), sizeof v);
    std::memcpy(v, draw->vertices.data(), sizeof v);
    EXPECT_EQ(v[0].diffuse, c.colour);
    EXPECT_EQ(v[2].x - v[0].x, c.size);
    EXPECT_EQ(v[0].u, 0.5f);
    EXPECT_EQ(v[2].v, 0.5f);
  }
}

TEST_F(EntityOverlay, BarPiecesTakeTheirTexelsFromTheSameSpot) {
  const TextureSlot sheet = crTCreate(64, 64, 32, 1, CR_TKIND_RGBA, 0, 0, -1);
  ASSERT_GE(sheet, 0);
  crTBind(sheet, 0);
  device.ClearCalls();
  crBeginIndexedPrimitive(8, d3d7::prim::TriangleList);
  int base = 0;
  DrawBarPiece(100, 50, 8, 21, 32, 4, 0xFF123456, &base);
  DrawBarPiece(100, 50, 60, 18, 4, 2, 0xFF654321, &base);
  EXPECT_EQ(base, 8);
  crEndPrimitive(false);
  const d3d7::Call* draw = device.Last("Device::DrawIndexedPrimitiveVB");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  StdVertex v[8];
  ASSERT_EQ(draw->vertices.size(), sizeof v);
  std::memcpy(v, draw->vertices.data(), sizeof v);
  EXPECT_EQ(v[0].x, 107.5f);
  EXPECT_EQ(v[0].y, 70.5f);
  EXPECT_EQ(v[2].x, 139.5f);
  EXPECT_EQ(v[2].y, 74.5f);
  EXPECT_EQ(v[0].u, 8.0f / 64);
  EXPECT_EQ(v[0].v, 21.0f / 64);
  EXPECT_EQ(v[2].u, 40.0f / 64);
  EXPECT_EQ(v[2].v, 25.0f / 64);
  EXPECT_EQ(v[4].diffuse, 0xFF654321u);
  EXPECT_EQ(v[6].u, 1.0f);
  EXPECT_EQ(v[6].v, 20.0f / 64);
  crTFree(sheet);
}

// The tables the overlay fills: a full box table drops what comes after, the anchor ring
// overwrites its oldest entries, and an index past the ring reads entry 0.
TEST(OverlayTables, FullTablesDropOrWrap) {
  ClearScreenBoxes();
  for (int i = 0; i < kScreenBoxes; ++i) ASSERT_NE(AddScreenBox(i, 0, 1, 1, 0, nullptr), nullptr);
  EXPECT_EQ(AddScreenBox(999, 0, 1, 1, 1, nullptr), nullptr);
  EXPECT_EQ(GetScreenBoxCount(), kScreenBoxes);
  EXPECT_EQ(GetScreenBox(kScreenBoxes), nullptr);
  EXPECT_EQ(GetScreenBox(kScreenBoxes - 1)->x, kScreenBoxes - 1);
  ClearScreenBoxes();
  ClearPickAnchors();
  for (int i = 0; i < kPickAnchors + 10; ++i) AddPickAnchor(i, 0, nullptr, i);
  EXPECT_EQ(GetPickAnchorCount(), kPickAnchors);
  PickAnchor a;
  ASSERT_TRUE(GetPickAnchor(0, &a));
  EXPECT_EQ(a.x, kPickAnchors);  // the 257th entry took the first place
  ASSERT_TRUE(GetPickAnchor(300, &a));
  EXPECT_EQ(a.x, kPickAnchors);
  ASSERT_TRUE(GetPickAnchor(10, &a));
  EXPECT_EQ(a.x, 10);
  ClearPickAnchors();
}

// The corner box of a selected building: 24 lines from the 8 corners of its footprint box one
// unit above it, turned with the building, each a tenth of the width and at most 5 long.
TEST_F(EntityOverlay, ASelectedBuildingsCornerBoxFollowsItsFootprint) {
  const struct {
    int length, width, height;
    uint8_t rotated;
    float sizeX, sizeZ, segment;
  } cases[] = {{32, 16, 20, 0, 32, 16, 3.2f}, {32, 16, 20, 1, 16, 32, 1.6f}, {120, 80, 30, 0, 120, 80, 5.0f}};
  for (const auto& c : cases) {
    UnitTemplate* t = Template(kTypeFactory, TEMPLATE_BUILDING);
    t->footprint.length = c.length, t->footprint.width = c.width, t->footprint.height = c.height;
    Entity* b = Make(0, t);
    b->props.x = 100, b->props.y = 200, b->props.height = 40;
    b->props.rotated = c.rotated;
    device.ClearCalls();
    DrawBuildingSelectionBox(b);
    const d3d7::Call* draw = device.Last("Device::DrawPrimitiveVB");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->args[0], d3d7::prim::LineList);
    std::vector<StdVertex> v(draw->vertices.size() / sizeof(StdVertex));
    ASSERT_EQ(v.size(), 48u);
    std::memcpy(v.data(), draw->vertices.data(), draw->vertices.size());
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < v.size(); i += 2) {
      EXPECT_EQ(v[i].diffuse, 0x3000FF00u);
      const float d = std::fabs(v[i + 1].x - v[i].x) + std::fabs(v[i + 1].y - v[i].y) + std::fabs(v[i + 1].z - v[i].z);
      EXPECT_NEAR(d, c.segment, 1e-4f) << c.length << " rotated " << int(c.rotated);
      const float p[3] = {v[i].x, v[i].y, v[i].z};
      for (int k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], p[k]), hi[k] = std::fmax(hi[k], p[k]);
    }
    EXPECT_FLOAT_EQ(lo[0], 100 - c.sizeX / 2);
    EXPECT_FLOAT_EQ(hi[0], 100 + c.sizeX / 2);
    EXPECT_FLOAT_EQ(lo[2], 200 - c.sizeZ / 2);
    EXPECT_FLOAT_EQ(hi[2], 200 + c.sizeZ / 2);
    EXPECT_FLOAT_EQ(lo[1], 41.0f);
    EXPECT_FLOAT_EQ(hi[1], 41.0f + c.height);
  }
}

}  // namespace
