// The view's drawing tools in the running program, in m1 (pictures under build/test-output/screens):
// the path tool (V opens it, a Shift-click and two more clicks on the ground and a right click make
// a path drawn with its points and dashes, user_path.png, and a click on the path sends the selected
// tank along it; the tank selected by a click shows its ring, selected_ring.png), and a tube line
// drawn from a building's tube button (tube_plan.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/HudTextKeys.h"
#include "gui/MessageLines.h"
#include "gui/UserPath.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/EventActions.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "scenario/GameOptions.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "screens/UserPathTool.h"
#include "services/TextDatabase.h"
#include "support/GameHarness.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

namespace {

constexpr int kKeyV = 47, kKeyShift = 42;
// The command of a building panel's tube button.
constexpr int kConnectTubes = 0x2000075;

// The local player's tank drawn last frame, or else any own unit drawn.
// The tank on the open sand south-west of the base that stands furthest west of its row (m1 puts it
// at 672, 262): the tanks inside the base have no room for a path around them.
Entity* DrawnOwnTank() {
  PlayerTable& players = thePlayerTable();
  Entity* any = nullptr;
  Entity* tank = nullptr;
  auto away = [](const Entity* e) {
    const float dx = e->props.x - 672.0f, dz = e->props.y - 262.0f;
    return dx * dx + dz * dz;
  };
  for (Entity* e = players.records[players.local_player].first_entity; e; e = e->next) {
    int x, y;
    if (!e->IsUnit() || !e->tmpl || e->tmpl->kind != TEMPLATE_UNIT || !testsupport::GameHarness::EntityBox(e, &x, &y))
      continue;
    if (e->tmpl->name.find("tank") != std::string::npos && (!tank || away(e) < away(tank))) tank = e;
    if (!any) any = e;
  }
  return tank ? tank : any;
}

// Open dry ground under the mouse: no entity, no window, no water.
bool DryGroundUnderMouse() {
  const PickResults& pick = thePickResults();
  if (!pick.CursorGroundValid || pick.HoverEntity || theGuiManager().IsMouseOverWindow() || !theGrid) return false;
  const float x = pick.CursorGround.x, z = pick.CursorGround.z;
  return theGrid->height_at(x, z) <= theGrid->ground_height_at(x, z) + 0.01f;
}

// Whether a pixel shows something else: the pictures are taken seconds apart on the game's own
// clock, and the day's light and the weather move the whole scene a level or two meanwhile.
bool Differs(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 12) return true;
  return false;
}

int ChangedAround(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h, int cx, int cy) {
  int n = 0;
  for (int y = cy - 6; y <= cy + 6; ++y)
    for (int x = cx - 6; x <= cx + 6; ++x)
      if (x >= 0 && y >= 0 && x < w && y < h &&
          Differs(a[size_t(y) * size_t(w) + size_t(x)], b[size_t(y) * size_t(w) + size_t(x)]))
        ++n;
  return n;
}

// From the main menu into m1, its briefing over; the camera then stays where the player leaves it:
// a selection neither centres it nor turns the unit camera on, so what is drawn on the ground stays
// where it was drawn on the screen.
bool StartM1(testsupport::GameHarness& game) {
  if (!game.EnterDemoMission()) return false;
  theGameOptions().stratcam = 0;
  theGameOptions().cam_center = 1;
  game.MouseTo(game.width() / 2, game.height() / 2);
  game.Passes(10);
  return true;
}

// A picture of the entity from close above, the camera put back where it was afterwards; during
// the close frame, at() may project points of the world onto the screen.
template <class F = void (*)()>
std::vector<uint32_t> CloseViewOf(testsupport::GameHarness& game, const Entity* e, const std::string& name,
                                  F at = [] {}) {
  GameView& view = theGameView();
  CameraState saved;
  view.SaveCameraState(&saved);
  const float x = float(e->props.x), z = float(e->props.y);
  const float p[3] = {x, theGrid->height_at(x, z), z};
  view.SetCameraPosition(x - 40.0f * std::sin(view.yaw), z - 40.0f * std::cos(view.yaw), 70.0f);
  AimCameraAtPoint(p, nullptr, nullptr);
  game.MouseTo(12, 12);
  game.Passes(3);
  at();
  std::vector<uint32_t> px = game.Picture(name);
  view.RestoreCameraState(saved);
  game.Passes(2);
  return px;
}

TEST(UserPathProgram, APathDrawnInM1TakesTheSelectedTank) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  const int W = game.width(), H = game.height();
  ASSERT_TRUE(StartM1(game)) << "state " << int(theGameState) << "\n" << game.Log();

  Entity* tank = DrawnOwnTank();
  ASSERT_NE(tank, nullptr) << "no own unit on the screen";
  int tx = 0, ty = 0;
  ASSERT_TRUE(testsupport::GameHarness::EntityBox(tank, &tx, &ty));

  // V opens the tool.
  game.Tap(kKeyV);
  UserPathTool& tool = theUserPathTool();
  ASSERT_EQ(tool.pathMode, kPathModeIdle);

  // Three points of dry open ground around the tank, apart from it and from each other.
  std::vector<std::pair<int, int>> points;
  for (int r = 90; r <= 240 && points.size() < 3; r += 30)
    for (int a = 0; a < 16 && points.size() < 3; ++a) {
      const int px = tx + int(float(r) * std::cos(0.3927f * float(a)));
      const int py = ty + int(float(r) * std::sin(0.3927f * float(a)));
      if (px < 12 || py < 12 || px >= W - 12 || py >= H - 60) continue;
      bool apart = true;
      for (auto [qx, qy] : points) apart = apart && std::hypot(px - qx, py - qy) >= 80.0;
      if (!apart) continue;
      game.MouseTo(px, py);
      game.Passes(1);
      if (DryGroundUnderMouse()) points.push_back({px, py});
    }
  ASSERT_EQ(points.size(), 3u) << "no room for a path around the tank";

  // A Shift-click starts the path, two clicks go on with it, a right click ends it.
  game.Key(kKeyShift, true);
  game.Click(points[0].first, points[0].second);
  game.Key(kKeyShift, false);
  EXPECT_EQ(tool.pathMode, kPathModeDrawing);
  game.Click(points[1].first, points[1].second);
  game.Click(points[2].first, points[2].second);
  ASSERT_NE(tool.editedPath, nullptr);
  EXPECT_EQ(tool.editedPath->points.size(), 3u);
  game.Click(W / 2, H / 2, 1);
  EXPECT_EQ(tool.pathMode, kPathModeIdle);
  EXPECT_EQ(tool.editedPath, nullptr);
  ASSERT_EQ(theUserPaths().Count(), 1);
  UserPath* path = theUserPaths().paths[0];
  ASSERT_EQ(path->points.size(), 3u);

  // The path is drawn while the tool is open: its points show against the same view without it,
  // and between them its dashes, which move along the path (one spacing in two seconds of game
  // time): pictures a second apart, then one without the path.
  game.MouseTo(12, 12);
  game.Passes(2);
  std::vector<std::vector<uint32_t>> shown;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) game.Passes(25);
    shown.push_back(game.Picture(i == 0 ? std::string("user_path.png") : "user_path_" + std::to_string(i) + ".png"));
  }
  game.Tap(kKeyV);
  ASSERT_EQ(tool.pathMode, kPathModeOff);
  game.Passes(2);
  const std::vector<uint32_t> hidden = game.Picture("user_path_hidden.png");
  for (auto [px, py] : points) EXPECT_GT(ChangedAround(shown[0], hidden, W, H, px, py), 8) << px << "," << py;
  // Along each segment, away from its points, some pixels change in some picture (a dash of the
  // mission's dash texture passed), and never all of them in one (dashes, not one band).
  EXPECT_GE(tool.texPathDash, 0);
  for (size_t seg = 0; seg + 1 < points.size(); ++seg) {
    const auto [ax, ay] = points[seg];
    const auto [bx, by] = points[seg + 1];
    std::vector<bool> ever(71, false);
    for (const std::vector<uint32_t>& picture : shown) {
      int changed = 0;
      for (int k = 15; k <= 85; ++k) {
        const size_t i = size_t(ay + (by - ay) * k / 100) * size_t(W) + size_t(ax + (bx - ax) * k / 100);
        const bool differs = Differs(picture[i], hidden[i]);
        changed += differs;
        if (differs) ever[size_t(k - 15)] = true;
      }
      EXPECT_LT(changed, 71) << "segment " << seg << " is drawn as one band";
    }
    EXPECT_TRUE(std::find(ever.begin(), ever.end(), true) != ever.end()) << "no dash on segment " << seg;
  }
  game.Tap(kKeyV);
  ASSERT_EQ(tool.pathMode, kPathModeIdle);

  // The tank selected by a click on it stands in its ring, the mission's "selection" texture laid on
  // the ground: in a close view from above, where the ring lies the ground turns green against the
  // same view before the click (selected_ring.png). The body, longer than its footprint, hides the
  // ring but for its near arc.
  const std::vector<uint32_t> plain = CloseViewOf(game, tank, "unselected_ring.png");
  ASSERT_TRUE(testsupport::GameHarness::EntityBox(tank, &tx, &ty));
  game.Click(tx, ty);
  game.Passes(2);
  ASSERT_EQ(theViewInput().SelectedEntity, tank) << "the click on the tank did not select it";
  // The unit panel opened at the mouse may lie over the path: it goes aside for the click.
  if (theHud().objectPanel) theHud().objectPanel->Show(false);
  {
    std::vector<std::pair<int, int>> ringPoints;
    const std::vector<uint32_t> ringed = CloseViewOf(game, tank, "selected_ring.png", [&] {
      const float side = std::fmax(6.0f, float(std::max(tank->tmpl->footprint.length, tank->tmpl->footprint.width)));
      const float r = side * 0.45f;  // the ring's middle lies at 0.9 of the half side
      ringPoints.clear();
      for (int a = 0; a < 32; ++a) {
        const float wx = tank->props.x + r * std::cos(0.19635f * float(a));
        const float wz = tank->props.y + r * std::sin(0.19635f * float(a));
        float sx, sy, depth;
        if (ProjectToScreen(Vec3{wx, theGrid->height_at(wx, wz), wz}, &sx, &sy, &depth) && sx >= 0 && sy >= 0 &&
            sx < float(W) && sy < float(H))
          ringPoints.push_back({int(sx), int(sy)});
      }
    });
    auto greener = [](uint32_t c) { return int(c >> 8 & 0xff) - std::max(int(c >> 16 & 0xff), int(c & 0xff)); };
    int green = 0;
    std::string seen;
    for (auto [px, py] : ringPoints) {
      const size_t i = size_t(py) * size_t(W) + size_t(px);
      green += greener(ringed[i]) > greener(plain[i]) + 30;
      seen += testsupport::Format(" %d,%d:%06x/%06x", px, py, ringed[i] & 0xffffff, plain[i] & 0xffffff);
    }
    EXPECT_GE(green, 4) << "no selection ring round the tank:" << seen;
  }
  bool onPath = false;
  std::string misses;
  for (int k = 0; k < 20 && !onPath; ++k) {
    // Along the first segment, then the second, away from their points.
    const int seg = k / 10, i = 1 + k % 10 * 8 / 10;
    const int px = points[seg].first + (points[seg + 1].first - points[seg].first) * i / 10;
    const int py = points[seg].second + (points[seg + 1].second - points[seg].second) * i / 10;
    game.MouseTo(px, py);
    game.Passes(1);
    if (tool.hoverPath != path || tool.hoverPoint || thePickResults().HoverEntity ||
        theGuiManager().IsMouseOverWindow()) {
      misses += testsupport::Format(" (%d,%d): path %d point %d entity %d window %d;", px, py, tool.hoverPath == path,
                                    tool.hoverPoint != nullptr, thePickResults().HoverEntity != nullptr,
                                    theGuiManager().IsMouseOverWindow());
      continue;
    }
    onPath = true;
    theMessageLines().Clear();
    game.Click(px, py);
  }
  ASSERT_TRUE(onPath) << "the path is not under the mouse anywhere between its points:" << misses;
  const std::string full = theTextDatabase().GetText("pw_fullpath");
  const std::vector<std::string> lines = theMessageLines().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), full), lines.end()) << (lines.empty() ? "" : lines.back());
  ASSERT_EQ(path->groups.size(), 1u);
  EXPECT_EQ(path->groups[0]->GetUnit(0), tank);
  EXPECT_GE(theLocalGroupOrders().IndexOf(path->groups[0]), 0);
  EXPECT_TRUE(tank->props.flags & kEntityFlagInGroupOrder);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);  // sent along, the tank left the selection

  // A close view of the first segment, its dashes pointing the way (user_path_close.png).
  GameView& view = theGameView();
  const UserPathPoint* a = path->points[0];
  const UserPathPoint* b = path->points[1];
  const float mid[3] = {(a->x + b->x) / 2, theGrid->height_at((a->x + b->x) / 2, (a->z + b->z) / 2), (a->z + b->z) / 2};
  view.SetCameraPosition(mid[0] - 60.0f * std::sin(view.yaw), mid[2] - 60.0f * std::cos(view.yaw), 50.0f);
  AimCameraAtPoint(mid, nullptr, nullptr);
  game.MouseTo(12, 12);
  game.Passes(3);
  game.Picture("user_path_close.png");

  EXPECT_EQ(game.Close(), 0);
}

TEST(TubeLineProgram, ALineDrawnFromABuildingShowsOnTheGround) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  const int W = game.width(), H = game.height();
  int x = 0, y = 0;
  ASSERT_TRUE(StartM1(game)) << "state " << int(theGameState) << "\n" << game.Log();

  // m1's tutorial keeps the panels' buttons locked until its first turn ends; the locks go here as
  // they do then.
  ClearTutorialLocks();
  // An own building of the tube net on the screen, selected by a click; its panel's tube button.
  const char* tubeText = GetCommandText(kConnectTubes);
  ASSERT_NE(tubeText, nullptr);
  PlayerTable& players = thePlayerTable();
  Entity* building = nullptr;
  int bx = 0, by = 0;
  for (Entity* e = players.records[players.local_player].first_entity; e && !building; e = e->next) {
    if (!e->IsBuilding() || !e->tmpl || !(e->tmpl->flags & kTemplateFlagTubeNet) ||
        !testsupport::GameHarness::EntityBox(e, &bx, &by) || bx < 60 || by < 60 || bx > W - 200 || by > H - 120)
      continue;
    DeselectEntity();
    game.Click(bx, by);
    game.Passes(3);
    if (theViewInput().SelectedEntity == e && game.FindWidget(tubeText)) building = e;
  }
  ASSERT_NE(building, nullptr) << "no own tube building on the screen took a click";
  ASSERT_TRUE(game.FindText(tubeText, &x, &y));
  game.Click(x, y);
  game.Passes(2);
  TubesNet* net = LocalTubesNet();
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->drawing, 1) << "the tube button started no plan";

  // The mouse over open ground beside the building draws the plan's one segment out.
  bool drawn = false;
  int cx = 0, cy = 0;
  for (int r = 80; r <= 200 && !drawn; r += 20)
    for (int a = 0; a < 8 && !drawn; ++a) {
      cx = bx + int(float(r) * std::cos(0.785f * float(a)));
      cy = by + int(float(r) * std::sin(0.785f * float(a)));
      if (cx < 12 || cy < 12 || cx >= W - 12 || cy >= H - 80) continue;
      game.MouseTo(cx, cy);
      game.Passes(2);
      const TubeDrawSegment* s = net->draw_segments;
      drawn = net->drawing == 2 && s && !s->next && !theGuiManager().IsMouseOverWindow() &&
              std::abs(s->x1 - s->x0) + std::abs(s->y1 - s->y0) >= 3;
    }
  ASSERT_TRUE(drawn) << "the plan did not follow the mouse over the ground";
  game.Passes(2);
  const std::vector<uint32_t> plan = game.Picture("tube_plan.png");
  // The segment's ends, tile centres on the ground, on the screen.
  const TubeDrawSegment ends = *net->draw_segments;
  float sx[2], sy[2];
  for (int k = 0; k < 2; ++k) {
    float wx = 0, wz = 0, depth = 0;
    theGrid->grid_to_world_float(unsigned(k ? ends.x1 : ends.x0) * 2, unsigned(k ? ends.y1 : ends.y0) * 2, &wx, &wz);
    wx += 8, wz += 8;
    ASSERT_TRUE(ProjectToScreen(Vec3{wx, theGrid->height_at(wx, wz), wz}, &sx[k], &sy[k], &depth));
  }
  // A right click drops the plan; the line goes with it.
  game.Click(cx, cy, 1);
  game.Passes(2);
  EXPECT_EQ(net->draw_segments, nullptr);
  game.MouseTo(cx, cy);
  game.Passes(2);
  const std::vector<uint32_t> dropped = game.Picture("tube_plan_dropped.png");
  // Along the line (buildings may hide some of it), the plan's pixels differ from the view without.
  int along = 0;
  for (int k = 1; k < 20; ++k)
    along += ChangedAround(plan, dropped, W, H, int(sx[0] + (sx[1] - sx[0]) * float(k) / 20.0f),
                           int(sy[0] + (sy[1] - sy[0]) * float(k) / 20.0f)) > 0;
  EXPECT_GE(along, 5) << "the line from (" << sx[0] << "," << sy[0] << ") to (" << sx[1] << "," << sy[1]
                      << ") is not drawn";

  EXPECT_EQ(game.Close(), 0);
}

}  // namespace
