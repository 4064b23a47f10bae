// The game room with one game process per peer (net_room_peer: the game on headless OpenGL and
// the demo data), each on its own loopback address: a host and three clients meet in the room,
// choose their islands and alliances, chat, and the host starts "skirmish" on every peer. Logs and
// each peer's picture of its room (peer<N>.png): build/test-output/net/room/.
// The troubled room does the same under faults on every room datagram and logo chunk, with a
// custom logo, a kicked client and a client killed while its logo is on its way; the two that are
// left start. Its logs and pictures: build/test-output/net/room/trouble/ (or KORVANE_SESSION_DIR,
// so that several copies can run side by side).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetTestPeer.h"
#include "RoomRun.h"
#include "PeerLogs.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "platform/net/NetStack.h"
#include "platform/process/Process.h"
#include "support/SkirmishRoom.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netroom {

constexpr int kPeers = 4;

using peerlogs::Name;
using peerlogs::ReadText;
using peerlogs::Tail;

// The flags of the four rows in a peer's picture (800 x 600; rows 38 apart from 114 on the room's
// 1024 x 768 grid, the flag's cloth at x 214-224): 'b' blue (alliance 0), 'r' red, '?' neither.
std::string FlagColours(const std::string& png) {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!testsupport::ReadPng(png, &w, &h, &px) || w != 800 || h != 600) return "no picture";
  auto near = [](uint32_t a, uint32_t rgb) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > 40) return false;
    return true;
  };
  std::string out;
  for (int p = 0; p < kPeers; ++p) {
    int blue = 0, red = 0;
    for (int y = (118 + 38 * p) * 600 / 768; y < (126 + 38 * p) * 600 / 768; ++y)
      for (int x = 214 * 800 / 1024; x < 224 * 800 / 1024; ++x) {
        blue += near(px[size_t(y) * w + size_t(x)], 0x2060E0);
        red += near(px[size_t(y) * w + size_t(x)], 0xE03020);
      }
    out += blue > 10 ? 'b' : red > 10 ? 'r' : '?';
  }
  return out;
}

// Pixels near the colour in the rows' logo column (x 420-456, y 114-266 on the grid).
int LogoPixels(const std::string& png, uint32_t rgb) {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!testsupport::ReadPng(png, &w, &h, &px) || w != 800 || h != 600) return -1;
  int n = 0;
  for (int y = 114 * 600 / 768; y < 266 * 600 / 768; ++y)
    for (int x = 420 * 800 / 1024; x < 456 * 800 / 1024; ++x) {
      const uint32_t a = px[size_t(y) * w + size_t(x)];
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(int((a >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= 30;
      n += near;
    }
  return n;
}

// The meeting as every peer saw it: no failure, every row on its island and in its alliance, the
// chat line of peer 2, and the flags of the room's picture: the host's position 0 comes first
// (blue), the others' in the order they joined there.
void ExpectTheMeeting(const std::string& log, const std::string& png) {
  EXPECT_EQ(log.find("PEER: failed"), std::string::npos) << Tail(log);
  for (int row = 0; row < kPeers; ++row)
    EXPECT_NE(log.find("PEER: row " + Name(row) + " id " + std::to_string(row) + " "), std::string::npos) << Tail(log);
  EXPECT_NE(log.find("island 3 alliance 1"), std::string::npos);
  EXPECT_NE(log.find("PEER: chat [peer2] hello from peer2"), std::string::npos) << Tail(log);
  const std::string flags = FlagColours(png);
  EXPECT_EQ(flags[0], 'b') << flags;
  EXPECT_EQ(std::count(flags.begin(), flags.end(), 'b'), 2) << flags;
  EXPECT_EQ(std::count(flags.begin(), flags.end(), 'r'), 2) << flags;
}

using nettest::RoomRun;

TEST(NetRoom, FourPeersMeetChatChooseAndStartTheMission) {
  RoomRun run;
  namespace fs = std::filesystem;
  fs::create_directories(run.dir);
  std::error_code ec;
  for (int id = 0; id < kPeers; ++id) {
    fs::remove(run.LogOf(id), ec);
    fs::remove(run.dir + Name(id) + ".png", ec);
  }
  ASSERT_TRUE(run.StartAll());
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: mission running as player " + std::to_string(id), 120000))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (pproc::Process& p : run.procs) kill(p.pid, SIGTERM);
  for (int id = 0; id < kPeers; ++id)
    EXPECT_EQ(testsupport::WaitOrKill(&run.procs[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);

  for (int id = 0; id < kPeers; ++id) {
    SCOPED_TRACE(Name(id));
    const std::string log = ReadText(run.LogOf(id));
    ExpectTheMeeting(log, run.dir + Name(id) + ".png");
    EXPECT_NE(log.find(": multi skirmish"), std::string::npos) << Tail(log);
    // Each row shows its island's logo: islands 0-3 are red, blue, green and yellow.
    for (uint32_t field : {0xC03030u, 0x3060C0u, 0x30A040u, 0xC0A030u})
      EXPECT_GT(LogoPixels(run.dir + Name(id) + ".png", field), 50) << std::hex << field;
  }
  // The host sent the start, every client acknowledged it.
  const std::string host = ReadText(run.LogOf(0));
  EXPECT_NE(host.find("PEER: pressing start, the room's check gives 0"), std::string::npos) << Tail(host);
  EXPECT_NE(host.find("the room starts with 4 players"), std::string::npos) << Tail(host);
}

// The line that starts with the text, without its end; empty when there is none.
std::string Line(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// The two numbers of a "... N of M ..." line that starts with the text; false when there is none.
bool NumbersAfter(const std::string& log, const std::string& text, long* n, long* m) {
  const size_t at = log.find(text);
  return at != std::string::npos && std::sscanf(log.c_str() + at + text.size(), "%ld of %ld", n, m) == 2;
}

// Under faults on every room datagram and logo chunk (dropped, doubled, reordered): the four meet
// and peer1's custom logo reaches everybody; the host kicks peer3; peer2 offers a logo of about 200
// chunks and is killed while it is arriving. Everybody left loses both rows, and the transfer of
// peer2's logo with them; the host and peer1 start "skirmish".
TEST(NetRoom, UnderFaultsAKickedClientAndAClientKilledWhileSendingItsLogoLeaveTheOthersToStart) {
  RoomRun run;
  const char* own = std::getenv("KORVANE_SESSION_DIR");
  run.dir = own ? std::string(own) + "/" : testsupport::TestOutputRoot() + "/net/room/trouble/";
  run.firstHost = 164;
  // Other faults on every run; the seeds are in the test's output.
  run.seed = int(getpid() % 10000) * 10;
  run.faults = "drop kind=16 p=20;dup kind=16 p=10;reorder kind=16 p=20";
  std::printf("fault rules: seed=%d (+ peer) %s\n", run.seed, run.faults.c_str());
  constexpr int kLogo = 1, kKicked = 3, kKilled = 2;
  run.extra = {"--logo-peer", std::to_string(kLogo), "--logo", "trident.tga", "--kick", std::to_string(kKicked),
               "--killed", std::to_string(kKilled)};
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(run.dir, ec);
  fs::create_directories(run.dir);
  const std::vector<int> survivors = {0, kLogo};
  ASSERT_TRUE(run.StartAll());

  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: picture written", 240000)) << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  ASSERT_TRUE(run.WaitFor(kKicked, "PEER: out of the room", 120000)) << Tail(ReadText(run.LogOf(kKicked)));
  for (int id : {0, kLogo, kKilled})
    ASSERT_TRUE(run.WaitFor(id, "PEER: row peer3 gone", 120000)) << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  // The kill lands while the logo is on its way: the host has passed some of it on to peer1 already.
  ASSERT_TRUE(run.WaitFor(kKilled, "PEER: my logo is on its way", 120000)) << Tail(ReadText(run.LogOf(kKilled)));
  for (int id : survivors)
    ASSERT_TRUE(run.WaitFor(id, "PEER: the logo of peer2 is arriving", 120000)) << Name(id) << ":\n"
                                                                                  << Tail(ReadText(run.LogOf(id)));
  run.Kill(kKilled);
  for (int id : survivors)
    ASSERT_TRUE(run.WaitFor(id, "PEER: mission running as player " + std::to_string(id), 240000))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (int id : survivors) kill(run.procs[size_t(id)].pid, SIGTERM);
  for (int id : survivors) EXPECT_EQ(testsupport::WaitOrKill(&run.procs[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);
  EXPECT_EQ(testsupport::WaitOrKill(&run.procs[kKicked], testsupport::kEndTimeoutMs), 0);

  // The meeting, on every peer: every row on its island and in its alliance, the chat, and peer1's
  // logo in place of its island's blue one.
  for (int id = 0; id < kPeers; ++id) {
    SCOPED_TRACE(Name(id));
    const std::string png = run.dir + Name(id) + ".png";
    ExpectTheMeeting(ReadText(run.LogOf(id)), png);
    EXPECT_GT(LogoPixels(png, 0x7A2E2E), 50) << "trident";
    EXPECT_LT(LogoPixels(png, 0x3060C0), 10) << "island 1's own logo";
    for (uint32_t field : {0xC03030u, 0x30A040u, 0xC0A030u}) EXPECT_GT(LogoPixels(png, field), 50) << std::hex << field;
  }
  // The kicked client was told so.
  EXPECT_NE(ReadText(run.LogOf(kKicked)).find("GS: Kicked..."), std::string::npos) << Tail(ReadText(run.LogOf(kKicked)));
  // The survivors: both rows gone, the killed one's half-sent logo and its transfer with it, then
  // the start of the two.
  for (int id : survivors) {
    SCOPED_TRACE(Name(id));
    const std::string log = ReadText(run.LogOf(id));
    long got = 0, size = 0;
    ASSERT_TRUE(NumbersAfter(log, "PEER: row peer2 gone with its logo at ", &got, &size)) << Tail(log);
    EXPECT_GE(got, 1000);
    EXPECT_LT(got, size);
    EXPECT_EQ(size, 18 + 256 * 256 * 3);
    // The transfer went with the row, and nothing else holds the start back: the host still has
    // the two places to close (3), peer1 nothing (0).
    const std::string gone = Line(log, "PEER: row peer2 gone with its logo at ");
    EXPECT_NE(gone.find("; transfer idle"), std::string::npos) << gone;
    EXPECT_EQ(Line(log, "PEER: transfer idle, "), id == 0 ? "PEER: transfer idle, the room's check gives 3"
                                                           : "PEER: transfer idle, the room's check gives 0");
    EXPECT_NE(log.find("PEER: chat [peer1] peer1 is ready"), std::string::npos) << Tail(log);
    EXPECT_NE(log.find("the room starts with 2 players"), std::string::npos) << Tail(log);
    EXPECT_NE(log.find(": multi skirmish"), std::string::npos) << Tail(log);
    const std::string png = run.dir + Name(id) + "-start.png";
    const std::string flags = FlagColours(png);
    if (id == 0) {
      EXPECT_EQ(flags, "br??");
    }
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 'b'), 1) << flags;
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 'r'), 1) << flags;
    EXPECT_GT(LogoPixels(png, 0x7A2E2E), 50) << "trident";
  }
  const std::string host = ReadText(run.LogOf(0));
  EXPECT_NE(host.find("PEER: pressing start, the room's check gives 0"), std::string::npos) << Tail(host);
}

// In this process: the game's own session hosts a room and a bare client driver joins it. The
// first copy of the kick to the client is lost on the way.
struct RoomKick : ::testing::Test {
  pnet::Stack clientStack;
  std::unique_ptr<NetSession> clientSession;
  std::unique_ptr<CNetDriver> client;
  std::string hostLog;

  void SetUp() override {
    GameServer& gs = theGameServer();
    gs.Session().stack.SetLocalIp(nettest::BlockIp(80));
    gs.Session().stack.SetLoopbackOnly(true);
    gs.Session().log = [this](const char* text) { hostLog += text; };
    clientStack.SetLocalIp(nettest::BlockIp(81));
    clientStack.SetLoopbackOnly(true);
    clientSession = std::make_unique<NetSession>(clientStack);
    clientSession->log = [](const char*) {};
    client = std::make_unique<CNetDriver>(*clientSession);
    client->SetPlayerName("client");
    testsupport::DescribeSkirmishMap();
  }
  void TearDown() override {
    DeleteGameRoom();
    client.reset();
    GameServer& gs = theGameServer();
    gs.DestroyTransport();
    gs.SetServer(false);
    gs.SetShiftFlag(true);
    gs.ResetIdTable();
    gs.Session().roomPhase = true;
    gs.Session().stack.Faults().Clear();
    gs.Session().callbacks.CB_PlayerName = nullptr;
    gs.NetworkGameActive = 0;
    gs.Session().log = nullptr;
  }
  // The client's frame: its events and its messages (type, then the rest).
  std::vector<std::vector<uint8_t>> clientMessages;
  void ClientFrame() {
    NetPollOut out;
    client->Update(&out);
    uint8_t buffer[CNetDriver::kMessageBuffer];
    int sender;
    for (int n; (n = client->Receive(buffer, &sender)) >= 0;) clientMessages.emplace_back(buffer, buffer + n);
  }
};

TEST_F(RoomKick, TheHostKeepsAKickedPlayerUntilTheKickHasReachedIt) {
  GameServer& gs = theGameServer();
  ASSERT_EQ(gs.Create(0, 1), 1);
  ASSERT_EQ(gs.StartListening(), 1);
  gs.SetTimeout(100);
  gs.NetworkGameActive = 1;
  InstallPlayerChangeHandler();
  GameRoom* room = CreateGameRoom(2);
  room->RegisterHostPlayer();
  ASSERT_TRUE(client->Create(0, 0));
  client->SetTimeout(100);
  ASSERT_TRUE(client->ConnectToIp(gs.Session().stack.LocalIp()));
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    gs.ProcessFrame();
    ClientFrame();
    return room->FindRow(1) >= 0 && client->IsConnected();
  }));

  std::string error;
  ASSERT_TRUE(gs.Session().stack.Faults().Parse("drop kind=16 limit=1 to=" + pnet::IpText(clientStack.LocalIp()), &error))
      << error;
  room->KickRow(room->FindRow(1));
  EXPECT_EQ(room->FindRow(1), -1);
  EXPECT_EQ(gs.AwaitingAcknowledgement(1), 1) << "dropped with the kick on its way";
  auto told = [&] {
    for (const std::vector<uint8_t>& m : clientMessages)
      if (m.size() >= 8 && m[0] == WSMSG_PLAYER_LEFT && m[4] == 1) return true;
    return false;
  };
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    gs.ProcessFrame();
    ClientFrame();
    return told() && gs.AwaitingAcknowledgement(1) == -1;
  })) << "told " << told() << ", awaiting " << gs.AwaitingAcknowledgement(1);
  EXPECT_NE(hostLog.find("Net: Resend datagram ID == "), std::string::npos) << "no copy was lost";
}

}  // namespace netroom
}  // namespace
