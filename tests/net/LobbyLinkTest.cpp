// The lobby link: the parameter file as the lobby plug-in's own writer makes it (host, guest,
// resumed game) and as damaged or odd files have it, and the notification datagrams against a fake
// lobby endpoint of the test on loopback sockets.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestPeer.h"
#include "PeerLogs.h"
#include "core/CallTrace.h"
#include "net/GameRoom.h"
#include "net/NetSaveInfo.h"
#include "net/PlayerNameFile.h"
#include "lobbyplugin/LobbyNetGameIni.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "platform/net/NetStack.h"
#include "platform/process/Process.h"
#include "scenario/GameOptions.h"
#include "support/LogCapture.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
namespace lobbylink {

// Addresses of the process's own block: the fake lobby, this game, two other players, a stranger.
uint32_t LobbyIp() { return nettest::BlockIp(70); }
uint32_t OwnIp() { return nettest::BlockIp(71); }
uint32_t OtherIp(int i) { return nettest::BlockIp(72 + i); }
uint32_t StrangerIp() { return nettest::BlockIp(79); }

// The room the plug-in would launch: three players, the host first. own: whose machine this is.
lobby::NetGameIniInput Room(int own, int players = 3) {
  lobby::NetGameIniInput in;
  lobby::LobbyRoomSettings& s = in.settings;
  s.gameName = "Evening";
  s.mapName = "Skirmish";
  s.mapSetName = "multi";
  s.combatMode = 0;  // "Combat"
  s.techLevel = 1;
  s.maxPlayers = 4;
  s.turnTime = 5;
  s.gameSpeed = 2;
  s.unitLimit = 80;
  for (int i = 0; i < players; ++i) {
    const uint32_t ip = i == own ? OwnIp() : OtherIp(i);
    in.players.push_back({"player" + std::to_string(i), 1000 + i, pnet::IpText(ip), i % 2, i});
  }
  in.localUserId = 1000 + own;
  in.localUserName = "player" + std::to_string(own);
  in.host = own == 0;
  return in;
}

std::string Written(const lobby::NetGameIniInput& in) {
  std::string text, why;
  EXPECT_TRUE(lobby::FormatNetGameIni(in, &text, &why)) << why;
  return text;
}

// The file with one key's line replaced (or added at the end when it has none).
std::string WithLine(std::string text, const std::string& key, const std::string& value) {
  const std::string line = key + "=" + value + "\r\n";
  const size_t at = text.rfind("\n" + key + "=");
  if (at == std::string::npos) return text + line;
  const size_t end = text.find('\n', at + 1);
  return text.replace(at + 1, end - at, line);
}

struct IniCase {
  const char* name;
  std::function<std::string()> file;
  bool ok;
  std::function<void(const LobbyLink&)> check;
};

class NetGameIni : public ::testing::TestWithParam<IniCase> {};

TEST_P(NetGameIni, ReadsWhatThePluginWrites) {
  testsupport::TempProgramDir dir;
  pnet::Stack stack;
  stack.SetLocalIp(OwnIp());
  LobbyLink link;
  link.UseStack(&stack);
  const IniCase& c = GetParam();
  dir.WriteFile("netgame.ini", c.file());
  ASSERT_EQ(link.ReadParameterFile("netgame.ini"), c.ok);
  if (c.ok) {
    EXPECT_EQ(link.parameterFile, "netgame.ini");
    c.check(link);
  } else {
    // Nothing of a refused file is kept.
    EXPECT_EQ(link.numberOfPlayers, 0);
    EXPECT_TRUE(link.playerAddresses.empty());
    EXPECT_STREQ(link.missionName, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetGameIni,
    ::testing::Values(
        IniCase{"Host", [] { return Written(Room(0)); }, true,
                [](const LobbyLink& l) {
                  EXPECT_EQ(l.creator, 1);
                  EXPECT_EQ(l.numberOfPlayers, 3);
                  EXPECT_STREQ(l.nickname, "player0");
                  EXPECT_EQ(l.ownLobbyId, 1000);
                  EXPECT_EQ(l.hostAddress, OwnIp());
                  EXPECT_EQ(l.ownAddress, OwnIp());
                  EXPECT_EQ(l.playerIds, (std::vector<int32_t>{1000, 1001, 1002}));
                  EXPECT_EQ(l.playerAddresses, (std::vector<uint32_t>{OwnIp(), OtherIp(1), OtherIp(2)}));
                  EXPECT_EQ(l.logoNames, (std::vector<std::string>{"", "", ""}));
                  EXPECT_STREQ(l.scenarioName, "multi");
                  EXPECT_STREQ(l.missionName, "Skirmish");
                  EXPECT_EQ(l.ownAlliance, 0);
                  EXPECT_EQ(l.ownIsland, 0);
                  EXPECT_EQ(l.turnTime, 5);
                  EXPECT_EQ(l.combatMode, 2);
                  EXPECT_EQ(l.techLevel, 1);
                  EXPECT_EQ(l.gameSpeed, 2);
                  EXPECT_EQ(l.unitLimit, 80);
                }},
        // The own PlayerIP gives the own lobby id; the island is the index as written.
        IniCase{"Guest", [] { return Written(Room(2)); }, true,
                [](const LobbyLink& l) {
                  EXPECT_EQ(l.creator, 0);
                  EXPECT_EQ(l.ownLobbyId, 1002);
                  EXPECT_EQ(l.hostAddress, OtherIp(0));
                  EXPECT_STREQ(l.nickname, "player2");
                  EXPECT_EQ(l.ownAlliance, 0);
                  EXPECT_EQ(l.ownIsland, 2);
                }},
        IniCase{"Resumed",
                [] {
                  lobby::NetGameIniInput in = Room(1);
                  in.settings.mapSetName = "Saved Game";
                  in.settings.savedGame = "friday";
                  return Written(in);
                },
                true,
                [](const LobbyLink& l) {
                  EXPECT_STREQ(l.scenarioName, "Saved Game");
                  EXPECT_STREQ(l.missionName, "friday");
                  EXPECT_EQ(l.ownLobbyId, 1001);
                  EXPECT_EQ(l.ownAlliance, 1);
                }},
        IniCase{"TurnTimeZeroIsUnlimited", [] { return WithLine(Written(Room(0)), "TurnTime", "0"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.turnTime, -1); }},
        IniCase{"TeamFiveIsAllianceZero", [] { return WithLine(Written(Room(1)), "LocalPlayerTeamID", "5"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.ownAlliance, 0); }},
        IniCase{"TechBasic", [] { return WithLine(Written(Room(0)), "TechLevel", "Basic"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.techLevel, 0); }},
        IniCase{"TechLevel1", [] { return WithLine(Written(Room(0)), "TechLevel", "Level 1"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.techLevel, 1); }},
        IniCase{"TechLevel2", [] { return WithLine(Written(Room(0)), "TechLevel", "Level 2"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.techLevel, 2); }},
        IniCase{"TechOtherWord", [] { return WithLine(Written(Room(0)), "TechLevel", "Expert"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.techLevel, 2); }},
        IniCase{"CombatNormal", [] { return WithLine(Written(Room(0)), "CombatMode", "Normal"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.combatMode, 1); }},
        IniCase{"CombatOtherWord", [] { return WithLine(Written(Room(0)), "CombatMode", "normal"); }, true,
                [](const LobbyLink& l) { EXPECT_EQ(l.combatMode, 2); }},
        IniCase{"ParametersComplete",
                [] { return WithLine(WithLine(Written(Room(0)), "ParameterCount", "3"), "Parameter", "4, -2,7"); },
                true, [](const LobbyLink& l) { EXPECT_EQ(l.parameterCount, 3); }},
        IniCase{"ParametersShort",
                [] { return WithLine(WithLine(Written(Room(0)), "ParameterCount", "3"), "Parameter", "4,-2"); },
                false, nullptr},
        IniCase{"ParameterNotANumber",
                [] { return WithLine(WithLine(Written(Room(0)), "ParameterCount", "2"), "Parameter", "4,x"); },
                false, nullptr},
        // Unknown keys, a "PlayerI..." key that is no logo, a line without a pair; keys of any case
        // for the game speed and the unit limit.
        IniCase{"UnknownKeysIgnored",
                [] {
                  std::string t = Written(Room(0));
                  t.insert(0, "[netgame]\r\nFavourite=blue\r\nPlayerIsland=7\r\n");
                  return WithLine(WithLine(t, "GAMESPEED", "1"), "unitLimit", "150");
                },
                true,
                [](const LobbyLink& l) {
                  EXPECT_EQ(l.logoNames.size(), 3u);
                  EXPECT_EQ(l.gameSpeed, 1);
                  EXPECT_EQ(l.unitLimit, 150);
                }},
        // Of fourteen players twelve are kept; the own entry lies beyond them.
        IniCase{"FourteenPlayers", [] { return Written(Room(13, 14)); }, true,
                [](const LobbyLink& l) {
                  EXPECT_EQ(l.numberOfPlayers, 14);
                  EXPECT_EQ(l.playerIds.size(), 12u);
                  EXPECT_EQ(l.playerAddresses.size(), 12u);
                  EXPECT_EQ(l.logoNames.size(), 12u);
                  EXPECT_EQ(l.ownLobbyId, 0);
                }},
        IniCase{"LogoNames",
                [] { return WithLine(WithLine(Written(Room(0)), "Player1", "eagle.tga"), "Player2", "..\\up.tga"); },
                true,
                [](const LobbyLink& l) {
                  EXPECT_EQ(l.logoNames, (std::vector<std::string>{"", "eagle.tga", ""}));
                }},
        IniCase{"AddressWithPort", [] { return WithLine(Written(Room(1)), "PlayerIP1", pnet::IpText(OwnIp()) + ":3000"); },
                true, [](const LobbyLink& l) { EXPECT_EQ(l.ownLobbyId, 1001); }},
        IniCase{"MapSetClimbsOut", [] { return WithLine(Written(Room(0)), "MapSet", "..\\x"); }, false, nullptr},
        IniCase{"MissionWithSeparator", [] { return WithLine(Written(Room(0)), "GameParamName", "a/b"); }, false,
                nullptr},
        IniCase{"EmptyMapSet", [] { return WithLine(Written(Room(0)), "MapSet", ""); }, true,
                [](const LobbyLink& l) { EXPECT_STREQ(l.scenarioName, ""); }},
        // Line ends of one byte, and no line end at the file's end.
        IniCase{"BareLineEnds", [] { return std::string("NumberOfPlayers=2\nTurnTime=3\nTechLevel=Basic"); }, true,
                [](const LobbyLink& l) {
                  EXPECT_EQ(l.numberOfPlayers, 2);
                  EXPECT_EQ(l.turnTime, 3);
                  EXPECT_EQ(l.techLevel, 0);
                }}),
    [](const ::testing::TestParamInfo<IniCase>& i) { return std::string(i.param.name); });

TEST(NetGameIniFile, MissingFileFails) {
  testsupport::TempProgramDir dir;
  LobbyLink link;
  EXPECT_FALSE(link.ReadParameterFile("netgame.ini"));
  EXPECT_FALSE(link.ReadParameterFile(nullptr));
}

// ---- Notifications against a fake lobby endpoint ----

struct Datagram {
  std::vector<uint8_t> bytes;
  pnet::Address from;
};

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct LobbyNotifications : ::testing::Test {
  testsupport::LogCapture capture;
  pnet::Stack lobbyStack, gameStack, strangerStack;
  int lobbySocket = -1, strangerSocket = -1;
  pnet::Address lobbyAt, gameAt;
  LobbyLink link;

  void SetUp() override {
    lobbyStack.SetLocalIp(LobbyIp());
    gameStack.SetLocalIp(OwnIp());
    strangerStack.SetLocalIp(StrangerIp());
    lobbySocket = lobbyStack.Open(0);
    strangerSocket = strangerStack.Open(0);
    ASSERT_GE(lobbySocket, 0);
    ASSERT_TRUE(lobbyStack.BoundAddress(lobbySocket, &lobbyAt));
    link.UseStack(&gameStack);
    ASSERT_TRUE(link.SetServerAddress((pnet::IpText(LobbyIp()) + ":" + std::to_string(lobbyAt.port)).c_str()));
    ASSERT_TRUE(link.ReadParameterText(Written(Room(1)).data(), Written(Room(1)).size()));
    link.Activate();
    ASSERT_TRUE(link.OpenSocket());
    ASSERT_TRUE(gameStack.BoundAddress(link.Socket(), &gameAt));
  }
  void TearDown() override {
    link.CloseSocket();
    lobbyStack.Close(lobbySocket);
    strangerStack.Close(strangerSocket);
  }

  // What reaches the lobby within the time, or the first `enough` datagrams (the link polled meanwhile).
  std::vector<Datagram> Received(int ms, size_t enough = 99) {
    std::vector<Datagram> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && got.size() < enough) {
      link.Poll();
      uint8_t buffer[256];
      Datagram d;
      const int n = lobbyStack.RecvFrom(lobbySocket, buffer, sizeof buffer, &d.from);
      if (n >= 0) {
        d.bytes.assign(buffer, buffer + n);
        got.push_back(d);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return got;
  }
  static std::vector<uint8_t> Notification(uint8_t first, uint16_t type, size_t size = 24) {
    std::vector<uint8_t> d(size, 0);
    d[0] = first;
    if (size >= 4) {
      d[2] = uint8_t(type);
      d[3] = uint8_t(type >> 8);
    }
    return d;
  }
  void ExpectHeader(const Datagram& d, uint16_t type, uint8_t flag, uint32_t value) {
    ASSERT_EQ(d.bytes.size(), 24u);
    EXPECT_EQ(d.from, gameAt);
    EXPECT_EQ(U16(d.bytes, 0), 2);
    EXPECT_EQ(U16(d.bytes, 2), type);
    EXPECT_EQ(U16(d.bytes, 4), 24);
    EXPECT_EQ(d.bytes[6], 0);
    EXPECT_EQ(d.bytes[7], 0);
    const uint32_t own = OwnIp();
    EXPECT_EQ(std::memcmp(d.bytes.data() + 8, &own, 4), 0) << "the own address, first number first";
    EXPECT_EQ(d.bytes[12], flag);
    EXPECT_EQ(d.bytes[13] | d.bytes[14] | d.bytes[15], 0);
    EXPECT_EQ(U32(d.bytes, 20), value);
  }
};

TEST_F(LobbyNotifications, AProbeIsAcknowledgedAndAnswered) {
  const std::vector<uint8_t> probe = Notification(2, 3);
  ASSERT_EQ(lobbyStack.SendTo(lobbySocket, probe.data(), int(probe.size()), gameAt), 24);
  const std::vector<Datagram> got = Received(testsupport::kWaitMs, 2);
  ASSERT_EQ(got.size(), 2u);
  ExpectHeader(got[0], 1, 0, 3);
  ExpectHeader(got[1], 4, 0, 0);
  EXPECT_NE(capture.text.find("\nMessage (type 3) from Lobby Server."), std::string::npos);

  // A first byte of 0 asks for no acknowledgement; a type other than 3 for no answer.
  const std::vector<uint8_t> quiet = Notification(0, 3), other = Notification(0, 7);
  lobbyStack.SendTo(lobbySocket, quiet.data(), 24, gameAt);
  lobbyStack.SendTo(lobbySocket, other.data(), 24, gameAt);
  const std::vector<Datagram> more = Received(testsupport::kWaitMs, 1);
  ASSERT_EQ(more.size(), 1u);
  ExpectHeader(more[0], 4, 0, 0);
  EXPECT_TRUE(Received(300).empty());
  EXPECT_NE(capture.text.find("\nMessage (type 7) from Lobby Server."), std::string::npos);
}

TEST_F(LobbyNotifications, ShortOrForeignDatagramsAreNotAnswered) {
  const std::vector<uint8_t> shortProbe = Notification(2, 3, 23), tiny = Notification(2, 0, 1);
  const std::vector<uint8_t> probe = Notification(2, 3);
  lobbyStack.SendTo(lobbySocket, shortProbe.data(), int(shortProbe.size()), gameAt);
  lobbyStack.SendTo(lobbySocket, tiny.data(), int(tiny.size()), gameAt);
  strangerStack.SendTo(strangerSocket, probe.data(), int(probe.size()), gameAt);
  EXPECT_TRUE(Received(400).empty());
  EXPECT_EQ(capture.text.find("from Lobby Server."), std::string::npos);
  EXPECT_NE(capture.text.find("A datagram of 23 bytes from the lobby, less than 24; dropped"), std::string::npos);
  EXPECT_NE(capture.text.find("A datagram of 1 bytes from the lobby"), std::string::npos);
  EXPECT_NE(capture.text.find("not the lobby; dropped"), std::string::npos);
  uint8_t leftover[8];
  pnet::Address from;
  EXPECT_EQ(strangerStack.RecvFrom(strangerSocket, leftover, sizeof leftover, &from), pnet::kRecvNone);
}

// The session's end tells the lobby once, with the own address as the value; then the link is off.
TEST_F(LobbyNotifications, StatusCarriesTheLobbyIdAndTheEndTheAddress) {
  link.SendStatus();
  std::vector<Datagram> got = Received(testsupport::kWaitMs, 1);
  ASSERT_EQ(got.size(), 1u);
  ExpectHeader(got[0], 600, 1, 1001);

  GameServer& gs = theGameServer();
  gs.lobbyLink = &link;
  gs.NetworkGameActive = 1;
  gs.EndSession();
  gs.lobbyLink = nullptr;
  got = Received(testsupport::kWaitMs, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(Received(300).empty());
  ExpectHeader(got[0], 2001, 1, [] {
    uint32_t v = OwnIp();
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }());
  EXPECT_FALSE(link.IsActive());
  EXPECT_EQ(link.Socket(), -1);
  EXPECT_EQ(gs.NetworkGameActive, 0);
}

// ---- The lobby-launched session in the game server ----

// theGameServer on the game's stack, bound to an address of the process's block, on a fake clock,
// with a lobby link of the test's.
struct LobbySession : ::testing::Test {
  testsupport::TempProgramDir dir;
  LobbyLink link;
  std::string log;
  testsupport::LogCapture capture;
  uint32_t clock = 100000;
  GameServer& gs = theGameServer();
  uint32_t savedIp = 0;
  GameOptions savedOptions;

  void SetUp() override {
    dir.WriteFile("save/config/.keep", std::string());
    dir.WriteFile("save/work/.keep", std::string());
    savedIp = pnet::DefaultStack().LocalIp();
    savedOptions = theGameOptions();
    pnet::DefaultStack().SetLocalIp(OwnIp());
    pnet::DefaultStack().SetClock([this] { return clock; });
    gs.Session().log = [this](const char* text) { log += text; };
    gs.lobbyLink = &link;
    CallTraceClear();
    CallTraceEnable(true);
  }
  void TearDown() override {
    CallTraceEnable(false);
    CallTraceClear();
    link.CloseSocket();
    gs.DestroyTransport();
    gs.NetworkGameActive = 0;
    gs.lobbyConnect = 0;
    gs.lobbyLink = nullptr;
    gs.Session().log = nullptr;
    DeleteGameRoom();
    // What the session took from the lobby and the save stays on the one game server: the next
    // test's session would carry its tag and settings.
    gs.SetSessionTag(0);
    gs.combatMode = gs.lobbyTurnMinutes = gs.techLevel = gs.ownAlliance = 0;
    gs.scenarioName[0] = gs.missionName[0] = '\0';
    theGameOptions() = savedOptions;
    pnet::DefaultStack().SetLocalIp(savedIp);
    pnet::DefaultStack().SetClock(nullptr);
  }
  void Read(const lobby::NetGameIniInput& in) {
    const std::string text = Written(in);
    ASSERT_TRUE(link.ReadParameterText(text.data(), text.size()));
  }
  bool BoxShown(int index) const {
    return capture.text.find("ShowNetMessageBox: " + std::to_string(index) + "\n") != std::string::npos;
  }
  // A saved network game "save\network\<name>" whose control file holds the folder's sum (plus
  // `off`).
  void WriteSave(const std::string& name, const std::string& netSave, int off = 0) {
    dir.WriteFile("save/network/" + name + "/net_save", netSave);
    dir.WriteFile("save/network/" + name + "/state.bin", std::string("state of the saved world"));
    const uint32_t sum = MakeCheckSum(name.c_str(), false);
    dir.WriteFile("save/network/" + name + "/control", std::to_string(int32_t(sum) + off) + "\n");
  }
  static lobby::NetGameIniInput Resumed(int own, const char* save = "friday") {
    lobby::NetGameIniInput in = Room(own);
    in.settings.mapSetName = "Saved Game";
    in.settings.savedGame = save;
    return in;
  }
};

// A client's save: tag 8, client, two players, normal mode; own name Bert, id 1, alliance 0; the
// other is Anna; turn time 420 s (7 minutes), tech level 0, game speed 2.
constexpr const char* kClientSave = "8\n0\n2\nNormal\nBert\n1\n0\nAnna\n420\n0\n2\n";

TEST_F(LobbySession, TheHostTakesTheFilesSettingsListensAndOpensTheRoom) {
  Read(Room(0));
  ASSERT_EQ(gs.OpenSession(0, 1, 1), 1);
  EXPECT_EQ(gs.NetworkGameActive, 1);
  EXPECT_TRUE(gs.IsServer());
  EXPECT_TRUE(link.IsActive());
  EXPECT_GE(link.Socket(), 0);
  EXPECT_STREQ(gs.scenarioName, "multi");
  EXPECT_STREQ(gs.missionName, "Skirmish");
  EXPECT_EQ(gs.combatMode, 2);
  EXPECT_EQ(gs.lobbyTurnMinutes, 5);
  EXPECT_EQ(gs.techLevel, 1);
  EXPECT_EQ(gs.lobbyConnect, 1);

  gs.PumpNetwork();
  EXPECT_NE(log.find("\nLOBBY: Server listening !"), std::string::npos) << log;
  EXPECT_EQ(gs.lobbyConnect, 0);
  ASSERT_NE(theGameRoom(), nullptr);
  EXPECT_EQ(theGameRoom()->expectedPlayers, 3);
  EXPECT_FALSE(theGameRoom()->resumed);
  EXPECT_TRUE(theGameRoom()->opened);
  char name[32];
  ASSERT_TRUE(ReadPlayerName(name, sizeof name));
  EXPECT_STREQ(name, "player0");
}

// A client connects to PlayerIP0 once per allowed attempt; the eleventh is refused.
TEST_F(LobbySession, AClientGivesUpAfterTenAttempts) {
  Read(Room(2));
  ASSERT_EQ(gs.OpenSession(0, 1, 1), 1);
  EXPECT_FALSE(gs.IsServer());
  link.roomCreated = true;  // the room's own part is not under test here
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(gs.LobbyConnectStep());
    EXPECT_EQ(link.attempts, i);
    EXPECT_FALSE(link.attemptAllowed);
    ASSERT_TRUE(gs.LobbyConnectStep());  // no new attempt before the last one timed out
    EXPECT_EQ(link.attempts, i);
    link.attemptAllowed = true;  // as the attempt's time-out allows the next
  }
  EXPECT_FALSE(gs.LobbyConnectStep());
  EXPECT_NE(log.find("\nLOBBY: Trying connect to " + pnet::IpText(OtherIp(0)) + "!"), std::string::npos) << log;

  // The pump then ends the lobby connection with message 6, and the session with it.
  ASSERT_EQ(gs.lobbyConnect, 1);
  gs.PumpNetwork();
  EXPECT_NE(log.find("\nLOBBY: Unable connect to server!"), std::string::npos) << log;
  EXPECT_TRUE(BoxShown(6));
  EXPECT_EQ(gs.lobbyConnect, 0);
  EXPECT_EQ(gs.NetworkGameActive, 0);
  EXPECT_EQ(gs.Transport(), nullptr);
  EXPECT_FALSE(link.IsActive());
}

TEST_F(LobbySession, AResumedClientTakesTheSaveAndProbesForItsHost) {
  WriteSave("friday", kClientSave);
  Read(Resumed(1));
  ASSERT_EQ(gs.OpenSession(0, 1, 1), 1);
  ASSERT_NE(link.resumeInfo, nullptr);
  EXPECT_EQ(link.resumeInfo->saveName, "friday");
  EXPECT_TRUE(link.probing);
  EXPECT_EQ(link.creator, 0);
  EXPECT_EQ(gs.combatMode, 1);
  EXPECT_EQ(gs.lobbyTurnMinutes, 7);
  EXPECT_EQ(gs.techLevel, 0);
  EXPECT_EQ(gs.ownAlliance, 0);
  EXPECT_EQ(link.ownIsland, 1);  // the saved id, as the room selects it

  // A probe round a second; eight rounds are one attempt.
  link.roomCreated = true;
  for (int round = 1; round <= 16; ++round) {
    ASSERT_TRUE(gs.LobbyConnectStep());
    EXPECT_EQ(link.probeRounds, round);
    ASSERT_TRUE(gs.LobbyConnectStep());
    EXPECT_EQ(link.probeRounds, round);
    clock += 1000;
  }
  EXPECT_EQ(link.attempts, 2);
  // An answer names the host; with every attempt used, one more is left for it.
  link.attempts = 10;
  gs.OnServerAddress(pnet::NetToHost(OtherIp(2)));
  EXPECT_FALSE(link.probing);
  EXPECT_EQ(link.hostAddress, OtherIp(2));
  EXPECT_EQ(link.attempts, 9);
  ASSERT_TRUE(gs.LobbyConnectStep());
  EXPECT_EQ(link.attempts, 10);
  EXPECT_NE(log.find("\nLOBBY: Trying connect to " + pnet::IpText(OtherIp(2)) + "!"), std::string::npos) << log;
}

// The lobby names this player the host, the save a client: the save decides.
TEST_F(LobbySession, TheSaveDecidesWhoHosts) {
  WriteSave("friday", kClientSave);
  Read(Resumed(0));
  ASSERT_EQ(link.creator, 1);
  ASSERT_EQ(gs.OpenSession(0, 1, 1), 1);
  EXPECT_EQ(link.creator, 0);
  EXPECT_FALSE(gs.IsServer());
}

struct RefusedResume {
  const char* name;
  std::function<void(LobbySession&)> prepare;
  int box;
};

class LobbyResumeRefused : public LobbySession, public ::testing::WithParamInterface<RefusedResume> {};

TEST_P(LobbyResumeRefused, ShowsWhyAndOpensNoSession) {
  GetParam().prepare(*this);
  Read(Resumed(1));
  EXPECT_EQ(gs.OpenSession(0, 1, 1), 1);
  EXPECT_TRUE(BoxShown(GetParam().box));
  EXPECT_EQ(gs.Transport(), nullptr);
  EXPECT_EQ(gs.NetworkGameActive, 0);
  EXPECT_EQ(gs.lobbyConnect, 0);
  EXPECT_FALSE(link.IsActive());
  EXPECT_EQ(link.resumeInfo, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LobbyResumeRefused,
    ::testing::Values(RefusedResume{"Missing", [](LobbySession&) {}, 16},
                      RefusedResume{"ChangedAfterSaving", [](LobbySession& t) { t.WriteSave("friday", kClientSave, 1); }, 16},
                      RefusedResume{"OtherSessionTag",
                                    [](LobbySession& t) { t.WriteSave("friday", "9\n0\n2\nNormal\nBert\n1\n0\nAnna\n7\n0\n2\n"); },
                                    17}),
    [](const ::testing::TestParamInfo<RefusedResume>& i) { return std::string(i.param.name); });

// ---- A network mission whose peers report to a fake lobby (one process per peer) ----

// Three peers of the mission test's program (the host with a computer player, two clients), each
// with its lobby link to one fake endpoint: every peer reports the set-up mission once (600 with its
// lobby id) and, when the test ends it, the session's end (2001 with its address). The peers' logs
// and the endpoint's record of datagrams: build/test-output/net/lobby/.
TEST(LobbyMission, EveryPeerReportsTheSetUpMissionOnceAndTheEnd) {
  constexpr int kPeers = 3;
  const std::string dir = testsupport::TestOutputDir("net/lobby") + "/";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (!entry.is_directory()) std::filesystem::remove(entry.path(), ec);

  pnet::Stack lobbyStack;
  lobbyStack.SetLocalIp(nettest::BlockIp(190));
  const int lobbySocket = lobbyStack.Open(0);
  pnet::Address lobbyAt;
  ASSERT_GE(lobbySocket, 0);
  ASSERT_TRUE(lobbyStack.BoundAddress(lobbySocket, &lobbyAt));
  std::mutex lock;
  std::vector<Datagram> record;
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    while (!stop) {
      uint8_t buffer[256];
      Datagram d;
      const int n = lobbyStack.RecvFrom(lobbySocket, buffer, sizeof buffer, &d.from);
      if (n < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      d.bytes.assign(buffer, buffer + n);
      std::lock_guard<std::mutex> hold(lock);
      record.push_back(d);
    }
  });

  std::vector<pproc::Process> procs(kPeers);
  auto logOf = [&](int id) { return dir + peerlogs::Name(id) + ".log"; };
  const std::string endpoint = pnet::IpText(lobbyAt.ip) + ":" + std::to_string(lobbyAt.port);
  bool started = true;
  for (int id = 0; id < kPeers && started; ++id) {
    setenv("KORVANE_NET_ADDRESS", pnet::IpText(nettest::BlockIp(191 + id)).c_str(), 1);
    std::vector<std::string> args = {"--id", std::to_string(id), "--out", dir, "--limit", std::to_string(peerlogs::kPeerLimitSeconds),
                                     "--turns", "2", "--lobby", endpoint};
    if (id != 0) args.insert(args.end(), {"--server", pnet::IpText(nettest::BlockIp(191))});
    started = pproc::Start(testsupport::TestProgram("net_mission_peer"), args, dir, &procs[size_t(id)]);
    unsetenv("KORVANE_NET_ADDRESS");
    started = started && testsupport::WaitForTextWhileRunning(procs[size_t(id)], logOf(id), id == 0 ? "PEER: listening" : peerlogs::kJoined);
  }
  bool done = started;
  for (int id = 0; id < kPeers && done; ++id)
    done = testsupport::WaitForTextWhileRunning(procs[size_t(id)], logOf(id), "PEER: done after", testsupport::kStartupTimeoutMs);
  // The clients end first, so that each still has its session when it ends it.
  for (int id = kPeers - 1; id >= 0; --id) {
    if (procs[size_t(id)].pid > 0 && pproc::IsRunning(procs[size_t(id)])) kill(procs[size_t(id)].pid, SIGTERM);
    if (procs[size_t(id)].pid > 0) testsupport::WaitOrKill(&procs[size_t(id)], testsupport::kEndTimeoutMs);
  }
  // Each peer's end is on its way to the lobby.
  if (done) testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    int ends = 0;
    for (const Datagram& d : record) ends += d.bytes.size() >= 4 && U16(d.bytes, 2) == 2001;
    return ends >= kPeers;
  });
  stop = true;
  listener.join();
  lobbyStack.Close(lobbySocket);

  std::ofstream out(dir + "lobby_datagrams.txt");
  for (const Datagram& d : record)
    out << "from " << pnet::IpText(d.from.ip) << ":" << d.from.port << " bytes " << d.bytes.size() << " type "
        << (d.bytes.size() >= 4 ? U16(d.bytes, 2) : -1) << " value " << (d.bytes.size() >= 24 ? U32(d.bytes, 20) : 0)
        << "\n";
  out.close();
  ASSERT_TRUE(done) << peerlogs::Tail(peerlogs::ReadText(logOf(0))) << "\n" << peerlogs::Tail(peerlogs::ReadText(logOf(1)));

  for (int id = 0; id < kPeers; ++id) {
    SCOPED_TRACE(peerlogs::Name(id));
    const uint32_t ip = nettest::BlockIp(191 + id);
    uint8_t ipBytes[4];
    std::memcpy(ipBytes, &ip, 4);
    std::vector<uint16_t> types;
    for (const Datagram& d : record) {
      if (d.from.ip != ip) continue;
      ASSERT_EQ(d.bytes.size(), 24u);
      EXPECT_EQ(std::memcmp(d.bytes.data() + 8, ipBytes, 4), 0);
      types.push_back(U16(d.bytes, 2));
      if (types.back() == 600) {
        EXPECT_EQ(U32(d.bytes, 20), uint32_t(500 + id));
      } else if (types.back() == 2001) {
        EXPECT_EQ(std::memcmp(d.bytes.data() + 20, ipBytes, 4), 0);
      }
    }
    EXPECT_EQ(types, (std::vector<uint16_t>{600, 2001})) << "see " << dir << "lobby_datagrams.txt";
    const std::string log = peerlogs::ReadText(logOf(id));
    EXPECT_NE(log.find("\nEAI intitialized on all computers !\n"), std::string::npos) << peerlogs::Tail(log);
  }
}

}  // namespace lobbylink
}  // namespace
