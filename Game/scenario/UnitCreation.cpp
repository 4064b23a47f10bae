#include "scenario/UnitCreation.h"

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTypeCreator = 10, kTypeRocket = 45, kTypeScrap = 46, kTypeMine = 80;
constexpr int kScrapOwner = 11;

bool LeadsTheList(const Entity* e) {
  const int type = e->TypeId();
  return type == 48 || type == 49 || type == 61;  // the ore and aldinium mines, the pumping station
}

// Towers stand on the surface and keep their upright pose.
bool IsTower(int type) { return type == 20 || type == 25 || type == 29 || type == 32 || type == 34; }

bool KeepsUpright(int type) {
  switch (type) {
    case 7: case 8: case 10: case 14: case 15: case 18: case 19: case 20: case 22: case 24: case 25:
    case 29: case 32: case 34: case 44: case 45:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CountsAgainstUnitLimit(const UnitTemplate* t) {
  return t && t->kind == 1 && t->type_id != kTypeCreator && t->type_id != kTypeRocket &&
         t->type_id != kTypeScrap && t->type_id != kTypeMine;
}

void AddToPlayerList(Entity* e, int player) {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!e || !rec) return;
  e->props.owner = player;
  Entity** link = &rec->first_entity;
  if (!LeadsTheList(e))
    while (*link && LeadsTheList(*link)) link = &(*link)->next;
  e->next = *link;
  *link = e;
}

// STUB: the object creation of the scenario subsystem replaces this least form: creation
// statistics, loop sounds, technology marks, the AI plan, warnings, events, the id registry and
// the experience pool are missing.
Entity* CreateUnit(const char* templateName, int player, uint32_t id) {
  UnitTemplate* t = GetUnitTemplate(templateName, true);
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!t || !rec) return nullptr;
  Entity* e = CreateObjectByName(t->class_name.c_str());
  if (!e) return nullptr;
  e->tmpl = t;
  AddToPlayerList(e, player);
  GameServer& server = theGameServer();
  if (id != kNoEntityId && server.FindEntityById(id)) id = kNoEntityId;
  e->props.id = TakeEntityId(player, id);
  LogNet("---- CreateUnit: %s (%08x)\n", t->name.c_str(), e->props.id);
  const bool seenByAll = t->kind == 0 || player == kNeutralPlayer || t->type_id == kTypeCreator ||
                         (player == kScrapOwner &&
                          (t->kind != 1 || t->type_id == kTypeRocket || t->type_id == kTypeScrap));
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
  p.orientation = {0, 0, 0, 1};
  e->RegisterCommands();
  const PlayerTable& players = thePlayerTable();
  e->is_local = player == players.local_player || (rec->control == PLAYER_COMPUTER && !server.NetworkGameActive);
  if (e->IsUnit() && t->type_id != kTypeCreator && t->type_id != kTypeRocket)
    static_cast<UnitBase*>(e)->BindPlayerWorkBuffers();
  if (server.NetworkGameActive) e->props.flags |= kEntityFlagNetCreated;
  if (CountsAgainstUnitLimit(t)) rec->unit_limit_count = -1;
  return e;
}

// STUB: the object creation of the scenario subsystem replaces this least form (no under-sea
// warning, no emitters yet).
void InitUnit(Entity* e) {
  if (!e || !e->tmpl) return;
  const UnitTemplate* t = e->tmpl;
  EngineServices& services = theEngineServices();
  if (ConstAnim* model = t->FirstModel()) services.SetEntityModel(e, model);
  e->InitModel();
  if (theGrid) theGrid->add_object(e);
  e->RecalcAttributes();
  if (t->kind != 1) return;
  const EntityProps& p = e->props;
  const int type = t->type_id;
  const bool ground = t->unit_type != 2 && t->unit_type != 3 && t->unit_type != 4;
  if (ground && !KeepsUpright(type))
    e->AlignToTerrain(float(p.x), float(p.y), theDirectionAngles()[p.direction & 7], true);
  if (IsTower(type)) {
    const Vec3 at = {float(p.x), services.GetSurfaceHeight(float(p.x), float(p.y)), float(p.y)};
    e->SetRenderPosition(&at);
  }
}
