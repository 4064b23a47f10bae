#include "buildings/TubesNet.h"

// STUB: the tube centres of the net (requests, registration, dirty-node refresh, link tube
// removal) replace these empty forms.
int32_t TubesNet::CreateRealTubes(PlayerRecord*, int) { return 0; }
void TubesNet::RegisterTubeEntity(Entity*, uint32_t, int32_t) {}
void TubesNet::AssignBuildEnt(Entity*) {}
void TubesNet::RefreshDirtyNodes() {
  while (dirty_nodes) {
    DirtyNodeEntry* next = dirty_nodes->next;
    delete dirty_nodes;
    dirty_nodes = next;
  }
}
void TubesNet::DestroyLinkTubes(TubeLink*) {}
