/*
 * Writes small grey TGA images into a temporary program directory and checks what UnitProjection
 * makes of them: extents, the value at a cell per direction, return codes and log lines. Each test
 * gets a fresh fixture, but within a test the same projection is loaded again and again, so later
 * checks also show that a new load replaces the earlier result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/LogCapture.h"
#include "support/TestSupport.h"
#include "units/UnitProjection.h"

namespace {

using Pixels = std::vector<uint8_t>;

// An uncompressed grey TGA of w x h pixels, rows top-down.
std::vector<uint8_t> GreyTga(int w, int h, const Pixels& pixels) {
  // The TGA header takes 18 bytes; those left at zero mean no image ID and no colour map, so
  // pixels start right after it.
  std::vector<uint8_t> f(18 + pixels.size(), 0);
  std::copy(pixels.begin(), pixels.end(), f.begin() + 18);
  // Type 3 is uncompressed greyscale. Width and height are stored low byte first, and bit 0x20
  // puts the first row at the top.
  f[2] = 3;
  f[12] = uint8_t(w), f[13] = uint8_t(w >> 8);
  f[14] = uint8_t(h), f[15] = uint8_t(h >> 8);
  f[16] = 8;
  f[17] = 0x20;
  return f;
}

struct Footprints : ::testing::Test {
  testsupport::TempProgramDir dir;
  LogCapture log;
  UnitProjection p;

  // Writes proj.tga, the file that load reads when its second argument is false, and returns
  // load's result: 0 on success, -1 on refusal.
  int Load(const char* object, int w, int h, const Pixels& pixels) {
    dir.WriteFile(std::string("data/objects/") + object + "/proj.tga", GreyTga(w, h, pixels));
    return p.load((std::string("data\\objects\\") + object).c_str(), false);
  }
};

TEST_F(Footprints, ExtentsAreDifferencesAndHeightsQuarters) {
  // Rows and columns 1 to 3 are covered, so width and depth are 3 - 1 = 2, not the count of 3.
  Pixels img(25, 0);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) img[r * 5 + c] = 40;
  ASSERT_EQ(Load("block", 5, 5, img), 0);
  EXPECT_EQ(p.get_size(), 5);
  EXPECT_EQ(p.width, 2u);
  EXPECT_EQ(p.depth, 2u);
  EXPECT_EQ(p.height, 10u);  // (40 + 3) / 4
  EXPECT_EQ(p.extent, 10u);
  EXPECT_EQ(p.map2, nullptr);
  EXPECT_EQ(log.Count("UnitProjection::load: data\\objects\\block (2x2x10)\n"), 1);

  img[12] = 255;  // the highest value stays as it is
  ASSERT_EQ(Load("block", 5, 5, img), 0);
  // Quartering would have given (255 + 3) / 4 = 64.
  EXPECT_EQ(p.height, 255u);
  EXPECT_EQ(p.extent, 255u);

  ASSERT_EQ(Load("empty", 5, 5, Pixels(25, 0)), 0);
  EXPECT_EQ(p.width + p.depth + p.height, 3u);
}

TEST_F(Footprints, SecondSquareServesTheDiagonalFacings) {
  // Two 16 x 16 squares stacked: even directions read the upper one, odd directions the lower.
  Pixels img(16 * 32, 0);
  img[2 * 16 + 3] = 8;        // straight: row 2, column 3
  img[(16 + 5) * 16 + 6] = 9;  // diagonal: row 5, column 6
  ASSERT_EQ(Load("tall", 16, 32, img), 0);
  ASSERT_NE(p.map2, nullptr);
  EXPECT_EQ(p.get_value(0, 3, 2), 8);
  EXPECT_EQ(p.get_value(1, 3, 2), 0);
  EXPECT_EQ(p.get_value(1, 6, 5), 9);
  EXPECT_EQ(p.get_value(0, 6, 5), 0);
}

TEST_F(Footprints, QuarterTurnsOfOneSquare) {
  // N = 4, only row 1, column 0 covered. Per direction the (x, y) that reads it.
  Pixels img(4 * 8, 0);
  img[1 * 4 + 0] = 7;
  img[16 + 1 * 4 + 0] = 7;
  ASSERT_EQ(Load("one", 4, 8, img), 0);
  // Each step of two directions takes the hit from (x, y) to (y, 3 - x): (0, 1), (1, 3), (3, 2),
  // (2, 0).
  const struct {
    int direction, x, y;
  } hits[] = {{0, 0, 1}, {2, 1, 3}, {4, 3, 2}, {6, 2, 0}, {1, 0, 1}, {3, 1, 3}, {5, 3, 2}, {7, 2, 0}};
  for (const auto& h : hits) {
    // Runs one cell past each edge, where the value must be 0.
    for (int y = -1; y <= 4; ++y)
      for (int x = -1; x <= 4; ++x)
        EXPECT_EQ(p.get_value(h.direction, x, y), (x == h.x && y == h.y) ? 7 : 0)
            << "direction " << h.direction << " at " << x << "," << y;
  }
  EXPECT_EQ(p.get_value(8, 0, 1), 0);
  EXPECT_EQ(p.get_value(9, 0, 1), 0);
  EXPECT_EQ(p.get_value(-2, 0, 1), 0);
}

TEST_F(Footprints, ShipyardsHaveFixedExtents) {
  // By its pixels this image would measure 4 x 4 x 1.
  ASSERT_EQ(Load("Big_ShipYard2", 5, 5, Pixels(25, 4)), 0);
  EXPECT_EQ(p.width, 101u);
  EXPECT_EQ(p.depth, 175u);
  EXPECT_EQ(p.height, (223u + 3) / 4);
}

TEST_F(Footprints, ShortAndMissingImages) {
  // Shorter than wide: refused before anything is read past the pixels.
  ASSERT_EQ(Load("short", 8, 5, Pixels(40, 1)), -1);
  EXPECT_EQ(p.map, nullptr);
  EXPECT_EQ(p.get_size(), 0);
  EXPECT_EQ(p.get_value(0, 0, 0), 0);
  EXPECT_EQ(log.Count("UnitProjection::load: cannot load projection: data\\objects\\short\n"), 1);

  // Between one and two squares: the straight map only, and a line that says why.
  ASSERT_EQ(Load("cut", 8, 12, Pixels(96, 1)), 0);
  EXPECT_EQ(p.get_size(), 8);
  EXPECT_EQ(p.map2, nullptr);
  EXPECT_EQ(p.get_value(1, 0, 0), 0);
  EXPECT_EQ(log.Count("UnitProjection::load: data\\objects\\cut has 12 rows, 16 needed for the diagonal map\n"), 1);

  // A colour picture is no footprint.
  std::vector<uint8_t> colour = GreyTga(2, 2, Pixels(12, 9));
  // Twelve bytes are 2 x 2 pixels of three bytes, so the colour data is complete.
  colour[2] = 2, colour[16] = 24;
  dir.WriteFile("data/objects/colour/proj.tga", colour);
  EXPECT_EQ(p.load("data\\objects\\colour", false), -1);

  EXPECT_EQ(p.load("data\\objects\\nothing", true), -1);
  EXPECT_EQ(log.Count("cannot load projection: data\\objects\\nothing\n"), 1);
  EXPECT_EQ(p.width + p.depth + p.height, 3u);
}

TEST_F(Footprints, SecondFileOfTheShipyard) {
  // Only proj2.tga exists here, so loading with false must fail.
  dir.WriteFile("data/buildings/yard/proj2.tga", GreyTga(3, 3, Pixels(9, 12)));
  ASSERT_EQ(p.load("data\\buildings\\yard", true), 0);
  EXPECT_EQ(p.get_value(4, 2, 2), 12);
  EXPECT_EQ(p.load("data\\buildings\\yard", false), -1);
}

}  // namespace
