// The planner over the buildings of the demo mission m1 (the human player's, by tile), its tree
// laid into the tubes net and drawn from above: building areas grey, the headquarters' gold, tube
// tiles cyan, nodes white. The pictures go to build/test-output/editor/tubes_logic_m1*.png: the
// tree as the planner draws it, and its edges routed over the demo isle by the economic AI's
// second searcher.
#include <algorithm>
#include <climits>

#include "TubesFixture.h"
#include "buildings/TubesLogic.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "terrain/DemoIsleGrid.h"

namespace {

constexpr int kScale = 10;
constexpr uint32_t kGround = 0xff203020, kArea = 0xff707070, kHQArea = 0xffc0a030, kTube = 0xff30d0e0,
                   kNode = 0xffffffff;

class TubesLogicPicture : public TubesFixture {
 protected:
  // m1's buildings of the human player by tile, and its headquarters, as the planner takes them.
  void M1Buildings() {
    const std::vector<std::pair<int, int>> tiles = {{4146, 4126}, {4161, 4131}, {4131, 4122}, {4135, 4122},
                                                    {4139, 4122}, {4148, 4122}, {4131, 4118}, {4135, 4118},
                                                    {4139, 4118}, {4148, 4118}, {4152, 4118}, {4121, 4117}};
    for (auto [x, y] : tiles) Building(x, y);
    Building(4144, 4128, 62, "economyhq");
    // The planner takes the buildings outside the net's own scan.
    for (UnitTemplate& t : templates) t.flags = 0;
  }
  std::vector<uint32_t> Draw(const char* name, int* left, int* top, int* w);
};

TEST_F(TubesLogicPicture, TheTreeOverM1sBuildingsAsLaidTubes) {
  M1Buildings();
  TubesLogic logic;
  logic.ScanForBuildings(rec->first_entity);
  ASSERT_NE(logic.graphs, nullptr);
  net->TakePathLogic(&logic, rec->first_entity);
  net->LookWhoIsWithHQ();
  for (Entity* e = rec->first_entity; e; e = e->next) EXPECT_EQ(e->props.tube_connected, 1) << e->props.x;

  int left, top, w;
  const std::vector<uint32_t> px = Draw("tubes_logic_m1.png", &left, &top, &w);
  // The headquarters' centre carries a node; a corner of its area is plain area.
  auto at = [&](int x, int y) { return px[size_t((y - top) * kScale + kScale / 2) * size_t(w) + size_t((x - left) * kScale + kScale / 2)]; };
  EXPECT_EQ(at(4144, 4128), kNode);
  EXPECT_EQ(at(4144 - 2, 4128 - 2), kHQArea);
  EXPECT_EQ(at(left, top), kGround);
}

TEST_F(TubesLogicPicture, TheTreesEdgesRoutedOverTheDemoIsleByTheSecondSearcher) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::unique_ptr<Grid> grid = terraintest::MakeDemoIsleGrid();
  theGrid = grid.get();
  M1Buildings();
  TubesLogic logic;
  logic.ScanForBuildings(rec->first_entity);
  ASSERT_NE(logic.graphs, nullptr);
  std::vector<LogicEdge*> edges;
  for (LogicEdge* e = logic.graphs->edges; e; e = e->next) edges.push_back(e);
  // The aldinium mine stands on the plateau in the west, whose cliffs no tube climbs: only the
  // edge towards it finds no route.
  auto onPlateau = [](const LogicNode* n) { return std::abs(n->x - 4121) <= 5 && std::abs(n->y - 4117) <= 5; };
  for (LogicEdge* e : edges) {
    const bool plateau = onPlateau(e->a) != onPlateau(e->b);
    EXPECT_EQ(logic.BuildConnection(logic.graphs, e, true), !plateau) << e->a->x << "," << e->a->y << " to " << e->b->x << "," << e->b->y;
  }
  // The routes' corners: every other edge is a straight or diagonal run now.
  for (const LogicEdge* e = logic.graphs->edges; e; e = e->next) {
    if (onPlateau(e->a) != onPlateau(e->b)) continue;
    const int dx = std::abs(e->b->x - e->a->x), dy = std::abs(e->b->y - e->a->y);
    EXPECT_TRUE(dx == 0 || dy == 0 || dx == dy) << e->a->x << "," << e->a->y << " " << e->b->x << "," << e->b->y;
  }
  net->TakePathLogic(&logic, rec->first_entity);
  net->LookWhoIsWithHQ();
  for (Entity* e = rec->first_entity; e; e = e->next) EXPECT_EQ(e->props.tube_connected, 1) << e->props.x;
  int left, top, w;
  Draw("tubes_logic_m1_routed.png", &left, &top, &w);
  theGrid = nullptr;
  grid.reset();
  theFileLibrary().UnmountAll();
}

std::vector<uint32_t> TubesLogicPicture::Draw(const char* name, int* outLeft, int* outTop, int* outW) {
  // The picture: the areas' bounding box with a margin of 3 tiles.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (const BuildingArea* a = net->areas; a; a = a->next)
    left = std::min(left, a->left), right = std::max(right, a->right), top = std::min(top, a->top),
    bottom = std::max(bottom, a->bottom);
  left -= 3, top -= 3, right += 3, bottom += 3;
  const int w = (right - left + 1) * kScale, h = (bottom - top + 1) * kScale;
  std::vector<uint32_t> px(size_t(w) * size_t(h), kGround);
  auto tile = [&](int x, int y, uint32_t colour, int inset) {
    for (int py = inset; py < kScale - inset; ++py)
      for (int pxl = inset; pxl < kScale - inset; ++pxl)
        px[size_t((y - top) * kScale + py) * size_t(w) + size_t((x - left) * kScale + pxl)] = colour;
  };
  for (const BuildingArea* a = net->areas; a; a = a->next)
    for (int y = a->top; y <= a->bottom; ++y)
      for (int x = a->left; x <= a->right; ++x) tile(x, y, a->building->TypeId() == 62 ? kHQArea : kArea, 0);
  int tubeTiles = 0;
  for (TubeGroup* g = net->main_groups; g; g = g->next) {
    for (TubeLink* l = g->links; l; l = l->next)
      for (TubePoint* p = l->points; p; p = p->next, ++tubeTiles) tile(p->x, p->y, kTube, 2);
    for (TubeNode* n = g->nodes; n; n = n->next) tile(n->x, n->y, kNode, 3);
  }
  testsupport::WritePng(testsupport::TestOutputDir("editor") + "/" + name, w, h, px.data());
  EXPECT_GT(tubeTiles, 20);
  *outLeft = left, *outTop = top, *outW = w;
  return px;
}

}  // namespace
