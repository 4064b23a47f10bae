// net_peer: one peer of the multi-process transport test, the transport alone (no game state).
//   net_peer --id N --peers P --log FILE [--server a.b.c.d] [--unit MS] [--heard K] [--count M] [--limit S]
// Its address is KORVANE_NET_ADDRESS; fault rules come from KORVANE_NET_FAULTS. Without --server
// it hosts: it waits for P-1 clients and starts the session. Every peer then broadcasts numbered
// messages (phase 1) and writes "PEER: heard K from every peer" once it has K from each of the
// others. When the host goes, the session driver's host change is played; in the re-formed
// session every survivor broadcasts M messages (phase 2) and waits for M from each other survivor.
// It ends with 0 when every message it was sent arrived once and in order, else 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NetTestPeer.h"
#include "PeerArgs.h"
#include "platform/app/App.h"

namespace {

struct Options {
  int id = 0;
  int peers = 4;
  int unit = 250;
  int heard = 20;
  int count = 30;
  int limit = 60;
  uint32_t server = 0;
  std::string log;
};

bool Parse(int argc, char** argv, Options* o) {
  const bool known = peerargs::Parse(argc, argv,
                                     {{"--id", &o->id},
                                      {"--peers", &o->peers},
                                      {"--unit", &o->unit},
                                      {"--heard", &o->heard},
                                      {"--count", &o->count},
                                      {"--limit", &o->limit},
                                      {"--log", nullptr, &o->log},
                                      {"--server", nullptr, nullptr, &o->server}});
  return known && !o->log.empty() && o->peers >= 2 && o->peers <= 8;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  uint32_t ip = 0;
  const char* address = std::getenv("KORVANE_NET_ADDRESS");
  if (!Parse(argc, argv, &o) || !address || !pnet::ParseIp(address, &ip)) {
    std::fprintf(stderr, "usage: KORVANE_NET_ADDRESS=a.b.c.d net_peer --id N --peers P --log FILE [--server a.b.c.d]\n");
    return 2;
  }
  nettest::Peer peer(o.id, ip);
  peer.timeUnit = o.unit;
  peer.OpenLogFile(o.log);
  auto say = [&peer](const std::string& text) { peer.session->Log("\nPEER: %s", text.c_str()); };
  const bool hosting = o.server == 0;
  if (hosting) {
    peer.Host();
    if (!peer.server->IsListening()) {
      say("cannot listen");
      return 1;
    }
    say("listening");
  } else {
    peer.MakeClient();
    peer.client->Connect(o.server);
  }

  const uint32_t start = static_cast<uint32_t>(papp::GetTicks());
  int phase = 1;
  bool established = false, heardAll = false, sessionStarted = false;
  uint32_t seq = 0, lastSend = 0;
  uint32_t allConnectedAt = 0;
  uint32_t doneAt = 0;
  for (;;) {
    const uint32_t now = static_cast<uint32_t>(papp::GetTicks());
    if (now - start > uint32_t(o.limit) * 1000u) {
      say("failed: time limit");
      return 1;
    }
    const int code = peer.Poll();
    switch (code) {
      case 4:
        // A repeated request to join (a resend that crossed its answer) is told again: the slots count.
        if (!allConnectedAt && peer.server->ConnectedCount() == o.peers - 1) allConnectedAt = now;
        break;
      case 6:
      case 3:
        if (!hosting && phase == 1) peer.client->Connect(o.server);  // the host may not listen yet
        break;
      case 8:
        if (phase == 1 && !established) {
          established = true;
          say("established");
        } else if (phase == 2 && !established) {
          established = true;
          say("re-formed session established");
        }
        break;
      case 2:
      case 7:
      case 9:
        if (peer.client && established) {
          say("the server is gone: host change");
          const int r = peer.HostChange(code);
          say(r == 100 ? "taking over as the new server" : "probing the peers");
          phase = 2;
          established = false;
          seq = 0;
        }
        break;
      default:
        break;
    }
    if (hosting && !sessionStarted && allConnectedAt && now - allConnectedAt > uint32_t(o.unit)) {
      sessionStarted = true;
      say("starting the session");
      peer.server->StartSession(o.peers);
    }
    peer.TakeAll();
    if (established && now - lastSend >= 20 && (phase == 1 || seq < uint32_t(o.count))) {
      lastSend = now;
      peer.SendData(nettest::MakeNumbered({uint32_t(o.id), uint32_t(phase), ++seq}, 24), kNetEveryone);
    }
    if (phase == 1 && established && !heardAll) {
      int full = 0;
      for (int p = 0; p < o.peers; ++p)
        if (p != o.id && peer.received[{uint32_t(p), 1u}].size() >= size_t(o.heard)) ++full;
      if (full == o.peers - 1) {
        heardAll = true;
        say("heard " + std::to_string(o.heard) + " from every peer");
      }
    }
    std::string why;
    if (!nettest::InOrderOnce(peer, &why)) {
      say("failed: " + why);
      return 1;
    }
    if (phase == 2 && established) {
      // Every other survivor (all but the host, id 0) sent its whole phase 2.
      int complete = 0, others = 0;
      for (int p = 1; p < o.peers; ++p) {
        if (p == o.id) continue;
        ++others;
        if (peer.received[{uint32_t(p), 2u}].size() == size_t(o.count)) ++complete;
      }
      if (complete == others && seq >= uint32_t(o.count) && !peer.Transport()->HasPendingData()) {
        if (!doneAt) {
          doneAt = now;
          say("phase 2 complete: every message arrived once and in order");
        }
        // A little longer, so that the last acknowledgements go out.
        if (now - doneAt > uint32_t(o.unit) * 4) {
          say("done ok");
          return 0;
        }
      }
    }
    peerargs::Sleep(2);
  }
}
