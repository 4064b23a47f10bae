#pragma once
// One simulated network peer for the transport tests and the peer program: its own stack (real
// loopback sockets on its own 127.x.y.z address, or an in-memory net), its own session state and
// log, and the transport object it runs, with the session driver's host-change decision played.
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/CNetIPClient.h"
#include "net/CNetIPServer.h"
#include "net/NetSession.h"
#include "platform/net/MemoryNet.h"
#include "platform/net/NetStack.h"
#include "tests/support/BlockIp.h"

namespace nettest {

using testsupport::BlockIp;

// A numbered message: who sent it first, its phase and its number in that phase.
struct Numbered {
  uint32_t origin = 0;
  uint32_t phase = 0;
  uint32_t seq = 0;
};
std::vector<uint8_t> MakeNumbered(const Numbered& n, int size = 16);
bool ReadNumbered(const uint8_t* data, int length, Numbered* out);

class Peer {
 public:
  // Real sockets bound to ip; with a clock, ticks come from it.
  Peer(int id, uint32_t ip, std::function<uint32_t()> clock = nullptr);
  // A peer of an in-memory net.
  Peer(int id, uint32_t ip, pnet::MemoryNet* net, std::function<uint32_t()> clock);
  ~Peer();

  const int id;
  const uint32_t ip;
  std::unique_ptr<pnet::Stack> stack;
  std::unique_ptr<NetSession> session;
  std::unique_ptr<CNetIPServer> server;
  std::unique_ptr<CNetIPClient> client;
  int timeUnit = 1000;
  uint8_t tag = 0;
  std::string name;
  // Everything the transport logged, and the file it is copied to when one is open.
  std::string log;
  void OpenLogFile(const std::string& path);
  std::vector<NetEventRecord> events;
  std::vector<NetPlayerStateRecord> states;
  std::vector<NetPlayerNameRecord> nameReports;
  std::vector<std::string> reportedNames;

  CNetIPBase* Transport() const;
  int State() const;
  void Host();
  void MakeClient();
  // One Poll; out and leftName keep what it reported.
  int Poll();
  NetPollOut out;
  char leftName[kNetNameBuffer] = {};
  // Plays the session driver after a client's code 2, 7 or 9 in an established session: the
  // client with creation order 1 (or the one told to take over) becomes the server and calls the
  // others; any other is rebuilt to probe its peers. 100 or 2, as the driver reports.
  int HostChange(int code);
  // Sends data through whichever side runs (server: as its own player).
  int SendData(const std::vector<uint8_t>& data, int destination);
  // Takes every message in order; numbered ones are filed by origin and phase.
  void TakeAll();
  std::vector<std::vector<uint8_t>> messages;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> received;  // (origin, phase) -> seqs

 private:
  void Setup();
  std::ofstream file_;
};

// Whether every (origin, phase) run holds 1, 2, 3 ... with no gap or repeat; the first bad run in
// *why.
bool InOrderOnce(const Peer& p, std::string* why);

}  // namespace nettest
