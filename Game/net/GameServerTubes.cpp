// The batched tube messages of the tubes net.
#include "core/StubTrace.h"
#include "net/GameServer.h"

void GameServer::ChangeTubeParamsDWORD(uint32_t id, int parameter, uint32_t value, int player) {
  queued_tube_params.push_back({id, parameter, value, player});
}

// STUB: game commands across the network send the batch to the peers (a client's as its tube request, and
// then sets tube_request_pending); outside a network game the tube centres stand already.
void GameServer::SetLastTubeSegmentFlag(int player) {
  StubTrace("GameServer::SetLastTubeSegmentFlag %d %d", player, queued_tube_creations);
  if (recordTubeBatches) recordTubeBatches->push_back({player, queued_tube_creations, {}});
  queued_tube_creations = 0;
}

// STUB: game commands across the network send the changes to the peers, where Entity::ApplyNetCommand
// receives them; here they were made before they were queued.
void GameServer::SetLastCHParamFlag(int player) {
  StubTrace("GameServer::SetLastCHParamFlag %d %zu", player, queued_tube_params.size());
  if (recordTubeBatches) recordTubeBatches->push_back({player, -1, queued_tube_params});
  queued_tube_params.clear();
}
