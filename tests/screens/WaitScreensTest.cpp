// The loading progress and its throttle, the waiting screens, the mission-end tint and the
// statistics screen, drawn on headless OpenGL at 800 x 600 under build/test-output/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiPictureFixture.h"
#include "net/GameServer.h"
#include "render/CharCache.h"
#include "render/ConstAnim.h"
#include "render/CrFont.h"
#include "scenario/MissionServices.h"
#include "screens/LayoutResources.h"
#include "screens/LoadingScreen.h"
#include "screens/MenuBackground.h"
#include "screens/MultiplayerMenus.h"
#include "screens/ScreenServices.h"
#include "screens/StatisticsScreen.h"
#include "services/TextDatabase.h"

namespace {

uint64_t theFakeTick = 0;
int theSteps = 0;
uint64_t FakeTick() { return theFakeTick; }
void CountStep() { ++theSteps; }

struct LoadingProgressTest : ::testing::Test {
  void SetUp() override {
    SetLoadingHooks(FakeTick, CountStep);
    theLoadingProgress() = LoadingProgress{};
    theLayouts() = LayoutResources{};
    theSteps = 0;
  }
  void TearDown() override { SetLoadingHooks(nullptr, nullptr); }
};

TEST_F(LoadingProgressTest, RedrawsAtMostEvery100Milliseconds) {
  struct Row {
    uint64_t at;
    bool set;  // SetLoadingProgress, else AddLoadingProgress
    int steps;
  } rows[] = {{1000, true, 0}, {1050, false, 0}, {1099, false, 0}, {1100, false, 1},
              {1150, false, 1}, {1200, false, 2}, {1400, true, 2},  {1499, false, 2}};
  for (const Row& r : rows) {
    theFakeTick = r.at;
    if (r.set) SetLoadingProgress(0.25f, "i_ld_init");
    else AddLoadingProgress(0.05f);
    EXPECT_EQ(theSteps, r.steps) << r.at;
    EXPECT_EQ(theLoadingProgress().animationFrame, r.steps) << r.at;
  }
  EXPECT_STREQ(theLoadingProgress().caption, "i_ld_init");
  AddLoadingProgress(0.0f, "i_ld_obj");
  EXPECT_STREQ(theLoadingProgress().caption, "i_ld_obj");
  SetLoadingProgress(0.5f, nullptr);  // keeps the caption
  EXPECT_STREQ(theLoadingProgress().caption, "i_ld_obj");
}

TEST_F(LoadingProgressTest, LongCaptionIsCutAt255) {
  const std::string key(300, 'k');
  SetLoadingProgress(0.0f, key.c_str());
  EXPECT_EQ(std::string(theLoadingProgress().caption), key.substr(0, 255));
  AddLoadingProgress(0.0f, key.c_str());
  EXPECT_EQ(std::string(theLoadingProgress().caption).size(), 255u);
}

TEST(MissionEndTint, FadesFromWhiteToTheBaseColourOverFourSeconds) {
  struct Row {
    bool lost;
    float t;
    uint32_t tint;
  } rows[] = {{true, 0.0f, 0x80FFFFFFu},  {true, 2.0f, 0x80FF7F7Fu},  {true, 4.0f, 0x80FF0000u},
              {true, 9.0f, 0x80FF0000u},  {false, 0.0f, 0x80FFFFFFu}, {false, 2.0f, 0x807FFF7Fu},
              {false, 4.0f, 0x8000FF00u}, {false, 30.0f, 0x8000FF00u}};
  for (const Row& r : rows) EXPECT_EQ(MissionEndTint(r.lost, r.t), r.tint) << r.lost << " " << r.t;
}

struct WaitScreens : guitest::GuiPicture {
  WaitScreens() : GuiPicture("screens") {}
  void SetUp() override {
    GuiPicture::SetUp();
    if (HasFatalFailure()) return;
    SetLoadingHooks(FakeTick, CountStep);
    theLoadingProgress() = LoadingProgress{};
    theLayouts() = LayoutResources{};
    theTextDatabase().LoadTextFile("data\\texts\\game.eng");
  }
  void TearDown() override {
    theLayouts() = LayoutResources{};
    SetLoadingHooks(nullptr, nullptr);
    GuiPicture::TearDown();
  }
  void LoadScenes() {
    EngineServices& e = theEngineServices();
    LayoutResources& l = theLayouts();
    l.loadingBackScene = e.GetAnimationSecondary("data\\layout\\loading", "loading_b.ani");
    l.loadingProgressScene = e.GetAnimationSecondary("data\\layout\\loading", "loading_f.ani");
    l.connectingScene = e.GetAnimationSecondary("data\\layout\\connecting", "connect.ani");
    l.statisticsScene = e.GetAnimationSecondary("data\\layout\\statistics", "stats.ani");
  }
  void Keep(const std::string& name) {
    px = testsupport::ReadBackBuffer(kW, kH);
    testsupport::WritePng(testsupport::TestOutputDir("screens") + "/" + name + ".png", kW, kH, px.data());
  }
  // The share of the panel text's rectangle in the text colour: glyphs, not solid blocks.
  float GlyphShare(const char* key, uint32_t rgb) {
    crFontSelect(0);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    const char* text = theTextDatabase().GetText(key);
    const int w = int(crFontTextWidth(text)), h = int(crFontTextHeight(text));
    const GuiRect r{(kW - w) / 2, kH / 4, (kW - w) / 2 + w, kH / 4 + h};
    return float(CountNear(r, 0, rgb, 40)) / float(std::max(1, w * h));
  }
  // Whether any pixel of the rectangle differs from black.
  bool Lit(int l, int t, int r, int b) const {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (At(x, y) != 0) return true;
    return false;
  }
};

TEST_F(WaitScreens, ProgressSceneFrameFollowsTheClampedFraction) {
  LoadScenes();
  ASSERT_NE(theLayouts().loadingProgressScene, nullptr);
  std::strcpy(theLoadingProgress().caption, "i_ld_world");
  std::vector<uint32_t> shots[5];
  const float fractions[5] = {-0.2f, 0.0f, 0.5f, 1.0f, 1.5f};
  const char* names[5] = {"loading_first", nullptr, "loading_middle", nullptr, "loading_last"};
  for (int i = 0; i < 5; ++i) {
    theLoadingProgress().value = fractions[i];
    DrawLoadingMissionScreen();
    if (names[i]) Keep(names[i]);
    else px = testsupport::ReadBackBuffer(kW, kH);
    shots[i] = px;
  }
  EXPECT_EQ(shots[0], shots[1]);  // -0.2 shows the first frame
  EXPECT_EQ(shots[4], shots[3]);  // 1.5 the last
  EXPECT_NE(shots[1], shots[2]);
  EXPECT_NE(shots[2], shots[3]);
  // The caption at (W / 32, H / 32).
  EXPECT_TRUE(Lit(25, 18, 200, 18 + 20));
}

TEST_F(WaitScreens, WaitingLobbyAndConnecting) {
  // Without scenes only the texts are drawn, on black.
  std::strcpy(theLoadingProgress().caption, "i_ld_synchro");
  theLoadingProgress().value = 0.3f;
  DrawWaitingForPlayersScreen();
  Keep("waiting");
  EXPECT_TRUE(Lit(25, 18, 200, 38));
  EXPECT_TRUE(Near(At(0, 300), 0, 0));
  // The lobby screen drops the caption for its own text, centred at H / 4, and shows the last
  // frame of the progress.
  DrawLobbyConnectScreen();
  Keep("lobby");
  EXPECT_FALSE(Lit(0, 0, 800, 140));
  EXPECT_TRUE(Lit(100, 150, 700, 175));
  EXPECT_FLOAT_EQ(theLoadingProgress().value, 1.0f);
  DrawConnectingScreen();
  Keep("connecting");
  EXPECT_TRUE(Lit(25, 18, 300, 38));
  LoadScenes();
  DrawLobbyConnectScreen();
  Keep("lobby_scene");
  theFakeTick = 64 * 7;
  DrawConnectingScreen();
  Keep("connecting_scene");
}

TEST_F(WaitScreens, TheMenuBackgroundShowsTheServerBrowserBoxesOnlyWithTheConnectPage) {
  // Button 1 of the browser page, (403, 668)-(608, 698) of 1024 x 768: its middle and its edge.
  const int midX = 505 * kW / 1024, midY = 683 * kH / 768, edgeY = 668 * kH / 768;
  theMultiplayerMenus().netBackground = 1;
  DrawMenuBackground();
  Keep("server_browser");
  theMultiplayerMenus().netBackground = 0;
  EXPECT_TRUE(Near(At(midX, midY), 0x004800, 16)) << std::hex << At(midX, midY);
  EXPECT_TRUE(Near(At(midX, edgeY), 0x00BB00, 16)) << std::hex << At(midX, edgeY);
  DrawMenuBackground();
  px = testsupport::ReadBackBuffer(kW, kH);
  EXPECT_TRUE(Near(At(midX, midY), 0, 0)) << std::hex << At(midX, midY);
}

TEST_F(WaitScreens, MissionLostPanelTintsTheFrame) {
  theMissionLoader().endTime = 10.0f;
  struct Row {
    float t;
    uint32_t corner;
    const char* name;
  } rows[] = {{0.0f, 0xC8C8C8, "mission_lost_0s"}, {2.0f, 0xC86363, "mission_lost_2s"},
              {4.0f, 0xC80000, "mission_lost_4s"}};
  for (const Row& r : rows) {
    theFrameClock().gameTime = 10.0f + r.t;
    crSetClearColor(0x00C8C8C8u);  // alpha 0: the target is cleared
    ASSERT_EQ(crBeginFrame(), 0);
    DrawMissionLostPanel();
    ASSERT_EQ(crEndFrame(false), 0);
    Keep(r.name);
    EXPECT_TRUE(Near(At(5, 5), r.corner, 2)) << r.t << " " << std::hex << At(5, 5);
    // The box below the quarter line: dark red fill with its outline.
    EXPECT_TRUE(Near(At(400, 150 - 11 + 4), 0x480000, 24)) << std::hex << At(400, 143);
    const float glyphs = GlyphShare("i_mislost", 0xFF4444);
    EXPECT_GT(glyphs, 0.03f) << r.t;
    EXPECT_LT(glyphs, 0.6f) << r.t;
  }
  theFrameClock().gameTime = 16.0f;
  crSetClearColor(0x00C8C8C8u);  // alpha 0: the target is cleared
  ASSERT_EQ(crBeginFrame(), 0);
  DrawMissionWonPanel();
  ASSERT_EQ(crEndFrame(false), 0);
  Keep("mission_won_panel");
  EXPECT_TRUE(Near(At(5, 5), 0x00C800, 2)) << std::hex << At(5, 5);
  const float glyphs = GlyphShare("i_misaccomp", 0x44FF44);
  EXPECT_GT(glyphs, 0.03f);
  EXPECT_LT(glyphs, 0.6f);
}

struct StatisticsScreen : WaitScreens {
  void SetUp() override {
    WaitScreens::SetUp();
    if (HasFatalFailure()) return;
    PlayerTable& t = thePlayerTable();
    t.Create();
    for (int p = 0; p < t.count; ++p) {
      t.records[p].control = PLAYER_PASSIVE;
      t.records[p].name.clear();
      t.records[p].alliance = 0;
    }
    t.local_player = 0;
  }
  void TearDown() override {
    PlayerTable& t = thePlayerTable();
    for (int p = 0; p < t.count; ++p) t.records[p].control = PLAYER_PASSIVE, t.records[p].name.clear();
    theGameServer().computerPlayers[0] = -1;
    WaitScreens::TearDown();
  }
};

TEST_F(StatisticsScreen, ThreePlayersInThreeSections) {
  PlayerTable& t = thePlayerTable();
  GameServer& gs = theGameServer();
  t.records[0].control = PLAYER_HUMAN;
  t.records[0].name = "Ada";
  t.records[0].alliance = 1;
  t.records[1].control = PLAYER_COMPUTER;
  t.records[1].alliance = 2;
  t.records[2].control = PLAYER_HUMAN;
  t.records[2].alliance = 1;
  t.records[3].name = "Bo";  // named, without statistics: no part of this game
  gs.computerPlayers[0] = 1;
  gs.computerPlayers[1] = -1;
  for (int i = 0; i < 6; ++i) {
    gs.playerStatistics[0].created[i] = 10 + i;
    gs.playerStatistics[0].destroyed[i] = 20 + i;
    gs.playerStatistics[0].resources[i] = 100 * (i + 1);
  }

  StatSection s;
  BuildStatSection(0, &s);
  EXPECT_STREQ(s.names[0], "{00ff00}Ada");
  EXPECT_EQ(std::string(s.names[1]), std::string("{ff0000}") + theTextDatabase().GetText("st_player") + "2");
  EXPECT_STREQ(s.names[2], "{00ff00}");  // a human with statistics but no name
  EXPECT_STREQ(s.names[3], "-");
  EXPECT_STREQ(s.names[7], "-");
  EXPECT_STREQ(s.values[0][0], "{aaaa00}10");
  EXPECT_STREQ(s.values[5][0], "{aaaa00}15");
  EXPECT_STREQ(s.values[0][3], "");
  BuildStatSection(1, &s);
  EXPECT_STREQ(s.names[3], "-");
  EXPECT_EQ(std::string(s.names[2]), std::string("{00ff00}") + theTextDatabase().GetText("st_player") + "3");
  EXPECT_STREQ(s.names[7], "-");
  EXPECT_STREQ(s.values[2][0], "{aaaa00}22");
  // Aldinium, energy, high steel, iron, steel, water from iron, steel, high steel, aldinium,
  // energy, water.
  BuildStatSection(2, &s);
  const char* expect[6] = {"{aaaa00}400", "{aaaa00}500", "{aaaa00}300",
                           "{aaaa00}100", "{aaaa00}200", "{aaaa00}600"};
  for (int c = 0; c < 6; ++c) EXPECT_STREQ(s.values[c][0], expect[c]) << c;

  // Without the scene: the tables on black at u = 4.
  DrawStatisticsScreen();
  Keep("statistics_tables");
  // Names table from x = 80, value tables 80 px wide up to x = 720; section captions 172 px apart.
  const int r = static_cast<int>(crFontGet(0)->height() + 0.5f);
  const int yc0 = 12 + r + 16;
  for (int section = 0; section < 3; ++section) {
    const int top = yc0 + 172 * section + 12, rows = top + 16;
    SCOPED_TRACE(section);
    // Green outlines: the rows' top edge at x = 80 and the last column's right edge at x = 719.
    EXPECT_TRUE(Near(At(100, rows), 0x00FF00, 8)) << std::hex << At(100, rows);
    EXPECT_TRUE(Near(At(719, rows + 20), 0x00FF00, 8)) << std::hex << At(719, rows + 20);
    EXPECT_TRUE(Near(At(80, rows + 100), 0x00FF00, 8));
    // The names table has no header: black above its rows, the value tables' header is framed.
    EXPECT_TRUE(Near(At(200, top), 0, 0)) << std::hex << At(200, top);
    EXPECT_TRUE(Near(At(300, top), 0x00FF00, 8)) << std::hex << At(300, top);
    // The last row's bottom edge; nothing below it.
    EXPECT_TRUE(Near(At(100, rows + 16 * 8 - 1), 0x00FF00, 8));
    EXPECT_TRUE(Near(At(100, rows + 16 * 8 + 1), 0, 0));
    EXPECT_TRUE(Near(At(79, rows + 30), 0, 0));
    EXPECT_TRUE(Near(At(721, rows + 30), 0, 0));
  }
  LoadScenes();
  RestartStatisticsScene();
  DrawStatisticsScreen();
  Keep("statistics");
}

}  // namespace
