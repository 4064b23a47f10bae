// The tubes-net files: the chunk layout, a byte-identical round trip, where the reader looks, and
// broken files refused whole.
#include <cstring>
#include <functional>

#include "TubesFixture.h"
#include "platform/fs/Fs.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"
#include "terrain/Grid.h"

namespace {

// Drives the nets and building plan files from both sides. Some tests let the net save and read
// its chunks back one by one, others build a file with WriteNets and let LoadPaths judge it. The
// net under test belongs to player 0, so its file names end in 0, and everything happens in the
// temporary program directory.
class TubesNetFiles : public TubesFixture {
 protected:
  void SetUp() override {
    TubesFixture::SetUp();
    // The empty files bring the directories into being before a writer opens a file in them.
    dir.WriteFile("save/work/keep", "");
    dir.WriteFile("data/maps/m/keep", "");
  }
  void TearDown() override {
    // A test may have pointed theGrid at a Grid on its own stack, which is gone by now, so the
    // pointer is cleared before the base class deletes the net and the entities.
    theGrid = nullptr;
    TubesFixture::TearDown();
  }
  std::vector<int32_t> Ints(ChunkFileReader& r, ChunkEntry* e) {
    // The entry size is in bytes: 16 bytes give four values.
    std::vector<int32_t> v(e->size / 4);
    EXPECT_EQ(r.ReadEntry(v.data(), e), 0);
    return v;
  }
  // A nets file made chunk by chunk.
  void WriteNets(const char* where, const char* name, uint32_t type, uint32_t version,
                 const std::vector<std::pair<uint32_t, std::vector<int32_t>>>& chunks) {
    ChunkFileWriter w(where, name);
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_TRUE(w.IsOpen());
    w.SetType(type);
    w.SetVersion(version);
    for (const auto& [id, v] : chunks) ASSERT_EQ(w.WriteChunk(id, uint32_t(v.size() * 4), v.data()), 0);
    ASSERT_EQ(w.Finish(), 0);
  }
};

TEST_F(TubesNetFiles, OneLinkLayout) {
  net->LaySegment(2, 3, 6, 3, nullptr, nullptr);
  // The argument picks the file: 0 writes the main groups to eaipaths, 1 the plan groups to
  // eaipthpl.
  ASSERT_EQ(net->SavePaths(0), 0);
  ChunkFileReader r("save\\work", "eaipaths0");
  ASSERT_TRUE(r.IsOpen());
  EXPECT_EQ(r.GetType(), 0xF800u);
  EXPECT_EQ(r.GetVersion(), 0x10000u);
  ChunkEntry* e = r.NextEntry(nullptr);
  ASSERT_EQ(e->id, 0xF801u);
  EXPECT_EQ(e->size, 16u);
  // The start node was made last, so it heads the list: index 0.
  EXPECT_EQ(Ints(r, e), (std::vector<int32_t>{2, 3, 6, 3}));
  e = r.NextEntry(e);
  ASSERT_EQ(e->id, 0xF802u);
  // The link count, then the points of all links together: one link over the tiles x = 2 to 6,
  // which is five points.
  EXPECT_EQ(Ints(r, e), (std::vector<int32_t>{1, 5}));
  e = r.NextEntry(e);
  ASSERT_EQ(e->id, 0xF803u);
  // A link is a pair of node indices, a before b: a is node 1 at (6, 3), b is node 0 at (2, 3).
  EXPECT_EQ(Ints(r, e), (std::vector<int32_t>{1, 0}));
  e = r.NextEntry(e);
  ASSERT_EQ(e->id, 0xF804u);
  // Five points of two 4-byte values each; they run from a to b, hence from x = 6 down to 2.
  EXPECT_EQ(e->size, 40u);
  EXPECT_EQ(Ints(r, e), (std::vector<int32_t>{6, 3, 5, 3, 4, 3, 3, 3, 2, 3}));
  EXPECT_EQ(r.NextEntry(e), nullptr);
}

TEST_F(TubesNetFiles, SaveLoadSaveIsIdentical) {
  BuildingBase* hq = Building(5, 2, 62, "hq");
  BuildingBase* mine = Building(15, 2);
  net->AddBuilding(hq);
  net->AddBuilding(mine);
  // Joins the facing borders of the two areas, x = 7 and x = 13; the next tube crosses this one at
  // (10, 2).
  net->LaySegment(7, 2, 13, 2, nullptr, nullptr);
  net->LaySegment(10, 0, 10, 9, nullptr, nullptr);
  net->LaySegment(0, 12, 20, 14, nullptr, nullptr);
  ASSERT_EQ(net->SavePaths(0), 0);
  // Kept in memory because the second save goes to the same file name.
  const std::string first = dir.ReadFile("save/work/eaipaths0");

  TubesNet loaded(rec);
  // Scanned before loading, so that the building areas are known when the nodes come in.
  loaded.ScanForBuildings();
  loaded.LoadPaths(0);
  ASSERT_NE(loaded.main_groups, nullptr);
  for (TubeNode* n = loaded.main_groups->nodes; n; n = n->next) EXPECT_EQ(n->changed, 1);
  // The buildings hang on their centre nodes again, and the headquarters is found.
  loaded.LookWhoIsWithHQ();
  // Only the loaded net has looked for the headquarters in this test, so the mark comes from the
  // loaded links.
  EXPECT_EQ(mine->props.tube_connected, 1);
  ASSERT_EQ(loaded.SavePaths(0), 0);
  EXPECT_EQ(dir.ReadFile("save/work/eaipaths0"), first);
  // The node and link lists come back in the saved order.
  TubeNode* a = net->main_groups->nodes;
  TubeNode* b = loaded.main_groups->nodes;
  for (; a && b; a = a->next, b = b->next) EXPECT_TRUE(a->x == b->x && a->y == b->y);
  // The loop stops at the shorter list; both pointers are null only if the lists are equally long.
  EXPECT_EQ(a, b);
}

TEST_F(TubesNetFiles, WhereTheyAreWrittenAndRead) {
  // No tubes: no file, and an old game's file goes, so that its tubes do not come back.
  dir.WriteFile("save/work/eaipaths0", "old");
  dir.WriteFile("save/work/eaibldpl0", "old");
  EXPECT_EQ(net->SavePaths(0), 0);
  EXPECT_FALSE(pfs::Exists("save\\work\\eaipaths0"));
  // No old plan file was put there, so this checks just that none is made.
  EXPECT_EQ(net->SavePaths(1), 0);
  EXPECT_FALSE(pfs::Exists("save\\work\\eaipthpl0"));
  EXPECT_EQ(net->SaveBuildingPlans(), 0);
  EXPECT_FALSE(pfs::Exists("save\\work\\eaibldpl0"));

  // Player 3: "save\work" wins over the mission directory.
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = &grid;
  // A single node without links is a complete file: with both counts 0 the two link chunks may be
  // absent.
  WriteNets("data\\maps\\m", "eaipaths3", 0xF800, 0x10000, {{0xF801, {1, 1}}, {0xF802, {0, 0}}});
  TubesNet three(thePlayerTable().get(3));
  three.LoadPaths(0);
  ASSERT_NE(three.main_groups, nullptr);
  EXPECT_EQ(three.main_groups->nodes->x, 1);
  WriteNets("save\\work", "eaipaths3", 0xF800, 0x10000, {{0xF801, {7, 7}}, {0xF802, {0, 0}}});
  // The mission file still holds (1, 1), so x = 7 shows which file was read, and that a second
  // load replaces the first net.
  three.LoadPaths(0);
  ASSERT_NE(three.main_groups, nullptr);
  EXPECT_EQ(three.main_groups->nodes->x, 7);
}

TEST_F(TubesNetFiles, BuildingPlan) {
  BuildingBase* a = Building(5, 2);
  a->props.direction = 6;
  net->AddBuildingToPlan(a);
  net->AddBuildingToPlan(Building(9, 9, 51, ""));  // an empty class name is not written
  EXPECT_EQ(net->SaveBuildingPlans(), 0);
  ChunkFileReader r("save\\work", "eaibldpl0");
  ASSERT_TRUE(r.IsOpen());
  EXPECT_EQ(r.GetType(), 0xF701u);
  ChunkEntry* e = r.NextEntry(nullptr);
  ASSERT_EQ(e->id, 0xF702u);
  char name[16] = {};
  // Seven letters and the closing zero.
  ASSERT_EQ(e->size, 8u);
  r.ReadEntry(name, e);
  EXPECT_STREQ(name, "factory");
  e = r.NextEntry(e);
  ASSERT_EQ(e->id, 0xF703u);
  // Direction first, then the centre as a tile, not in world units.
  EXPECT_EQ(Ints(r, e), (std::vector<int32_t>{6, 5, 2}));
  EXPECT_EQ(r.NextEntry(e), nullptr);
}

TEST_F(TubesNetFiles, BrokenFilesAreRefusedWhole) {
  using Chunks = std::vector<std::pair<uint32_t, std::vector<int32_t>>>;
  // Two nodes, so the valid indices are 0 and 1, and the three points between them. With counts
  // {1, 3} and the link {0, 1} they would make a sound file; the link cases below each depart from
  // that.
  const std::vector<int32_t> nodes = {0, 0, 2, 0}, pts = {0, 0, 1, 0, 2, 0};
  struct Case {
    const char* what;
    uint32_t type, version;
    Chunks chunks;
    const char* line;  // in the log; null: no line
  } cases[] = {
      {"wrong type", 0xF700, 0x10000, {{0xF801, nodes}}, nullptr},
      {"wrong version", 0xF800, 0x20000, {{0xF801, nodes}}, nullptr},
      {"node index outside the table", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, {1, 3}}, {0xF803, {0, 2}}, {0xF804, pts}}, "outside the node table"},
      {"negative node index", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, {1, 3}}, {0xF803, {-1, 0}}, {0xF804, pts}}, "outside the node table"},
      {"missing link chunk", 0xF800, 0x10000, {{0xF801, nodes}, {0xF802, {2, 3}}, {0xF803, {0, 1}}, {0xF804, pts}},
       "end chunk is missing"},
      {"reordered link chunks", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, {1, 3}}, {0xF804, pts}, {0xF803, {0, 1}}}, "end chunk is missing"},
      {"missing count chunk", 0xF800, 0x10000, {{0xF801, nodes}}, "link count chunk"},
      {"node chunk of a wrong size", 0xF800, 0x10000, {{0xF801, {0, 0, 2}}, {0xF802, {0, 0}}}, "node chunk"},
      {"point count not matching", 0xF800, 0x10000,
       {{0xF801, nodes}, {0xF802, {1, 4}}, {0xF803, {0, 1}}, {0xF804, pts}}, "point count"},
      {"huge link count", 0xF800, 0x10000, {{0xF801, nodes}, {0xF802, {0x7FFFFFFF, 0}}}, "end chunk is missing"},
      {"node off the map", 0xF800, 0x10000, {{0xF801, {0, -5}}, {0xF802, {0, 0}}}, "outside the map"},
      {"empty node chunk", 0xF800, 0x10000, {{0xF801, {}}, {0xF802, {0, 0}}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteNets("save\\work", "eaipaths0", c.type, c.version, c.chunks);
    net->LaySegment(0, 5, 3, 5, nullptr, nullptr);  // what was there goes either way
    // Cleared after laying the tube, so that the text searched below comes from LoadPaths alone.
    log.Reset();
    net->LoadPaths(0);
    EXPECT_EQ(net->main_groups, nullptr);
    if (c.line)
      EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    else
      EXPECT_EQ(log.Text().find("eaipaths0"), std::string::npos) << log.Text();
  }
  // A missing file leaves the net empty too.
  dir.WriteFile("save/work/eaipaths0", "");
  // The file now has no bytes and thus no header; the tube laid here must still go.
  net->LaySegment(0, 5, 3, 5, nullptr, nullptr);
  net->LoadPaths(0);
  EXPECT_EQ(net->main_groups, nullptr);
}

}  // namespace
