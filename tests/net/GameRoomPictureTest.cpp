// The host's game room with four rows (itself, two clients and a computer), its settings and a
// few chat lines, drawn on headless OpenGL for a person to look at:
// build/test-output/net/room/room.png.
#include <gtest/gtest.h>

#include "support/SkirmishRoom.h"
#include "gui/GuiPictureFixture.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "net/NetSession.h"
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
  }
  void TearDown() override {
    DeleteGameRoom();
    GameServer& gs = theGameServer();
    gs.roster = nullptr;
    gs.recordMessages = nullptr;
    gs.SetServer(false);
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
  Snapshot("room");

  // The rows sit at 100 + 40 p on the 1024 x 768 grid; the flags at x 260-304. The host's flag
  // (alliance 0) is blue, Otto's (alliance 1) red, in their cloth's middle.
  auto flagMiddle = [](int p) { return GuiRect{270 * kW / 1024, (104 + 40 * p) * kH / 768, 280 * kW / 1024,
                                               (112 + 40 * p) * kH / 768}; };
  EXPECT_GT(CountNear(flagMiddle(0), 0, 0x2060E0, 40), 10);
  EXPECT_GT(CountNear(flagMiddle(1), 0, 0xE03020, 40), 10);
  // The own name is drawn in the own colour, the chat has the own line in it too.
  const GuiRect ownName{50 * kW / 1024, 100 * kH / 768, 250 * kW / 1024, 132 * kH / 768};
  EXPECT_GT(CountNear(ownName, 0, 0x0CDDFF, 60), 5);
  const GuiRect chat{40 * kW / 1024, 530 * kH / 768, 700 * kW / 1024, 728 * kH / 768};
  EXPECT_GT(CountNear(chat, 0, 0x0CDDFF, 60), 5);
  // Paul's name came with markup: it is shown as text, never as a red colour.
  const GuiRect paul{50 * kW / 1024, 220 * kH / 768, 250 * kW / 1024, 252 * kH / 768};
  EXPECT_EQ(CountNear(paul, 0, 0xFF0000, 60), 0);
}

}  // namespace
