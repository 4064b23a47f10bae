#include "scenario/MissionServices.h"

#include <algorithm>
#include <vector>

#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"

MissionLoaderState& theMissionLoader() {
  static MissionLoaderState s;
  return s;
}

// STUB: the campaign script interpreter replaces these.
bool IsCampaignScriptLoaded() { return theMissionLoader().campaignScriptLoaded; }
void RunScenarioScript() {
  StubTrace("RunScenarioScript");
  theMissionLoader().runScriptRequest = false;
}

// STUB: saved games arrive with the scenario subsystem.
void SaveGame(const char* directory, int optionA, int optionB) {
  StubTrace("SaveGame %s %d %d", directory, optionA, optionB);
}

void DeleteFilesInDir(const char* directory) {
  StubTrace("DeleteFilesInDir %s", directory);
  std::string pattern = std::string(directory) + "\\*";
  for (const std::string& name : pfs::Enumerate(pattern.c_str(), false)) {
    std::string path = std::string(directory) + "\\" + name;
    pfs::Delete(path.c_str());
  }
}

// STUB: the save code knows which files are the mission's.
void DeleteMissionSaveFiles(const char* directory) { StubTrace("DeleteMissionSaveFiles %s", directory); }

// STUB: the screenshot writer replaces this.

// STUB: spawn points arrive with the scenario subsystem.
void UpdateSpawnPoints(float) { StubTrace("UpdateSpawnPoints"); }

// STUB: events and the briefing player arrive with the scenario subsystem.
void EventManager::ResetForMission() { StubTrace("EventManager::ResetForMission"); }
void EventManager::OnObjectVisible(Entity* e) { StubTrace("EventManager::OnObjectVisible %08x", e ? e->props.id : 0); }
void EventManager::OnTurn(int turn) { StubTrace("EventManager::OnTurn %d", turn); }
void EventManager::OnObjectDestroyed(Entity* e) { StubTrace("EventManager::OnObjectDestroyed %08x", e ? e->props.id : 0); }
void EventManager::OnUnitWounded(Entity* e) { StubTrace("EventManager::OnUnitWounded %08x", e ? e->props.id : 0); }
void EventManager::OnUnitUpgraded(Entity* e) { StubTrace("EventManager::OnUnitUpgraded %08x", e ? e->props.id : 0); }
void EventManager::OnUnitAction(int kind, Entity* unit) {
  StubTrace("EventManager::OnUnitAction %d %08x", kind, unit ? unit->props.id : 0);
}
void EventManager::OnButtonPressed(int commandId) { StubTrace("EventManager::OnButtonPressed %08x", commandId); }
void EventManager::OnObjectDeselected(Entity* e) {
  StubTrace("EventManager::OnObjectDeselected %08x", e ? e->props.id : 0);
}
void EventManager::OnUnitPlaced(Entity* unit) { StubTrace("EventManager::OnUnitPlaced %08x", unit ? unit->props.id : 0); }
void EventManager::OnUnitMoved(Entity* unit) { StubTrace("EventManager::OnUnitMoved %08x", unit ? unit->props.id : 0); }

namespace {

// Takes the unit out of every order of the queue where it is an active member, and out of the
// order's current pass.
void RemoveFromQueue(GroupOrderQueue& queue, Entity* unit) {
  for (int i = 0; i < queue.GetCount(); ++i) {
    GroupOrder* o = queue.GetAt(static_cast<uint16_t>(i));
    if (!o || !o->IsActiveMember(unit)) continue;
    o->RemoveUnit(unit);
    if (o->ordered && o->ordered->Contains(unit)) {
      o->ordered->Remove(unit);
      if (o->cursor > 0) --o->cursor;
    }
  }
}

}  // namespace

void RemoveUnitFromPathGroups(Entity* unit) {
  StubTrace("RemoveUnitFromPathGroups %08x", unit ? unit->props.id : 0);
  if (!unit) return;
  RemoveFromQueue(theAutoMoveOrders(), unit);
  RemoveFromQueue(theLocalGroupOrders(), unit);
  // STUB: the view's path display redraws its unit marks here; until then the mark is only cleared.
  unit->props.flags &= ~kEntityFlagInGroupOrder;
}

void RemoveUnitsFromPathGroups(GroupOrder* order) {
  if (!order) return;
  std::vector<Entity*> units;
  for (int i = 0; i < order->GetUnitCount(); ++i)
    if (Entity* e = order->GetUnit(i)) units.push_back(e);
  for (Entity* e : units) RemoveUnitFromPathGroups(e);
}

void RemoveUnitFromControlGroups(Entity* unit) {
  StubTrace("RemoveUnitFromControlGroups %08x", unit ? unit->props.id : 0);
  PlayerTable& players = thePlayerTable();
  if (!unit || players.local_player < 0 || players.local_player >= players.count) return;
  GroupOrderQueue* groups = players.records[players.local_player].group_orders;
  if (!groups) return;
  for (int i = 0; i < groups->GetCount(); ++i)
    if (GroupOrder* o = groups->GetAt(static_cast<uint16_t>(i))) o->RemoveUnit(unit);
}

// STUB: the general clean-up of the scenario subsystem (id registry, statistics, sounds, grid
// references) replaces this; until then it takes the entity out of the grid and frees it.
void OnEntityDeleted(Entity* e) {
  if (!e) return;
  StubTrace("OnEntityDeleted %08x", e->props.id);
  if (theGrid) theGrid->remove_object(e);
  delete e;
}

int RemoveFromPlayerList(Entity* e) {
  PlayerRecord* rec = e ? thePlayerTable().get(e->props.owner) : nullptr;
  return rec && rec->UnlinkEntity(e) ? 0 : -2;
}

void RemoveFromCarrierList(Entity* e) {
  if (!e || e->props.transp_id == -1) return;
  Entity* carrier = theGameServer().FindEntityById(static_cast<uint32_t>(e->props.transp_id));
  if (!carrier) return;
  std::vector<Entity*>& cargo = carrier->props.cargo;
  cargo.erase(std::remove(cargo.begin(), cargo.end(), e), cargo.end());
}
void BriefingPlayer::Start() { StubTrace("BriefingPlayer::Start"); }
void BriefingPlayer::Stop() {
  StubTrace("BriefingPlayer::Stop");
  theMissionLoader().briefingActive = false;
}
void BriefingPlayer::Update(float) { StubTrace("BriefingPlayer::Update"); }
bool BriefingPlayer::IsActive() { return theMissionLoader().briefingActive; }
