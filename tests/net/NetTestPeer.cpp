/*
 * Runs one server or client transport under test control and records what its session reports.
 * Host, MakeClient and HostChange swap the transport and keep at most one of server and client
 * set; Poll, SendData and TakeAll act on whichever exists. TakeAll checks MakeNumbered's payloads
 * with ReadNumbered and files their numbers, which InOrderOnce then judges.
 */
#include "NetTestPeer.h"

#include <cstring>
#include <filesystem>

namespace nettest {

// Sizes under 12 grow to 12, the three header words. Filler byte i is the low byte of seq + i: seq
// 1 at size 16 ends in 13, 14, 15, 16.
std::vector<uint8_t> MakeNumbered(const Numbered& n, int size) {
  std::vector<uint8_t> data(size_t(size < 12 ? 12 : size), 0);
  PutNetU32(data.data(), n.origin);
  PutNetU32(data.data() + 4, n.phase);
  PutNetU32(data.data() + 8, n.seq);
  for (size_t i = 12; i < data.size(); ++i) data[i] = uint8_t(n.seq + i);
  return data;
}

// Under 12 bytes *out stays untouched; on a filler mismatch it is already filled although the
// result is false.
bool ReadNumbered(const uint8_t* data, int length, Numbered* out) {
  if (length < 12) return false;
  out->origin = GetNetU32(data);
  out->phase = GetNetU32(data + 4);
  out->seq = GetNetU32(data + 8);
  for (int i = 12; i < length; ++i)
    if (data[i] != uint8_t(out->seq + uint32_t(i))) return false;
  return true;
}

Peer::Peer(int id_, uint32_t ip_, std::function<uint32_t()> clock) : id(id_), ip(ip_) {
  stack = std::make_unique<pnet::Stack>();
  stack->SetLocalIp(ip);
  stack->SetLoopbackOnly(true);
  if (clock) stack->SetClock(std::move(clock));
  Setup();
}

Peer::Peer(int id_, uint32_t ip_, pnet::MemoryNet* net, std::function<uint32_t()> clock) : id(id_), ip(ip_) {
  stack = std::make_unique<pnet::Stack>(net);
  stack->SetLocalIp(ip);
  stack->SetClock(std::move(clock));
  Setup();
}

void Peer::Setup() {
  name = "peer" + std::to_string(id);
  session = std::make_unique<NetSession>(*stack);
  session->log = [this](const char* text) {
    log += text;
    if (file_.is_open()) file_ << text << std::flush;
  };
  NetCallbacks& cb = session->callbacks;
  cb.CB_Event = [this](const NetEventRecord& r) { events.push_back(r); };
  cb.CB_PlayerState = [this](const NetPlayerStateRecord& r) { states.push_back(r); };
  cb.CB_PlayerName = [this](const NetPlayerNameRecord& r) {
    nameReports.push_back(r);
    // Null is filed as an empty string, so both vectors keep matching indexes.
    reportedNames.push_back(r.name ? r.name : "");
  };
  out.name = leftName;
}

// Members declared after the transports, such as log and file_, would be destroyed before them;
// resetting here keeps the session's callbacks usable while the transports go.
Peer::~Peer() {
  server.reset();
  client.reset();
}

void Peer::OpenLogFile(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  file_.open(path, std::ios::trunc);
  // Text logged before the file was opened is written first, so the file holds the whole log.
  file_ << log << std::flush;
}

CNetIPBase* Peer::Transport() const {
  if (server) return server.get();
  return client.get();
}

int Peer::State() const { return Transport() ? Transport()->GetNetState() : -1; }

void Peer::Host() {
  client.reset();
  server = std::make_unique<CNetIPServer>(*session);
  server->SetTimeUnit(timeUnit);
  server->SetSessionTag(tag);
  server->SetPlayerName(name.c_str());
  server->Listen();
}

void Peer::MakeClient() {
  server.reset();
  client = std::make_unique<CNetIPClient>(*session);
  client->SetTimeUnit(timeUnit);
  client->SetSessionTag(tag);
  client->SetPlayerName(name.c_str());
}

int Peer::Poll() {
  out.name = leftName;
  CNetIPBase* t = Transport();
  return t ? t->Poll(&out) : 0;
}

// Without a client the code comes back unchanged. Otherwise order and count drop by one per lost
// server: order 2 of 3 players becomes a client with order 1 of 2, and the next loss makes it the
// server.
int Peer::HostChange(int code) {
  if (!client) return code;
  if (code != 9)
    for (int& n : session->netIds)
      if (n == kNetServerSlot) n = -1;
  // These values must be read before the reset below destroys the client holding them.
  const int order = code == 9 ? 1 : client->ServCrOrder();
  const int sessionId = client->PreviousId();
  const int count = client->GetPlayerCount();
  client.reset();
  if (order == 1) {
    server = std::make_unique<CNetIPServer>(*session);
    server->SetTimeUnit(timeUnit);
    server->SetSessionTag(tag);
    server->SetPlayerName(name.c_str());
    server->Listen();
    server->SetPlayerCount(count - 1);
    server->SetPreviousId(sessionId);
    server->SendForceConnect();
    server->WaitForReconnects();
    session->roomPhase = false;
    return 100;
  }
  client = std::make_unique<CNetIPClient>(*session);
  client->SetNetState(NETSTATE_PROBING);
  client->SetPreviousId(sessionId);
  client->SetTimeUnit(timeUnit);
  client->OnServerDown();
  client->SetServCrOrder(order - 1);
  client->SetPlayerCount(count - 1);
  client->SetPlayerName(name.c_str());
  client->SetSessionTag(tag);
  session->roomPhase = false;
  return 2;
}

int Peer::SendData(const std::vector<uint8_t>& data, int destination) {
  if (server) return server->SendData(data.data(), int(data.size()), destination, kNetDriverSender);
  if (client) return client->SendData(data.data(), int(data.size()), destination);
  return -1;
}

void Peer::TakeAll() {
  uint8_t buffer[kNetMaxData];
  for (;;) {
    int sender = kNetAnySender;
    int n;
    if (server) n = server->TakeMessage(buffer, sizeof buffer, &sender);
    else if (client) n = client->TakeMessage(buffer, sizeof buffer, &sender);
    else return;
    // Only a negative result ends the loop; an empty message is still stored.
    if (n < 0) return;
    messages.emplace_back(buffer, buffer + n);
    Numbered m;
    if (ReadNumbered(buffer, n, &m)) received[{m.origin, m.phase}].push_back(m.seq);
  }
}

// Seqs 1, 2, 4 fail with "got 4 at position 3". Messages missing from the end of a run go
// unnoticed, and a peer with no runs passes, so callers must check counts themselves.
bool InOrderOnce(const Peer& p, std::string* why) {
  for (const auto& [key, seqs] : p.received) {
    for (size_t i = 0; i < seqs.size(); ++i) {
      if (seqs[i] != i + 1) {
        if (why)
          *why = "peer " + std::to_string(p.id) + ": from " + std::to_string(key.first) + " phase " +
                 std::to_string(key.second) + " got " + std::to_string(seqs[i]) + " at position " + std::to_string(i + 1);
        return false;
      }
    }
  }
  return true;
}

}  // namespace nettest
