// The host's game room with four rows (itself, two clients and a computer), its settings and a
// few chat lines, drawn with the menu background behind it (the page's boxes and the legal strip)
// on headless OpenGL for a person to look at: build/test-output/net/room/room.png.
#include <gtest/gtest.h>

#include "support/SkirmishRoom.h"
#include "gui/GuiPictureFixture.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "net/NetSession.h"
#include "render/CrTextureCache.h"
#include "screens/LayoutResources.h"
#include "screens/MenuBackground.h"
#include "screens/ScreenServices.h"
#include "services/TextDatabase.h"

namespace {

struct RoomPicture : guitest::GuiPicture {
  CNetDriver::Roster roster;
  std::vector<GameServer::NetMessage> sent;
  RoomPicture() : GuiPicture("net/room") {}
  void SetUp() override {
    GuiPicture::SetUp();
    ASSERT_GT(LoadLanguageTexts(0), 0);
    roster.ownId = roster.serverId = 0;
    GameServer& gs = theGameServer();
    gs.roster = &roster;
    gs.recordMessages = &sent;
    gs.SetServer(true);
    gs.Session().roomPhase = true;
    testsupport::DescribeSkirmishMap();
    theLayouts() = LayoutResources{};
    theLayouts().legalTexture = crTGet("data\\layout\\mainmenu", "legalstrip", 1);
  }
  void TearDown() override {
    theLayouts() = LayoutResources{};
    DeleteGameRoom();
    GameServer& gs = theGameServer();
    gs.roster = nullptr;
    gs.recordMessages = nullptr;
    gs.SetServer(false);
    // A full room closes the one game server to newcomers; the next test's host would stay closed.
    gs.SetRefuseConnections(false);
    theMapDescription().Clear();
    theTextDatabase().Clear();
    GuiPicture::TearDown();
  }
  void Join(GameRoom* room, const char* name, int id) {
    NetPlayerNameRecord r{};
    r.name = name;
    r.id = id;
    room->OnPlayerName(r);
  }
  // The menu background's frame, as the game shows the room.
  void Frame(const std::string& name) {
    DrawMenuBackground();
    px = testsupport::ReadBackBuffer(kW, kH);
    testsupport::WritePng(testsupport::TestOutputDir("net/room") + "/" + name + ".png", kW, kH, px.data());
  }
  // A place of the room's 1024 x 768 grid on the picture.
  static GuiRect OnGrid(int l, int t, int r, int b) { return {l * kW / 1024, t * kH / 768, r * kW / 1024, b * kH / 768}; }
};

TEST_F(RoomPicture, AHostWithFourRows) {
  GameRoom* room = CreateGameRoom(4);
  room->Open();
  Join(room, "Hanna", 0);
  Join(room, "Otto", 1);
  room->SetSlotType(2, GameRoom::kComputer);
  Join(room, "{ff0000}Paul", 3);
  room->ChooseIsland(1);
  room->rows[room->FindRow(1)].alliance = 1;
  room->rows[room->FindRow(1)].island = 2;
  room->ChooseComputerIsland(room->FindRow(100), 3);
  room->ShowChatLine("Welcome to the room, everybody: pick an island.", -1);
  room->HandleMessage(std::vector<uint8_t>{WSMSG_CHAT, 0, 5, 0, 'h', 'e', 'l', 'l', 'o'}.data(), 9, 1);
  room->SendChat("ready when you are");
  ASSERT_TRUE(GameRoomPageOpen());
  Frame("room");

  // The page's three boxes are outlined in green at their places: the rows' box from (28, 85), the
  // settings' from (601, 85), the chat's from (28, 444).
  for (const MenuRect& box : kGameRoomBoxes) {
    const MenuRect r = ScalePageBox(box, kW, kH);
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top);
    EXPECT_TRUE(Near(At((r.left + r.right) / 2, r.top), 0x00FF00, 16)) << std::hex << At((r.left + r.right) / 2, r.top);
    EXPECT_TRUE(Near(At(r.left, (r.top + r.bottom) / 2), 0x00FF00, 16)) << std::hex << At(r.left, (r.top + r.bottom) / 2);
    EXPECT_FALSE(Near(At(r.left - 3, (r.top + r.bottom) / 2), 0x00FF00, 16));
  }
  // The rows sit at 114 + 38 p on the grid, the flags at x 204-248. The host's flag (alliance 0) is
  // blue, Otto's (alliance 1) red, in their cloth's middle.
  auto flagMiddle = [](int p) { return OnGrid(214, 118 + 38 * p, 224, 126 + 38 * p); };
  EXPECT_GT(CountNear(flagMiddle(0), 0, 0x2060E0, 40), 10);
  EXPECT_GT(CountNear(flagMiddle(1), 0, 0xE03020, 40), 10);
  // The own name is drawn in the own colour, the chat has the own line in it too.
  EXPECT_GT(CountNear(OnGrid(36, 114, 196, 146), 0, 0x0CDDFF, 60), 5);
  EXPECT_GT(CountNear(OnGrid(28, 444, 587, 651), 0, 0x0CDDFF, 60), 5);
  // Paul's name came with markup: it is shown as text, never as a red colour.
  EXPECT_EQ(CountNear(OnGrid(36, 228, 196, 260), 0, 0xFF0000, 60), 0);
  // The legal strip runs along the foot of the screen; the start button stands clear of it,
  // lettered, in the settings' box.
  ASSERT_GE(theLayouts().legalTexture, 0);
  EXPECT_GT(CountNear(GuiRect{0, kH * 93 / 100, kW / 2, kH}, 0, 0x3060C0, 16), 1000);
  const GuiRect start = OnGrid(611, 617, 791, 657);
  EXPECT_EQ(CountNear(start, 0, 0x3060C0, 16), 0);
  EXPECT_GT(CountNear(start, 2, 0xD0D0D0, 48), 5);
}

}  // namespace
