#pragma once
// A machine of a session without a game, for tests whose own game server talks to bare session
// drivers on real loopback sockets: what it receives is kept with its sender and SafeID.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NetSessionFixture.h"
#include "NetTestPeer.h"
#include "net/CNetDriver.h"
#include "net/NetSession.h"
#include "platform/net/NetStack.h"

namespace nettest {

struct BarePeer {
  using Bytes = std::vector<uint8_t>;
  struct Got {
    Bytes bytes;
    int sender;
    int safeId;
  };

  BarePeer(int host, std::function<uint32_t()> clock) : ip(BlockIp(host)) {
    stack.SetLocalIp(ip);
    stack.SetLoopbackOnly(true);
    stack.SetClock(std::move(clock));
    session = std::make_unique<::NetSession>(stack);
    session->log = [this](const char* text) { log += text; };
    driver = std::make_unique<CNetDriver>(*session);
    driver->SetTimeout(250);
  }
  ~BarePeer() { driver.reset(); }
  void Frame() {
    NetPollOut out;
    driver->Update(&out);
    uint8_t buffer[CNetDriver::kMessageBuffer];
    int sender = -1;
    for (int n; (n = driver->Receive(buffer, &sender)) >= 0;)
      got.push_back({Bytes(buffer, buffer + n), sender, driver->LastReceivedSafeID()});
  }
  // What came of that type, in order.
  std::vector<Got> Of(int type) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if (g.bytes[0] == type) out.push_back(g);
    return out;
  }
  // The senders of the messages of that type, in order.
  std::vector<int> From(int type) const {
    std::vector<int> out;
    for (const Got& g : got)
      if (g.bytes[0] == type) out.push_back(g.sender);
    return out;
  }

  uint32_t ip;
  pnet::Stack stack;
  std::unique_ptr<::NetSession> session;
  std::unique_ptr<CNetDriver> driver;
  std::string log;
  std::vector<Got> got;
  bool gone = false;
};

// One frame of every machine on the fake clock: the bare peers still up, then this machine's game
// server.
inline void StepMachines(std::initializer_list<BarePeer*> peers, GameServer& gs) {
  netTick += 10;
  for (BarePeer* p : peers)
    if (p && !p->gone && p->driver->Transport()) p->Frame();
  if (gs.Transport()) gs.PumpNetwork();
}

// Steps until `done`, for at most `limitMs` of the fake clock.
inline bool StepUntil(const std::function<bool()>& done, const std::function<void()>& step, uint32_t limitMs) {
  for (uint32_t t = 0; t <= limitMs; t += 10) {
    if (done()) return true;
    step();
  }
  return done();
}

}  // namespace nettest
