// The path tool in the running program: in m1, V opens it, a Shift-click and two more clicks on the
// ground and a right click make a path (user_path.png under build/test-output/screens), and a click
// on the path sends the selected tank along it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "gui/UserPath.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "scenario/GameOptions.h"
#include "screens/GameView.h"
#include "screens/UserPathTool.h"
#include "services/TextDatabase.h"
#include "support/GameHarness.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

namespace {

constexpr int kKeyV = 47, kKeyShift = 42;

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

int ChangedAround(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h, int cx, int cy) {
  int n = 0;
  for (int y = cy - 6; y <= cy + 6; ++y)
    for (int x = cx - 6; x <= cx + 6; ++x)
      if (x >= 0 && y >= 0 && x < w && y < h && (a[size_t(y) * size_t(w) + size_t(x)] & 0xffffff) !=
                                                    (b[size_t(y) * size_t(w) + size_t(x)] & 0xffffff))
        ++n;
  return n;
}

TEST(UserPathProgram, APathDrawnInM1TakesTheSelectedTank) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  testsupport::GameHarness game;
  std::string why;
  if (!game.Start(800, 600, &why)) GTEST_SKIP() << why;
  const int W = game.width(), H = game.height();
  int x = 0, y = 0;
  auto clickTextUntil = [&](const char* text, auto done) { return game.ClickTextUntil(text, done, &x, &y); };
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(clickTextUntil("Single player", [&] { return game.FindText("demo", &x, &y); }));
  ASSERT_TRUE(clickTextUntil("demo", [] { return theGameState != GS_MainMenu; }));
  game.stepMs = 250;
  ASSERT_TRUE(game.PassesUntil(400, [] {
    return theGameState == GS_InGame && theMissionLoader().currentMission == "m1" && !BriefingPlayer::IsActive() &&
           theFrameDriver().firstFrameDone;
  })) << "state " << int(theGameState) << "\n"
      << game.Log();
  game.stepMs = 40;
  // The camera stays where the player leaves it: selecting the tank neither centres it nor turns
  // the unit camera on, so the path stays where it was drawn on the screen.
  theGameOptions().stratcam = 0;
  theGameOptions().cam_center = 1;
  game.MouseTo(W / 2, H / 2);
  game.Passes(10);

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

  // The path is drawn while the tool is open: its points show against the same view without it.
  game.MouseTo(12, 12);
  game.Passes(2);
  const std::vector<uint32_t> shown = game.Picture("user_path.png");
  game.Tap(kKeyV);
  ASSERT_EQ(tool.pathMode, kPathModeOff);
  game.Passes(2);
  const std::vector<uint32_t> hidden = game.Picture("user_path_hidden.png");
  for (auto [px, py] : points) EXPECT_GT(ChangedAround(shown, hidden, W, H, px, py), 8) << px << "," << py;
  game.Tap(kKeyV);
  ASSERT_EQ(tool.pathMode, kPathModeIdle);

  // The tank selected by a click on it, then a click on the path's first segment sends it along.
  ASSERT_TRUE(testsupport::GameHarness::EntityBox(tank, &tx, &ty));
  game.Click(tx, ty);
  game.Passes(2);
  ASSERT_EQ(theViewInput().SelectedEntity, tank) << "the click on the tank did not select it";
  // The unit panel opened at the mouse may lie over the path: it goes aside for the click.
  if (theHud().objectPanel) theHud().objectPanel->Show(false);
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

  EXPECT_EQ(game.Close(), 0);
}

}  // namespace
