#pragma once
// Peers of one test stepped in turn by the test's thread on a fake clock: on an in-memory net, or
// on real loopback sockets (each peer on its own address of the process's 127.x.y.0/24 block).
// Every Poll's code is recorded; no peer may log a refused send outside the loopback range.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetTestPeer.h"

namespace nettest {

struct PollRecord {
  uint32_t tick;
  int code;
  NetPollOut out;
  std::string name;
};

class PeerFixture : public ::testing::Test {
 protected:
  // realSockets: loopback sockets; else the in-memory net.
  explicit PeerFixture(bool realSockets = false) : real_(realSockets) {}
  void TearDown() override {
    for (const auto& p : peers)
      EXPECT_EQ(p->log.find("outside 127.0.0.0/8"), std::string::npos)
          << "peer " << p->id << " sent off the loopback: "
          << p->log.substr(p->log.find("outside 127.0.0.0/8") > 400 ? p->log.find("outside 127.0.0.0/8") - 400 : 0, 500);
  }

  Peer& Add(int timeUnit = 1000) {
    const int id = int(peers.size());
    const uint32_t ip = BlockIp(10 + id);
    auto clockFn = [this] { return clock; };
    if (real_) peers.push_back(std::make_unique<Peer>(id, ip, clockFn));
    else peers.push_back(std::make_unique<Peer>(id, ip, &net, clockFn));
    peers.back()->timeUnit = timeUnit;
    history.emplace_back();
    return *peers.back();
  }
  Peer& P(int i) { return *peers[size_t(i)]; }
  // Forgets every peer and what it reported: the next Add is peer 0 again.
  void Restart() {
    peers.clear();
    history.clear();
  }

  // One step: the clock moves on, then every peer polls once and takes its messages.
  void Step(uint32_t ms = 10) {
    clock += ms;
    for (size_t i = 0; i < peers.size(); ++i) {
      Peer& p = *peers[i];
      const int code = p.Poll();
      if (code != 0) {
        history[i].push_back(PollRecord{clock, code, p.out, p.leftName});
        if (onCode) onCode(int(i), code);
      }
      p.TakeAll();
    }
  }
  // Steps until the condition holds; false after limitMs of fake time.
  bool RunUntil(const std::function<bool()>& done, uint32_t limitMs, uint32_t stepMs = 10) {
    for (uint32_t t = 0; t <= limitMs; t += stepMs) {
      if (done()) return true;
      Step(stepMs);
    }
    return done();
  }
  bool Saw(int peer, int code) const {
    for (const PollRecord& r : history[size_t(peer)])
      if (r.code == code) return true;
    return false;
  }
  const PollRecord* Last(int peer, int code) const {
    const PollRecord* found = nullptr;
    for (const PollRecord& r : history[size_t(peer)])
      if (r.code == code) found = &r;
    return found;
  }

  // Peer 0 hosts, peers 1.. join and the session is started for all; true once every peer
  // reported the session established.
  bool Form(int clients, int timeUnit = 1000) {
    Peer& host = Add(timeUnit);
    host.Host();
    for (int i = 1; i <= clients; ++i) {
      Peer& c = Add(timeUnit);
      c.MakeClient();
      c.client->Connect(host.ip);
    }
    if (!RunUntil([&] { return host.server->ConnectedCount() == clients && AllReported(); }, 5000)) return false;
    host.server->StartSession(clients + 1);
    return RunUntil([&] {
      for (int i = 0; i <= clients; ++i)
        if (!Saw(i, 8)) return false;
      return true;
    }, 5000);
  }
  // Whether the host has heard every client's SYN (it reports each by name).
  bool AllReported() const { return peers[0]->reportedNames.size() + 1 >= peers.size(); }

  bool real_;
  pnet::MemoryNet net;
  uint32_t clock = 1000000;
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<std::vector<PollRecord>> history;
  std::function<void(int peer, int code)> onCode;
};

class RealPeerFixture : public PeerFixture {
 protected:
  RealPeerFixture() : PeerFixture(true) {}
};

}  // namespace nettest
