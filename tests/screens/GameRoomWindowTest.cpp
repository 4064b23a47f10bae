// The game room's window against the room's rules: clicks on the host's slot types, the alliance
// flags, the start and back buttons and the chat input reach the room and send its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SkirmishRoom.h"
#include "gui/GuiMessageBox.h"
#include "gui/WidgetFixture.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "net/NetSaveInfo.h"
#include "net/NetSession.h"
#include "render/cr.h"
#include "screens/ScreenServices.h"
#include "services/TextDatabase.h"
#include "support/LogCapture.h"

namespace {

struct RoomWindow : guitest::WidgetFixture {
  testsupport::LogCapture capture;
  std::vector<GameServer::NetMessage> sent;
  CNetDriver::Roster roster;
  GameRoom* room = nullptr;

  void SetUp() override {
    WidgetFixture::SetUp();
    ASSERT_GT(LoadLanguageTexts(0), 0);
    GameServer& gs = theGameServer();
    gs.recordMessages = &sent;
    gs.roster = &roster;
    gs.Session().roomPhase = true;
    testsupport::DescribeSkirmishMap();
    theResumedNetSave().reset();
  }
  void TearDown() override {
    DeleteGameRoom();
    GameServer& gs = theGameServer();
    gs.recordMessages = nullptr;
    gs.roster = nullptr;
    gs.SetServer(false);
    theMapDescription().Clear();
    theTextDatabase().Clear();
    WidgetFixture::TearDown();
  }
  void Open(bool host, int own, int expected) {
    roster.ownId = own;
    roster.serverId = 0;
    theGameServer().SetServer(host);
    room = CreateGameRoom(expected);
    room->Open();
    ASSERT_TRUE(GameRoomPageOpen());
    Join("Hanna", 0);
    if (!host) Join("Me", own);
  }
  void Join(const char* name, int id) {
    NetPlayerNameRecord r{};
    r.name = name;
    r.id = id;
    room->OnPlayerName(r);
  }
  // A click at a point of the room's 1024 x 768 layout grid.
  static void ClickGrid(int gx, int gy) {
    int w = 0, h = 0;
    crGetScreenSize(&w, &h);
    Click(gx * w / 1024, gy * h / 768);
  }
  // The middle of a row's name, flag and the start, back buttons and chat input on the grid.
  static void ClickName(int position) { ClickGrid(116, 130 + 38 * position); }
  static void ClickFlag(int position) { ClickGrid(226, 130 + 38 * position); }
  static void ClickStart() { ClickGrid(701, 637); }
  static void ClickBack() { ClickGrid(893, 637); }
  // The room's message box in front: its text, closed by its corner as the player does.
  static std::string CloseMessageBox() {
    GuiManager& gui = theGuiManager();
    for (int i = gui.WindowCount() - 1; i >= 0; --i)
      if (auto* box = dynamic_cast<GuiMessageBox*>(gui.GetWindow(i))) {
        const std::string text = box->GetText();
        const GuiRect r = box->ScreenRect();
        Click(r.right - GuiMessageBox::kCorner / 2, r.top + GuiMessageBox::kCorner / 2);
        EXPECT_FALSE(gui.HasWindow(box));
        return text;
      }
    return "";
  }
  std::vector<std::vector<uint8_t>> Sent(int type) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : sent)
      if (m.bytes[0] == type) out.push_back(m.bytes);
    return out;
  }
};

TEST_F(RoomWindow, TheHostCyclesASlotThroughComputerAndNotUsed) {
  Open(true, 0, 3);
  ASSERT_EQ(room->slotTypes[2], GameRoom::kAwaiting);

  ClickName(2);  // awaiting -> computer: a computer row, announced present
  EXPECT_EQ(room->slotTypes[2], GameRoom::kComputer);
  const int row = room->FindRow(GameRoom::kFirstComputerId);
  ASSERT_GE(row, 0);
  EXPECT_TRUE(room->rows[row].computer);
  EXPECT_EQ(room->rows[row].position, 2);
  ASSERT_EQ(Sent(WSMSG_PLAYER_STATE).size(), 1u);
  EXPECT_EQ(Sent(WSMSG_PLAYER_STATE)[0][8], 1);

  ClickName(2);  // computer -> not used: the row goes, announced absent
  EXPECT_EQ(room->slotTypes[2], GameRoom::kNotUsed);
  EXPECT_LT(room->FindRow(GameRoom::kFirstComputerId), 0);
  ASSERT_EQ(Sent(WSMSG_PLAYER_STATE).size(), 2u);
  EXPECT_EQ(Sent(WSMSG_PLAYER_STATE)[1][8], 0);

  ClickName(2);  // not used -> awaiting again
  EXPECT_EQ(room->slotTypes[2], GameRoom::kAwaiting);

  // A position a human took keeps its type.
  Join("Otto", 1);
  const int otto = room->FindRow(1);
  ASSERT_GE(otto, 0);
  const int position = room->rows[otto].position;
  ClickName(position);
  EXPECT_EQ(room->slotTypes[position], GameRoom::kHuman);
  EXPECT_GE(room->FindRow(1), 0);
}

TEST_F(RoomWindow, AClientsFlagSendsItsAllianceOtherFlagsDoNothing) {
  Open(false, 2, 0);
  const int own = room->ownRow;
  ASSERT_GE(own, 0);
  sent.clear();

  ClickFlag(room->rows[own].position);
  EXPECT_EQ(room->rows[own].alliance, 1);
  auto alliance = Sent(WSMSG_CHNG_ALLIANCE);
  ASSERT_EQ(alliance.size(), 1u);
  EXPECT_EQ(alliance[0][2], 1);  // the alliance
  EXPECT_EQ(alliance[0][3], 2);  // the own id

  // The host's flag is not ours to change.
  const int hostRow = room->FindRow(0);
  ASSERT_GE(hostRow, 0);
  ClickFlag(room->rows[hostRow].position);
  EXPECT_EQ(room->rows[hostRow].alliance, 0);
  EXPECT_EQ(Sent(WSMSG_CHNG_ALLIANCE).size(), 1u);

  // After the start was pressed the flag no longer changes.
  room->startPressed = 1;
  ClickFlag(room->rows[own].position);
  EXPECT_EQ(room->rows[own].alliance, 1);
  EXPECT_EQ(Sent(WSMSG_CHNG_ALLIANCE).size(), 1u);
}

TEST_F(RoomWindow, TheStartButtonStartsOnlyWhenTheRoomMayStart) {
  Open(true, 0, 3);
  Join("Otto", 1);
  // Position 2 still awaits a player: the message box of text 3, no start.
  ClickStart();
  EXPECT_NE(capture.text.find("ShowNetMessageBox: 3"), std::string::npos) << capture.text;
  EXPECT_EQ(CloseMessageBox(), std::string(" ") + theTextDatabase().GetText("lm_SomeAwaiting") + " ");
  EXPECT_TRUE(Sent(WSMSG_START).empty());
  EXPECT_EQ(room->startPressed, 0);

  ClickName(2);
  ClickName(2);  // not used now
  ASSERT_EQ(room->slotTypes[2], GameRoom::kNotUsed);
  // Everybody in alliance 0: text 2.
  ClickStart();
  EXPECT_NE(capture.text.find("ShowNetMessageBox: 2"), std::string::npos);
  EXPECT_EQ(CloseMessageBox(), std::string(" ") + theTextDatabase().GetText("lm_NoInAll1") + " ");
  EXPECT_TRUE(Sent(WSMSG_START).empty());

  // Otto in the other alliance, on another island: the start record goes to everybody.
  const int otto = room->FindRow(1);
  room->HandleMessage(std::vector<uint8_t>{WSMSG_CHNG_ALLIANCE, 0, 1, 1}.data(), kRoomAllianceSize, 1);
  room->HandleMessage(std::vector<uint8_t>{WSMSG_CHNG_ISLAND, 0, 1}.data(), kRoomIslandSize, 1);
  ASSERT_EQ(room->rows[otto].alliance, 1);
  ASSERT_EQ(room->CanStart(), 0);
  ClickStart();
  auto start = Sent(WSMSG_START);
  ASSERT_EQ(start.size(), 1u);
  ASSERT_EQ(start[0].size(), size_t(kStartRecordSize));
  EXPECT_EQ(start[0][2], 0);
  EXPECT_EQ(start[0][3], 1);
  EXPECT_EQ(start[0][11], 1);  // Otto's alliance
  EXPECT_EQ(room->startPressed, 1);
  EXPECT_EQ(room->startNow, 0);  // until Otto acknowledges

  // Pressed again: nothing more.
  ClickStart();
  EXPECT_EQ(Sent(WSMSG_START).size(), 1u);
}

TEST_F(RoomWindow, ClientsHaveNoStartButtonAndTheirBackButtonLeaves) {
  Open(false, 3, 0);
  ClickStart();
  EXPECT_TRUE(Sent(WSMSG_START).empty());
  EXPECT_EQ(room->startPressed, 0);

  ClickBack();
  auto remove = Sent(WSMSG_REMOVE_PLAYER);
  ASSERT_EQ(remove.size(), 1u);
  EXPECT_EQ(remove[0][4], 3);  // the own id
  EXPECT_EQ(room->leaveRequested, 1);
}

TEST_F(RoomWindow, TheChatInputSendsAndShowsALineOnEnter) {
  Open(true, 0, 2);
  ClickGrid(300, 633);  // into the input
  Type("hello all");
  theGuiManager().OnChar(13);
  auto chat = Sent(WSMSG_CHAT);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(std::string(chat[0].begin() + kRoomChatHeader, chat[0].end()), "hello all");
  ASSERT_FALSE(room->chat.empty());
  EXPECT_EQ(room->chat.back().text, "[Hanna] hello all");
  EXPECT_EQ(room->chat.back().colour, 0x0CDDFFu);

  // An empty line sends nothing.
  ClickGrid(300, 633);
  theGuiManager().OnChar(13);
  EXPECT_EQ(Sent(WSMSG_CHAT).size(), 1u);
}

}  // namespace
