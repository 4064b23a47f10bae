// The landing mask of an aircraft over the coast of the demo isle, for a person to look at:
// build/test-output/units/landing_mask.png. Red: terrain no aircraft lands on; green: every axis
// open; yellow: some axes open; grey: closed by the body near a blocked cell; blue: the place
// FindLandingPlace chose; white: the aircraft.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/ObjectFactory.h"
#include "support/PngWriter.h"
#include "units/DemoIsleWorld.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"

namespace {

constexpr int kPx = 6;  // pixels per cell
constexpr int kSide = kExitMaskSize * kPx;
constexpr uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
constexpr uint32_t kRed = Rgb(200, 40, 40), kGreen = Rgb(40, 200, 60), kYellow = Rgb(230, 210, 40),
                   kGrey = Rgb(70, 70, 70), kBlue = Rgb(40, 90, 255), kWhite = Rgb(255, 255, 255);

class LandingMaskPicture : public DemoIsleWorld {};

TEST_F(LandingMaskPicture, AircraftOverTheCoast) {
  UnitTemplate* t = Template(16, TEMPLATE_UNIT);
  t->move_type = MOVE_AIR;
  t->unit_type = UNIT_AIR;
  t->footprint.length = t->footprint.width = 24;
  auto* plane = Make<AircraftUnit>(0, t);
  // Over the western shore of the isle: sea on one side, land on the other.
  const int wx = (kDemoIsleX * 64 + 8) * 8 - kGridWorldHalf, wy = (kDemoIsleY * 64 + 64) * 8 - kGridWorldHalf;
  plane->SetPosition(wx, wy, 0, true, false);
  int x = 0, y = 0, dir = 0;
  const bool found = plane->FindLandingPlace(&x, &y, &dir);
  ASSERT_TRUE(found);

  std::vector<uint32_t> pixels(kSide * kSide);
  ExitMaskRows m = AttackInterface::ExitMask();
  auto cellColour = [&](int i, int j) {
    const uint32_t w = m[i][j];
    const int kind = static_cast<int>((w & kExitTerrainMask) >> kExitTerrainShift);
    const int slope = static_cast<int>((w & kExitSlopeMask) >> kExitSlopeShift);
    if (kind > 6 || slope > 2) return kRed;
    const uint32_t axes = w & kExitBits;
    return axes == kExitBits ? kGreen : axes ? kYellow : kGrey;
  };
  const int fi = kExitMaskCentre + (x - plane->props.x) / 6, fj = kExitMaskCentre + (y - plane->props.y) / 6;
  int land = 0, sea = 0;
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      uint32_t c = cellColour(i, j);
      land += c == kGreen;
      sea += c == kRed;
      if (i == fi && j == fj) c = kBlue;
      if (i == kExitMaskCentre && j == kExitMaskCentre) c = kWhite;
      // x to the right, y up.
      for (int py = 0; py < kPx; ++py)
        for (int px = 0; px < kPx; ++px) pixels[(kSide - 1 - (j * kPx + py)) * kSide + i * kPx + px] = c;
    }
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/landing_mask.png", kSide, kSide,
                                    pixels.data()));
  EXPECT_GT(land, 0);
  EXPECT_GT(sea, 0);
  auto at = [&](int i, int j) { return pixels[(kSide - 1 - (j * kPx + kPx / 2)) * kSide + i * kPx + kPx / 2]; };
  EXPECT_EQ(at(fi, fj), kBlue);
  EXPECT_EQ(at(kExitMaskCentre, kExitMaskCentre), kWhite);
}

}  // namespace
