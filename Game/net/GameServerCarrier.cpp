// Entering, leaving and changing carriers for every machine: single play acts at once; in a network
// game the server acts and tells the peers, a client asks the server.
#include <bit>

#include "core/CallTrace.h"
#include "gui/GuiServices.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "objects/Entity.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"

namespace {

void PutNetF32(uint8_t* p, float v) { PutNetU32(p, std::bit_cast<uint32_t>(v)); }
float GetNetF32(const uint8_t* p) { return std::bit_cast<float>(GetNetU32(p)); }

// The unit leaves old for new: the cargo lists change, the unit stays where it is.
void MoveBetweenCarriers(Entity* unit, Entity* newCarrier, Entity* oldCarrier) {
  const int id = static_cast<int>(unit->props.id);
  oldCarrier->props.RemoveInside(id);
  newCarrier->props.AddInside(id);
  unit->RecalcAttributes();
  theHud().refreshRequest = true;
}

}  // namespace

bool GameServer::GoInside(Entity* unit, uint32_t carrierId, int checkSpace) {
  CallTrace("GameServer::GoInside %08x %08x %d", unit ? unit->props.id : 0, carrierId, checkSpace);
  if (!unit) return false;
  // The mission's load puts the carried units inside alike on every machine: nothing to ask.
  if (!NetworkGameActive || !missionRunning) return unit->GoInside(static_cast<int>(carrierId), checkSpace != 0);
  uint8_t m[12] = {KVMSG_GoInside, 0};
  PutNetU32(m + 4, unit->props.id);
  PutNetU32(m + 8, carrierId);
  if (IsServer()) {
    if (!unit->GoInside(static_cast<int>(carrierId), checkSpace != 0)) return false;
    // The answer to a client's request carries its SafeID: after a server change the client knows
    // whether the old server handled it.
    SendForRequest(m, sizeof m, kToOthers);
    Log("\nSend GoInside enity: %d, targetID = %d", static_cast<int>(unit->props.id), static_cast<int>(carrierId));
    return true;
  }
  Entity* carrier = carrierId == kNoEntityId ? nullptr : FindEntityById(carrierId);
  if (!carrier) return false;
  // A carrier without room says so here (the entity's own refusal), without asking the server.
  if (checkSpace && !carrier->HasCargoSpaceFor(unit->tmpl)) {
    unit->GoInside(static_cast<int>(carrierId), true);
    return false;
  }
  SendMessage(m, sizeof m, kToServer);
  Log("\nSend GoInside enity: %d, targetID = %d", static_cast<int>(unit->props.id), static_cast<int>(carrierId));
  return true;
}

int GameServer::SendEntityOut(Entity* carrier, uint32_t unitId) {
  CallTrace("GameServer::SendEntityOut %08x %08x", carrier ? carrier->props.id : 0, unitId);
  if (!carrier) return 0;
  if (!NetworkGameActive) return carrier->SendEntityOut(static_cast<int>(unitId), nullptr, nullptr, nullptr) ? 1 : 0;
  uint8_t m[32] = {KVMSG_SendEntOut, 0};
  PutNetU32(m + 4, unitId);
  PutNetU32(m + 8, carrier->props.id);
  if (!IsServer()) {
    SendMessage(m, sizeof m, kToServer);
    Log("\nGS: Send KVMSG_SendEntOut to server (entity_ID %d)", static_cast<int>(unitId));
    return 1;
  }
  // The server chooses the place, and the peers put the unit there.
  Vec3 place = {0, 0, 0};
  int direction = 0, slot = 0;
  if (!carrier->SendEntityOut(static_cast<int>(unitId), &place, &direction, &slot)) return 0;
  Log("\nGS: SendEntityOut : ent_ID = %d, dir = %d, dir_pos = %d, tmp_V3.x = %d", static_cast<int>(unitId), direction,
      slot, TruncToInt(place.x));
  PutNetF32(m + 12, place.x);
  PutNetF32(m + 16, place.y);
  PutNetF32(m + 20, place.z);
  PutNetU32(m + 24, static_cast<uint32_t>(direction));
  PutNetU32(m + 28, static_cast<uint32_t>(slot));
  SendForRequest(m, sizeof m, kToOthers);
  return 1;
}

bool GameServer::ChangeCarrier(Entity* unit, Entity* newCarrier, Entity* oldCarrier) {
  if (!unit || !newCarrier || unit == newCarrier) return false;
  // A unit standing in the world enters.
  if (!oldCarrier) return GoInside(unit, newCarrier->props.id, NetworkGameActive ? 1 : 0);
  const int id = static_cast<int>(unit->props.id);
  if (NetworkGameActive && !IsServer()) {
    uint8_t m[16] = {KVMSG_ChangeCarrier, 0};
    PutNetU32(m + 4, unit->props.id);
    PutNetU32(m + 8, newCarrier->props.id);
    PutNetU32(m + 12, oldCarrier->props.id);
    SendMessage(m, sizeof m, kToServer);
    return true;
  }
  if (oldCarrier == newCarrier || !oldCarrier->props.IsInside(id) || newCarrier->props.IsInside(id)) return false;
  // Never into a carrier that the unit holds (GoInside refuses the same for a unit outside).
  if (newCarrier->IsCarriedBy(unit)) return false;
  if (NetworkGameActive && !newCarrier->HasCargoSpaceFor(unit->tmpl)) return false;
  MoveBetweenCarriers(unit, newCarrier, oldCarrier);
  if (NetworkGameActive) {
    uint8_t m[16] = {KVMSG_ChangeCarrier, 0};
    PutNetU32(m + 4, unit->props.id);
    PutNetU32(m + 8, newCarrier->props.id);
    PutNetU32(m + 12, oldCarrier->props.id);
    SendForRequest(m, sizeof m, kToOthers);
  }
  return true;
}

int GameServer::OnSendEntOut(const uint8_t* m, int, int sender) {
  const uint32_t unitId = GetNetU32(m + 4), carrierId = GetNetU32(m + 8);
  if (IsServer()) {
    Log("\nGS: Receive KVMSG_SendEntOut for entity = %d", static_cast<int>(carrierId));
    Entity* carrier = FindEntityById(carrierId);
    if (!carrier || !carrier->props.IsInside(static_cast<int>(unitId))) return 0;
    if (!MaySteer(FindEntityById(unitId), sender)) return 0;
    SendEntityOut(carrier, unitId);
    return 0;
  }
  if (sender != ServerGameId()) return 0;
  Vec3 place = {GetNetF32(m + 12), GetNetF32(m + 16), GetNetF32(m + 20)};
  int direction = static_cast<int32_t>(GetNetU32(m + 24)), slot = static_cast<int32_t>(GetNetU32(m + 28));
  Log("\nGS: Receive KVMSG_SendEntOut  - call entity->SendEntityOut for ent_ID = %d", static_cast<int>(unitId));
  Log("\nGS: seo.dir = %d, seo.dir_pos = %d , seo.v3d.x = %d", direction, slot, TruncToInt(place.x));
  if (Entity* carrier = FindEntityById(carrierId)) carrier->SendEntityOut(static_cast<int>(unitId), &place, &direction, &slot);
  return 0;
}

int GameServer::OnGoInside(const uint8_t* m, int, int sender) {
  const uint32_t unitId = GetNetU32(m + 4), carrierId = GetNetU32(m + 8);
  Entity* unit = FindEntityById(unitId);
  if (!unit) return 0;
  if (IsServer()) {
    // A peer's request is checked for room here: the client's own check saw its state, not ours.
    if (MaySteer(unit, sender)) GoInside(unit, carrierId, 1);
    return 0;
  }
  if (sender != ServerGameId()) return 0;
  unit->GoInside(static_cast<int>(carrierId), false);
  Log("\nCall entity->GoInside enity: %d, targetID = %d", static_cast<int>(unitId), static_cast<int>(carrierId));
  return 0;
}

int GameServer::OnChangeCarrier(const uint8_t* m, int, int sender) {
  Entity* unit = FindEntityById(GetNetU32(m + 4));
  Entity* newCarrier = FindEntityById(GetNetU32(m + 8));
  Entity* oldCarrier = FindEntityById(GetNetU32(m + 12));
  if (!unit || !newCarrier || !oldCarrier) return 0;
  if (IsServer()) {
    if (MaySteer(unit, sender)) ChangeCarrier(unit, newCarrier, oldCarrier);
    return 0;
  }
  if (sender != ServerGameId() || newCarrier == oldCarrier || unit == newCarrier) return 0;
  MoveBetweenCarriers(unit, newCarrier, oldCarrier);
  return 0;
}
