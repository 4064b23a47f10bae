/*
 * Answers small questions about technologies, templates, entities and isles by linear search.
 * Technology ids and names go through one fixed table, templates and entities through linked lists
 * walked by their next pointers, and an isle through a scan of the grid's clusters. A failed
 * search ends in null, false, -1 or kUnknownTechnology. FlagBusyAcademies is the one function here
 * that acts on what it finds.
 */
#include "core/EntityLookups.h"

#include <strings.h>

#include <algorithm>

#include "buildings/BAcademy.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "render/ParticleServices.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"

namespace {

struct TechnologyEntry {
  const char* name;
  uint32_t item;
};

// The ids run without a gap from 0x2000080 to 0x200009F, but SniperRifle sits apart at 0x20000BB,
// so the table is searched and not indexed by id. kUnknownTechnology (0x20000A0) must stay unequal
// to every id here.
const TechnologyEntry kTechnologies[] = {
    {"Accumulator", 0x2000080},           {"AntiAirMissiles", 0x2000081},
    {"ArtilleryCannon", 0x2000082},       {"Beamer", 0x2000083},
    {"Bombs", 0x2000084},                 {"Chaingun", 0x2000085},
    {"EnergyMissileLauncher", 0x2000086}, {"FlameThrower", 0x2000087},
    {"HeliMissileLauncher", 0x2000088},   {"ImmobileRocketLauncher", 0x2000089},
    {"InterIslandMissileLauncher", 0x200008A}, {"MachineGunsAir", 0x200008B},
    {"MachineGunsHeavy", 0x200008C},      {"MachineGunsLight", 0x200008D},
    {"MachineGunsShip", 0x200008E},       {"MachineGunsStatic", 0x200008F},
    {"MineThrower", 0x2000090},           {"MobileRocketLauncher", 0x2000091},
    {"PlaneMissileLauncher", 0x2000092},  {"PlasmaAmmo", 0x2000093},
    {"Radar", 0x2000094},                 {"RadarJammer", 0x2000095},
    {"SatelliteLauncher", 0x2000096},     {"ShipCannon", 0x2000097},
    {"SpecialSteel", 0x2000098},          {"SubwaterMissileLauncher", 0x2000099},
    {"TankCannon", 0x200009A},            {"TelescopicSight", 0x200009B},
    {"TorpedoLauncher", 0x200009C},       {"SolarPower", 0x200009D},
    {"TidalPower", 0x200009E},            {"WindPower", 0x200009F},
    {"SniperRifle", 0x20000BB}};

// These repeat the ids ObjectFactory.cpp gives BHQEconomyMode and BAcademy; change them together.
constexpr int kTypeEconomyHQ = 62;
constexpr int kTypeAcademy = 63;
constexpr int kEmitterNodeType = 259;

}  // namespace

// Goes from id to name to template, so the item_id stored in the template itself is not consulted,
// unlike in FindTemplateByItemId.
UnitTemplate* FindTechnologyTemplate(uint32_t itemId) {
  for (const TechnologyEntry& t : kTechnologies)
    if (t.item == itemId) return GetUnitTemplate(t.name, false);
  return nullptr;
}

const char* GetTechnologyName(uint32_t itemId) {
  for (const TechnologyEntry& t : kTechnologies)
    if (t.item == itemId) return t.name;
  return nullptr;
}

uint32_t GetTechnologyItemId(const char* name) {
  if (!name) return kUnknownTechnology;
  for (const TechnologyEntry& t : kTechnologies)
    if (strcasecmp(t.name, name) == 0) return t.item;
  return kUnknownTechnology;
}

UnitTemplate* FindTemplateByItemId(uint32_t itemId, int list) {
  if (list < 0 || list >= TemplateLists::kLists) return nullptr;
  for (UnitTemplate* t = theTemplateLists().heads[list]; t; t = t->next)
    if (t->item_id == itemId && strcasecmp(t->name.c_str(), "Variz2") != 0) return t;
  return nullptr;
}

Entity* FindEconomyHQ(int player) {
  return FindEntityOfType(kTypeEconomyHQ, player & 0xFFFFFF, nullptr);
}

Entity* FindEntityOfType(int typeId, int player, Entity* start) {
  PlayerRecord* rec = thePlayerTable().get(player);
  // To continue a search, pass the next pointer of the last hit, since the hit itself would be
  // returned again. Stop when that pointer is null, because null restarts at the list head.
  Entity* e = start ? start : (rec ? rec->first_entity : nullptr);
  for (; e; e = e->next)
    if (e->TypeId() == typeId) return e;
  return nullptr;
}

bool GetIsleCenter(int isleId, Vec3* out) {
  if (!theGrid) return false;
  // The bounds start inverted so that the first matching cluster sets all four; maxX still at -1
  // means the isle has no cluster.
  int minX = 256, maxX = -1, minY = 256, maxY = -1;
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      const GridCluster* c = theGrid->get_cluster_at(x, y);
      if (!c || !c->has_cells() || c->isle_id != isleId) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  if (maxX < 0) return false;
  float x = 0, z = 0;
  // A cluster spans 64 grid units, so the sum times 32 is the midpoint of the first and last
  // cluster origins: columns 10 and 13 give 23 * 32 = 736.
  theGrid->grid_to_world_float(static_cast<unsigned>((minX + maxX) * 32), static_cast<unsigned>((minY + maxY) * 32), &x, &z);
  if (out) *out = Vec3{x, theGrid->height_at(x, z), z};
  return true;
}

float GetTemplateEmitterTime(const UnitTemplate* tmpl) {
  const ConstAnim* anim = tmpl ? tmpl->FirstModel() : nullptr;
  if (!anim) return -1.0f;
  float result = -1.0f;
  for (int i = 0; i < anim->node_count(); ++i) {
    if (anim->node_type(i) != kEmitterNodeType) continue;
    float d = EmitterNodeDelay(anim->node_emitter(i));
    // One negative delay decides the whole model. Otherwise the longest wins, so 1.5 and 4 give 4,
    // and a model without emitter nodes keeps the initial -1.
    if (d < 0.0f) return -1.0f;
    result = std::max(result, d);
  }
  return result;
}

float GetTemplateEmitterTimeByName(const char* name) {
  const UnitTemplate* t = GetUnitTemplate(name, true);
  return t ? GetTemplateEmitterTime(t) : -1.0f;
}

void FlagBusyAcademies() {
  PlayerTable& players = thePlayerTable();
  if (!players.records) return;
  for (int p = 0; p < PlayerTable::kPlayers; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) {
      // Only the front entry of the queue counts: an academy whose front count is 0 is passed over
      // even if later entries have a count.
      if (e->TypeId() != kTypeAcademy || e->props.creations.empty() || e->props.creations.front().count <= 0) continue;
      if (auto* academy = dynamic_cast<BAcademy*>(e)) academy->FinishResearchNow();
    }
}
