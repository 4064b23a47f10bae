#pragma once
// A live server and a live client of the session transport on an in-memory net with a fake clock,
// brought into one of the session's states: what the datagram harness feeds and what the seed
// writer records.
#include <cstdint>
#include <cstring>
#include <memory>

#include "net/CNetIPClient.h"
#include "net/CNetIPServer.h"
#include "net/NetSession.h"
#include "platform/net/MemoryNet.h"
#include "platform/net/NetStack.h"

namespace fuzz {

struct NetFuzzPair {
  // Where a datagram meets the pair.
  enum State {
    kEstablished,       // a two-player session
    kConnecting,        // the client's CONNECT is on its way
    kInRoom,            // connected, the session not started
    kWaitingReady,      // the client sent its READY, the server has not had it
    kRefused,           // the server refused the client
    kProbing,           // the client lost its server and probes the peers ahead of it
    kWaitingNewServer,  // a peer ahead of it answered: it waits for that peer's call
    kTakingOver,        // nobody ahead of it answered: it is to be the server
    kStates
  };

  static uint32_t ServerIp() { return pnet::MakeIp(127, 0, 9, 10); }
  static uint32_t ClientIp() { return pnet::MakeIp(127, 0, 9, 11); }
  static uint32_t StrangerIp() { return pnet::MakeIp(127, 0, 9, 60); }
  // After the server is lost: the peers ahead of the client in the takeover order. The first
  // never answers (its address is the stranger's), the second answers when asked to.
  static uint32_t SecondPeerIp() { return pnet::MakeIp(127, 0, 9, 61); }

  NetFuzzPair() {
    for (auto* stack : {&serverStack, &clientStack}) {
      *stack = std::make_unique<pnet::Stack>(&net);
      (*stack)->SetClock([this] { return clock; });
    }
    serverStack->SetLocalIp(ServerIp());
    clientStack->SetLocalIp(ClientIp());
    clientStack->SetScanTarget({ServerIp(), kNetDiscoveryPort});
    // The values that a sender must send back: the last scan's, and the server's for each address
    // it asked to show itself.
    net.tap = [this](const pnet::Address&, const pnet::Address& to, const uint8_t* d, int n) {
      if (n < kNetHeaderSize) return;
      const NetHeader h = ReadNetHeader(d);
      if (h.kind == NETMSG_SCAN && n >= kNetHeaderSize + kNetConnectSize)
        std::memcpy(scanValue, d + kNetHeaderSize + kNetEchoAt, kNetEchoSize);
      if (h.kind == NETMSG_CONNREF && n >= kNetHeaderSize + kNetShowAddressSize &&
          GetNetU32(d + kNetHeaderSize) == kNetShowAddress) {
        asked = to;
        std::memcpy(addressValue, d + kNetHeaderSize + 4, kNetEchoSize);
      }
    };
    serverSession = std::make_unique<NetSession>(*serverStack);
    clientSession = std::make_unique<NetSession>(*clientStack);
    serverSession->log = [](const char*) {};
    clientSession->log = [](const char*) {};
    server = std::make_unique<CNetIPServer>(*serverSession);
    client = std::make_unique<CNetIPClient>(*clientSession);
    server->SetPlayerName("host");
    client->SetPlayerName("guest");
    server->Listen();
  }
  ~NetFuzzPair() {
    client.reset();
    server.reset();
  }
  // Both sides poll once, ms later; the client's code.
  int Step(uint32_t ms = 10) {
    clock += ms;
    NetPollOut out;
    char name[kNetNameBuffer];
    out.name = name;
    server->Poll(&out);
    const int code = client->Poll(&out);
    uint8_t buffer[kNetMaxData];
    int sender = 0;
    while (server->TakeMessage(buffer, sizeof buffer, &sender) >= 0) {
    }
    while (client->TakeMessage(buffer, sizeof buffer, &sender) >= 0) {
    }
    return code;
  }
  // The client asks the server to connect; true once the server has taken it (not refused).
  bool Connect() {
    client->ScanForServers();
    client->Connect(ServerIp());
    for (int i = 0; i < 20 && !server->IsConnected(0); ++i) Step();
    for (int i = 0; i < 5; ++i) Step();
    return server->IsConnected(0) && client->GetNetState() == NETSTATE_CONNECTING;
  }
  // Connects the client and establishes a two-player session; false when it does not form.
  bool Form() {
    if (!Connect()) return false;
    server->StartSession(2);
    for (int i = 0; i < 20 && client->GetNetState() != NETSTATE_CONNESTABLISHED; ++i) Step();
    return server->IsEstablished() && client->GetNetState() == NETSTATE_CONNESTABLISHED;
  }
  // The client of a formed session loses its server and is rebuilt as the session driver does
  // for a client that stays client: it probes the two peers ahead of it.
  bool LoseServer() {
    if (!Form()) return false;
    clientSession->peers[1] = NetPeerEntry{StrangerIp(), 1};
    clientSession->peers[2] = NetPeerEntry{SecondPeerIp(), 2};
    clientSession->creationOrder = 3;
    const int sessionId = client->PreviousId();
    client = std::make_unique<CNetIPClient>(*clientSession);
    client->SetNetState(NETSTATE_PROBING);
    client->SetPreviousId(sessionId);
    client->OnServerDown();
    client->SetServCrOrder(2);
    client->SetPlayerCount(3);
    client->SetPlayerName("guest");
    clientSession->roomPhase = false;
    return client->GetNetState() == NETSTATE_PROBING && client->ResendQueueSize() == 2;
  }
  // The second peer acknowledges the client's probe.
  void AnswerProbe() {
    NetHeader ack;
    ack.kind = NETMSG_ACK;
    ack.destination = client->PreviousId();
    ack.sender = 2;
    ack.id = probeOfSecondPeer;
    uint8_t bytes[kNetHeaderSize];
    WriteNetHeader(ack, bytes);
    net.Inject({SecondPeerIp(), kNetGamePort}, client->GameAddress(), bytes, sizeof bytes);
  }
  // Brings the pair into the state; false when it does not get there.
  bool Reach(int state) {
    switch (state) {
      case kEstablished:
        return Form();
      case kConnecting:
        client->ScanForServers();
        return client->Connect(ServerIp()) == 1;
      case kInRoom:
        return Connect();
      case kWaitingReady:
        if (!Connect()) return false;
        server->StartSession(2);
        for (int i = 0; i < 20 && client->GetNetState() != NETSTATE_WAITREADY; ++i) Step();
        return client->GetNetState() == NETSTATE_WAITREADY && server->GetNetState() == NETSTATE_WAITREADY;
      case kRefused: {
        server->SetRefuseConnections(true);
        client->Connect(ServerIp());
        int code = 0;
        for (int i = 0; i < 20 && code != 3; ++i) code = Step();
        return code == 3;
      }
      case kProbing:
      case kWaitingNewServer:
      case kTakingOver: {
        // Which probe the second peer answers: the id of the one sent to its address.
        auto tap = net.tap;
        net.tap = [this, tap](const pnet::Address& from, const pnet::Address& to, const uint8_t* d, int n) {
          if (n >= kNetHeaderSize && to.ip == SecondPeerIp() && ReadNetHeader(d).kind == NETMSG_PING)
            probeOfSecondPeer = ReadNetHeader(d).id;
          if (tap) tap(from, to, d, n);
        };
        const bool lost = LoseServer();
        net.tap = tap;
        if (!lost) return false;
        if (state == kProbing) return true;
        if (state == kWaitingNewServer) AnswerProbe();
        // The probes are given up after ten sends a time unit apart.
        const int until = state == kTakingOver ? NETSTATE_TAKEOVER : NETSTATE_WAITNEWSERVER;
        for (int i = 0; i < 15 && client->GetNetState() != until; ++i) Step(1000);
        return client->GetNetState() == until;
      }
      default:
        return false;
    }
  }

  pnet::MemoryNet net;
  uint8_t scanValue[kNetEchoSize] = {};
  pnet::Address asked;
  uint8_t addressValue[kNetEchoSize] = {};
  uint32_t clock = 50000;
  uint32_t probeOfSecondPeer = 0;
  std::unique_ptr<pnet::Stack> serverStack, clientStack;
  std::unique_ptr<NetSession> serverSession, clientSession;
  std::unique_ptr<CNetIPServer> server;
  std::unique_ptr<CNetIPClient> client;
};

}  // namespace fuzz
