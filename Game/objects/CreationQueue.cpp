// The creation queue of producing buildings (what they build, how many, and the resources booked
// for the item in work) and the creation times production runs on.
#include <algorithm>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"

namespace {

// The booked values: water, energy, steel, high steel, iron, aldinium and the time.
enum BookedValue { BOOKED_WATER, BOOKED_ENERGY, BOOKED_STEEL, BOOKED_HIGH_STEEL, BOOKED_IRON, BOOKED_ALDINIUM };

}  // namespace

void EntityProps::AddCreation(const UnitTemplate* t, int count) {
  if (!t || count <= 0) return;
  int left = count;
  if (!creations.empty() && creations.back().tmpl == t) {
    CreationEntry& last = creations.back();
    const int move = std::min(left, std::max(kMaxCreationCount - last.count, 0));
    last.count += move;
    left -= move;
  }
  while (left > 0) {
    const int n = std::min(left, kMaxCreationCount);
    creations.push_back({t, n});
    left -= n;
  }
}

void EntityProps::RemoveCreation(int index, bool refund) {
  if (index < 0 || index >= static_cast<int>(creations.size())) return;
  if (--creations[static_cast<size_t>(index)].count > 0) return;
  if (index == 0) {
    // Every booked resource goes back, not only the three metals.
    if (PlayerRecord* rec = refund ? thePlayerTable().get(owner) : nullptr) {
      float* amounts = rec->resources;
      amounts[RES_WATER] += creation_resources[BOOKED_WATER];
      amounts[RES_ENERGY] += creation_resources[BOOKED_ENERGY];
      amounts[RES_STEEL] += creation_resources[BOOKED_STEEL];
      amounts[RES_SPECIAL_STEEL] += creation_resources[BOOKED_HIGH_STEEL];
      amounts[RES_IRON] += creation_resources[BOOKED_IRON];
      amounts[RES_ALDINIUM] += creation_resources[BOOKED_ALDINIUM];
    }
    std::fill(std::begin(creation_resources), std::end(creation_resources), 0.0f);
  }
  creations.erase(creations.begin() + index);
}

uint32_t UnitTemplate::GetCreationTime(const ProductionCost& record) {
  const int speedUp = theMissionLoader().speedUpTime;
  uint32_t time = record.time;
  if (!theGameServer().NetworkGameActive && speedUp <= 0) return time;
  if (time == 0) return 0;
  if (speedUp > 0) time /= static_cast<uint32_t>(speedUp);
  const int category = record.category;
  switch (theGameOptions().mpGameSpeed) {
    case 1:
      if (category == TEMPLATE_BUILDING) time /= 2;
      if (category == TEMPLATE_TECHNOLOGY) time /= 4;
      break;
    case 2:
      if (category == TEMPLATE_BUILDING) time /= 4;
      if (category == TEMPLATE_UNIT) time /= 2;
      if (category == TEMPLATE_TECHNOLOGY) time /= 8;
      break;
    default:
      break;
  }
  // The constants come from a file: a 0 there must not divide.
  int divisor = 1;
  if (category == TEMPLATE_BUILDING) divisor = MultiplayerSpeedup_Buildings;
  if (category == TEMPLATE_UNIT) divisor = MultiplayerSpeedup_Units;
  if (category == TEMPLATE_TECHNOLOGY) divisor = MultiplayerSpeedup_Research;
  if (divisor > 0) time /= static_cast<uint32_t>(divisor);
  return time == 0 ? 1 : time;
}

void UnitTemplate::SetCreationTime(uint32_t time, int category) {
  create_unit.time = time;
  create_unit.category = category;
}
