/*
 * Supplies the shared arithmetic, lookups and energy transfers behind unit services. A refill runs
 * as a chain: RefillFromStore checks supply range, store and action points, then FromStore moves
 * whole units of energy from the owner's record to the unit. The default amounts are pure
 * calculations, while the budgeted services cap a request, start it on the unit and return the
 * energy it accounts for. Owner settings and stores are read from the player table on each call,
 * so nothing is cached here.
 */
#include "units/ServiceUnits.h"

#include <climits>
#include <cstdint>

#include "ai/EAIController.h"
#include "buildings/EnergyNet.h"
#include "core/PlayerTable.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "services/GameConstants.h"
#include "services/NumberUtils.h"
#include "scenario/UnitTemplate.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace service {

namespace {
constexpr float kSpeedFactors[4] = {1.0f, 0.5f, 0.2f, 0.04f};
constexpr uint32_t kServiceColour = 0x80c0ffe0u;
}  // namespace

// An owner without a record gets factor 1.0; a setting outside 0..3 is clamped, so 7 acts as 3 and
// gives 0.04.
float SpeedFactor(int owner) {
  const PlayerRecord* rec = thePlayerTable().get(owner);
  return kSpeedFactors[rec ? std::clamp(rec->unit_speed, 0, 3) : 0];
}

float WrapPi(float a) {
  if (!std::isfinite(a)) return 0.0f;
  a = std::fmod(a, kTwoPi);
  if (a > kPi) a -= kTwoPi;
  if (a < -kPi) a += kTwoPi;
  return a;
}

// Wrapping the difference picks the short way round: from 3.0 to -3.0 it is about +0.283, not -6.
// The result itself is not wrapped and may pass pi.
float TurnToward(float a, float b, float s) { return a + WrapPi(b - a) * s; }

bool IsActive(const Entity* e) { return (e->props.flags & kEntityFlagUnitIsActive) != 0; }

uint32_t SideOf(int player) {
  const PlayerRecord* rec = thePlayerTable().get(player);
  return rec ? static_cast<uint32_t>(rec->visibility_mask) : 0u;
}

bool LocalSideDetects(const Entity* e) { return IsDetectedBy(e, SideOf(thePlayerTable().local_player)); }

Entity* Lookup(int id) { return theGameServer().FindEntityById(static_cast<uint32_t>(id)); }

void Refuse(const char* key, const char* voice) {
  theMessageLines().AddLine(theTextDatabase().GetText(key), -1.0f, -1.0f, -1, false, false);
  theSoundManager().PlayEffect(voice, 0, "data\\sounds\\voice", nullptr);
}

// Flooring the store before subtracting keep moves whole units only: with 10.7 stored, keep 4 and
// a deficit of 9, 6 move and 4.7 stay.
int FromStore(Entity* u, float* store, int keep) {
  const int deficit = u->props.energy_max - u->props.energy;
  // The store comes from saves and peers: it may hold anything.
  const double above = std::floor(static_cast<double>(*store)) - (keep < 0 ? 0 : keep);
  const int available = std::isnan(above) ? 0 : TruncToRange(above, 0, INT_MAX);
  // A unit above its maximum has a negative deficit; the outer max stops that from draining the
  // unit back into the store.
  const int amount = std::max(0, std::min(deficit, available));
  u->props.energy += amount;
  *store -= static_cast<float>(amount);
  return amount;
}

bool RefillFromStore(Entity* u, int keep, bool show) {
  PlayerRecord* rec = thePlayerTable().get(u->props.owner);
  EnergyNet* net = rec && rec->economy ? rec->economy->GetEnergyNet() : nullptr;
  if (!rec || !net || !net->IsInSupplyRange(u->props.x, u->props.y, Ant_RangeFromERP)) {
    if (show) Refuse("war_noerpnearby", "c010.wav");
    return false;
  }
  // Held by reference so that FromStore's subtraction reaches the owner's record.
  float& store = rec->resources[RES_ENERGY];
  // Written as a negated comparison so that NaN is refused as well.
  if (!(store > 0.0f)) {
    if (show) Refuse("war_noenergyinhq", "c011.wav");
    return false;
  }
  if (u->props.ap <= 0) {
    if (show) Refuse("war_noapleft", "c012.wav");
    return false;
  }
  // The amount moved is ignored: a full unit, or a store at or below keep, still counts as
  // success.
  FromStore(u, &store, keep);
  return true;
}

int DefaultRecharge(const Entity* u, const Entity* target, int minAP, int cap) {
  if (u->props.ap < minAP) return 0;
  int deficit = std::max(0, target->props.energy_max - target->props.energy);
  if (cap >= 0) deficit = std::min(deficit, cap);
  return std::max(0, std::min(u->props.energy, deficit));
}

// Returns health points, not energy. At 3 energy per point, 10 missing points need 30; a cap of 20
// and 17 energy in the unit leave 17, which buys 5 points.
int DefaultRepair(const Entity* u, const Entity* target, int minAP, int cap) {
  if (u->props.ap < minAP) return 0;
  const int64_t k = std::max(1, Ant_RepairEnergyPerHealthPoint);
  // The product is taken in 64 bits so that a large deficit times the price cannot overflow.
  int64_t value = int64_t{std::max(0, target->props.health_max - target->props.health)} * k;
  if (cap >= 0) value = std::min<int64_t>(value, cap);
  value = std::max<int64_t>(0, std::min<int64_t>(u->props.energy, value));
  return static_cast<int>(value / k);
}

// Returns the energy price of the points requested, not the budget: at 3 per point, energy 20 and
// 4 missing points give 4 points and 12.
int BudgetRepair(Entity* u, const char* who, Entity* target, int energy) {
  if (!target) return 0;
  LogTai("\n\t\t\tUnit %s is repairing %s with energy %d", who, target->tmpl ? target->tmpl->name.c_str() : "",
         energy);
  const unsigned k = static_cast<unsigned>(std::max(1, Ant_RepairEnergyPerHealthPoint));
  const int deficit = std::max(0, target->props.health_max - target->props.health);
  const int points = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(std::max(0, energy)) / k,
                                                         static_cast<unsigned>(deficit)));
  u->Repair(static_cast<int>(target->props.id), points);
  return points * static_cast<int>(k);
}

int BudgetRecharge(Entity* u, const char* who, Entity* target, int energy) {
  if (!target) return 0;
  LogTai("\n\t\t\tUnit %s is recharge %s with energy %d", who, target->tmpl ? target->tmpl->name.c_str() : "", energy);
  const int amount = std::max(0, std::min(energy, target->props.energy_max - target->props.energy));
  u->Recharge(static_cast<int>(target->props.id), amount);
  return amount;
}

// All or nothing: a budget below cost starts no upgrade and returns 0, though the attempt is
// already logged.
int BudgetUpgrade(Entity* u, const char* who, Entity* target, int energy, int cost) {
  if (!target) return 0;
  LogTai("\n\t\t\tUnit %s is upgrade %s with energy %d", who, target->tmpl ? target->tmpl->name.c_str() : "", energy);
  if (energy < cost) return 0;
  u->Upgrade(static_cast<int>(target->props.id), -1);
  return cost;
}

void ServiceBeam(const RayEndpoint& from, const Vec3& to, float p2) {
  if (!theGrid) return;
  const RayEndpoint end = RayEndpoint::AtPoint(to);
  theGrid->add_ray(&from, &end, 9, kServiceColour, 2.0f, 128.0f, p2, 1.0f);
}

}  // namespace service
