// Who may change what: each receiver of a change takes it only from a machine that may make it. A
// change of an entity comes from the machine that steers it (its owner's, the server's for a
// computer player) or from the server; a player's unit speed, tubes, statistics and voice route
// come from that player's own machine (the server's for a computer player). A refused message
// changes nothing and leaves a log line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "support/GameMessageSamples.h"
#include "support/TemplateFixture.h"

#include "NetCommandsFixture.h"

namespace {

using nettest::Bytes;

// The machine that receives, the one that sent, and the player whose entity (or whose own
// record) the message names; taken or refused.
struct Row {
  const char* name;
  int receiver;
  int sender;
  int named;
  bool taken;
};

// Player 0 is the server, 1 and 2 are clients, 3 is a computer player.
const Row kEntityRows[] = {
    {"a client takes a peer's change of the peer's own", 1, 2, 2, true},
    {"a client takes the server's change of a computer player's", 1, 0, 3, true},
    {"a client takes the server's change of a peer's (the server decides)", 1, 0, 2, true},
    {"a client refuses a peer's change of its own", 1, 2, 1, false},
    {"a client refuses a peer's change of the server's", 1, 2, 0, false},
    {"a client refuses a peer's change of a computer player's", 1, 2, 3, false},
    {"the server takes a client's change of the client's own", 0, 1, 1, true},
    {"the server refuses a client's change of another client's", 0, 1, 2, false},
    {"the server refuses a client's change of a computer player's", 0, 1, 3, false},
};

const Row kPlayerRows[] = {
    {"a client takes a peer's own", 1, 2, 2, true},
    {"a client takes the server's own", 1, 0, 0, true},
    {"a client takes the server's for a computer player", 1, 0, 3, true},
    {"a client refuses the server's for a peer", 1, 0, 2, false},
    {"a client refuses a peer's for the server's player", 1, 2, 0, false},
    {"a client refuses a peer's for a computer player", 1, 2, 3, false},
    {"the server takes a client's own", 0, 1, 1, true},
    {"the server refuses a client's for another client", 0, 1, 2, false},
    {"the server refuses a client's for a computer player", 0, 1, 3, false},
};

struct PeerRights : nettest::NetCommands {
  void SetUp() override {
    NetCommands::SetUp();
    testsupport::AddListedTemplate(templates, "titan", TEMPLATE_UNIT, 37, UNIT_WATER).state_points = 100;
  }
  void TearDown() override {
    for (int& s : gs().voiceState) s = 0;
    for (uint8_t& m : gs().voiceMask) m = 0;
    NetCommands::TearDown();
  }
  // Each row on a machine of its own: the message the row's sender sends about the named player
  // is dispatched there, and taken() tells whether it changed what it names.
  void Rows(const std::vector<Row>& rows, const std::function<Bytes(int named)>& message,
            const std::function<bool(int named)>& taken) {
    for (const Row& r : rows) {
      Session(r.receiver, r.receiver == 0);
      for (int p = 0; p < 4; ++p) {
        thePlayerTable().records[p].unit_speed = 0;
        gs().playerStatistics[p] = {};
        gs().voiceState[p] = 0;
      }
      const Bytes m = message(r.named);
      log.clear();
      Dispatch(m, r.sender);
      EXPECT_EQ(taken(r.named), r.taken) << r.name;
      EXPECT_EQ(log.find(" refused") != std::string::npos, !r.taken) << r.name << "\n" << log;
    }
  }
};

TEST_F(PeerRights, AParameterChangeComesFromTheSteeringMachineOrTheServer) {
  Entity* tank = nullptr;
  Rows(std::vector<Row>(std::begin(kEntityRows), std::end(kEntityRows)),
       [&](int named) {
         tank = Tank(named, 1000 + 100 * named, 1000);
         Bytes m = testsupport::SampleGameMessage(KVMSG_ChangeEntParam);
         PutNetU32(&m[4], tank->props.id);
         PutNetU32(&m[8], 0);  // the upgrade level
         PutNetU32(&m[16], 2);
         return m;
       },
       [&](int) { return tank->props.upgrade == 2; });
}

TEST_F(PeerRights, ADestructionComesFromTheSteeringMachineOrTheServer) {
  Entity* tank = nullptr;
  Rows(std::vector<Row>(std::begin(kEntityRows), std::end(kEntityRows)),
       [&](int named) {
         tank = Tank(named, 1000 + 100 * named, 1000);
         Bytes m = testsupport::SampleGameMessage(KVMSG_DestroyEntity);
         PutNetU32(&m[4], tank->props.id);
         return m;
       },
       [&](int) { return tank->props.alive == 0; });
}

TEST_F(PeerRights, AServiceOrderComesFromTheServiceUnitsSteeringMachineOrTheServer) {
  Entity* patient = nullptr;
  Rows(std::vector<Row>(std::begin(kEntityRows), std::end(kEntityRows)),
       [&](int named) {
         EntityCreateParams r;
         r.class_name = "titan";
         r.owner = named;
         r.x = 2000 + 100 * named;
         r.y = 2000;
         const uint8_t running = gs().missionRunning;
         gs().missionRunning = 0;
         Entity* titan = gs().CreateEntity(r);
         gs().missionRunning = running;
         EXPECT_NE(titan, nullptr);
         titan->props.energy = 10000;
         patient = Tank(named, 1000 + 100 * named, 1000);
         patient->props.health_max = 100;
         patient->props.health = 50;
         Bytes m = testsupport::SampleGameMessage(KVMSG_ServiceOrder);
         PutNetU32(&m[4], titan->props.id);
         PutNetU32(&m[8], patient->props.id);
         PutNetU32(&m[12], 10);
         PutNetU32(&m[16], 11);  // repair
         return m;
       },
       [&](int) { return patient->props.health == 60; });
}

TEST_F(PeerRights, AUnitSpeedComesFromThePlayersOwnMachine) {
  Rows(std::vector<Row>(std::begin(kPlayerRows), std::end(kPlayerRows)),
       [](int named) {
         Bytes m = testsupport::SampleGameMessage(KVMSG_PlayerCommand);
         PutNetU32(&m[4], uint32_t(named));
         m[12] = 2;
         PutNetU32(&m[8], 0);
         PutNetU32(&m[16], 3);
         return m;
       },
       [](int named) { return thePlayerTable().records[named].unit_speed == 3; });
}

TEST_F(PeerRights, StatisticsComeFromThePlayersOwnMachine) {
  Rows(std::vector<Row>(std::begin(kPlayerRows), std::end(kPlayerRows)),
       [](int named) {
         Bytes m = testsupport::SampleGameMessage(KVMSG_PlayerStatistics);
         m[84] = uint8_t(named);
         PutNetU32(&m[4], 4321);
         return m;
       },
       [this](int named) { return gs().playerStatistics[named].resources[0] == 4321; });
}

TEST_F(PeerRights, AVoiceRouteComesFromThePlayersOwnMachineAndTheServerOnlySilences) {
  Rows(std::vector<Row>(std::begin(kPlayerRows), std::end(kPlayerRows)),
       [](int named) { return Bytes{KVMSG_VoiceRoute, 0, uint8_t(named), 2, 0x05}; },
       [this](int named) { return gs().voiceState[named] == 2; });
  // A player whose link went bad is silenced by the server.
  Rows({{"a client takes the server's silence of a peer", 1, 0, 2, true}},
       [this](int named) {
         gs().voiceState[named] = 2;
         return Bytes{KVMSG_VoiceRoute, 0, uint8_t(named), 0, 0x05};
       },
       [this](int named) { return gs().voiceState[named] == 0 && gs().voiceMask[named] == 0x05; });
}

}  // namespace
