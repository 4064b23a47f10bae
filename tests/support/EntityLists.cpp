/*
 * Resets, fills and empties the player table's entity lists for tests, and files adopted entities
 * in the game server's id registry.
 */
#include "support/EntityLists.h"

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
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
      // The next pointer is read before the delete, because the entity that holds it is gone
      // afterwards.
      Entity* next = e->next;
      if (theGrid) theGrid->remove_object(e);
      delete e;
      e = next;
    }
    players.records[p].first_entity = nullptr;
  }
}

void AdoptEntity(Entity* e, int player, uint32_t id) {
  if (!e) return;
  AddToPlayerList(e, player);
  // The id must be set before the registration, which files the entity under props.id as it stands
  // then.
  e->props.id = TakeEntityId(player, id);
  RegisterEntity(e);
}

void RegisterEntity(Entity* e) {
  if (!e) return;
  // A second registration of one entity would leave a stale entry behind when its id changes.
  theGameServer().ForgetEntity(e);
  theGameServer().RegisterEntityId(e->props.id, e);
}

void ClearRegistry() { theGameServer().ClearEntityIds(); }

}  // namespace testsupport
