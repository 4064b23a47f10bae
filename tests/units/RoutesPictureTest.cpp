// Routes of every search over the demo isle, drawn on a map of its terrain for a person to look at:
// build/test-output/units/routes.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/PngWriter.h"
#include "units/DemoIsleWorld.h"
#include "units/PathSearch.h"

namespace {

// The map: 2 pixels per grid unit over the isle and a sea margin of one cluster.
constexpr int kScale = 2, kMargin = 64;
constexpr int kMapW = (kDemoIsleW * 64 + 2 * kMargin) * kScale, kMapH = (kDemoIsleH * 64 + 2 * kMargin) * kScale;
constexpr int kIsleGX = kDemoIsleX * 64, kIsleGY = kDemoIsleY * 64;

constexpr uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
constexpr uint32_t kOpenSea = Rgb(20, 50, 120), kNoCluster = Rgb(0, 0, 0);
constexpr uint32_t kAir = Rgb(255, 255, 255), kWater = Rgb(255, 230, 0), kWheels = Rgb(230, 20, 20),
                   kInfantry = Rgb(255, 0, 255), kGroup = Rgb(255, 140, 0);

// Isle-local grid units to grid units.
int GX(int u) { return kIsleGX + u; }
int GY(int v) { return kIsleGY + v; }

uint32_t Shade(const uint8_t (&c)[3], int height) {
  const int f = 130 + std::min(height, 200) * 125 / 200;  // darker low, lighter high
  return Rgb(c[0] * f / 255, c[1] * f / 255, c[2] * f / 255);
}

class RoutesPicture : public DemoIsleWorld {
 protected:
  void DrawTerrain() {
    static const uint8_t kKinds[TK_Count][3] = {{150, 150, 150}, {180, 150, 100}, {90, 170, 70},  {120, 90, 50},
                                                {60, 110, 90},   {250, 250, 250}, {120, 200, 230}, {40, 110, 200},
                                                {10, 40, 120},   {200, 230, 255}};
    for (int py = 0; py < kMapH; ++py)
      for (int px = 0; px < kMapW; ++px) {
        const unsigned gx = GX(px / kScale - kMargin), gy = GY(py / kScale - kMargin);
        const GridCluster* c = grid->get_cluster(gx, gy);
        uint32_t colour = kNoCluster;
        if (c && !c->has_cells()) {
          colour = kOpenSea;
        } else if (c) {
          const GridCell* cell = grid->get_cell(gx, gy);
          const int h = grid->get_height(gx, gy);
          int kind = std::clamp(grid->get_tile_terrain(gx / 2, gy / 2), 0, TK_Count - 1);
          if (cell && cell->water_level > h) kind = cell->water_kind_bits() == 3 ? TK_ShallowWater : TK_Water;
          colour = Shade(kKinds[kind], h);
        }
        pixels[py * kMapW + px] = colour;
      }
  }
  static void ToPixel(int gx, int gy, int* px, int* py) {
    *px = (gx - kIsleGX + kMargin) * kScale;
    *py = (gy - kIsleGY + kMargin) * kScale;
  }
  void Dot(int px, int py, uint32_t colour, int r) {
    for (int y = py - r; y <= py + r; ++y)
      for (int x = px - r; x <= px + r; ++x)
        if (x >= 0 && y >= 0 && x < kMapW && y < kMapH) pixels[y * kMapW + x] = colour;
  }
  void Line(int x0, int y0, int x1, int y1, uint32_t colour) {
    const int n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    for (int i = 0; i <= n; ++i) Dot(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n, colour, 1);
  }
  void Route(const PathPointList& route, uint32_t colour) {
    for (int i = 0; i + 1 < route.count; ++i) {
      int x0, y0, x1, y1;
      ToPixel(route.points[i].x, route.points[i].y, &x0, &y0);
      ToPixel(route.points[i + 1].x, route.points[i + 1].y, &x1, &y1);
      Line(x0, y0, x1, y1, colour);
    }
    int x, y;
    ToPixel(route.points[0].x, route.points[0].y, &x, &y);
    Dot(x, y, colour, 3);
  }
  uint32_t At(int gx, int gy) const {
    int px, py;
    ToPixel(gx, gy, &px, &py);
    return pixels[py * kMapW + px];
  }

  std::vector<uint32_t> pixels = std::vector<uint32_t>(kMapW * kMapH);
};

TEST_F(RoutesPicture, EverySearchOverTheDemoIsle) {
  PathSearch& search = thePathSearch();
  auto air = search.FindAirPath(GX(-40), GY(20), GX(232), GY(110));
  auto water = search.FindWaterPath(GX(-20), GY(112), GX(200), GY(-16));
  auto wheels = search.FindLandPath(GX(40), GY(100), GX(132), GY(98), 2);
  auto infantry = search.FindLandPath(GX(70), GY(30), GX(160), GY(78), 1);
  // An enemy tower in the middle of the isle, 384 units of range: 8 cells of danger.
  Entity* tower = Make(1, Template(25, 1));
  tower->props.range_max = 384;
  tower->props.x = GX(96) * 8 - 65536;
  tower->props.y = GY(64) * 8 - 65536;
  auto group = search.FindGroupPath(0, GX(-40), GY(64), GX(232), GY(64));
  ASSERT_TRUE(air);
  ASSERT_TRUE(water);
  ASSERT_TRUE(wheels);
  ASSERT_TRUE(infantry);
  ASSERT_TRUE(group);

  // Wheels keep off the swamp, which infantry may cross; ships stay in water.
  for (int i = 0; i < wheels->count; ++i)
    EXPECT_NE(grid->get_tile_terrain(wheels->points[i].x / 2, wheels->points[i].y / 2), TK_Swamp) << i;
  for (int i = 1; i + 1 < water->count; ++i) {
    const GridCell* cell = grid->get_cell(water->points[i].x, water->points[i].y);
    EXPECT_TRUE(!cell || cell->water_level > 0) << i;
  }
  // The group route detours: dearer than the straight line of the air search would be.
  EXPECT_GT(group->points[group->count - 1].cost, 8.0f * (GX(232) / 8 - GX(-40) / 8) + 1.0f);

  DrawTerrain();
  for (int r = 0; r < 8 * 8 * kScale; r += 1) {  // the danger disc's rim
    int px, py;
    ToPixel(GX(96), GY(64), &px, &py);
    const float a = static_cast<float>(r) / (8 * 8 * kScale) * 6.2832f;
    Dot(px + static_cast<int>(64 * kScale * std::cos(a)), py + static_cast<int>(64 * kScale * std::sin(a)), kGroup, 0);
  }
  Route(*air, kAir);
  Route(*water, kWater);
  Route(*wheels, kWheels);
  Route(*infantry, kInfantry);
  Route(*group, kGroup);
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/routes.png", kMapW, kMapH, pixels.data()));

  // Known pixels: each route's start, the open sea in a corner, land at the isle's centre.
  EXPECT_EQ(At(air->points[0].x, air->points[0].y), kAir);
  EXPECT_EQ(At(water->points[0].x, water->points[0].y), kWater);
  EXPECT_EQ(At(wheels->points[0].x, wheels->points[0].y), kWheels);
  EXPECT_EQ(At(infantry->points[0].x, infantry->points[0].y), kInfantry);
  EXPECT_EQ(At(group->points[0].x, group->points[0].y), kGroup);
  EXPECT_EQ(At(GX(-60), GY(-60)), kOpenSea);
  const uint32_t centre = At(GX(70), GY(60));
  EXPECT_GT((centre >> 8) & 255, centre & 255) << std::hex << centre;  // green over blue: land
}

}  // namespace
