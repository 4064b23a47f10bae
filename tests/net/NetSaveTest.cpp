// The network save on one process with a fixed roster: the server waits for the game to come to
// rest and for every checksum, a client follows the server's messages, and a failure or a cancel
// anywhere brings every machine back to play unsaved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "gui/MessageLines.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/NetSaveInfo.h"
#include "objects/Bullet.h"
#include "platform/fs/Fs.h"
#include "platform/net/NetStack.h"
#include "support/TestSupport.h"

#include "NetSessionFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct NetSave : nettest::NetSession {
  testsupport::TempProgramDir dir;

  // Players 0 (the server), 1 and 2 human, 3 the computer; the mission "skirmish".
  void Session(int own, bool server) {
    GameServer& s = gs();
    s.NetworkGameActive = 1;
    s.missionRunning = 1;
    s.SessionPhase = 2;
    s.SetServer(server);
    roster.ownId = own;
    roster.serverId = 0;
    s.computerPlayers[0] = 3;
    PlayerTable& players = thePlayerTable();
    players.local_player = own;
    for (int p = 0; p < 4; ++p) {
      s.sessionPlayers[p] = {static_cast<uint8_t>(p & 1), 1, 0};
      // The own name comes from the roster's own entry.
      roster.connected[p] = p == own || (p != 3 && (server || p == 0));
      roster.names[p] = "player" + std::to_string(p);
      players.records[p].alliance = p & 1;
      players.records[p].control = p == 3 ? PLAYER_COMPUTER : PLAYER_HUMAN;
    }
    s.ownAlliance = own & 1;
    std::strcpy(s.missionName, "skirmish");
    theBulletList().Clear();
    theMessageLines().Clear();
    theGameState = GS_InGame;
  }
  void TearDown() override {
    GameServer& s = gs();
    s.savePhase = 0;
    s.saveInProgress = 0;
    s.saveChecksumFrom = 0;
    s.saveChecksumCount = 0;
    s.saveEndTurnPending = 0;
    s.pendingMoves.clear();
    s.failNetSave = nullptr;
    std::memset(s.missionName, 0, sizeof s.missionName);
    NetSession::TearDown();
  }
  int Dispatch(const Bytes& m, int sender) { return gs().DispatchMessage(m.data(), static_cast<int>(m.size()), sender); }
  static Bytes Short(uint8_t type) { return Bytes{type, 0, 0, 0}; }
  static Bytes Checksum(int32_t sum) {
    Bytes m{KVMSG_SaveChecksum, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(m.data() + 4, &sum, 4);
    return m;
  }
  std::vector<GameServer::NetMessage> Sent(int type) const {
    std::vector<GameServer::NetMessage> out;
    for (const GameServer::NetMessage& m : sent)
      if (m.bytes[0] == type) out.push_back(m);
    return out;
  }
  std::string File(const std::string& rel) const { return dir.ReadFile(rel); }
  static bool Shown(const char* text) {
    const std::vector<std::string> lines = theMessageLines().Lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

TEST_F(NetSave, TheServerWaitsForRestThenCollectsEveryChecksumOnce) {
  Session(0, true);
  gs().pendingMoves.push_back({0x10000001u, 3, 1});
  gs().RequestNetSave();
  ASSERT_EQ(Sent(KVMSG_SaveBegin).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_SaveBegin)[0].destination, CNetDriver::kToOthers);
  EXPECT_EQ(theGameState, GS_NetworkSave);
  EXPECT_EQ(gs().savePhase, 2);
  EXPECT_EQ(gs().savePlayerCount, 3);
  // A second request while it runs changes nothing.
  gs().RequestNetSave();
  EXPECT_EQ(Sent(KVMSG_SaveBegin).size(), 1u);

  // A move still waits for its ends: nothing is written.
  gs().PeriodicUpdate();
  EXPECT_TRUE(Sent(KVMSG_SaveNow).empty());
  EXPECT_NE(log.find("synchrolist.ListSize() = 1"), std::string::npos) << log;
  gs().pendingMoves.clear();
  gs().PeriodicUpdate();
  ASSERT_EQ(Sent(KVMSG_SaveNow).size(), 1u);
  EXPECT_EQ(gs().savePhase, 4);
  EXPECT_TRUE(pfs::Exists("save\\work\\net_save"));
  EXPECT_FALSE(pfs::Exists("save\\network\\skirmish\\control"));
  // The game is saved once every checksum is in and the folder is written: said then, and not
  // while the server waits (the line would have faded before the save was done).
  EXPECT_FALSE(Shown("Game saved"));

  // Player 1 twice (counted once), then a stranger's word from the computer's id, then player 2.
  Dispatch(Checksum(4660), 1);
  Dispatch(Checksum(4660), 1);
  EXPECT_EQ(gs().savePhase, 4);
  Dispatch(Checksum(-7), 2);
  EXPECT_EQ(Sent(KVMSG_SaveDone).size(), 1u);
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_EQ(theGameState, GS_InGame);
  EXPECT_EQ(File("save/network/skirmish/net_save"),
            "8\n1\n4\nNormal\nComputer\n3\n1\nplayer0\n0\n0\nplayer1\nplayer2\n-1\n0\n0\n4660\n-7\n");
  EXPECT_EQ(File("save/network/skirmish/control"), std::to_string(int(MakeCheckSum("skirmish", false))) + "\n");
  EXPECT_TRUE(Shown("Game saved"));
  // What resuming reads back.
  NetSaveInfo info;
  ASSERT_EQ(ReadNetSaveInfo("save\\network\\skirmish\\net_save", "save\\network\\skirmish\\control", &info), 1);
  EXPECT_EQ(info.serverFlag, 1);
  EXPECT_EQ(info.computerCount, 1);
  EXPECT_EQ(info.ownName, "player0");
  EXPECT_EQ(info.otherCount, 2);
  EXPECT_EQ(info.otherNames[1], "player2");
  ASSERT_EQ(info.clientChecksumCount, 2);
  EXPECT_EQ(info.clientChecksums[0], 4660);
  EXPECT_EQ(info.clientChecksums[1], -7);
  EXPECT_EQ(info.controlChecksum, int32_t(MakeCheckSum("skirmish", false)));
  EXPECT_FALSE(pfs::Exists("save\\network\\skirmish.new"));
}

TEST_F(NetSave, AClientFollowsOnlyTheServerAndWritesItsFolder) {
  Session(1, false);
  Dispatch(Short(KVMSG_SaveBegin), 2);
  EXPECT_EQ(gs().savePhase, 0);
  Dispatch(Short(KVMSG_SaveBegin), 0);
  EXPECT_EQ(gs().savePhase, 2);
  EXPECT_EQ(theGameState, GS_NetworkSave);
  Dispatch(Short(KVMSG_SaveNow), 0);
  ASSERT_EQ(Sent(KVMSG_SaveChecksum).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_SaveChecksum)[0].destination, CNetDriver::kToServer);
  EXPECT_EQ(gs().savePhase, 5);
  EXPECT_FALSE(Shown("Game saved"));
  Dispatch(Short(KVMSG_SaveDone), 0);
  EXPECT_TRUE(Shown("Game saved"));
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_EQ(theGameState, GS_InGame);
  EXPECT_EQ(File("save/network/skirmish/net_save"), "8\n0\n3\nNormal\nComputer\n3\n1\nplayer1\n1\n1\nplayer0\n-1\n0\n0\n");
  // The checksum sent is the folder's: the server's list will match this machine's "control".
  int32_t sum = 0;
  std::memcpy(&sum, Sent(KVMSG_SaveChecksum)[0].bytes.data() + 4, 4);
  EXPECT_EQ(File("save/network/skirmish/control"), std::to_string(sum) + "\n");
  EXPECT_EQ(uint32_t(sum), MakeCheckSum("skirmish", false));
}

// Writing the save pumps the network to keep the connection; a message that comes meanwhile (here
// the server's cancel) waits until the files are written, so that they hold one moment.
TEST_F(NetSave, AMessageWaitsWhileTheSaveIsWritten) {
  Session(1, false);
  int phaseAfterPump = -1;
  gs().failNetSave = [this, &phaseAfterPump] {
    gs().SetLocalConnection(0);
    const Bytes cancel = Short(KVMSG_SaveCancel);
    gs().SendMessage(cancel.data(), int(cancel.size()), CNetDriver::kToServer);
    gs().PumpNetwork();
    phaseAfterPump = gs().savePhase;
    return false;
  };
  Dispatch(Short(KVMSG_SaveBegin), 0);
  Dispatch(Short(KVMSG_SaveNow), 0);
  EXPECT_EQ(phaseAfterPump, 3);
  EXPECT_EQ(gs().savePhase, 5);
  EXPECT_EQ(Sent(KVMSG_SaveChecksum).size(), 1u);
  // The next pump takes the cancel.
  gs().PumpNetwork();
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_NE(log.find("GS: Receive KVMSG_SaveCancel from player 0"), std::string::npos) << log;
}

// Copying the written save into its folder pumps the network too. The server's next save may
// begin right after the last one ended (a request that came then), and reach a client still
// copying: its messages wait for the copy's end, and the client takes part in that save as well.
TEST_F(NetSave, ASaveBegunWhileAClientCopiesTheLastOneIsTakenOnceTheCopyIsDone) {
  Session(1, false);
  Dispatch(Short(KVMSG_SaveBegin), 0);
  Dispatch(Short(KVMSG_SaveNow), 0);
  ASSERT_EQ(gs().savePhase, 5);
  for (uint8_t type : {uint8_t(KVMSG_SaveBegin), uint8_t(KVMSG_SaveNow)}) {
    gs().SetLocalConnection(0);
    const Bytes m = Short(type);
    gs().SendMessage(m.data(), int(m.size()), CNetDriver::kToServer);
  }
  Dispatch(Short(KVMSG_SaveDone), 0);
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_TRUE(Shown("Game saved"));
  EXPECT_EQ(Sent(KVMSG_SaveChecksum).size(), 1u);
  gs().PumpNetwork();
  EXPECT_EQ(Sent(KVMSG_SaveChecksum).size(), 2u);
  EXPECT_EQ(gs().savePhase, 5);
  EXPECT_EQ(theGameState, GS_NetworkSave);
  Dispatch(Short(KVMSG_SaveDone), 0);
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_EQ(theGameState, GS_InGame);
}

TEST_F(NetSave, AFailureACancelOrATimeoutEndsTheSaveUnsavedEverywhere) {
  // A client whose write fails tells the server.
  {
    Session(1, false);
    gs().failNetSave = [] { return true; };
    Dispatch(Short(KVMSG_SaveBegin), 0);
    Dispatch(Short(KVMSG_SaveNow), 0);
    ASSERT_EQ(Sent(KVMSG_SaveCancel).size(), 1u);
    EXPECT_EQ(Sent(KVMSG_SaveCancel)[0].destination, CNetDriver::kToServer);
    EXPECT_TRUE(Sent(KVMSG_SaveChecksum).empty());
    EXPECT_EQ(gs().savePhase, 0);
    EXPECT_EQ(theGameState, GS_InGame);
    EXPECT_TRUE(Shown("Game not saved"));
    EXPECT_FALSE(pfs::Exists("save\\network\\skirmish\\control"));
    gs().failNetSave = nullptr;
  }
  // The server gets that cancel while it counts: every client is told.
  sent.clear();
  Session(0, true);
  gs().RequestNetSave();
  gs().PeriodicUpdate();
  ASSERT_EQ(gs().savePhase, 4);
  Dispatch(Short(KVMSG_SaveCancel), 1);
  ASSERT_EQ(Sent(KVMSG_SaveCancel).size(), 1u);
  EXPECT_EQ(Sent(KVMSG_SaveCancel)[0].destination, CNetDriver::kToOthers);
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_EQ(theGameState, GS_InGame);
  // A checksum that comes late changes nothing.
  Dispatch(Checksum(1), 2);
  EXPECT_TRUE(Sent(KVMSG_SaveDone).empty());

  // A client that never sends its checksum: the server gives up after its time, with a log line.
  sent.clear();
  gs().RequestNetSave();
  gs().PeriodicUpdate();
  Dispatch(Checksum(1), 1);
  nettest::netTick += GameServer::kSaveTimeout + 1;
  gs().PeriodicUpdate();
  EXPECT_EQ(Sent(KVMSG_SaveCancel).size(), 1u);
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_NE(log.find("2 of 3 checksums"), std::string::npos) << log;

  // The cancel key of a client whose request the server has not answered yet.
  TearDown();
  SetUp();
  sent.clear();
  Session(2, false);
  theGameState = GS_NetworkSave;
  gs().RequestNetSave();
  ASSERT_EQ(Sent(KVMSG_SaveRequest).size(), 1u);
  EXPECT_EQ(gs().savePhase, 1);
  gs().CancelNetSave();
  EXPECT_EQ(Sent(KVMSG_SaveCancel).size(), 1u);
  EXPECT_EQ(gs().savePhase, 0);
  EXPECT_EQ(theGameState, GS_InGame);
}

}  // namespace
