// The demo mission from the menu to the end of the program, in-process: "demo" loads m1 while the
// loading screen runs frames from inside the loader, Escape skips the briefing, the end-turn button
// hands the turn to the computer player, whose turn passes after its minimal time; the cheat word
// and Alt+M win the mission (mission_won.png), a click goes on to m2, the computer player's defeat
// shows the statistics (statistics.png), Escape returns to the menu, the credits scroll
// (credits.png) and Exit shows the slideshow (slideshow_1.png) until the program ends. Pictures go
// to build/test-output/screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/CGameApp.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/CommandBarActions.h"
#include "gui/MessageLines.h"
#include "platform/app/App.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/LoadingScreen.h"
#include "screens/StartupCredits.h"
#include "services/GoalList.h"
#include "services/TextDatabase.h"
#include "support/DemoDevice.h"
#include "support/GameHarness.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

uint32_t PixelAt(const std::vector<uint32_t>& px, int w, int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
int Channel(uint32_t p, int shift) { return int(p >> shift & 0xff); }

// The loader's frames: the loading screen's tick moves on at every redraw request, as the clock does
// while a loader works (the harness's tick stands still within one pass); each frame it runs is
// counted, and one from the middle of the load is kept as a picture.
struct LoaderFrames {
  int width = 0, height = 0;
  int frames = 0;
  int firstAnimation = -1, lastAnimation = -1;
  bool pictured = false;
  std::vector<uint32_t> picture;
};
LoaderFrames theLoaderFrames;
uint64_t theLoaderTick = 0;
uint64_t LoaderTick() { return theLoaderTick += 60; }
void LoaderStep() {
  LoaderFrames& f = theLoaderFrames;
  if (!theD3DReady) return;
  const int animation = theLoadingProgress().animationFrame;
  if (f.firstAnimation < 0) f.firstAnimation = animation;
  f.lastAnimation = animation;
  theApp().PumpMessagesAndRunFrame();
  ++f.frames;
  if (!f.pictured && theGameState == GS_LoadingMission && theLoadingProgress().value >= 0.4f) {
    f.pictured = true;
    f.picture = testsupport::ReadBackBuffer(f.width, f.height);
  }
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool InMission(const char* name) {
  return theGameState == GS_InGame && theMissionLoader().currentMission == name && theFrameDriver().firstFrameDone;
}

TEST(WholeMissionProgram, MenuMissionWonStatisticsCreditsAndTheSlideshowToTheEnd) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  // The slideshow reads its pictures from the disk beside the archive, as `make data` puts them.
  std::filesystem::copy(std::filesystem::path(testsupport::RunDir()) / "data" / "slideshow",
                        std::filesystem::path(game.root()) / "data" / "slideshow");
  const int W = game.width(), H = game.height();
  theLoaderFrames = LoaderFrames();
  theLoaderFrames.width = W;
  theLoaderFrames.height = H;
  SetLoadingHooks(LoaderTick, LoaderStep);
  struct Unhook {
    ~Unhook() { SetLoadingHooks(nullptr, nullptr); }
  } unhook;
  int x = 0, y = 0;
  auto clickTextUntil = [&](const char* text, auto done) { return game.ClickTextUntil(text, done, &x, &y); };

  // The menu, "demo": m1 loads while the loading screen runs frames from inside the loader.
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(clickTextUntil("Single player", [&] { return game.FindText("demo", &x, &y); }));
  ASSERT_TRUE(clickTextUntil("demo", [] { return theGameState != GS_MainMenu; }));
  game.stepMs = 250;
  ASSERT_TRUE(game.PassesUntil(400, [] { return InMission("m1"); })) << "state " << int(theGameState) << "\n"
                                                                      << game.Log();
  EXPECT_GT(theLoaderFrames.frames, 3);
  EXPECT_NE(theLoaderFrames.lastAnimation, theLoaderFrames.firstAnimation) << "the loading scene stood still";
  ASSERT_TRUE(theLoaderFrames.pictured) << "no frame of the loading screen ran from inside the loader";
  testsupport::WritePng(testsupport::TestOutputDir("screens") + "/loading_program.png", uint32_t(W), uint32_t(H),
                        theLoaderFrames.picture.data());
  int lit = 0;
  for (int yy = 0; yy < H; yy += 20)
    for (int xx = 0; xx < W; xx += 20) lit += (PixelAt(theLoaderFrames.picture, W, xx, yy) & 0xffffff) != 0;
  EXPECT_GT(lit, 20) << "the loading screen is black";
  game.stepMs = 40;

  // The briefing is skipped with Escape (a mission text box, when one is open, goes first).
  ASSERT_TRUE(BriefingPlayer::IsActive()) << "no briefing at the start of m1";
  ASSERT_TRUE(game.PassesUntil(6, [&] {
    if (!BriefingPlayer::IsActive()) return true;
    game.Tap(1);
    return !BriefingPlayer::IsActive();
  }));
  // The camera stays where the mission put it.
  theGameOptions().stratcam = 0;
  theGameOptions().cam_center = 1;
  game.Passes(5);

  // The end-turn button: the turn goes to the computer player's alliance, and comes back after the
  // computer's minimal time of game time.
  GameStateStruct& gs = theGameStateStruct();
  ASSERT_EQ(gs.TurnAlliance(), 0);
  ASSERT_NE(theHud().bottomBar, nullptr);
  GuiWidget* endTurn = testsupport::GameHarness::FindById(theHud().bottomBar, kBarButtonEndTurn);
  ASSERT_NE(endTurn, nullptr) << "no end-turn button on the command bar";
  testsupport::GameHarness::Centre(endTurn, &x, &y);
  game.Click(x, y);
  ASSERT_TRUE(game.PassesUntil(20, [&] { return gs.TurnAlliance() == 1; })) << "the turn did not pass";
  const float computerStart = GetGameClock();
  game.stepMs = 250;
  ASSERT_TRUE(game.PassesUntil(400, [&] { return gs.TurnAlliance() == 0; })) << "the computer kept its turn";
  game.stepMs = 40;
  EXPECT_GE(GetGameClock() - computerStart, 15.5f);

  // The cheat word typed, then Alt+M: every goal reached and the mission won.
  game.Type(CheatWord());
  ASSERT_TRUE(CheatModeOn());
  game.Key(56, true);
  game.Key(50, true);
  game.Key(50, false);
  game.Key(56, false);
  ASSERT_EQ(theGameState, GS_MissionWon);
  GoalList& goals = theGoalList();
  ASSERT_GT(goals.GetCount(), 0);
  for (int i = 0; i < goals.GetCount(); ++i) EXPECT_TRUE(goals.Get(i)->reached) << i;
  // The accomplished panel: after 4 s the world is tinted green (no red or blue left outside the
  // panel), the panel's box a quarter down the screen.
  game.stepMs = 250;
  game.Passes(20);
  game.stepMs = 40;
  game.Passes(2);
  std::vector<uint32_t> px = game.Picture("mission_won.png");
  for (auto [xx, yy] : {std::pair{8, 8}, {W / 8, H / 2}, {W - 9, H - 9}, {W / 2, H * 3 / 4}}) {
    const uint32_t p = PixelAt(px, W, xx, yy);
    EXPECT_LE(Channel(p, 16), 8) << std::hex << p << " at " << std::dec << xx << "," << yy;
    EXPECT_LE(Channel(p, 0), 8) << std::hex << p << " at " << std::dec << xx << "," << yy;
  }
  int greenBox = 0;
  for (int xx = W / 2 - 40; xx <= W / 2 + 40; xx += 4) {
    const uint32_t p = PixelAt(px, W, xx, H / 4 + 4);
    greenBox += Channel(p, 8) > 40 && Channel(p, 8) > 2 * Channel(p, 16);
  }
  EXPECT_GT(greenBox, 10) << "no accomplished panel a quarter down the screen";

  // A click goes on with the campaign: m2 loads.
  game.Click(W / 2, H / 2);
  game.stepMs = 250;
  ASSERT_TRUE(game.PassesUntil(400, [] { return InMission("m2"); })) << "state " << int(theGameState) << "\n"
                                                                      << game.Log();
  game.stepMs = 40;
  game.Passes(5);

  // The computer player of m2 defeated: the statistics screen, with the won title.
  OnPlayerDefeated(1);
  ASSERT_EQ(theGameState, GS_Statistics);
  game.Passes(5);
  px = game.Picture("statistics.png");
  EXPECT_EQ(EndOfGameText(), theTextDatabase().GetText("st_won"));
  int bright = 0;
  for (int xx = W / 4; xx < W * 3 / 4; xx += 4) bright += Channel(PixelAt(px, W, xx, 3 * H / 144 + 6), 8) > 120;
  EXPECT_GT(bright, 3) << "no title at the top of the statistics";
  ASSERT_TRUE(game.PassesUntil(6, [&] {
    game.Tap(1);
    return theGameState == GS_MainMenu;
  }));

  // Back in the main menu: the credits scroll over its scene, a click returns. They scroll by the
  // harness's clock, as the frames run: a busy machine draws the passes slower than real time, and
  // by its clock the credits would run out first.
  SetStartupTickSource([] { return uint32_t(papp::GetTicks()); });
  struct RealTicksAgain {
    ~RealTicksAgain() { SetStartupTickSource(nullptr); }
  } realTicksAgain;
  ASSERT_TRUE(clickTextUntil("Credits", [] { return theGameState == GS_Credits; }));
  game.Passes(150);  // six seconds: the first lines have scrolled up into the screen
  ASSERT_EQ(theGameState, GS_Credits);
  px = game.Picture("credits.png");
  int text = 0;
  for (int yy = H / 3; yy < H; yy += 2)
    for (int xx = W / 4; xx < W * 3 / 4; xx += 2) {
      const uint32_t p = PixelAt(px, W, xx, yy);
      text += Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) > 200;
    }
  EXPECT_GT(text, 20) << "no credits text on the screen";
  game.Click(W / 2, H / 2);
  ASSERT_TRUE(game.PassesUntil(20, [] { return theGameState == GS_MainMenu; })) << int(theGameState);

  // Exit: the slideshow's first picture over the whole screen, each press the next, and the
  // program ends after the last.
  ASSERT_TRUE(clickTextUntil("Exit", [] { return theGameState == GS_ExitSlideshow; }));
  px = game.Picture("slideshow_1.png");
  int shown = 0;
  for (auto [xx, yy] : {std::pair{2, 2}, {W - 3, 2}, {2, H - 3}, {W - 3, H - 3}, {W / 2, H / 2}})
    shown += (PixelAt(px, W, xx, yy) & 0xffffff) != 0;
  EXPECT_EQ(shown, 5) << "the picture does not cover the screen";
  int presses = 0;
  while (game.Passes(1) && presses < 10) {
    game.Tap(57);
    ++presses;
  }
  EXPECT_EQ(game.Close(), 0);
  EXPECT_GE(presses, 3);  // the demo's three pictures: two presses show the others, the last ends
  EXPECT_NE(game.Log().find("Ending application"), std::string::npos);
  // The computer's turn was ended by its real-time machine.
  EXPECT_NE(FileText(game.root() + "/logs/tai.log").find("END OF TAI REAL TIME WORKING"), std::string::npos);
}

}  // namespace
