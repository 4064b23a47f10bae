// Laying a 200-tile net of straight, diagonal and crossing tubes and realising it: the requests of
// CreateRealTubes against the recording game server (which records the creations; no tube
// centre template is loaded, so nothing is made), once with every node changed.
#include <benchmark/benchmark.h>

#include <vector>

#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"

namespace {

// Ten rows of 20-tile tubes and a few diagonals across them: about 200 tube tiles.
void LayNet(TubesNet& net) {
  for (int row = 0; row < 8; ++row) net.LaySegment(4100, 4100 + 3 * row, 4119, 4100 + 3 * row, nullptr, nullptr);
  net.LaySegment(4102, 4098, 4102, 4124, nullptr, nullptr);
  net.LaySegment(4110, 4098, 4120, 4108, nullptr, nullptr);
}

struct Recording {
  std::vector<EntityCreateParams> creations;
  std::vector<GameServer::TubeBatch> batches;
  Recording() {
    thePlayerTable().Create();
    theGameState = GS_InGame;
    GameServer& server = theGameServer();
    server.tube_request_pending = false;
    server.recordCreations = &creations;
    server.recordTubeBatches = &batches;
  }
  ~Recording() {
    GameServer& server = theGameServer();
    server.recordCreations = nullptr;
    server.recordTubeBatches = nullptr;
    theGameState = 0;
  }
  // The creations one call asks for.
  int64_t Realise(TubesNet& net, PlayerRecord* owner) {
    net.CreateRealTubes(owner, 0);
    const auto n = static_cast<int64_t>(creations.size());
    creations.clear();
    batches.clear();
    return n;
  }
};

void BM_LayAndRealiseNet(benchmark::State& state) {
  Recording rec;
  PlayerRecord* owner = &thePlayerTable().records[0];
  int64_t requests = 0;
  for (auto _ : state) {
    TubesNet net(owner);
    LayNet(net);
    requests += rec.Realise(net, owner);
  }
  state.SetItemsProcessed(requests);
}
BENCHMARK(BM_LayAndRealiseNet);

void BM_RealiseLaidNet(benchmark::State& state) {
  Recording rec;
  PlayerRecord* owner = &thePlayerTable().records[0];
  TubesNet net(owner);
  LayNet(net);
  int64_t requests = 0;
  for (auto _ : state) {
    for (TubeGroup* g = net.main_groups; g; g = g->next)
      for (TubeNode* n = g->nodes; n; n = n->next) n->changed = 1;
    requests += rec.Realise(net, owner);
  }
  state.SetItemsProcessed(requests);
}
BENCHMARK(BM_RealiseLaidNet);

}  // namespace
