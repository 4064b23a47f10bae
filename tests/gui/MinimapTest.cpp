// The map window over the demo isle on the recording device: zoom and isle centring, the scroll
// arrows and their edges, the right-button drag on a map narrower than the view, the choice of
// objects and their colours, and the drawn isle, objects and camera wedge read back from the
// device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/PlayerTable.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "objects/Entity.h"
#include "objects/EntityWorldFixture.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/cr.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameInput.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"
#include "terrain/GridTextures.h"
#include "tests/terrain/DemoIsleGrid.h"
#include "units/UnitProjection.h"

namespace {

TEST(MinimapView, ZoomStepsStayWithin800To20000AndTheWorld) {
  constexpr int kWide = 131072;
  const struct {
    int extent, steps, world, want;
  } cases[] = {
      {16000, 1, kWide, 20000}, {900, -1, kWide, 800},  {4000, -2, kWide, 2000}, {4000, 1, kWide, 5000},
      {600, 1, 600, 600},       {600, -1, 600, 600},    {600, 4, 600, 600},      {20000, -1, 3584, 3584},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GuiMinimap::ZoomedExtent(c.extent, c.steps, c.world), c.want)
        << c.extent << " " << c.steps << " " << c.world;

  // A world narrower than the view keeps its middle; a wider one keeps the view inside it.
  const struct {
    int v, lo, hi, extent, want;
  } centres[] = {
      {5000, -1000, 1000, 3000, 0}, {5000, -10000, 10000, 4000, 5000}, {9000, -10000, 10000, 4000, 8000},
      {-9500, -10000, 10000, 4000, -8000}, {123, 0, 3000, 3000, 1500},
  };
  for (const auto& c : centres) EXPECT_EQ(GuiMinimap::ClampCentre(c.v, c.lo, c.hi, c.extent), c.want) << c.v;
}

TEST(MinimapView, ArrowsFollowThePointerToTheEdges) {
  constexpr int c = 450;
  // Up 1, up-right 3, right 2, down-right 6, down 4, down-left 12, left 8, up-left 9.
  const struct {
    int rx, ry;
    const char* shown;  // per arrow clockwise from up
  } cases[] = {
      {10, 10, "11000111"},            // top-left: up, up-right, left, down-left, up-left
      {c / 2, c / 2, "00000000"},      // the middle
      {c - 10, c - 20, "01111100"},    // bottom-right, still level with the map
      {c / 2, c - 10, "00000000"},     // over the strip
      {10, c + 10, "00000000"},        // in the strip's corner
      {c - 48, 32, "00000000"},        // just inside both edges
      {c - 48, 31, "11000001"},        // up only
  };
  for (const auto& t : cases) {
    const int bits = GuiMinimap::EdgeBits(t.rx, t.ry, c);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ((GuiMinimap::ArrowBits(GuiMinimap::kFirstArrowId + i) & bits) != 0, t.shown[i] == '1')
          << t.rx << "," << t.ry << " arrow " << i;
  }
  EXPECT_EQ(GuiMinimap::ArrowBits(GuiMinimap::kZoomInId), 0);
}

// The demo isle (clusters 128..131 x 128..129) has world bounds x -1024..3072 and z -1024..2048:
// 4096 wide, 3072 deep, its middle at (1024, 512).
constexpr int kWorldWidth = 4096, kMidX = 1024, kMidZ = 512;

class Minimap : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    ASSERT_GE(testsupport::StartDevice(800, 600, reinterpret_cast<d3d7::WindowHandle>(0x1234)), 0);
    grid = terraintest::MakeDemoIsleGrid();
    theGrid = grid.get();
    thePlayerTable().records[0].visibility_mask = 1;
    LookNorthFrom(kMidX, kMidZ);
    map = new GuiMinimap(grid.get());
    theGuiManager().AddWindow(map);
  }
  void TearDown() override {
    theGameView().buttonStates[1] = 0;
    theGuiManager().RemoveAllWindows();
    theGrid = nullptr;
    grid.reset();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    theFileLibrary().UnmountAll();
    EntityWorld::TearDown();
  }
  // The camera over (x, z), looking north and a little down.
  static void LookNorthFrom(float x, float z) { testsupport::LookFromTo({x, 400, z}, {x, 0, z + 400}, 1.0f, 1, 5000); }

  struct Prim {
    uint32_t type;
    std::vector<StdVertex> v;
  };
  std::vector<Prim> DrawMap() {
    device.ClearCalls();
    EXPECT_EQ(crBeginFrame(), 0);
    map->Draw(nullptr);
    crEndFrame(false);
    std::vector<Prim> out;
    for (const d3d7::Call& call : device.calls()) {
      // The batches are drawn indexed or not; their indices run in order either way.
      if (call.method != "Device::DrawPrimitiveVB" && call.method != "Device::DrawIndexedPrimitiveVB") continue;
      Prim p{static_cast<uint32_t>(call.args[0]), {}};
      p.v.resize(call.vertices.size() / sizeof(StdVertex));
      std::memcpy(p.v.data(), call.vertices.data(), p.v.size() * sizeof(StdVertex));
      out.push_back(p);
    }
    return out;
  }
  // Where the map draws a world point.
  void Screen(float x, float z, float* sx, float* sy) const {
    const float e = static_cast<float>(map->extent), size = static_cast<float>(map->MapSize());
    *sx = static_cast<float>(map->rect.left + 8) + (x - (static_cast<float>(map->centreX) - e / 2)) / e * size;
    *sy = static_cast<float>(map->rect.top + map->Side() - 8) - (z - (static_cast<float>(map->centreZ) - e / 2)) / e * size;
  }
  Entity* Unit(int player, UnitTemplate* t, float x, float z) {
    Entity* e = Make(player, t);
    e->props.alive = 1;
    e->props.seen_mask = 1;
    e->props.anim_position = Vec3{x, 0, z};
    return e;
  }
  static void Footprint(UnitTemplate* t, int width, int depth) {
    t->projection = std::make_unique<UnitProjection>();
    t->projection->width = static_cast<uint32_t>(width);
    t->projection->depth = static_cast<uint32_t>(depth);
  }

  d3d7::RecordingSystem device;
  d3d7::ScopedSystem use{&device};
  std::unique_ptr<Grid> grid;
  GuiMinimap* map = nullptr;
};

TEST_F(Minimap, OpensCentredOnTheWholeMapAndZoomsTowardsTheCamera) {
  EXPECT_EQ(map->Side(), 450);
  EXPECT_EQ(map->rect.left, 400 - 225);
  EXPECT_EQ(map->rect.bottom, map->rect.top + 450 + 32);
  EXPECT_EQ(map->extent, kWorldWidth);
  EXPECT_EQ(map->centreX, kMidX);
  EXPECT_EQ(map->centreZ, kMidZ);

  // Zooming out cannot pass the world's width; zooming in goes halfway to the camera.
  map->CenterOn(1);
  EXPECT_EQ(map->extent, kWorldWidth);
  crCameraPos = Vec3{1500, 400, 1000};
  map->OnMouseWheel(-1.0f);
  EXPECT_EQ(map->extent, kWorldWidth - kWorldWidth / 4);
  EXPECT_EQ(map->centreX, (1500 + kMidX) / 2);
  EXPECT_EQ(map->centreZ, kMidZ);  // (1000 + 512) / 2 = 756, held to 2048 - 3072 / 2

  // The isle under the camera fills the view; over open sea the extent is 2000 and the centre stays.
  crCameraPos = Vec3{900, 400, 300};
  map->GetButton(2)->clickCallback(map->GetButton(2), map->GetButton(2)->clickData);
  EXPECT_EQ(map->extent, 4 * 512);
  EXPECT_EQ(map->centreX, kMidX);
  EXPECT_EQ(map->centreZ, kMidZ);
  map->SetView(300, 200, 1200);
  crCameraPos = Vec3{-900, 400, -900};
  map->CenterOn(GuiMinimap::kIsleUnderCamera);
  EXPECT_EQ(map->extent, 2000);
  EXPECT_EQ(map->centreX, 300);
  EXPECT_EQ(map->centreZ, 200);
  map->GetButton(3)->clickCallback(map->GetButton(3), map->GetButton(3)->clickData);
  EXPECT_EQ(map->extent, kWorldWidth);
}

TEST_F(Minimap, ScrollArrowsMoveAnEighthOfTheView) {
  const struct {
    int arrow, dx, dz;
  } cases[] = {{1, 150, 150}, {0, 0, 150}, {3, 150, -150}, {5, -150, -150}, {6, -150, 0}};
  for (const auto& c : cases) {
    map->SetView(500, 300, 1200);
    GuiHudButton* arrow = map->GetButton(GuiMinimap::kFirstArrow + c.arrow);
    ASSERT_EQ(arrow->clickCallback(arrow, arrow->clickData), 1);
    EXPECT_EQ(map->centreX, 500 + c.dx) << c.arrow;
    EXPECT_EQ(map->centreZ, 300 + c.dz) << c.arrow;
  }
  // At the world's edge the view stops.
  map->SetView(2472, 300, 1200);
  map->GetButton(GuiMinimap::kFirstArrow + 2)->clickCallback(map->GetButton(GuiMinimap::kFirstArrow + 2), map);
  EXPECT_EQ(map->centreX, 3072 - 600);

  // Moving into the top-left corner shows five arrows, over the strip none.
  const GuiRect r = map->rect;
  map->OnMouseMove(GuiPoint{r.left + 12, r.top + 12});
  int shown = 0;
  for (int i = GuiMinimap::kFirstArrow; i < GuiMinimap::kButtons; ++i) shown += map->GetButton(i)->IsShown();
  EXPECT_EQ(shown, 5);
  EXPECT_FALSE(map->GetButton(GuiMinimap::kFirstArrow + 3)->IsShown());  // down-right
  map->OnMouseMove(GuiPoint{r.left + 12, r.top + map->Side() + 4});
  for (int i = GuiMinimap::kFirstArrow; i < GuiMinimap::kButtons; ++i) EXPECT_FALSE(map->GetButton(i)->IsShown());
}

TEST_F(Minimap, RightDragMovesTheViewButANarrowAxisStaysCentred) {
  const GuiRect r = map->rect;
  theGameView().buttonStates[1] = 1;
  // The whole map: x is exactly as wide as the view, z narrower; neither moves.
  map->OnMouseButton(1, 1, 100, 100);
  map->OnMouseMove(GuiPoint{r.left + 300, r.top + 250});
  map->OnMouseMove(GuiPoint{r.left + 20, r.top + 30});
  EXPECT_EQ(map->centreX, kMidX);
  EXPECT_EQ(map->centreZ, kMidZ);
  map->OnMouseButton(1, 0, 20, 30);
  EXPECT_EQ(map->dragFlags, 0u);

  // Zoomed in, a drag moves the map with the pointer: 3072 / 450 = 6 world units a pixel; z, as
  // deep as the view now, stays.
  crCameraPos = Vec3{kMidX, 400, kMidZ};
  map->CenterOn(-1);
  map->OnMouseButton(1, 1, 100, 100);
  map->OnMouseMove(GuiPoint{r.left + 140, r.top + 120});
  EXPECT_EQ(map->centreX, kMidX - 6 * 40);
  EXPECT_EQ(map->centreZ, kMidZ);
  // The button let go outside the window: the next move ends the drag.
  theGameView().buttonStates[1] = 0;
  map->OnMouseMove(GuiPoint{r.left + 200, r.top + 200});
  EXPECT_EQ(map->dragFlags, 0u);
  EXPECT_EQ(map->centreX, kMidX - 6 * 40);
}

TEST_F(Minimap, LeftClickMovesTheCameraAndStopsItsMotions) {
  GameView& view = theGameView();
  theCameraGlide().on = true;
  theCameraController().heightTarget = 50.0f;
  const int half = map->MapSize() / 2;
  map->OnMouseButton(0, 1, 8 + half, 8 + half);
  EXPECT_NEAR(view.cameraX, kMidX, 1.0f);
  EXPECT_NEAR(view.cameraZ, kMidZ, 1.0f);
  EXPECT_FALSE(theCameraGlide().on);
  EXPECT_LT(theCameraController().heightTarget, 0.0f);

  // In capture mode clicks collect points instead, at most 64; a right click takes the last back.
  map->mode = 1;
  const float before = view.cameraX;
  for (int i = 0; i < 70; ++i) map->OnMouseButton(0, 1, 8, 8 + i);
  EXPECT_EQ(map->pathPointCount, 64u);
  EXPECT_EQ(view.cameraX, before);
  map->OnMouseButton(1, 1, 8, 8);
  EXPECT_EQ(map->pathPointCount, 63u);
  EXPECT_FLOAT_EQ(map->pathPoints[0][0], static_cast<float>(kMidX - kWorldWidth / 2));
}

TEST_F(Minimap, ObjectsByPassVisibilityAndColour) {
  UnitTemplate* unit = Template(1, TEMPLATE_UNIT);
  UnitTemplate* object = Template(74, TEMPLATE_OBJECT);
  UnitTemplate* building = Template(50, TEMPLATE_BUILDING);
  UnitTemplate* plane = Template(3, TEMPLATE_UNIT);
  plane->unit_type = UNIT_AIR;
  UnitTemplate* creator = Template(10, TEMPLATE_UNIT);
  const struct {
    UnitTemplate* t;
    uint32_t seen, heard, radar, deep;
    int carrier, alive, pass;
  } cases[] = {
      {building, 1, 0, 0, 0, -1, 1, 1}, {unit, 1, 0, 0, 0, -1, 1, 2},  {object, 0, 1, 0, 0, -1, 1, 2},
      {plane, 0, 0, 1, 0, -1, 1, 3},    {creator, 1, 0, 0, 0, -1, 1, 3},
      {unit, 0, 0, 1, 1, -1, 1, 0},  // on radar but under a deep radar too, neither seen nor heard
      {unit, 2, 2, 2, 0, -1, 1, 0},  // known to another side only
      {unit, 1, 0, 0, 0, 7, 1, 0},   // inside a transporter
      {unit, 1, 0, 0, 0, -1, 0, 0},  // dead
  };
  for (const auto& c : cases) {
    Entity* e = Make(0, c.t);
    e->props.alive = static_cast<uint8_t>(c.alive);
    e->props.seen_mask = c.seen;
    e->props.heard_mask = c.heard;
    e->props.radar_mask = c.radar;
    e->props.deep_radar_mask = c.deep;
    e->props.transp_id = c.carrier;
    EXPECT_EQ(GuiMinimap::DrawPass(e), c.pass) << c.t->type_id << " " << c.seen << c.heard << c.radar << c.deep
                                               << " carrier " << c.carrier;
  }

  // Own green, allied blue, others red; buildings steady at three quarters, the rest pulsing.
  for (float t : {0.0f, 0.1f, 0.7f}) EXPECT_EQ(GuiMinimap::ObjectColour(0, true, t), 0xFF00BF00u) << t;
  EXPECT_EQ(GuiMinimap::ObjectColour(0, false, 0.0f), 0xFF00BF00u);
  EXPECT_EQ(GuiMinimap::ObjectColour(2, false, 3.14159265f / 10.0f), 0xFF0000FFu);
  EXPECT_EQ(GuiMinimap::ObjectColour(1, false, 3.0f * 3.14159265f / 10.0f), 0xFF800000u);
}

TEST_F(Minimap, DrawsIsleObjectsAndTheCameraWedge) {
  UnitTemplate* tiny = Template(1, TEMPLATE_UNIT);
  Footprint(tiny, 1, 1);
  UnitTemplate* hall = Template(50, TEMPLATE_BUILDING);
  Footprint(hall, 240, 100);
  Unit(0, tiny, 300, 200);
  Entity* carried = Unit(0, tiny, 600, 200);
  carried->props.transp_id = 3;
  Unit(0, hall, 1000, 700);  // listed after the unit, drawn before it

  const std::vector<Prim> drawn = DrawMap();
  float sx, sy;
  // The isle: its cluster rectangle with the texture's used part, 128 of 128 texels by 64.
  Screen(0, 1024, &sx, &sy);
  const Prim* isle = nullptr;
  for (const Prim& p : drawn)
    if (p.v.size() == 4 && std::fabs(p.v[0].x - sx) < 0.01f && std::fabs(p.v[0].y - sy) < 0.01f) isle = &p;
  ASSERT_NE(isle, nullptr);
  EXPECT_FLOAT_EQ(isle->v[2].u, 1.0f);
  EXPECT_FLOAT_EQ(isle->v[2].v, 0.5f);

  // The building: a shadow two pixels down-right (it is over 12 pixels long), then the building.
  size_t shadow = drawn.size(), line = drawn.size();
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].v.size() == 4 && drawn[i].v[0].diffuse == 0x40000000u && shadow == drawn.size()) shadow = i;
    if (drawn[i].type == 3) line = i;
  }
  ASSERT_LT(shadow + 1, drawn.size());
  Screen(1000, 700, &sx, &sy);
  const Prim& body = drawn[shadow + 1];
  ASSERT_EQ(body.v.size(), 4u);
  EXPECT_EQ(body.v[0].diffuse, 0xFF00BF00u);
  const float hw = 434.0f * 240 / kWorldWidth / 2, hd = 434.0f * 100 / kWorldWidth / 2;
  EXPECT_NEAR(body.v[0].x, sx + hw, 0.01f);  // facing 0: corner (X + hw, Y + hd)
  EXPECT_NEAR(body.v[0].y, sy + hd, 0.01f);
  EXPECT_NEAR(drawn[shadow].v[0].x, body.v[0].x + 2, 0.01f);

  // The tiny unit: one two-pixel line, no shadow; the one in the transporter is not drawn at all.
  ASSERT_LT(line, drawn.size());
  EXPECT_GT(line, shadow);
  Screen(300, 200, &sx, &sy);
  ASSERT_EQ(drawn[line].v.size(), 2u);
  EXPECT_FLOAT_EQ(drawn[line].v[0].x, sx);
  EXPECT_FLOAT_EQ(drawn[line].v[1].y, sy + 2);
  EXPECT_NE(drawn[line - 1].v[0].diffuse, 0x40000000u);
  int lines = 0;
  for (const Prim& p : drawn) lines += p.type == 3;
  EXPECT_EQ(lines, 1);

  // The wedge: opaque red at the camera, fading out 32 pixels ahead (north is up).
  const Prim* wedge = nullptr;
  for (const Prim& p : drawn)
    if (p.v.size() == 3 && p.v[0].diffuse == 0xFFFF0000u) wedge = &p;
  ASSERT_NE(wedge, nullptr);
  Screen(kMidX, kMidZ, &sx, &sy);
  EXPECT_NEAR(wedge->v[0].x, sx - 0.5f, 1.0f);
  EXPECT_NEAR(wedge->v[1].y, wedge->v[0].y - 32.0f, 1.0f);
  EXPECT_NEAR(wedge->v[2].x - wedge->v[1].x, 32.0f, 2.0f);
  EXPECT_EQ(wedge->v[1].y, wedge->v[2].y);
  EXPECT_EQ(wedge->v[1].diffuse, 0u);
}

TEST_F(Minimap, AnIsleWithAnEmptyTextureSlotIsDrawnPlain) {
  const GridIsle* isle = grid->get_isle(0);
  ASSERT_NE(isle, nullptr);
  ASSERT_EQ(crTFree(isle->texture), 0);
  const std::vector<Prim> drawn = DrawMap();
  float sx, sy;
  Screen(0, 1024, &sx, &sy);
  int found = 0;
  for (const Prim& p : drawn) {
    for (const StdVertex& v : p.v) ASSERT_TRUE(std::isfinite(v.u) && std::isfinite(v.v));
    if (p.v.size() == 4 && std::fabs(p.v[0].x - sx) < 0.01f && std::fabs(p.v[0].y - sy) < 0.01f) {
      ++found;
      EXPECT_EQ(p.v[2].u, 0.0f);
      EXPECT_EQ(p.v[2].v, 0.0f);
      EXPECT_EQ(p.v[2].diffuse, 0xFFFFFFFFu);
    }
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
