// A network session over the running demo mission m1 at 800 x 600 with two recording peers: an own
// and a received chat line and the voice bar's failure (session/chat.png), a user path of three
// points with its point panel open (session/user_path.png), a screenshot read back with the TGA
// reader and compared with the frame, and a forced defeat of both enemies with its end-of-game text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiChatBar.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiVoiceChatBar.h"
#include "gui/MessageLines.h"
#include "gui/UserPathPanel.h"
#include "objects/Entity.h"
#include "render/LineOverlays.h"
#include "render/StartupFonts.h"
#include "scenario/EndOfGame.h"
#include "scenario/Screenshot.h"
#include "scenario/UserPaths.h"
#include "services/TextDatabase.h"
#include "services/TgaImage.h"
#include "sound/VoiceChat.h"
#include "support/DemoMissionSession.h"
#include "support/GuiFrame.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr uint32_t kClear = 0x101820;

// The GUI and the message lines over the clear colour, as the screens present them.
std::vector<uint32_t> DrawGuiAndLines() {
  crSetClearColor(kClear);
  EXPECT_EQ(crBeginFrame(), 0);
  theGuiManager().Draw();
  DrawMessageLines(theFrameClock().gameTime);
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(kW, kH);
}

// Pixels of r whose red, green and blue each lie within tolerance of rgb.
int CountNear(const std::vector<uint32_t>& px, const GuiRect& r, uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, kW); ++x) {
      const uint32_t c = px[size_t(y) * kW + size_t(x)];
      bool near = true;
      for (int s = 0; s < 24; s += 8) near = near && std::abs(int(c >> s & 0xFF) - int(rgb >> s & 0xFF)) <= tolerance;
      n += near;
    }
  return n;
}

TEST(SessionPicture, ChatUserPathScreenshotAndDefeatOverM1) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMissionSession m1(&log, kW, kH);
  ASSERT_TRUE(m1.started);
  ASSERT_TRUE(testsupport::LoadHudTextsAndFonts());
  // The mission placed the lines before the fonts were here; place them as a loaded game would.
  ConfigureMissionMessageLines(kH);
  const std::string out = testsupport::TestOutputDir("session");

  // The local player 0 against two human peers of another alliance; what is sent is recorded.
  PlayerTable& players = thePlayerTable();
  const int local = players.local_player;
  ASSERT_EQ(local, 0);
  CNetDriver::Roster roster;
  roster.ownId = 0;
  roster.names[0] = "Me";
  roster.names[1] = "Red";
  roster.names[2] = "{ff0000}Evil";
  for (int id : {0, 1, 2}) roster.connected[id] = true;
  theGameServer().roster = &roster;
  for (int id : {1, 2}) {
    players.records[id].control = PLAYER_HUMAN;
    players.records[id].alliance = 1;
    players.records[id].lost = 0;
  }
  players.records[0].alliance = 0;
  std::vector<GameServer::NetMessage> sent;
  GameServer& server = theGameServer();
  server.NetworkGameActive = 1;
  // The session's players as the mission start left them.
  for (int id : {0, 1, 2}) server.sessionPlayers[id] = {static_cast<uint8_t>(players.records[id].alliance), 1, 0};
  server.recordMessages = &sent;
  theChatLines().Clear();
  theStatusMessageLines().Clear();
  VoiceChat::StopRecording();
  theGameServer().voiceInputAvailable = 0;

  // ---- Chat: an own line to all, a received one with markup, the voice bar's failure ----
  auto* chat = new GuiChatBar;
  theGuiManager().AddWindow(chat);
  auto* voice = new GuiVoiceChatBar;
  // Above the chat lines, to see the bars and the lines.
  const int lift = voice->rect.bottom - (theChatLines().y - 8);
  voice->rect.top -= lift, voice->rect.bottom -= lift;
  theGuiManager().AddWindow(voice);
  chat->FocusEntry();
  for (char c : std::string("hello all")) theGuiManager().OnChar(c);
  theGuiManager().OnChar(13);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].destination, 1);
  EXPECT_EQ(sent[1].destination, 2);
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{18, 0, 9, 0, 'h', 'e', 'l', 'l', 'o', ' ', 'a', 'l', 'l'}));
  GuiChatBar::AddChatLine("{ff0000}not red {s3030}", 2);
  const std::vector<std::string> lines = theChatLines().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "{{ff0000}not red {{s3030}");
  GuiVoiceChatBar::ToggleRecording(voice->recordButton, voice);  // no microphone here
  EXPECT_FALSE(VoiceChat::IsRecording());
  EXPECT_EQ(theStatusMessageLines().Lines(),
            (std::vector<std::string>{theTextDatabase().GetText("vc_unablestart")}));

  std::vector<uint32_t> px = DrawGuiAndLines();
  testsupport::WritePng(out + "/chat.png", kW, kH, px.data());
  for (GuiWidget* w : {static_cast<GuiWidget*>(chat), static_cast<GuiWidget*>(voice)}) {
    const GuiRect r = w->ScreenRect();
    EXPECT_GT(testsupport::CountNotRgb(px, kW, kH, r, kClear), (r.right - r.left) * (r.bottom - r.top) / 2);
  }
  // The chat lines stand above the bars; the received colour code stays text, never red.
  const GuiRect upper{theChatLines().x, theChatLines().y, kW, chat->ScreenRect().top};
  ASSERT_LT(upper.top, upper.bottom - 40);
  EXPECT_GT(CountNear(px, upper, 0xffffff, 40), 40);
  EXPECT_EQ(CountNear(px, upper, 0xff0000, 60), 0);
  // The failure stands in the status lines, centred a sixth down the screen.
  const int statusY = theStatusMessageLines().y;
  EXPECT_GT(CountNear(px, GuiRect{kW / 3, statusY, kW * 2 / 3, statusY + 16}, 0xffffff, 60), 40);
  EXPECT_EQ(CountNear(px, GuiRect{0, statusY, kW / 4, statusY + 16}, 0xffffff, 60), 0);
  theGuiManager().RemoveWindow(chat, 1);
  theGuiManager().RemoveWindow(voice, 1);
  theChatLines().Clear();
  theStatusMessageLines().Clear();

  // ---- A user path of three points with the panel at its middle point ----
  // Near the player's first unit, on the isle.
  const Entity* unit = players.records[local].first_entity;
  ASSERT_NE(unit, nullptr);
  const float cx = float(unit->props.x), cz = float(unit->props.y);
  auto* path = new UserPath();
  for (int i = 0; i < 3; ++i) {
    auto* p = new UserPathPoint();
    p->x = cx + 60.0f * float(i - 1);
    p->z = cz + 30.0f * float(i - 1);
    path->points.push_back(p);
  }
  theUserPaths().paths.push_back(path);
  theUserPathTool().pathMode = kPathModeDrawing;
  theGameView().mouseX = kW / 2;
  theGameView().mouseY = kH * 3 / 4;
  SelectPathPoint(path->points[1], path);
  GuiWidget* panel = theHud().pathPointPanel;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(theUserPathTool().panelPoint, path->points[1]);

  crSetClearColor(kClear);
  ASSERT_EQ(crBeginFrame(), 0);
  const float groundY = theGrid->height_at(cx, cz);
  testsupport::LookFromTo({cx, groundY + 200.0f, cz - 200.0f}, {cx, groundY, cz}, 1.0f, 5.0f, 5000.0f);
  DrawUserPaths();
  theGuiManager().Draw();
  ASSERT_EQ(crEndFrame(false), 0);
  px = testsupport::ReadBackBuffer(kW, kH);
  testsupport::WritePng(out + "/user_path.png", kW, kH, px.data());
  // Each point's marker near its place on the screen: the clicked one white, the others in the
  // selected path's cyan.
  for (const UserPathPoint* p : path->points) {
    const uint32_t colour = p == path->points[1] ? 0xffffff : 0x80ffff;
    int sx = 0, sy = 0;
    ASSERT_TRUE(testsupport::ScreenPoint({p->x, theGrid->height_at(p->x, p->z), p->z}, kW, kH, &sx, &sy));
    EXPECT_GT(CountNear(px, GuiRect{sx - 24, sy - 24, sx + 24, sy + 24}, colour, 40), 0) << sx << "," << sy;
  }
  const GuiRect pr = panel->ScreenRect();
  EXPECT_GE(pr.left, 0);
  EXPECT_LE(pr.bottom, kH);
  EXPECT_GT(testsupport::CountNotRgb(px, kW, kH, pr, kClear), (pr.right - pr.left) * (pr.bottom - pr.top) / 4);

  // ---- The screenshot of that frame, read back ----
  ASSERT_EQ(SaveScreenshot(-1), 0);
  TgaImage shot;
  ASSERT_EQ(shot.Load("sshot0000.tga"), TgaImage::kOk);
  TgaInfo tga;
  ASSERT_EQ(shot.GetInfo(&tga), 0);
  EXPECT_EQ(tga.width, kW);
  EXPECT_EQ(tga.height, kH);
  ASSERT_EQ(tga.bitsPerPixel, 24);
  const auto shotRgb = [&](int x, int y) {
    const uint8_t* b = tga.pixels + (size_t(y) * kW + size_t(x)) * 3;
    return uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
  };
  const std::pair<int, int> probes[] = {{0, 0}, {kW - 1, kH - 1}, {pr.left + 4, pr.top + 4}, {kW / 2, kH / 2}};
  for (auto [x, y] : probes)
    EXPECT_EQ(shotRgb(x, y), px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu) << x << "," << y;
  ClosePathPointPanel();

  // ---- Both enemies defeated: the local alliance has won ----
  theGameState = GS_InGame;
  OnPlayerDefeated(1);
  EXPECT_EQ(theGameState, GS_InGame);  // one enemy remains
  OnPlayerDefeated(2);
  EXPECT_EQ(theGameState, GS_Statistics);
  EXPECT_EQ(EndOfGameText(), theTextDatabase().GetText("st_allwon"));
  EXPECT_FALSE(EndOfGameText().empty());

  server.NetworkGameActive = 0;
  for (GameServer::SessionPlayer& p : server.sessionPlayers) p = {};
  server.recordMessages = nullptr;
  server.roster = nullptr;
  for (int id : {1, 2}) players.records[id].lost = 0;
  theUserPathTool() = UserPathTool();
  theUserPaths().DeleteAll();
  theGuiManager().RemoveAllWindows();
  theHud().ForgetAll();
  theTextDatabase().Clear();
  FreeStartupFonts();
}

}  // namespace
