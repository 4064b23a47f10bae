// Line colours, terrain lines, the selection box, range overlays and user paths.
#include <cmath>

#include "WorldFixture.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "objects/EntityOverlayInfo.h"
#include "render/LineOverlays.h"
#include "screens/GameView.h"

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
  GameView& view = theGameView();
  view.selectionDrag = true;
  view.dragStart = {0.4f, 0.4f, 0};
  view.dragCurrent = {0.401f, 0.4f, 0};
  view.unitSelectionMode = 0;
  DrawSelectionBox();
  EXPECT_EQ(Drawn().size(), 5u);  // a closed strip even for a tiny drag
  fake.ClearCalls();
  view.unitSelectionMode = 1;
  view.dragStart = {100, 40, 100};
  view.dragCurrent = {100.5f, 40, 100};
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 0);
  view.dragCurrent = {110, 40, 100};
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 10 + 15);  // n = 10 + trunc(pi x 10 / 2)
  fake.ClearCalls();
  view.unitSelectionMode = 2;
  view.dragCurrent = {120, 40, 130};
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 4);
  view.selectionDrag = false;
  fake.ClearCalls();
  DrawSelectionBox();
  EXPECT_EQ(Draws(), 0);
}

TEST_F(OverlayTest, RangeCirclesOnlyBetweenOneAndEightHundred) {
  Entity e;
  EntityOverlayInfo info;
  info.maxWeaponRange = 900.0f;
  info.minWeaponRange = 10.0f;
  info.halfAngle = 3.14159265f;  // a full circle: no edge lines
  info.arcRadius = 40.0f;
  info.secondRadius = 0.0f;
  SetEntityOverlayInfo(&e, &info);
  GameView& view = theGameView();
  DrawUnitRangeOverlays(&e);
  EXPECT_EQ(Draws(), 0);  // the option is off and no Alt key is held
  view.altRight = 0x80;
  DrawUnitRangeOverlays(&e);
  // Only the arc: n = trunc(pi x 40 / 2) = 62 segments, twice.
  EXPECT_EQ(Draws(), 2 * 62);
  fake.ClearCalls();
  info.maxWeaponRange = 100.0f;
  info.halfAngle = -1.0f;
  SetEntityOverlayInfo(&e, &info);
  DrawUnitRangeOverlays(&e);
  // Min circle 6 + trunc(pi x 10 / 4) = 13, max circle 78, each twice.
  EXPECT_EQ(Draws(), 2 * (13 + 78));
  fake.ClearCalls();
  theGuiManager().cursorShown = false;
  DrawUnitRangeOverlays(&e);
  theGuiManager().cursorShown = true;
  EXPECT_EQ(Draws(), 0);
  SetEntityOverlayInfo(&e, nullptr);
}

TEST_F(OverlayTest, PathDashesMoveOneSpacingPerTwoSeconds) {
  UserPathPoint p0, p1;
  p0.flags = 1;
  p0.x = 0;
  p0.z = 100;
  p1.x = 0;
  p1.z = 356;
  UserPath path;
  path.points = {&p0, &p1};
  GameView& view = theGameView();
  view.userPaths = {&path};
  view.pathDisplay = true;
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
  view.pathDisplay = false;
  EXPECT_EQ(draws(0.0f), 0);
}

}  // namespace
