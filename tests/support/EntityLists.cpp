#include "support/EntityLists.h"

#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "terrain/Grid.h"

namespace testsupport {

void ResetPlayers() {
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  players.local_player = 0;
}

void DeleteAllEntities() {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) {
    for (Entity* e = players.records[p].first_entity; e;) {
      Entity* next = e->next;
      if (theGrid) theGrid->remove_object(e);
      delete e;
      e = next;
    }
    players.records[p].first_entity = nullptr;
  }
}

}  // namespace testsupport
