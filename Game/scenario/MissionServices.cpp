/*
 * Takes units out of whatever still refers to them: group orders, control groups, carriers' cargo,
 * player lists and the terrain grid. The path-group and control-group functions leave the unit
 * alive and only edit the order queues and its in-order flag. OnEntityDeleted is the final step:
 * it clears the pointers held by the server, sound, picking, selection, grid and cargo, then frees
 * the entity. The shared MissionLoaderState also lives here.
 */
#include "scenario/MissionServices.h"

#include <algorithm>
#include <vector>

#include "core/PlayerTable.h"
#include "core/EntityUpdate.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "gui/GuiServices.h"
#include "screens/EntityRendering.h"
#include "screens/ScreenServices.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "terrain/GridCell.h"
#include "terrain/GridCluster.h"
#include "units/GroupOrderQueue.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"

// Built on the first call and shared by every caller until the program ends.
MissionLoaderState& theMissionLoader() {
  static MissionLoaderState s;
  return s;
}

namespace {

constexpr int kTypeMilitaryHQ = 68;

// Takes the unit out of every order of the queue where it is an active member, and out of the
// order's current pass; a transport leg to the building the unit enters keeps it (its inside step
// fills, services and sends it out). True when an order kept it.
bool RemoveFromQueue(GroupOrderQueue& queue, Entity* unit, int entering) {
  bool kept = false;
  for (int i = 0; i < queue.GetCount(); ++i) {
    GroupOrder* o = queue.GetAt(static_cast<uint16_t>(i));
    if (!o || !o->IsActiveMember(unit)) continue;
    // With entering 57, a load leg whose target_id is 57 keeps the unit, while a leg to 60 loses
    // it. With -1 no leg is spared.
    if (entering != -1 && o->type == GROUP_ORDER_LOAD_LEG && o->target_id == entering) {
      kept = true;
      continue;
    }
    o->RemoveUnit(unit);
    if (o->ordered && o->ordered->Contains(unit)) {
      o->ordered->Remove(unit);
      if (o->cursor > 0) --o->cursor;
    }
  }
  return kept;
}

}  // namespace

void RemoveUnitFromPathGroups(Entity* unit, int entering) {
  CallTrace("RemoveUnitFromPathGroups %08x", unit ? unit->props.id : 0);
  if (!unit) return;
  // Both queues are swept before the results are tested; joining the calls with || would skip the
  // second queue once the first kept the unit.
  const bool keptPending = RemoveFromQueue(theAutoMoveOrders(), unit, entering);
  const bool keptLocal = RemoveFromQueue(theLocalGroupOrders(), unit, entering);
  if (!keptPending && !keptLocal) unit->props.flags &= ~kEntityFlagInGroupOrder;
  MarkUnitsInGroupOrders();
}

void RemoveUnitsFromPathGroups(GroupOrder* order) {
  if (!order) return;
  // Copied first, because the removal can shrink this same order when it is queued, and an index
  // walk would then skip units.
  std::vector<Entity*> units;
  for (int i = 0; i < order->GetUnitCount(); ++i)
    if (Entity* e = order->GetUnit(i)) units.push_back(e);
  for (Entity* e : units) RemoveUnitFromPathGroups(e);
}

void RemoveUnitFromControlGroups(Entity* unit) {
  CallTrace("RemoveUnitFromControlGroups %08x", unit ? unit->props.id : 0);
  PlayerTable& players = thePlayerTable();
  // The records are indexed directly below, so the local player must lie in 0 to count - 1.
  if (!unit || players.local_player < 0 || players.local_player >= players.count) return;
  GroupOrderQueue* groups = players.records[players.local_player].group_orders;
  if (!groups) return;
  for (int i = 0; i < groups->GetCount(); ++i)
    if (GroupOrder* o = groups->GetAt(static_cast<uint16_t>(i))) o->RemoveUnit(unit);
}

namespace {

// Static-object references the entity left in any cell of the loaded clusters.
int SweepGridReferences(Entity* e) {
  // Visits up to 256 * 256 clusters of 64 cells, and asks each cell again until it finds nothing,
  // since one cell may hold the entity more than once.
  if (!theGrid) return 0;
  int removed = 0;
  for (int cx = 0; cx < 256; ++cx)
    for (int cy = 0; cy < 256; ++cy) {
      GridCluster* cluster = theGrid->get_cluster_at(cx, cy);
      if (!cluster || !cluster->cells) continue;
      for (int c = 0; c < 64; ++c)
        while (cluster->cells[c].remove_static_object(e)) ++removed;
    }
  return removed;
}

}  // namespace

// The caller's pointer is dangling afterwards. RemoveFromPlayerList is not called here.
int OnEntityDeleted(Entity* e) {
  if (!e) return 0;
  CallTrace("OnEntityDeleted %08x", e->props.id);
  GameServer& server = theGameServer();
  server.UnregisterEntityId(e->props.id);
  PlayerTable& players = thePlayerTable();
  // Losing the military headquarters loses the mission, unless a peer's copy is going.
  if (!server.NetworkGameActive && e->props.owner == players.local_player && e->TypeId() == kTypeMilitaryHQ &&
      !(e->props.flags & kEntityFlagNetCreated))
    MissionEnd(9);
  theSoundManager().RemoveEntityLoop(e);
  PickResults& pick = thePickResults();
  if (pick.lastHovered == e) pick.lastHovered = nullptr;
  if (pick.HoverEntity == e) pick.HoverEntity = nullptr;
  if (pick.TargetEntity == e) pick.TargetEntity = nullptr;
  StopEntityEmitters(e, true);
  UnlinkFromSelection(e);
  if (GuiQuickIconBar* bar = theHud().quickIconBar) bar->Refresh();
  if (theGrid) theGrid->remove_object(e);
  // Runs after remove_object, so a count above zero means references that call left behind.
  if (const int left = SweepGridReferences(e))
    LogNet("\nFIXED ERROR !!! UNIT WAS STILL IN GRID !!!  refc == %d", left);
  // Only carriers of the entity's own owner are searched.
  if (PlayerRecord* rec = players.get(e->props.owner))
    for (Entity* carrier = rec->first_entity; carrier; carrier = carrier->next) {
      std::vector<Entity*>& cargo = carrier->props.cargo;
      if (carrier == e || std::find(cargo.begin(), cargo.end(), e) == cargo.end()) continue;
      // Drops every duplicate entry, where RemoveFromCarrierList erases just the first.
      cargo.erase(std::remove(cargo.begin(), cargo.end(), e), cargo.end());
      LogNet("\nCRASH SITUATION: unit %d (%08x) had inside written unit %d (%08x) which is beeing deleted\n",
             carrier->props.id, static_cast<unsigned>(reinterpret_cast<uintptr_t>(carrier)), e->props.id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(e)));
    }
  // Must stay last, as the steps above still read the entity's id, owner and address.
  delete e;
  return 0;
}

// A null entity and an owner without a record also give -2.
int RemoveFromPlayerList(Entity* e) {
  PlayerRecord* rec = e ? thePlayerTable().get(e->props.owner) : nullptr;
  return rec && rec->UnlinkEntity(e) ? 0 : -2;
}

int RemoveFromCarrierList(Entity* e) {
  // A transp_id that no longer resolves to an entity counts as no carrier too; transp_id itself is
  // left unchanged.
  if (!e || e->props.transp_id == -1) return -1;
  Entity* carrier = theGameServer().FindEntityById(static_cast<uint32_t>(e->props.transp_id));
  if (!carrier) return -1;
  std::vector<Entity*>& cargo = carrier->props.cargo;
  const auto it = std::find(cargo.begin(), cargo.end(), e);
  if (it == cargo.end()) return -2;
  cargo.erase(it);
  return 0;
}
