// Received game messages: the check of every type's layout before any receiver reads it, and the
// receivers of chat, parameter changes, destruction, player commands and voice routes.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/EntityLists.h"
#include "support/GameMessageSamples.h"
#include "support/TemplateFixture.h"
#include "units/UnitClasses.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::SampleGameMessage;

// Fixture that feeds raw message bytes to the one global game server and watches the result
// through two hooks, the session's log and onDispatch. The server outlives each fixture, so SetUp
// points it at members of this object and TearDown has to take those pointers back.
struct GameMessages : ::testing::Test {
  std::string log;
  // Copies of the messages that reached onDispatch; a message refused by the layout check must
  // leave this empty.
  std::vector<Bytes> dispatched;
  CNetDriver::Roster roster;
  // A deque, because adding at its end leaves references to earlier templates valid.
  std::deque<UnitTemplate> templates;

  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::ResetPlayers();
    theGameView() = GameView();
    theFrameClock().gameTime = 50.0f;
    GameServer& server = theGameServer();
    // The log only grows during a test; a test that looks for the line of one particular message
    // has to clear it first.
    server.Session().log = [this](const char* text) { log += text; };
    server.onDispatch = [this](const uint8_t* m, int n, int) { dispatched.emplace_back(m, m + n); };
    // This machine is player 0, and ids 0 to 3 are connected, so senders 1, 2 and 3 in the tests
    // are players of the roster.
    roster.ownId = 0;
    for (int id = 0; id < 4; ++id) {
      roster.names[id] = "p" + std::to_string(id);
      roster.connected[id] = true;
    }
    server.roster = &roster;
    testsupport::AddListedTemplate(templates, "buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND).state_points = 100;
  }
  void TearDown() override {
    GameServer& server = theGameServer();
    // Both hooks capture the fixture, and roster is its member; left set, the server would call
    // into a destroyed object in the next test.
    server.Session().log = nullptr;
    server.onDispatch = nullptr;
    server.roster = nullptr;
    // Voice state and masks live in the server, and the voice route test expects zeros for the
    // players it does not name.
    for (int& s : server.voiceState) s = 0;
    for (uint8_t& m : server.voiceMask) m = 0;
    testsupport::DeleteAllEntities();
    server.ClearEntityIds();
    theTemplateLists().Clear();
    theGameView() = GameView();
    theFrameClock().gameTime = 0.0f;
  }
  // Creates a unit from the template listed in SetUp, with x depending on the owner: player 1's
  // stands at 1100, player 2's at 1200. The tests check the result for null before using it.
  Entity* Buggy(int owner) {
    EntityCreateParams r;
    r.class_name = "buggy";
    r.owner = owner;
    r.x = 1000 + 100 * owner;
    r.y = 1000;
    return theGameServer().CreateEntity(r);
  }
  static int Dispatch(const Bytes& m, int sender = 1) {
    return theGameServer().DispatchMessage(m.data(), int(m.size()), sender);
  }
};

// Walks types 0 to 38 with one well-formed sample each. Types 4 and 10 are expected to be Ignored
// rather than Bad.
TEST_F(GameMessages, EverySampleOfEveryTypePassesAndTheUnusedTypesAreIgnored) {
  for (int type = 0; type <= 38; ++type) {
    const Bytes m = SampleGameMessage(type);
    const char* why = "";
    const GameMessageCheck expect = type == 4 || type == 10 ? GameMessageCheck::Ignored : GameMessageCheck::Ok;
    EXPECT_EQ(CheckGameMessage(m.data(), int(m.size()), &why), expect) << type << ": " << why;
  }
  // Type 39 is the first one above the known range and counts as ignored; the same buffer with
  // length 0 is bad, as not even a type can be read from it. The reason pointer may be null.
  const uint8_t above[4] = {39, 0, 0, 0};
  EXPECT_EQ(CheckGameMessage(above, 4, nullptr), GameMessageCheck::Ignored);
  EXPECT_EQ(CheckGameMessage(above, 0, nullptr), GameMessageCheck::Bad);
}

// Each row damages a valid sample in one respect, sends it, then sends a good message to show that
// the refusal left the dispatcher working.
TEST_F(GameMessages, ABadMessageIsDroppedWithItsLogLineAndTheNextGoodOneIsHandled) {
  struct Case {
    const char* row;
    int type;
    int at;        // the byte to change, -1 none
    uint32_t value;
    int width;     // of the value: 1, 2 or 4
    int resize;    // bytes added (or taken off) at the end
  };
  // Rows that test a count limit also lengthen the message to fit, so that the limit is what fails
  // and not the length. For 201 steps of 12 bytes, the sample's 24 bytes of steps are replaced by
  // 2412, hence a resize of 2388. The "past the end" rows raise a count or length and leave the
  // size alone.
  const Case cases[] = {
      {"player info one short", 0, -1, 0, 1, -1},
      {"player info one long", 0, -1, 0, 1, 1},
      {"player info player 8", 0, 2, 8, 1, 0},
      {"player info alliance 2", 0, 3, 2, 1, 0},
      {"mission name: scenario name 260", 1, 4, 260, 4, 0},
      {"mission name: scenario past the end", 1, 4, 40, 4, 0},
      {"mission name: mission name 260", 1, -1, 0, 1, 260},
      {"move one short", 2, -1, 0, 1, -1},
      {"move one long", 2, -1, 0, 1, 1},
      {"move: 201 steps", 2, 8, 201, 4, 201 * 12 - 24},
      {"move: steps past the end", 2, 8, 3, 4, 0},
      {"attack: hits past the end", 3, 53, 2, 2, 0},
      {"attack one long", 3, -1, 0, 1, 1},
      {"creation one short", 5, -1, 0, 1, -1},
      {"creation request one long", 6, -1, 0, 1, 1},
      {"modified path: a bad move behind it", 12, 20, 9, 4, 0},
      {"modified path one long", 12, -1, 0, 1, 1},
      {"parameter: one short", 15, -1, 0, 1, -1},
      {"parameter: value kind one long", 15, -1, 0, 1, 1},
      {"parameter: kind 5", 15, 12, 5, 1, 0},
      {"parameter: name past the end", 15, 12, 3, 1, 0},
      {"end of turn: alliance 2", 17, 2, 2, 1, 0},
      {"end of turn one long", 17, -1, 0, 1, 1},
      {"chat: text past the end", 18, 2, 3, 2, 0},
      {"chat one long", 18, -1, 0, 1, 1},
      {"statistics: player 8", 20, 84, 8, 1, 0},
      {"statistics: 101 records", 20, 85, 101, 1, 100 * 12},
      {"statistics: records past the end", 20, 85, 2, 1, 0},
      {"destruction one long", 21, -1, 0, 1, 1},
      {"player command: player 8", 22, 4, 8, 4, 0},
      {"player command: kind 3", 22, 12, 3, 1, 0},
      {"player command: tubes past the end", 22, 12, 4, 1, 0},
      {"tube request: batch 0", 28, 4, 1u << 16, 4, 0},
      {"tube request: batch 2 of 1", 28, 4, 1u << 16 | 2u, 4, 0},
      {"tube request: 64 records", 28, 8, 64, 2, 63 * 20},
      {"tube request: player 8", 28, 10, 8, 1, 0},
      {"new tubes: 54 records", 29, 8, 54, 2, 53 * 24},
      {"new tubes one short", 29, -1, 0, 1, -1},
      {"parameter list: 107 records", 30, 2, 107, 2, 106 * 12},
      {"parameter list: player 8", 30, 4, 8, 1, 0},
      {"parameter list one long", 30, -1, 0, 1, 1},
      {"voice route: player 8", 31, 2, 8, 1, 0},
      {"voice route: state 1", 31, 3, 1, 1, 0},
      {"voice route one long", 31, -1, 0, 1, 1},
      {"service order: kind 15", 36, 16, 15, 4, 0},
      {"save checksum one short", 26, -1, 0, 1, -1},
  };
  GameServer& server = theGameServer();
  Bytes good = SampleGameMessage(KVMSG_VoiceRoute);  // player 1 talks
  for (const Case& c : cases) {
    Bytes m = SampleGameMessage(c.type);
    if (c.at >= 0) {
      if (c.width == 1) m[size_t(c.at)] = uint8_t(c.value);
      if (c.width == 2) PutNetU16(&m[size_t(c.at)], uint16_t(c.value));
      if (c.width == 4) PutNetU32(&m[size_t(c.at)], c.value);
    }
    // Resizing comes after the overwrite, so the changed byte must lie within the unmodified
    // sample. The sum is made in int because resize may be negative; added bytes are all 'x',
    // never a terminating zero.
    m.resize(size_t(int(m.size()) + c.resize), 'x');
    log.clear();
    dispatched.clear();
    // Reset for each row, so that the 2 expected below can only come from this row's good message.
    server.voiceState[1] = 0;
    // DispatchMessage returns 0 for the dropped message and for the handled one below, so the
    // return value alone proves nothing; the empty dispatched list and the log line do.
    EXPECT_EQ(Dispatch(m, 3), 0) << c.row;
    EXPECT_TRUE(dispatched.empty()) << c.row;
    // The size in the expected line is that of the damaged message, after resizing.
    const std::string line = "\nGS: Message type " + std::to_string(c.type) + " (" + GameMessageName(c.type) + ", " +
                             std::to_string(m.size()) + " bytes) from player 3 dropped: ";
    EXPECT_NE(log.find(line), std::string::npos) << c.row << "\n" << log;
    EXPECT_EQ(Dispatch(good, 1), 0) << c.row;
    EXPECT_EQ(server.voiceState[1], 2) << c.row;
  }
  // An unknown sender is no player of the tables.
  dispatched.clear();
  EXPECT_EQ(Dispatch(good, 8), 0);
  EXPECT_TRUE(dispatched.empty());
}

TEST_F(GameMessages, TheReceiversApplyChangesToTheEntityFoundById) {
  Entity* own = Buggy(1);
  Entity* other = Buggy(2);
  ASSERT_TRUE(own && other);
  GameServer& server = theGameServer();
  const int serverId = server.ServerGameId();

  // Parameter 0 (command kind): the upgrade level, from the owner's machine.
  Bytes m = SampleGameMessage(KVMSG_ChangeEntParam);
  // In this message the entity id is at byte 4, the parameter number at 8 and the value at 16. The
  // buffer is reused below, so fields not rewritten keep their last value.
  PutNetU32(&m[4], own->props.id);
  PutNetU32(&m[8], 0);
  PutNetU32(&m[16], 2);
  Dispatch(m, 1);
  EXPECT_EQ(own->props.upgrade, 2);

  // A self-destruct from a peer that steers neither the entity nor the session is refused.
  PutNetU32(&m[8], 28);
  PutNetU32(&m[16], 0);
  // The sender must be neither the owner, player 1, nor the server: 3 normally, but 2 if the
  // server is 3.
  const int sender = serverId == 3 ? 2 : 3;
  Dispatch(m, sender);
  EXPECT_FALSE(own->props.flags & kEntityFlagSelfDestructed);
  EXPECT_NE(log.find("Self-destruct of entity"), std::string::npos);
  PutNetU32(&m[4], other->props.id);
  Dispatch(m, 2);  // the owner's own peer
  EXPECT_TRUE(other->props.flags & kEntityFlagSelfDestructed);

  // Unknown ids are passed over.
  PutNetU32(&m[4], 0x0FFFFFF0u);
  // The message still asks for a self-destruct, now of an id that no entity has.
  EXPECT_EQ(Dispatch(m, 3), 0);

  // Destruction starts at once.
  Bytes d = SampleGameMessage(KVMSG_DestroyEntity);
  PutNetU32(&d[4], own->props.id);
  Dispatch(d, 1);
  EXPECT_EQ(own->props.alive, 0);

  // Unit speed of another player.
  Bytes p = SampleGameMessage(KVMSG_PlayerCommand);
  // Byte 4 names the player whose record changes, and the value 3 at byte 16 ends up as the unit
  // speed.
  PutNetU32(&p[4], 2);
  PutNetU32(&p[8], 0);
  PutNetU32(&p[16], 3);
  Dispatch(p, 2);
  EXPECT_EQ(thePlayerTable().records[2].unit_speed, 3);

  // Voice routes: state and mask of the player named in the message, all eight masks logged.
  const Bytes v = {31, 0, 3, 2, 0x05};
  // Byte 2 names player 3, byte 3 is the state and byte 4 the mask, so 05 appears in the fourth
  // place of the logged list, counting from player 0.
  Dispatch(v, 3);
  EXPECT_EQ(server.voiceState[3], 2);
  EXPECT_EQ(server.voiceMask[3], 0x05);
  EXPECT_NE(log.find("\nGS: Voice routes: 00 00 00 05 00 00 00 00"), std::string::npos);
}

}  // namespace
