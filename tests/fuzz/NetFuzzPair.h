#pragma once
// A live server and a live client of the session transport on an in-memory net with a fake clock,
// in an established session: what the datagram harness feeds and what the seed writer records.
#include <cstdint>
#include <memory>

#include "net/CNetIPClient.h"
#include "net/CNetIPServer.h"
#include "net/NetSession.h"
#include "platform/net/MemoryNet.h"
#include "platform/net/NetStack.h"

namespace fuzz {

struct NetFuzzPair {
  static uint32_t ServerIp() { return pnet::MakeIp(127, 0, 9, 10); }
  static uint32_t ClientIp() { return pnet::MakeIp(127, 0, 9, 11); }
  static uint32_t StrangerIp() { return pnet::MakeIp(127, 0, 9, 60); }

  NetFuzzPair() {
    for (auto* stack : {&serverStack, &clientStack}) {
      *stack = std::make_unique<pnet::Stack>(&net);
      (*stack)->SetClock([this] { return clock; });
    }
    serverStack->SetLocalIp(ServerIp());
    clientStack->SetLocalIp(ClientIp());
    clientStack->SetScanTarget({ServerIp(), kNetDiscoveryPort});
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
  void Step() {
    clock += 10;
    NetPollOut out;
    char name[kNetNameBuffer];
    out.name = name;
    server->Poll(&out);
    client->Poll(&out);
    uint8_t buffer[kNetMaxData];
    int sender = 0;
    while (server->TakeMessage(buffer, sizeof buffer, &sender) >= 0) {
    }
    while (client->TakeMessage(buffer, sizeof buffer, &sender) >= 0) {
    }
  }
  // Connects the client and establishes a two-player session; false when it does not form.
  bool Form() {
    client->ScanForServers();
    client->Connect(ServerIp());
    for (int i = 0; i < 20 && !server->IsConnected(0); ++i) Step();
    for (int i = 0; i < 5; ++i) Step();
    server->StartSession(2);
    for (int i = 0; i < 20 && client->GetNetState() != NETSTATE_CONNESTABLISHED; ++i) Step();
    return server->IsEstablished() && client->GetNetState() == NETSTATE_CONNESTABLISHED;
  }

  pnet::MemoryNet net;
  uint32_t clock = 50000;
  std::unique_ptr<pnet::Stack> serverStack, clientStack;
  std::unique_ptr<NetSession> serverSession, clientSession;
  std::unique_ptr<CNetIPServer> server;
  std::unique_ptr<CNetIPClient> client;
};

}  // namespace fuzz
