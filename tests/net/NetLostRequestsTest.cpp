// Unloads, enters and carrier changes of a client whose server is lost: this process's game server
// is the client (and then the new server) on real loopback sockets, the old host and the other
// client are bare session drivers played by the test, all on one fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "net/CNetDriver.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "platform/net/NetStack.h"

#include "NetSessionFixture.h"
#include "BarePeer.h"
#include "NetTestPeer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nettest::BarePeer;

using Got = BarePeer::Got;

struct NetLostRequests : nettest::NetSession {
  std::unique_ptr<BarePeer> host, other;
  uint32_t savedIp = 0;

  void SetUp() override {
    NetSession::SetUp();
    templates.front().cargo[1] = 20;
    GameServer& s = gs();
    s.roster = nullptr;
    s.recordMessages = nullptr;
    savedIp = s.Session().stack.LocalIp();
    s.Session().stack.SetLocalIp(nettest::BlockIp(90));
    s.Session().stack.SetLoopbackOnly(true);
    GameServer::RoomStart& room = s.roomStart;
    room = GameServer::RoomStart();
    room.slots[0] = {0, 0, 0};
    room.slots[1] = {1, 1, 1};
    room.slots[2] = {2, 0, 2};
    room.ownSlot = 1;
  }
  void TearDown() override {
    host.reset();
    other.reset();
    GameServer& s = gs();
    s.DestroyTransport();
    s.SetShiftFlag(true);
    s.ResetIdTable();
    s.ForgetOwnRequests();
    s.Session().roomPhase = true;
    s.Session().stack.SetLocalIp(savedIp);
    s.roomStart = GameServer::RoomStart();
    NetSession::TearDown();
  }
  // One frame of every machine on the fake clock.
  void Step() { nettest::StepMachines({host.get(), other.get()}, gs()); }
  bool RunUntil(const std::function<bool()>& done, uint32_t limitMs = 10000) {
    return nettest::StepUntil(done, [this] { Step(); }, limitMs);
  }
  Entity* Carrier(int owner, int x) {
    Entity* e = Tank(owner, x, 1000);
    e->props.cargo_capacity = 40;
    e->props.cargo_free = 40;
    return e;
  }
  static Bytes Ids(uint8_t type, std::initializer_list<uint32_t> ids) {
    Bytes m(4 + 4 * ids.size(), 0);
    m[0] = type;
    size_t at = 4;
    for (uint32_t id : ids) PutNetU32(m.data() + at, id), at += 4;
    return m;
  }
  static bool In(const Entity* carrier, const Entity* unit) {
    return carrier->props.IsInside(static_cast<int>(unit->props.id));
  }
  size_t LogCount(const std::string& line) const {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
};

TEST_F(NetLostRequests, AnAnsweredRequestIsLetGoAndALostOneIsCarriedOutOnceByTheNewServer) {
  // The host, this machine as the first client (it takes over), then a second client.
  host = std::make_unique<BarePeer>(91, [] { return nettest::netTick; });
  ASSERT_TRUE(host->driver->Create(0, 1));
  ASSERT_TRUE(host->driver->StartListening());
  GameServer& s = gs();
  ASSERT_EQ(s.Create(0, 0), 1);
  s.SetTimeout(250);
  s.NetworkGameActive = 1;
  ASSERT_TRUE(s.ConnectToIp(host->ip));
  ASSERT_TRUE(RunUntil([&] { return s.IsConnected() && host->driver->GetConnectedCount() == 1; }));
  other = std::make_unique<BarePeer>(92, [] { return nettest::netTick; });
  ASSERT_TRUE(other->driver->Create(0, 0));
  ASSERT_TRUE(other->driver->ConnectToIp(host->ip));
  ASSERT_TRUE(RunUntil([&] { return other->driver->IsConnected() && host->driver->GetConnectedCount() == 2; }));
  host->driver->StartSession(3);
  ASSERT_TRUE(RunUntil([&] { return s.IsEstablished() && other->driver->IsEstablished() && !s.ShiftFlag(); }));
  host->driver->SetShiftFlag(false);
  other->driver->SetShiftFlag(false);
  const int own = s.GetID(), peer = other->driver->GetID();
  ASSERT_EQ(s.ServerGameId(), 0);
  ASSERT_NE(own, peer);
  ASSERT_EQ(s.Client()->ServCrOrder(), 1);
  s.missionRunning = 1;
  PlayerTable& players = thePlayerTable();
  players.local_player = own;
  for (int p = 0; p < 3; ++p) players.records[p].control = PLAYER_HUMAN;

  // This machine's units: carriers a and b, u outside, v in a. The other client's w and its d.
  Entity* a = Carrier(own, 1000);
  Entity* b = Carrier(own, 1200);
  Entity* u = Tank(own, 1100, 1000);
  Entity* v = Tank(own, 1100, 1100);
  ASSERT_TRUE(v->GoInside(static_cast<int>(a->props.id), true));
  Entity* d = Carrier(peer, 1400);
  Entity* w = Tank(peer, 1500, 1000);

  // An unload the old server answers with its SafeID: let go, never sent again.
  ASSERT_EQ(s.SendEntityOut(a, v->props.id), 1);
  EXPECT_EQ(s.OwnRequestCount(), 1u);
  ASSERT_TRUE(RunUntil([&] { return !host->Of(KVMSG_SendEntOut).empty(); }));
  const Got unload = host->Of(KVMSG_SendEntOut)[0];
  host->driver->SetPresetSafeID(unload.safeId);
  ASSERT_GT(host->driver->Send(unload.bytes.data(), static_cast<int>(unload.bytes.size()), CNetDriver::kToOthers), 0);
  host->driver->SetPresetSafeID(-1);
  ASSERT_TRUE(RunUntil([&] { return s.OwnRequestCount() == 0; }));

  // An enter and a carrier change that reach the old server only, and a request of the other
  // client that reaches it only too.
  ASSERT_TRUE(s.GoInside(u, a->props.id, 1));
  ASSERT_TRUE(s.ChangeCarrier(v, b, a));
  EXPECT_FALSE(In(a, u));
  EXPECT_EQ(s.OwnRequestCount(), 2u);
  const Bytes enterW = Ids(KVMSG_GoInside, {w->props.id, d->props.id});
  ASSERT_GT(other->driver->Send(enterW.data(), static_cast<int>(enterW.size()), CNetDriver::kToServer), 0);
  ASSERT_TRUE(RunUntil([&] { return host->Of(KVMSG_GoInside).size() == 2 && host->Of(KVMSG_ChangeCarrier).size() == 1; }));
  const int enterId = host->Of(KVMSG_GoInside)[0].safeId, changeId = host->Of(KVMSG_ChangeCarrier)[0].safeId;
  const int otherId = host->Of(KVMSG_GoInside)[1].safeId;

  // The host dies before it answers; this machine takes over.
  host->gone = true;
  ASSERT_TRUE(RunUntil([&] {
    return s.IsServer() && s.IsEstablished() && log.find("End of posible lost data resending") != std::string::npos &&
           other->driver->IsEstablished() && other->driver->ServerGameId() == own;
  }, 40000));
  EXPECT_EQ(LogCount("Request type 34 with SafeID == " + std::to_string(enterId) + " was lost"), 1u);
  EXPECT_EQ(LogCount("Request type 35 with SafeID == " + std::to_string(changeId) + " was lost"), 1u);
  EXPECT_EQ(LogCount("Request type 19 with SafeID"), 0u);
  EXPECT_TRUE(In(a, u));
  EXPECT_TRUE(In(b, v));
  EXPECT_FALSE(In(a, v));
  // The other client hears of each once, with the request's own SafeID.
  ASSERT_TRUE(RunUntil([&] { return !other->Of(KVMSG_GoInside).empty() && !other->Of(KVMSG_ChangeCarrier).empty(); }));
  for (int k = 0; k < 20; ++k) Step();
  ASSERT_EQ(other->Of(KVMSG_GoInside).size(), 1u);
  EXPECT_EQ(other->Of(KVMSG_GoInside)[0].safeId, enterId);
  ASSERT_EQ(other->Of(KVMSG_ChangeCarrier).size(), 1u);
  EXPECT_EQ(other->Of(KVMSG_ChangeCarrier)[0].safeId, changeId);
  EXPECT_EQ(s.OwnRequestCount(), 0u);

  // The other client sends its lost request again with its SafeID, twice: carried out once, and
  // the answer carries the SafeID back.
  for (int k = 0; k < 2; ++k) {
    Bytes again = enterW;
    again[1] = 1;
    other->driver->SetPresetSafeID(otherId);
    ASSERT_GT(other->driver->Send(again.data(), static_cast<int>(again.size()), CNetDriver::kToServer), 0);
    other->driver->SetPresetSafeID(-1);
  }
  ASSERT_TRUE(RunUntil([&] { return other->Of(KVMSG_GoInside).size() >= 2; }));
  for (int k = 0; k < 20; ++k) Step();
  EXPECT_TRUE(In(d, w));
  ASSERT_EQ(other->Of(KVMSG_GoInside).size(), 2u);
  EXPECT_EQ(other->Of(KVMSG_GoInside)[1].safeId, otherId);
  EXPECT_EQ(GetNetU32(other->Of(KVMSG_GoInside)[1].bytes.data() + 4), w->props.id);
}

}  // namespace
