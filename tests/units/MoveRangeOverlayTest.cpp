// The move-range overlay painted from hand-filled range maps into the grid's 128 x 128 range
// texture on headless OpenGL, read back from its slot: the blues of the attacks still possible,
// the refusal colours and where each cell lands. The picture of a whole map goes to
// build/test-output/units/move_range.png, and those of the aircraft and ship searches on synthetic
// maps to range_air.png and range_ship.png.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/CrTexture.h"
#include "render/cr.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/RangeMap.h"
#include "units/RangeSearch.h"
#include "units/ProfileUnits.h"
#include "units/UnitBase.h"

using namespace d3d7;

namespace {

constexpr uint32_t kClear = 0;
constexpr uint32_t Blue(uint32_t b) { return 56u << 24 | b; }
constexpr uint32_t kBlue100 = Blue(100), kBlue244 = Blue(244);
constexpr uint32_t kGreen = 56u << 24 | 144u << 8, kRed = 56u << 24 | 144u << 16;
constexpr int kSide = 128;

uint32_t Channel(uint32_t texel, uint32_t mask) {
  if (!mask) return 0;
  const uint32_t v = (texel & mask) >> std::countr_zero(mask);
  const int bits = std::popcount(mask);
  return bits >= 8 ? v >> (bits - 8) : v * 255 / ((1u << bits) - 1);
}

class MoveRangeOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    GlInfo info;
    ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
    system = std::make_unique<ScopedSystem>(GlSystem(GlMode::Headless));
    buffer = testsupport::StartDevice(64, 64);
    ASSERT_GE(buffer, 0);
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    slot = grid->range_texture;
    ASSERT_NE(crTGetEntry(slot), nullptr);
    type.move_type = 3;
    unit.tmpl = &type;
    unit.BindSharedWorkBuffers();
    std::memset(static_cast<void*>(unit.range_map), 0, sizeof(RangeCell) * kRangeMapCells);
    // The map is shared with every unit: forget the budget an earlier search recorded for it.
    RecordRangeBudget(unit.range_map, RangeBudgets());
    // Budgets 270 AP and 675 energy: a cell stores what is left of them, in tenths.
    unit.props.ap = 300;
    unit.props.ap_per_move = 2;
    unit.props.energy = 700;
    unit.props.energy_per_move = 5;
    unit.props.ap_per_attack = 40;
    unit.props.energy_per_attack = 30;
  }
  void TearDown() override {
    unit.tmpl = nullptr;
    grid.reset();
    crTFreeGroup(CR_TGROUP_MISSION);
    if (buffer >= 0) crFreeVertexBuffer(buffer);
    crShutdown();
    system.reset();
  }
  RangeCell& Cell(int x, int y) { return unit.range_map[x * kRangeMapSide + y]; }
  void Reach(int x, int y, int slot, int ap, int energy) {
    Cell(x, y).ap[slot] = static_cast<uint16_t>(ap);
    Cell(x, y).energy[slot] = static_cast<uint16_t>(energy);
  }
  // The texture as ARGB words, rows top-down.
  std::vector<uint32_t> Texture() {
    std::vector<uint32_t> out(kSide * kSide, 0);
    TextureEntry* e = crTGetEntry(slot);
    SurfaceDesc d;
    if (!e || Failed(e->surface->Lock(nullptr, &d, lock::ReadOnly | lock::Wait)) || !d.surface) {
      ADD_FAILURE() << "cannot read the range texture back";
      return out;
    }
    const PixelFormat& f = e->format.format;
    const int bpp = e->format.bytesPerPixel;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint32_t t = 0;
        std::memcpy(&t, static_cast<const uint8_t*>(d.surface) + size_t(y) * size_t(d.pitch) + size_t(x * bpp), size_t(bpp));
        out[size_t(y * kSide + x)] = Channel(t, f.aMask) << 24 | Channel(t, f.rMask) << 16 | Channel(t, f.gMask) << 8 |
                                     Channel(t, f.bMask);
      }
    e->surface->Unlock(nullptr);
    return out;
  }
  // Cell (x, y) is painted at column y + 1, row 101 - x.
  static uint32_t At(const std::vector<uint32_t>& t, int x, int y) { return t[size_t((101 - x) * kSide + y + 1)]; }

  std::unique_ptr<ScopedSystem> system;
  std::unique_ptr<Grid> grid;
  int buffer = -1, slot = -1;
  UnitTemplate type;
  UnitBase unit;
  testsupport::TempProgramDir dir;
};

TEST_F(MoveRangeOverlay, BluesByAttacksAndRefusals) {
  // With 300 AP and a budget of 270, a stored 1000 is 130 AP left: 3 attacks of 40.
  Reach(50, 50, 0, 2700, 6750);   // where the unit stands: 4 and more
  Reach(10, 70, 0, 1000, 5000);   // 3
  Reach(20, 20, 0, 600, 5000);    // 2
  Reach(20, 21, 0, 200, 5000);    // 1
  Reach(20, 22, 0, 50, 5000);     // none
  Reach(20, 23, 0, 1000, 400);    // 3 by points, 2 by energy (65 of 30 each)
  Reach(20, 24, 0, 600, 9000);    // 2, but the slot with the most points has 1 by energy
  Reach(20, 24, 3, 1000, 100);
  Cell(30, 30).marks[2] = 1 << 10;  // the range was cut here
  Cell(30, 31).marks[1] = 1 << 10;  // the last slot's mark counts
  Cell(30, 31).marks[6] = 3 << 10;
  Cell(30, 32).marks[1] = 2 << 10 | 0x3FF;  // the search state beside it is not a mark
  Reach(30, 33, 0, 500, 0);                 // no energy: not reachable, no mark
  Cell(30, 34).marks[0] = 0x3FF;

  unit.DrawMoveRange(slot);
  const std::vector<uint32_t> t = Texture();
  struct Case {
    int x, y;
    uint32_t colour;
  } cases[] = {
      {50, 50, kBlue100}, {10, 70, kBlue244}, {20, 20, kBlue100}, {20, 21, kBlue244}, {20, 22, kBlue100},
      {20, 23, kBlue100}, {20, 24, kBlue244}, {30, 30, kGreen},   {30, 31, kRed},     {30, 32, kRed},
      {30, 33, kClear},   {30, 34, kClear},   {0, 0, kClear},
  };
  for (const Case& c : cases) EXPECT_EQ(At(t, c.x, c.y), c.colour) << c.x << " " << c.y;
  // Cell (10, 70) is the pixel at column 71, row 91; the border around the map stays clear.
  EXPECT_EQ(t[91 * kSide + 71], kBlue244);
  EXPECT_EQ(t[0], kClear);
  EXPECT_EQ(t[127 * kSide + 127], kClear);

  // The same 130 AP left against other attack costs.
  const struct {
    int apAttack;
    uint32_t colour;
  } costs[] = {{65, kBlue100}, {130, kBlue244}, {131, kBlue100}, {0, kBlue100}};
  for (const auto& c : costs) {
    unit.props.ap_per_attack = c.apAttack;
    unit.DrawMoveRange(slot);
    EXPECT_EQ(At(Texture(), 10, 70), c.colour) << c.apAttack;
  }
  // Without attack costs every reachable cell is the same blue.
  const std::vector<uint32_t> free = Texture();
  for (int y : {20, 21, 22, 23, 24}) EXPECT_EQ(At(free, 20, y), kBlue100) << y;
  EXPECT_EQ(At(free, 30, 31), kRed);

  // Water units plan on 25 cells: a budget of 150 leaves 155 AP on the cell that had 35.
  unit.props.ap_per_attack = 40;
  type.unit_type = UNIT_WATER;
  unit.DrawMoveRange(slot);
  EXPECT_EQ(At(Texture(), 20, 22), kBlue244);
  // A map a search built on 45 cells keeps that budget's bands, whatever the unit's class.
  const std::vector<uint32_t> shortBands = Texture();
  RecordRangeBudget(unit.range_map, GetRangeBudgets(&unit, kRangeCellsLong));
  unit.DrawMoveRange(slot);
  EXPECT_EQ(At(Texture(), 20, 22), kBlue100);
  EXPECT_NE(Texture(), shortBands);
  RecordRangeBudget(unit.range_map, RangeBudgets());

  // No move cost: the texture is only cleared. A slot of the texture table's end or beyond, or
  // none, is not painted.
  unit.props.ap_per_move = 0;
  unit.DrawMoveRange(slot);
  EXPECT_EQ(At(Texture(), 50, 50), kClear);
  unit.DrawMoveRange(-1);
  unit.DrawMoveRange(CR_TEXTURE_SLOTS);
}

TEST_F(MoveRangeOverlay, PictureOfAHandFilledMap) {
  // A square range whose budget falls by 6 AP per ring, with a blocked building and the cells the
  // distance cap cut around it.
  for (int x = 0; x < kRangeMapSide; ++x)
    for (int y = 0; y < kRangeMapSide; ++y) {
      const int d = std::max(std::abs(x - 50), std::abs(y - 50));
      const bool building = x >= 60 && x <= 70 && y >= 30 && y <= 45;
      if (building)
        Cell(x, y).marks[0] = 3 << 10;
      else if (d <= 40)
        Reach(x, y, (x + y) & 7, 2700 - 60 * d, 6750);
      else if (d <= 42)
        Cell(x, y).marks[4] = 1 << 10;
    }
  unit.DrawMoveRange(slot);
  const std::vector<uint32_t> t = Texture();
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/move_range.png", kSide, kSide, t.data()));
  EXPECT_EQ(At(t, 50, 50), kBlue100);  // 4 and more attacks up to ring 23
  EXPECT_EQ(At(t, 50, 77), kBlue244);  // ring 27: 3
  EXPECT_EQ(At(t, 50, 18), kBlue100);  // ring 32: 2
  EXPECT_EQ(At(t, 88, 50), kBlue244);  // ring 38: 1
  EXPECT_EQ(At(t, 65, 40), kRed);
  EXPECT_EQ(At(t, 50, 91), kGreen);
  EXPECT_EQ(At(t, 50, 95), kClear);
}

// The overlay of a real search: an aircraft among three others hovering, and a ship beside an
// island. Reachable cells are blue, the cells the cap cut are green for the aircraft (points to
// spare) and red for the ship (ships know only marks 10 and 11).
TEST_F(MoveRangeOverlay, PicturesOfTheAirAndShipSearches) {
  auto isBlue = [](uint32_t t) { return t == kBlue100 || t == kBlue244; };
  auto points = [](UnitBase& u, int ap, int energy) {
    u.props.ap_per_move = 1;
    u.props.ap = ap;
    u.props.energy_per_move = 5;
    u.props.energy = energy;
    u.props.ap_per_attack = 40;
    u.props.energy_per_attack = 30;
    u.BindSharedWorkBuffers();
  };
  UnitTemplate airType;
  airType.move_type = 0;
  airType.footprint.length = airType.footprint.width = 18;
  testsupport::SyntheticAircraft air;
  air.tmpl = &airType;
  points(air, 600, 3000);
  for (int d = -1; d <= 1; ++d)
    for (int e = -1; e <= 1; ++e)
      for (auto [x, y] : {std::pair{70, 50}, std::pair{40, 65}, std::pair{30, 30}}) air.blocked.push_back({x + d, y + e});
  air.ComputeMoveRange();
  air.DrawMoveRange(slot);
  std::vector<uint32_t> t = Texture();
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/range_air.png", kSide, kSide, t.data()));
  EXPECT_TRUE(isBlue(At(t, 50, 50)));
  EXPECT_TRUE(isBlue(At(t, 75, 50)));  // behind another aircraft
  EXPECT_EQ(At(t, 70, 50), kClear);    // under it: never tried
  EXPECT_EQ(At(t, 70, 48), kRed);      // beside it the body does not fit
  EXPECT_EQ(At(t, 50, 95), kGreen);    // cut by the cap
  EXPECT_EQ(At(t, 50, 97), kClear);

  UnitTemplate shipType;
  shipType.move_type = 6;
  shipType.footprint.length = 27;
  shipType.footprint.width = 9;
  testsupport::SyntheticShip ship;
  ship.tmpl = &shipType;
  points(ship, 1000, 5000);
  for (int x = 0; x < kRangeMapSide; ++x)
    for (int y = 0; y < kRangeMapSide; ++y)
      if ((x - 72) * (x - 72) + (y - 62) * (y - 62) <= 100 || (x >= 20 && x <= 24 && y >= 35 && y <= 80))
        ship.blocked.push_back({x, y});
  ship.ComputeMoveRange();
  ship.DrawMoveRange(slot);
  t = Texture();
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/range_ship.png", kSide, kSide, t.data()));
  EXPECT_TRUE(isBlue(At(t, 50, 50)));
  EXPECT_TRUE(isBlue(At(t, 80, 75)));  // round the island
  EXPECT_EQ(At(t, 72, 62), kClear);    // inland: never tried
  EXPECT_EQ(At(t, 62, 62), kRed);      // the shore refuses the hull
  EXPECT_EQ(At(t, 50, 95), kRed);      // cut by the cap
  EXPECT_EQ(At(t, 50, 97), kClear);
}

}  // namespace
