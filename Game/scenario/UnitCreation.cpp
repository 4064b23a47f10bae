/*
 * Brings entities into play and hands them from one player to another. CreateUnit builds the
 * object from its template, links it into the player's list, fills in the starting values and
 * registers its id. InitUnit then gives it a model and puts it on the terrain grid; it reads the
 * position from props, which CreateUnit does not set, so the caller has to do that in between.
 * ChangeEntityOwner takes an entity out of everything kept for the old owner before entering it
 * for the new one. Both ways of gaining an entity go through AddToPlayerList, and SteeredHere
 * decides for both whether this machine controls it.
 */
#include "scenario/UnitCreation.h"

#include <algorithm>
#include <cmath>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "scenario/EndOfGame.h"
#include "scenario/MissionServices.h"
#include "screens/EntityRendering.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTypeCreator = 10, kTypeRocket = 45, kTypeScrap = 46, kTypeRailwayTube = 67, kTypeTubeCenter = 72;

// These types form the front group of a player's list; AddToPlayerList keeps everything else
// behind them.
bool LeadsTheList(const Entity* e) {
  const int type = e->TypeId();
  return type == 48 || type == 49 || type == 61;  // the ore and aldinium mines, the pumping station
}

// Towers stand on the surface and keep their upright pose.
bool IsTower(int type) { return type == 20 || type == 25 || type == 29 || type == 32 || type == 34; }

}  // namespace

// InitUnit does not tilt these types to the slope of the ground.
bool KeepsUpright(int type) {
  switch (type) {
    case 7: case 8: case 10: case 14: case 15: case 18: case 19: case 20: case 22: case 24: case 25:
    case 29: case 32: case 34: case 44: case 45:
      return true;
    default:
      return false;
  }
}

// Mines and pumping stations go to the very front, the rest directly behind that group. With mines
// M1 M2 and a unit A in the list, a new unit B gives M1 M2 B A. The entity must not be in a list
// already, since its next link is overwritten.
void AddToPlayerList(Entity* e, int player) {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!e || !rec) return;
  e->props.owner = player;
  // Walks the links rather than the entities, so an insertion at the head needs no case of its
  // own.
  Entity** link = &rec->first_entity;
  if (!LeadsTheList(e))
    while (*link && LeadsTheList(*link)) link = &(*link)->next;
  e->next = *link;
  *link = e;
}

namespace {

// True while CreateUnit fills in a new entity, so that code called from there can ask
// IsCreatingUnit. It is cleared before the warnings and the icon bar are refreshed.
bool creatingUnit = false;

// Gives a new armed entity of the local player a share of the mission's pool, outside network
// games only.
void HandOutPooledExperience(Entity* e) {
  MissionLoaderState& loader = theMissionLoader();
  if (theGameServer().NetworkGameActive || !(loader.experiencePool > 0.0f)) return;
  if (e->props.owner != thePlayerTable().local_player || !IsArmed(e)) return;
  // At most 22000 plus 0 to 199, and never more than the pool holds. With 50000 in the pool and a
  // draw of 50 the entity gets 22050, which is level 2, and 27950 remain; a pool of 100 is handed
  // out whole and gives level 0.
  float experience = std::min(loader.experiencePool, 22000.0f) + static_cast<float>(korv::rand() % 200);
  experience = std::min(experience, loader.experiencePool);
  loader.experiencePool -= experience;
  e->props.experience = experience;
  e->props.level = static_cast<int>(experience / 10000.0f);
}

}  // namespace

bool IsCreatingUnit() { return creatingUnit; }

namespace {

// This machine steers the entities of its own player, and the computer players' outside a network
// game or on its server.
bool SteeredHere(const PlayerRecord& rec, int player) {
  const GameServer& server = theGameServer();
  return player == thePlayerTable().local_player ||
         (rec.control == PLAYER_COMPUTER && (!server.NetworkGameActive || server.IsServer()));
}

// Railway tubes keep out of the nets, as they do when they are destroyed.
bool InTheNets(const UnitTemplate* t) {
  // A missing template counts as outside the nets.
  return t && t->kind == TEMPLATE_BUILDING && t->type_id != kTypeRailwayTube;
}

}  // namespace

// Returns null, with nothing linked or registered, when the template, the player or the class is
// unknown.
Entity* CreateUnit(const char* templateName, int player, uint32_t id) {
  // Asks for the complete template, because the state animations are needed for the model.
  UnitTemplate* t = GetUnitTemplate(templateName, true);
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!t || !rec) return nullptr;
  Entity* e = CreateObjectByName(t->class_name.c_str());
  if (!e) return nullptr;
  creatingUnit = true;
  e->tmpl = t;
  e->props.anim_position = {0, 0, 0};
  AddToPlayerList(e, player);
  GameServer& server = theGameServer();
  // An id that is already in use is given up, and TakeEntityId is asked as if none had been
  // requested.
  if (id != kNoEntityId && server.FindEntityById(id)) id = kNoEntityId;
  e->props.id = TakeEntityId(player, id);
  LogNet("---- CreateUnit: %s (%08x)\n", t->name.c_str(), e->props.id);
  server.CountEntityStatistic(e, 1);
  const bool seenByAll = t->kind == TEMPLATE_BUILDING || player == kNeutralPlayer || t->type_id == kTypeCreator ||
                         (player == kScrapOwner &&
                          (t->kind != TEMPLATE_UNIT || t->type_id == kTypeRocket || t->type_id == kTypeScrap));
  // One bit per player: an entity that only its owner sees starts with 1u << player, so 0x8 for
  // player 3.
  e->props.seen_mask = seenByAll ? 0xFFFFFFFFu : 1u << player;
  EntityProps& p = e->props;
  p.ap = t->action_points[0];
  p.energy = t->energy_acc;
  p.health = t->state_points;
  p.armor_base = t->armor_base;
  p.sight_range = static_cast<int16_t>(t->sight[0]);
  p.radar_range = static_cast<int16_t>(t->sight[1]);
  p.speed = t->speed;
  p.cargo_free = t->cargo[0];
  p.creation_target = -1;
  // The identity quaternion, no rotation; InitUnit may tilt the entity later.
  p.orientation = {0, 0, 0, 1};
  e->RegisterCommands();
  theSoundManager().SetEntityLoop(2, e);
  if (PlayerRecord* owner = thePlayerTable().get(player); owner && owner->economy) {
    // Units and technologies count as done on creation. A building is not marked here;
    // ChangeEntityOwner marks one only when it is in the Working state.
    if (t->kind == TEMPLATE_UNIT) owner->economy->GetItemsNet()->SetDone(t, 3, true);
    else if (t->kind == TEMPLATE_TECHNOLOGY) owner->economy->GetItemsNet()->SetDone(t, 1, true);
    owner->economy->UpdatePlan();
  }
  creatingUnit = false;
  e->UpdateLowWarnings();
  if (GuiQuickIconBar* bar = theHud().quickIconBar) bar->Refresh();
  e->is_local = SteeredHere(*rec, player);
  if (e->IsUnit() && t->type_id != kTypeCreator && t->type_id != kTypeRocket)
    static_cast<UnitBase*>(e)->BindPlayerWorkBuffers();
  if (server.NetworkGameActive) e->props.flags |= kEntityFlagNetCreated;
  // Buildings raise no creation event here, except the tube centre.
  if (t->kind != TEMPLATE_BUILDING || t->type_id == kTypeTubeCenter) EventManager::OnObjectCreated(e);
  server.RegisterEntityId(e->props.id, e);
  HandOutPooledExperience(e);
  // -1 is no possible count, so it discards the stored number.
  if (CountsAgainstUnitLimit(t)) rec->unit_limit_count = -1;
  return e;
}

// The model comes first and the emitters last, once the pose is final.
void InitUnit(Entity* e) {
  if (!e || !e->tmpl) return;
  const UnitTemplate* t = e->tmpl;
  EngineServices& services = theEngineServices();
  if (ConstAnim* model = t->FirstModel()) services.SetEntityModel(e, model);
  e->InitModel();
  // The entity's y is the z axis of the world; height is the world's y.
  const EntityProps& p = e->props;
  const float x = float(p.x), z = float(p.y);
  const float hx = t->footprint.length * 0.5f, hz = t->footprint.width * 0.5f;
  // The sum of the ground heights at the four footprint corners, not their mean. A sum of about
  // zero only logs the warning; the entity is still set up.
  const float ground = services.GetGroundHeight(x - hx, z - hz) + services.GetGroundHeight(x + hx, z - hz) +
                       services.GetGroundHeight(x - hx, z + hz) + services.GetGroundHeight(x + hx, z + hz);
  if (std::fabs(ground) < 0.001f)
    LogGeneral("InitUnit: WARNING unit is under sea: %s\\%s [EID: %08x]\n", t->def_dir.c_str(), t->name.c_str(), p.id);
  if (theGrid) theGrid->add_object(e);
  e->RecalcAttributes();
  if (t->kind != TEMPLATE_UNIT) {
    PlaceEntityEmitters(e);
    return;
  }
  const int type = t->type_id;
  const bool groundUnit = t->unit_type != UNIT_AIR && t->unit_type != UNIT_WATER && t->unit_type != UNIT_DEEP_WATER;
  // The mask keeps the index within eight directions: 9 reads entry 1.
  if (groundUnit && !KeepsUpright(type)) e->AlignToTerrain(x, z, theDirectionAngles()[p.direction & 7], true);
  if (IsTower(type)) {
    const Vec3 at = {x, services.GetSurfaceHeight(x, z), z};
    e->SetRenderPosition(&at);
  }
  PlaceEntityEmitters(e);
}

// The order matters: everything up to RemoveFromPlayerList still works on the old owner, and
// AddToPlayerList then changes props.owner for the steps after it. Handing an entity to its
// present owner succeeds and changes nothing.
bool ChangeEntityOwner(Entity* e, int player) {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* to = players.get(player);
  if (!e || !to) return false;
  const int old = e->props.owner;
  if (old == player) return true;
  PlayerRecord* from = players.get(old);
  const UnitTemplate* t = e->tmpl;
  const int id = static_cast<int>(e->props.id);
  // Out of the old owner's nets while it still stands in the old list: the energy net is scanned
  // without it and the tubes-connected marks are cleared.
  if (InTheNets(t) && from && from->economy) from->economy->RemoveBuilding(e);
  e->LeaveAIGroups();
  // Path and control groups are cleaned up only when the local player loses a unit.
  if (old == players.local_player && e->IsUnit()) {
    RemoveUnitFromPathGroups(e);
    RemoveUnitFromControlGroups(e);
  }
  // The old owner's factories deliver no more to it (their panels list the candidates anew).
  if (from)
    for (Entity* f = from->first_entity; f; f = f->next)
      if (f->props.creation_target == id) f->props.creation_target = -1;
  // Unlinked from the old list first: the entity must never sit in two lists.
  RemoveFromPlayerList(e);
  AddToPlayerList(e, player);
  // An entity that all players see stays so; otherwise the mask starts afresh with the new owner
  // alone.
  if (e->props.seen_mask != 0xFFFFFFFFu) e->props.seen_mask = 1u << player;
  e->is_local = SteeredHere(*to, player);
  if (e->IsUnit() && t && t->type_id != kTypeCreator && t->type_id != kTypeRocket)
    static_cast<UnitBase*>(e)->BindPlayerWorkBuffers();
  if (to->economy && t) {
    // IsBuilding is tested first, as the cast is only valid for a building.
    const bool working = e->IsBuilding() && static_cast<const BuildingBase*>(e)->state == Working;
    if (t->kind == TEMPLATE_UNIT) to->economy->GetItemsNet()->SetDone(t, ItemsNet::kUnit, true);
    if (working) to->economy->GetItemsNet()->SetDone(t, ItemsNet::kBuilding, true);
  }
  if (InTheNets(t) && to->economy)
    to->economy->OnBuildingPlaced(e);
  else
    e->UpdateEnergyLink();
  // Both players' stored unit counts are discarded, as one lost an entity and the other gained it.
  // The old owner may have no record.
  for (PlayerRecord* rec : {from, to})
    if (rec) rec->unit_limit_count = -1;
  if (GuiQuickIconBar* bar = theHud().quickIconBar) bar->Refresh();
  return true;
}
