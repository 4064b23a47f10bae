// The map editor's terrain tools over land clusters built in memory: colouring and its
// templates, tile detail, water, deposits and their marks, brushes and the undo ring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../terrain/GridFixture.h"
#include "editor/MapEditor.h"
#include "services/TgaImage.h"

namespace {

// Tests the terrain tools on the grid data itself, without windows or drawing. The fixture builds
// one land cluster at height 50, and tests add a neighbour where an edit has to cross the border
// or cover several clusters. Positions come in three scales: a cluster is 8 by 8 cells, 32 by 32
// tiles or 64 by 64 grid points. Most tools return a count, a new state or 0, and -1 when they
// refuse, in which case the earlier state must survive.
constexpr int kCx = 100, kCy = 100;  // the land cluster under test
constexpr int kTx = kCx * 32, kTy = kCy * 32;
// Two grid points make a tile and eight make a cell, so cell (3, 6) starts at kGx + 24, kGy + 48.
constexpr unsigned kGx = kCx * 64, kGy = kCy * 64;

struct EditorTerrain : GridFixture {
  // The base goes first, then the grid, since Land needs a grid to put the cluster in. The editor
  // is reset last so that nothing from an earlier test refers to the old one.
  void SetUp() override {
    GridFixture::SetUp();
    MakeGrid();
    land = Land(kCx, kCy, 50);
    editor().Reset();
  }
  // Land of an isle, as a loaded map has it (a cluster without one looks for its nearest isle
  // whenever it is marked for saving).
  GridCluster* Land(int cx, int cy, int h) {
    GridCluster* c = GridFixture::Land(cx, cy, h);
    c->isle_id = 0;
    return c;
  }
  // The editor outlives the grid, so its settings go back to their defaults here, before the base
  // takes its part down.
  void TearDown() override {
    MapEditor& e = editor();
    e.Reset();
    e.SetColor(255, 255, 255);
    e.colorRadius = 2;
    e.colorFalloff = 4;
    e.detailTexture.clear();
    e.MakeRoundBrush(11, 3);
    GridFixture::TearDown();
  }
  static MapEditor& editor() { return theMapEditor(); }
  // Returned as a vector so that one EXPECT_EQ compares the three channels and prints them when
  // they differ.
  std::vector<uint8_t> Colour(int tx, int ty) const {
    uint8_t rgb[3];
    grid->get_tile_color(unsigned(tx), unsigned(ty), rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }
  GridCluster* land = nullptr;
};

TEST_F(EditorTerrain, ColouringPaintsFullyWithinTheRadiusAndShadesToTheFalloff) {
  // Black makes the blend easy to check: a tile's result is the brush colour times its strength.
  uint8_t black[3] = {0, 0, 0};
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) grid->set_tile_color(unsigned(kTx + x), unsigned(kTy + y), black);
  // The flag is cleared after the black paint, so finding it set later proves that the brush set
  // it.
  for (int i = 0; i < 64; ++i) land->cells[i].flags &= ~kCellColorsDirty;
  MapEditor& e = editor();
  e.SetColor(200, 100, 40);
  e.SetColorFalloff(4);
  e.SetColorRadius(2);
  const int cx = kTx + 16, cy = kTy + 16;
  EXPECT_GT(e.PaintColorAtTile(cx, cy), 0);
  struct Case {
    int dx, dy;
    std::vector<uint8_t> rgb;
  };
  // The strength between the two distances is (falloff - d) / (falloff - radius). At d = 3 it is
  // (4 - 3) / (4 - 2) = 0.5, so 200 becomes 100. At d = 2.83 it is 0.586: 200 gives 117.2 and 100
  // gives 58.6, which round to 117 and 59.
  const Case cases[] = {
      {0, 0, {200, 100, 40}},  // the centre
      {2, 0, {200, 100, 40}},  // on the radius
      {3, 0, {100, 50, 20}},   // halfway between radius and falloff
      {0, -3, {100, 50, 20}},
      {2, 2, {117, 59, 23}},   // 2.83 tiles: 0.586 of the way
      {4, 0, {0, 0, 0}},       // the falloff itself is not reached
      {5, 5, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Colour(cx + c.dx, cy + c.dy), c.rgb) << c.dx << "," << c.dy;
  // The painted cluster is redrawn.
  EXPECT_TRUE(land->cells[0].flags & kCellColorsDirty);

  // Radius and falloff equal: a hard edge, no division by zero.
  e.SetColor(10, 20, 30);
  // Lowering the falloff to 1 pulls the radius down from 2 to 1. The direct neighbour at distance
  // 1 is painted, while the diagonal one at 1.41 keeps the colour of the first stroke.
  e.SetColorFalloff(1);
  EXPECT_EQ(e.colorRadius, 1);
  e.PaintColorAtTile(cx, cy);
  EXPECT_EQ(Colour(cx + 1, cy), (std::vector<uint8_t>{10, 20, 30}));
  EXPECT_EQ(Colour(cx + 1, cy + 1), (std::vector<uint8_t>{200, 100, 40}));
  // The world position of the centre tile paints it.
  float wx, wz;
  // A tile spans two grid points, so 2 * tile + 1 is its middle and rounding cannot push the
  // position into a neighbour.
  grid->grid_to_world_float(unsigned(cx + 5) * 2 + 1, unsigned(cy) * 2 + 1, &wx, &wz);
  e.SetColor(1, 2, 3);
  // Falloff 0 takes the radius to 0 as well, which leaves the centre tile alone; the return value
  // 1 is the number of tiles painted.
  e.SetColorFalloff(0);
  EXPECT_EQ(e.PaintColor(wx, wz), 1);
  EXPECT_EQ(Colour(cx + 5, cy), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(EditorTerrain, RadiusAndFalloffStayOrderedAndChannelsCapped) {
  MapEditor& e = editor();
  struct Step {
    bool radius;
    int value;
    int wantRadius, wantFalloff;
  };
  // The steps build on each other from radius 2 and falloff 4. The value just set wins and moves
  // the other one if needed: radius 9 lifts falloff 6 to 9, and falloff 3 pulls the radius down to
  // 3. -5 becomes 0, and 99 is cut to the maximum.
  const Step steps[] = {
      {false, 6, 2, 6},  {true, 9, 9, 9},  {false, 3, 3, 3}, {true, 1, 1, 3},
      {true, -5, 0, 3},  {false, 99, 0, MapEditor::kMaxColorDistance},
  };
  e.colorRadius = 2;
  e.colorFalloff = 4;
  for (const Step& s : steps) {
    if (s.radius)
      e.SetColorRadius(s.value);
    else
      e.SetColorFalloff(s.value);
    EXPECT_EQ(e.colorRadius, s.wantRadius) << s.value;
    EXPECT_EQ(e.colorFalloff, s.wantFalloff) << s.value;
  }
  e.SetColor(300, -4, 17);
  // The word holds red from bit 16, green from bit 8 and blue at the bottom: 300 is capped to 255,
  // -4 becomes 0 and 17 stays.
  EXPECT_EQ(e.colorWord, (255u << 16) + 17u);
}

TEST_F(EditorTerrain, ColourTemplatesRoundTripAndRefuseNamesThatAreNotPlain) {
  MapEditor& e = editor();
  e.SetColor(12, 34, 56);
  ASSERT_EQ(e.SaveColorTemplate("dusk"), 0);
  EXPECT_EQ(dir.ReadFile("data/editor/templates/coloring/dusk.tpl"), "12\n34\n56\n");
  EXPECT_EQ(e.colouringTemplates.Find("dusk"), 0);
  // The colour is cleared in between, so the value found afterwards must have come from the file.
  e.SetColor(0, 0, 0);
  ASSERT_EQ(e.LoadColorTemplate("dusk"), 0);
  EXPECT_EQ(e.colorWord, (12u << 16) + (34u << 8) + 56u);

  // Separators, a colon, two dots and an empty name are refused both for saving and for loading. A
  // fresh log for each name makes sure that this very name was reported.
  for (const char* bad : {"..\\dusk", "a/b", "..", "", "c:x"}) {
    LogCapture log;
    EXPECT_EQ(e.SaveColorTemplate(bad), -1) << bad;
    EXPECT_EQ(e.LoadColorTemplate(bad), -1) << bad;
    EXPECT_NE(log.Text().find("plain names only"), std::string::npos) << bad;
  }
  EXPECT_EQ(e.colorWord, (12u << 16) + (34u << 8) + 56u);

  struct Case {
    const char* text;
    bool ok;
    int rgb[3];
  };
  // The format is three lines with one whole number each. Carriage returns and a missing last line
  // end are accepted, and values are cut to 0..255. Too few lines, several numbers on a line, text
  // and anything after the third line are refused.
  const Case cases[] = {
      {"1\n2\n3\n", true, {1, 2, 3}},       {"1\r\n2\r\n3", true, {1, 2, 3}},
      {"300\n-4\n255\n", true, {255, 0, 255}}, {"1\n2\n", false, {}},
      {"1 2 3\n", false, {}},               {"x\n2\n3\n", false, {}},
      {"1\n2\n3\nrest", false, {}},         {"", false, {}},
  };
  for (const Case& c : cases) {
    int rgb[3] = {-1, -1, -1};
    const std::string t = c.text;
    EXPECT_EQ(MapEditor::ParseColorTemplate(reinterpret_cast<const uint8_t*>(t.data()), t.size(), rgb), c.ok) << t;
    if (c.ok) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[k], c.rgb[k]) << t;
    }
  }
  // A file too long to be a template is refused without reading it whole.
  dir.WriteFile("data/editor/templates/coloring/big.tpl", std::string(5000, '7'));
  EXPECT_EQ(e.LoadColorTemplate("big"), -1);
  // The scan finds dusk and big, so it lists files by name without checking that they parse.
  EXPECT_EQ(e.ScanColorTemplates(), 2);
}

TEST_F(EditorTerrain, TileDetailDirectionOnlyForLowDetailTilesAndDetailTextures) {
  MapEditor& e = editor();
  // The pointer leads into the grid, so it sees what the toggles below do to the tile.
  GridTile* t = grid->get_tile(kTx + 3, kTy + 4);
  *t = 0x0004;
  // The tile does not have the low detail flag yet, so turning it is refused. The toggles return
  // the new state, and after the detail toggle the same call gives 1.
  EXPECT_EQ(e.ToggleTileDirection(kTx + 3, kTy + 4), -1);
  EXPECT_EQ(e.ToggleTileDetail(kTx + 3, kTy + 4), 1);
  EXPECT_EQ(e.ToggleTileDirection(kTx + 3, kTy + 4), 1);
  EXPECT_EQ(*t, 0x0004 | MapEditor::kTileLowDetail | kTileDiagonal);
  // 100 * 32 + 3 = 3203 and 100 * 32 + 4 = 3204: the readout counts tiles over the whole map.
  EXPECT_EQ(e.TileReadout(kTx + 3, kTy + 4), "Current tile: 3203, 3204 (low detail, direction 1)");
  EXPECT_EQ(e.ToggleTileDetail(-1, 0), -1);

  // The loader is replaced by one that returns a fixed number, so no texture file is needed.
  SetGridTextureLoader([](const char*, const char*, int) { return 7; });
  grid->set_detail_mode(1);
  e.detailTexture = "1stone";
  ASSERT_EQ(e.SetTileDetailTexture(kTx + 3, kTy + 4), 0);
  EXPECT_STREQ(grid->get_tile_detail(kTx + 3, kTy + 4), "1stone");
  e.detailTexture.clear();
  ASSERT_EQ(e.SetTileDetailTexture(kTx + 3, kTy + 4), 0);
  // With an empty texture name the tool removes the tile's detail, and index 255 stands for none.
  EXPECT_EQ(grid->get_tile_detail_index(kTx + 3, kTy + 4), 255);
}

TEST_F(EditorTerrain, WaterAutoLevelFloodsCellsWithALowSample) {
  Land(kCx + 1, kCy, 30);  // a second cluster wholly below the level
  // Cell (2, 3) covers the points 16 to 23 and 24 to 31, so this is its far corner. One low sample
  // there must be enough to flood the cell, and a scan that stopped one short would miss it.
  SetHeight(land, 2 * 8 + 7, 3 * 8 + 7, 39);  // the last sample of cell (2, 3)
  SetHeight(land, 4 * 8, 4 * 8, 40);          // 40 is not below 40
  land->cell(5, 5)->water_level = 40;         // dry land loses its old water
  for (int i = 0; i < 64; ++i) land->cells[i].flags &= ~kCellHeightsDirty;
  // One flooded cell in the first cluster plus the 64 of the second. The cell that lost its old
  // water is not counted.
  EXPECT_EQ(editor().AutoLevelWater(), 1 + 64);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(land->cell(i, j)->water_level, i == 2 && j == 3 ? 40 : 0) << i << "," << j;
      // Cells whose water did not change are marked for redrawing too.
      EXPECT_TRUE(land->cell(i, j)->flags & kCellHeightsDirty);
    }
  EXPECT_EQ(grid->get_cluster_at(kCx + 1, kCy)->cell(7, 7)->water_level, 40);
}

TEST_F(EditorTerrain, DepositsSetAndClearTheirMarks) {
  MapEditor& e = editor();
  const unsigned gx = kGx + 8 * 3 + 2, gy = kGy + 8 * 6 + 5;  // cell (3, 6)
  GridCell* cell = land->cell(3, 6);
  // Deposits are set in steps of 100, so 5 means 500, and the 7 below shows as 700 in the readout.
  ASSERT_EQ(e.SetCellDeposit(gx, gy, MapEditor::kIron, 5), 0);
  EXPECT_EQ(e.CountResourceMarks(gx, gy, MapEditor::kIron), 1);
  ASSERT_EQ(e.SetCellDeposit(gx, gy, MapEditor::kIron, 7), 0);  // not new: no second mark
  EXPECT_EQ(e.CountResourceMarks(gx, gy, MapEditor::kIron), 1);
  ASSERT_EQ(e.SetCellDeposit(gx, gy, MapEditor::kAldinium, 2), 0);
  EXPECT_EQ(e.CountResourceMarks(gx, gy, MapEditor::kAldinium), 1);
  // -1 leaves the iron at 700. The aldinium now lies between two steps: the readout shows it as
  // 200 and gives the exact 150.5 in brackets.
  land->set_deposits(3, 6, -1.0f, 150.5f);  // some aldinium mined
  e.SelectDepositCell(gx, gy);
  EXPECT_EQ(e.DepositReadout(), "Current square: Iron: 700, Aldinium: 200 (I: 700.0000, A: 150.5000)");

  // Iron marks on all 16 tiles (as a loaded map may have them) and a tile's own atile.
  for (uint32_t k = 0; k < 16; ++k) {
    const int index = land->add_atile(e.ironSet.entries[k].c_str());
    // The low four bits of a node pick one of the cell's 16 tiles, two bits per axis, and the
    // atile's index starts at bit 7. For k = 6 the bits are 2 and 1.
    cell->add_atile_node(new AtileNode{nullptr, (k & 3) | (k >> 2) << 2 | uint32_t(index) << 7});
  }
  const int rock = land->add_atile("rock_edge");
  cell->add_atile_node(new AtileNode{nullptr, 1u | uint32_t(rock) << 7});
  ASSERT_EQ(e.SetCellDeposit(gx, gy, MapEditor::kIron, 0), 0);
  EXPECT_EQ(e.CountResourceMarks(gx, gy, MapEditor::kIron), 0);
  EXPECT_EQ(e.CountResourceMarks(gx, gy, MapEditor::kAldinium), 1);
  int left = 0;
  for (const AtileNode* a = cell->atiles; a; a = a->next) ++left;
  // Clearing the iron leaves the aldinium mark and rock_edge, so marks are told apart by their
  // atile and foreign ones survive.
  EXPECT_EQ(left, 2);
  EXPECT_EQ(land->find_atile("iron_0000"), -1);  // released with its last mark
  EXPECT_EQ(e.DepositReadout(), "Current square: Iron: 0, Aldinium: 200 (I: 0.0000, A: 150.5000)");
  // No cell there.
  EXPECT_EQ(e.SetCellDeposit(0, 0, MapEditor::kIron, 3), -1);
}

TEST_F(EditorTerrain, UndoRingKeepsTheLast32EditsAcrossClusters) {
  Land(kCx + 1, kCy, 50);
  MapEditor& e = editor();
  // The block covers the offsets 62 to 65, and 64 is where the neighbour begins, so a single edit
  // touches both clusters.
  const unsigned x0 = kGx + 62, y0 = kGy + 10;  // four columns in each cluster
  // Besides the block itself this checks the point just right of it, which must keep its 50; an
  // undo that wrote too wide would change it.
  auto heightsAre = [&](int h) {
    for (unsigned i = 0; i < 4; ++i)
      for (unsigned j = 0; j < 3; ++j)
        if (grid->get_height(x0 + i, y0 + j) != h) return false;
    return grid->get_height(x0 + 4, y0) == 50;
  };
  for (int edit = 1; edit <= 33; ++edit) {
    // The snapshot is taken before the heights change, so undoing edit n brings back what edit n -
    // 1 wrote.
    ASSERT_EQ(e.SaveUndo(int(x0), int(y0), 4, 3), 0);
    for (unsigned i = 0; i < 4; ++i)
      for (unsigned j = 0; j < 3; ++j) *grid->get_height_ptr(x0 + i, y0 + j) = uint8_t(60 + edit);
  }
  ASSERT_TRUE(heightsAre(93));
  GridCell* right = grid->get_cell(x0 + 3, y0);
  // The flag is cleared so that finding it set after the undo shows that the undo marks the
  // neighbour's cell as well.
  right->flags &= ~kCellHeightsDirty;
  ASSERT_EQ(e.Undo(), 0);
  EXPECT_TRUE(heightsAre(92));
  EXPECT_TRUE(right->flags & kCellHeightsDirty);
  EXPECT_EQ(right->highest, 92);  // heights recomputed
  // Edit n writes 60 + n, so 33 edits end at 93. The ring holds 32 snapshots, so 32 undos lead
  // back to 93 - 32 = 61, and the original 50 is out of reach.
  for (int k = 2; k <= 32; ++k) ASSERT_EQ(e.Undo(), 0) << k;
  EXPECT_TRUE(heightsAre(61));  // the first edit's snapshot was overwritten
  EXPECT_EQ(e.Undo(), -1);
  EXPECT_TRUE(heightsAre(61));
  // The redos run over the same 32 entries and end at 93 again; one more is refused.
  for (int k = 1; k <= 32; ++k) ASSERT_EQ(e.Redo(), 0) << k;
  EXPECT_TRUE(heightsAre(93));
  EXPECT_EQ(e.Redo(), -1);
  // A new edit after an undo forgets what could be redone.
  ASSERT_EQ(e.Undo(), 0);
  ASSERT_EQ(e.SaveUndo(int(x0), int(y0), 4, 3), 0);
  EXPECT_EQ(e.Redo(), -1);
  EXPECT_EQ(e.SaveUndo(int(x0), int(y0), 0, 3), -1);
  EXPECT_EQ(e.SaveUndo(0, 0, 16384, 16384), -1);  // not a quarter of a gigabyte
}

TEST_F(EditorTerrain, BrushFromAn8BitPictureTurnsBothWays) {
  // An 8-bit picture is written as greyscale, type 3, and any other depth as true colour, type 2.
  // The bytes count up from 1 and the rows are stored top down, so the mask's order can be read
  // from its values.
  auto writeTga = [&](const char* name, int bits, int w, int h) {
    TgaHeader hd;
    hd.imageType = bits == 8 ? 3 : 2;
    hd.width = uint16_t(w);
    hd.height = uint16_t(h);
    hd.bitsPerPixel = uint8_t(bits);
    hd.descriptor = TgaHeader::kTopDown;
    TgaImage img;
    img.Create(hd);
    for (size_t i = 0; i < img.PixelBytes(); ++i) img.Pixels()[i] = uint8_t(i + 1);
    GridFixture::MakeDirs("data\\editor\\brushes");
    ASSERT_EQ(img.Save((std::string("data\\editor\\brushes\\") + name + ".tga").c_str()), TgaImage::kOk);
  };
  writeTga("wedge", 8, 3, 2);
  writeTga("colour", 24, 3, 2);
  MapEditor& e = editor();
  ASSERT_EQ(e.LoadBrush("wedge"), 0);
  EXPECT_EQ(e.brushName, "wedge");
  EXPECT_EQ(e.brushMask, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // True turns clockwise: the rows 1 2 3 and 4 5 6 become 4 1, 5 2 and 6 3, and width and height
  // change places.
  e.TurnBrush(true);
  EXPECT_EQ(e.brushWidth, 2);
  EXPECT_EQ(e.brushHeight, 3);
  EXPECT_EQ(e.brushMask, (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
  // The first turn back restores the picture and the second goes one step further, so the result
  // differs from both earlier ones.
  e.TurnBrush(false);
  e.TurnBrush(false);
  EXPECT_EQ(e.brushMask, (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
  e.TurnBrush(true);
  EXPECT_EQ(e.brushMask, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(e.brushWidth, 3);

  // Refused are a 24-bit picture, a missing file and two names with a path in them. The checks
  // after the loop show that a failed load leaves the current brush in place.
  for (const char* bad : {"colour", "missing", "..\\wedge", "brushes/wedge"}) {
    LogCapture log;
    EXPECT_EQ(e.LoadBrush(bad), -1) << bad;
    EXPECT_FALSE(log.Text().empty()) << bad;
  }
  EXPECT_EQ(e.brushName, "wedge");
  EXPECT_EQ(e.brushMask.size(), 6u);
}

}  // namespace
