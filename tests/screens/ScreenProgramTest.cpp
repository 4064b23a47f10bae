// The program on screen, in-process: the main menu with its logo, the options, single-player and
// tutorial pages, the demo campaign's first mission with the HUD, and the click path that selects
// the own tank, moves it and orders an attack; and two new games in one run. Pictures go to
// build/test-output/screens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "objects/Entity.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "scenario/GameStateStruct.h"
#include "screens/LayoutResources.h"
#include "screens/MenuBackground.h"
#include "screens/ScreenServices.h"
#include "services/GoalList.h"
#include "support/GameHarness.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

namespace {

uint32_t At(const std::vector<uint32_t>& px, int w, int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
bool Near(uint32_t p, uint32_t want, int tolerance) {
  for (int s = 0; s <= 16; s += 8)
    if (std::abs(int(p >> s & 0xff) - int(want >> s & 0xff)) > tolerance) return false;
  return true;
}

// The local player's units drawn this frame, tanks first, or another player's.
std::vector<Entity*> DrawnUnits(bool own) {
  std::vector<Entity*> tanks, others;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) {
    if ((p == players.local_player) != own || p == kNeutralPlayer) continue;
    for (Entity* e = players.records[p].first_entity; e; e = e->next) {
      int x, y;
      if (e->IsUnit() && e->tmpl && e->tmpl->kind == TEMPLATE_UNIT && testsupport::GameHarness::EntityBox(e, &x, &y))
        (e->tmpl->name.find("tank") != std::string::npos ? tanks : others).push_back(e);
    }
  }
  tanks.insert(tanks.end(), others.begin(), others.end());
  return tanks;
}

// Clicks the text's place until what the click should bring about holds: a click that lands while
// its page is still coming up can miss.
template <class F>
bool ClickTextUntil(testsupport::GameHarness& game, const char* text, F done) {
  int x = 0, y = 0;
  for (int i = 0; i < 3; ++i) {
    if (!game.PassesUntil(100, [&] { return game.FindText(text, &x, &y); })) return false;
    game.Click(x, y);
    if (game.PassesUntil(100, done)) return true;
  }
  return false;
}

// The markers of where units were sent (they remove themselves after a while).
int MoveMarkers() {
  int n = 0;
  for (Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next)
    n += e->tmpl && e->tmpl->name == "move_target";
  return n;
}

Entity* DrawnUnit(bool own) {
  PlayerTable& players = thePlayerTable();
  Entity* any = nullptr;
  for (int p = 0; p < players.count; ++p) {
    if ((p == players.local_player) != own || p == kNeutralPlayer) continue;
    for (Entity* e = players.records[p].first_entity; e; e = e->next) {
      int x, y;
      if (e->IsUnit() && e->tmpl && e->tmpl->kind == TEMPLATE_UNIT &&
          testsupport::GameHarness::EntityBox(e, &x, &y)) {
        if (e->tmpl->name.find("tank") != std::string::npos) return e;
        if (!any) any = e;
      }
    }
  }
  return any;
}

TEST(ScreenProgram, MenuToMissionAndTheClickPath) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  const int W = game.width(), H = game.height();

  // The main menu over its scene.
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  std::vector<uint32_t> px = game.Picture("main_menu.png");
  const MenuRect logo = MenuLogoRect(W, H);
  EXPECT_TRUE(Near(At(px, W, (logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2), 0xE08020, 40))
      << std::hex << At(px, W, (logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2);
  bool label = false;
  for (int x = W - 80; x < W - 16 && !label; ++x)
    for (int y = H - 14; y < H - 1 && !label; ++y) label = (At(px, W, x, y) & 0xffffff) != 0;
  EXPECT_TRUE(label) << "the version label's corner is black";

  int x = 0, y = 0;
  // A page may take some passes to come up on a loaded machine: each step waits for what it needs.
  auto shows = [&](const char* text) { return game.PassesUntil(100, [&] { return game.FindText(text, &x, &y); }); };
  auto press = [&](const char* text) {
    if (!shows(text)) return false;
    game.Click(x, y);
    game.Passes(2);
    return true;
  };
  // The options page and back; the single-player page lists the demo campaign; the tutorial t1.
  ASSERT_TRUE(press("Options"));
  EXPECT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Game") != nullptr; }));
  game.Picture("options.png");
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(press("Tutorial"));
  EXPECT_TRUE(shows("t1"));
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(ClickTextUntil(game, "Single player", [&] { return game.FindText("demo", &x, &y); }));
  ASSERT_TRUE(shows("demo"));
  game.Picture("single_player.png");

  // "demo" starts the campaign: the intro passes, m1 loads, the briefing runs to its end.
  ASSERT_TRUE(ClickTextUntil(game, "demo", [] { return theGameState != GS_MainMenu; }));
  game.stepMs = 250;
  std::string notices;  // the isle notice fades within seconds: taken while the frames run
  ASSERT_TRUE(game.PassesUntil(400, [&] {
    for (const std::string& l : theStatusMessageLines().Lines())
      if (notices.find(l) == std::string::npos) notices += l + "\n";
    return theGameState == GS_InGame && !theMissionLoader().currentMission.empty() && !BriefingPlayer::IsActive() &&
           theFrameDriver().firstFrameDone;
  })) << "state " << int(theGameState) << "\n"
      << game.Log();
  game.stepMs = 40;
  game.Passes(5);
  px = game.Picture("ingame_m1.png");
  int lit = 0;
  for (int yy = H / 4; yy < H * 3 / 4; yy += 20)
    for (int xx = 0; xx < W; xx += 20) lit += (At(px, W, xx, yy) & 0xffffff) != 0;
  EXPECT_GT(lit, (W / 20) * (H / 40) * 9 / 10) << "the world is not drawn";
  ASSERT_NE(theHud().bottomBar, nullptr);
  EXPECT_TRUE(theHud().bottomBar->IsShown());
  EXPECT_NE(notices.find("Isle: "), std::string::npos) << notices;
  EXPECT_NE(notices.find("Your base"), std::string::npos) << notices;

  // The click path: an own unit (the tank when it can move; in m1 it stands inside the base) is
  // selected by a click on its box; its panel is built and its move range shows.
  Entity* tank = nullptr;
  int startX = 0, startY = 0;
  // The selection centres the camera but switches no unit camera on, which would fly it close.
  theGameOptions().stratcam = 0;
  for (Entity* candidate : DrawnUnits(true)) {
    if (!testsupport::GameHarness::EntityBox(candidate, &x, &y)) continue;
    DeselectEntity();  // with a selection the click would be an order for it
    game.Click(x, y);
    game.Passes(4);
    if (theViewInput().SelectedEntity != candidate) continue;
    // The camera glides to centre the new selection: its box is taken again where it ends.
    game.PassesUntil(60, [] { return !theCameraGlide().on; });
    if (!testsupport::GameHarness::EntityBox(candidate, &x, &y)) continue;
    if (!tank) {
      ASSERT_NE(theHud().objectPanel, nullptr);
      EXPECT_EQ(theHud().objectPanel->owner, candidate);
      ASSERT_NE(theGrid, nullptr);
      EXPECT_TRUE(theGrid->range_overlay_on());
      game.Picture("selected.png");
    }
    // A click on open ground near it (over no entity and no window) orders a move, which leaves
    // its marker there: along a path inside the range, else as a group order.
    startX = candidate->props.x;
    startY = candidate->props.y;
    // A single unit moves within its range: the points the grid marks as reachable are clicked.
    for (int r = 10; r <= 150 && !tank; r += 10)
      for (int a = 0; a < 16 && !tank; ++a) {
        const int gx = x + int(float(r) * std::cos(0.3927f * float(a)));
        const int gy = y + int(float(r) * std::sin(0.3927f * float(a)));
        if (gx < 8 || gy < 8 || gx >= W - 8 || gy >= H - 40) continue;
        // MouseTo ran a frame after the move: the pick and the move preview are of this point.
        game.MouseTo(gx, gy);
        if (!thePickResults().CursorGroundValid || thePickResults().HoverEntity || theGuiManager().IsMouseOverWindow() ||
            (theGrid->marker_flags & kGridMarkerShown) != kGridMarkerShown)
          continue;
        const int markers = MoveMarkers();
        game.Click(gx, gy);
        if (MoveMarkers() == markers && !theFrameRequests().autoMove && theAutoMoveOrders().GetCount() == 0) continue;
        // Queued: a few seconds of frames later it stands elsewhere (a point it cannot reach ends the
        // order without a step; the search goes on).
        if (game.PassesUntil(150, [&] { return candidate->props.x != startX || candidate->props.y != startY; }))
          tank = candidate;
      }
    if (tank) break;
  }
  ASSERT_NE(tank, nullptr) << "no own unit on the screen moved to a clicked ground point";
  game.Passes(40);
  EXPECT_TRUE(tank->props.x != startX || tank->props.y != startY)
      << tank->tmpl->name << " did not move; orders " << theAutoMoveOrders().GetCount() << " auto "
      << theFrameRequests().autoMove;
  game.Picture("moved.png");
  // With the tank selected, a click on the enemy queues an attack. The first enemy to come into
  // view is the riflemen's transport off the south coast, two to three minutes into the mission:
  // the frames to it take longer steps.
  game.stepMs = 250;
  game.PassesUntil(1000, [] { return DrawnUnit(false) != nullptr; });
  game.stepMs = 40;
  Entity* enemy = DrawnUnit(false);
  ASSERT_NE(enemy, nullptr) << "no enemy unit on the screen";
  ASSERT_TRUE(testsupport::GameHarness::EntityBox(enemy, &x, &y));
  ASSERT_EQ(theViewInput().SelectedEntity, tank);
  // The unit panel opened at the mouse may lie over the enemy: it goes aside for the click.
  if (theHud().objectPanel) theHud().objectPanel->Show(false);
  game.MouseTo(x, y);
  game.Passes(2);
  ASSERT_FALSE(theGuiManager().IsMouseOverWindow()) << x << "," << y;
  // Alone out of its reach the tank would only be pointed at the enemy: with a second own unit in
  // the selection the click queues the group's attack.
  Entity* second = nullptr;
  for (Entity* e = thePlayerTable().records[thePlayerTable().local_player].first_entity; e && !second; e = e->next)
    if (e != tank && e->IsUnit() && e->IsSelectable()) second = e;
  ASSERT_NE(second, nullptr) << "no second own unit";
  tank->next_selected = second;
  const int before = theAutoMoveOrders().GetCount();
  theFrameRequests().autoMove = false;
  game.Click(x, y);
  EXPECT_TRUE(theFrameRequests().autoMove && theAutoMoveOrders().GetCount() > before) << "no attack queued";
  // A right click over nothing deselects (over a unit it shows that unit's panel).
  int rx = W / 2, ry = H / 2;
  for (int i = 0; i < 12; ++i) {
    game.MouseTo(rx, ry);
    game.Passes(1);
    if (!thePickResults().HoverEntity && !theGuiManager().IsMouseOverWindow()) break;
    rx = W / 2 + (i % 4 - 2) * 90;
    ry = H / 4 + (i / 4) * 90;
  }
  game.Click(rx, ry, 1);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);

  EXPECT_EQ(game.Close(), 0);
  EXPECT_NE(game.Log().find("Ending application"), std::string::npos);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool InMission(const char* name) {
  return theGameState == GS_InGame && theMissionLoader().currentMission == name && !BriefingPlayer::IsActive() &&
         theFrameDriver().firstFrameDone;
}

// Two new games of the demo campaign in one run. The first reaches a goal of m1 and is saved at a
// turn change (the autosave goes through save\work, where its files stay), then the mission is
// lost and left for the main menu; the second start of m1 finds no goal reached.
TEST(ScreenProgram, ASecondNewGameReadsNothingTheFirstLeftInWork) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  int x = 0, y = 0;
  auto newDemoGame = [&] {
    // The main menu first: its scene takes a few passes before it takes clicks.
    if (!game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) return false;
    game.Passes(3);
    if (!ClickTextUntil(game, "Single player", [&] { return game.FindText("demo", &x, &y); }) ||
        !ClickTextUntil(game, "demo", [] { return theGameState != GS_MainMenu; }))
      return false;
    game.stepMs = 250;
    const bool in = game.PassesUntil(400, [] { return InMission("m1"); });
    game.stepMs = 40;
    return in;
  };
  const std::string workGoals = game.root() + "/save/work/goals.def";

  ASSERT_TRUE(newDemoGame()) << "state " << int(theGameState) << "\n" << game.Log();
  GoalList& goals = theGoalList();
  ASSERT_GT(goals.GetCount(), 0);
  for (int i = 0; i < goals.GetCount(); ++i) EXPECT_FALSE(goals.Get(i)->reached) << i;
  goals.SetReached(0, true);
  AutosaveTurn();
  WaitForSaveWriter();
  ASSERT_NE(FileText(workGoals).find(" 1;"), std::string::npos) << FileText(workGoals);
  // No in-game menu leads out yet: the mission is lost, and its end screen left as its continue
  // does.
  MissionEnd(GS_MissionLost);
  theViewInput().endScreenContinue = true;
  ASSERT_TRUE(game.PassesUntil(50, [] { return theGameState == GS_MainMenu; })) << "state " << int(theGameState);
  ASSERT_NE(FileText(workGoals).find(" 1;"), std::string::npos) << "the first game's goals left save\\work";

  // The second new game: m1 as it ships.
  ASSERT_TRUE(newDemoGame()) << "state " << int(theGameState) << "\n" << game.Log();
  ASSERT_GT(goals.GetCount(), 0);
  for (int i = 0; i < goals.GetCount(); ++i) EXPECT_FALSE(goals.Get(i)->reached) << i;
  EXPECT_EQ(FileText(workGoals).find(" 1;"), std::string::npos) << FileText(workGoals);

  EXPECT_EQ(game.Close(), 0);
}

// The camera and the game keys in m1: W flies forward, the right edge turns, a camera bookmark
// comes back, the camera aimed at the tank shows it at the centre, Escape walks to the in-game menu
// and its return item resumes the clock, P pauses with the tint and resumes.
TEST(ScreenProgram, TheCameraAndTheGameKeys) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  const int W = game.width(), H = game.height();
  int x = 0, y = 0;
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(ClickTextUntil(game, "Single player", [&] { return game.FindText("demo", &x, &y); }));
  ASSERT_TRUE(ClickTextUntil(game, "demo", [] { return theGameState != GS_MainMenu; }));
  game.stepMs = 250;
  ASSERT_TRUE(game.PassesUntil(400, [] { return InMission("m1") && theFrameDriver().firstFrameDone; }))
      << "state " << int(theGameState) << "\n" << game.Log();
  game.stepMs = 40;
  game.MouseTo(W / 2, H / 2);
  game.Passes(30);
  GameView& view = theGameView();

  // The camera aimed at the tank draws the tank at the screen centre.
  Entity* tank = DrawnUnit(true);
  ASSERT_NE(tank, nullptr);
  const float point[3] = {float(tank->props.x), float(tank->props.height), float(tank->props.y)};
  AimCameraAtPoint(point, nullptr, nullptr);
  game.Passes(2);
  game.Picture("aim_tank.png");
  ASSERT_TRUE(testsupport::GameHarness::EntityBox(tank, &x, &y));
  EXPECT_NEAR(x, W / 2, W / 16);
  EXPECT_NEAR(y, H / 2, H / 8);  // the pick anchor sits over the model, above its foot point

  // W held for two seconds of frames flies forward along the view.
  const float x0 = view.cameraX, z0 = view.cameraZ, yaw0 = view.yaw;
  game.Key(17, true);
  game.Passes(50);
  game.Key(17, false);
  game.Passes(40);  // the keys' inertia runs out
  const float dx = view.cameraX - x0, dz = view.cameraZ - z0;
  EXPECT_GT(std::hypot(dx, dz), 20.0f);
  EXPECT_GT(dx * std::sin(yaw0) + dz * std::cos(yaw0), 0.9f * std::hypot(dx, dz)) << "not forward";
  game.Picture("camera_moved.png");

  // The mouse at the right edge turns the camera (cammode 0).
  const float yaw1 = view.yaw, x1 = view.cameraX;
  game.MouseTo(W - 1, H / 2);
  game.Passes(10);
  EXPECT_NE(view.yaw, yaw1);
  EXPECT_NEAR(view.cameraX, x1, 1e-3f);
  game.MouseTo(W / 2, H / 2);
  game.Passes(30);

  // Ctrl+F9, a move and F9 bring the camera back.
  game.Key(29, true);
  game.Tap(67);
  game.Key(29, false);
  const float bx = view.cameraX, bz = view.cameraZ, bh = view.GetCameraHeight(), byaw = view.yaw;
  game.Key(32, true);  // D
  game.Passes(20);
  game.Key(32, false);
  game.Passes(20);
  ASSERT_GT(std::hypot(view.cameraX - bx, view.cameraZ - bz), 5.0f);
  game.Tap(67);
  EXPECT_NEAR(view.cameraX, bx, 1e-2f);
  EXPECT_NEAR(view.cameraZ, bz, 1e-2f);
  EXPECT_NEAR(view.GetCameraHeight(), bh, 1e-2f);
  EXPECT_FLOAT_EQ(view.yaw, byaw);

  // Escape walks the cascade and opens the in-game menu; the game clock stands.
  ASSERT_TRUE(game.PassesUntil(30, [&] {
    if (theGameState != GS_InGame) return true;
    game.Tap(1);
    return theGameState != GS_InGame;
  }));
  ASSERT_EQ(theGameState, GS_MenuWeather);
  game.Passes(5);
  game.Picture("ingame_menu.png");
  ASSERT_TRUE(game.FindText("Return to the mission", &x, &y)) << "the in-game item is not shown";
  EXPECT_LT(x, W);
  EXPECT_FALSE(theHud().bottomBar->IsShown());
  const float g0 = GetGameClock();
  game.Passes(10);
  EXPECT_FLOAT_EQ(GetGameClock(), g0);
  game.Click(x, y);
  ASSERT_TRUE(game.PassesUntil(20, [] { return theGameState == GS_InGame; }));
  game.Passes(10);
  EXPECT_GT(GetGameClock(), g0 + 0.2f);
  EXPECT_TRUE(theHud().bottomBar->IsShown());

  // P pauses: the scene is tinted by 0xAA8888 and the pause text drawn; P resumes.
  game.Passes(3);
  const std::vector<uint32_t> before = game.Picture("before_pause.png");
  game.Tap(25);
  game.Passes(2);
  const std::vector<uint32_t> paused = game.Picture("paused.png");
  EXPECT_TRUE(theGameStateStruct().paused);
  int tinted = 0, checked = 0;
  for (int yy = H / 8; yy < H / 3; yy += 16)
    for (int xx = W / 8; xx < W * 7 / 8; xx += 16) {
      const uint32_t b = At(before, W, xx, yy), p = At(paused, W, xx, yy);
      const uint32_t want = ((((b >> 16) & 0xff) * 0xAA / 0xFF) << 16) | ((((b >> 8) & 0xff) * 0x88 / 0xFF) << 8) |
                            ((b & 0xff) * 0x88 / 0xFF);
      ++checked;
      tinted += Near(p, want, 12);
    }
  EXPECT_GT(tinted, checked * 3 / 4) << tinted << " of " << checked;
  game.Tap(25);
  game.Passes(2);
  EXPECT_FALSE(theGameStateStruct().paused);

  EXPECT_EQ(game.Close(), 0);
}

}  // namespace
