#include "net/GameServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ai/EAIController.h"
#include "ai/TAICommandState.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BTubeCenter.h"
#include "buildings/BuildingBase.h"
#include "buildings/TubesNet.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "core/PlacementMap.h"
#include "core/CallTrace.h"
#include "net/GameMessages.h"
#include "net/NetDatagram.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/UnitProjection.h"
#include "units/AttackInterface.h"
#include "units/UnitPath.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"
#include "units/UnitBase.h"
#include "units/TowerUnit.h"
#include "units/UnitAnt.h"
#include "units/UnitKlaywor.h"

GameServer& theGameServer() {
  static GameServer server(theNetSession());
  return server;
}

int StatisticsCounterOf(int resource) {
  static const int kCounter[RES_COUNT] = {0, 3, 1, 2, 4, 5};
  return resource >= 0 && resource < RES_COUNT ? kCounter[resource] : -1;
}

namespace {

int IdBucket(uint32_t id) { return static_cast<int>((id >> 28) << 8 | (id & 0xFFu)); }

}  // namespace

Entity* GameServer::FindEntityById(uint32_t id) {
  CallTrace("GameServer::FindEntityById %08x", id);
  if (id == 0 || id == 0xFFFFFFFFu) return nullptr;
  if (id > 0xCFFFFFFFu) return nullptr;
  const std::vector<IdEntry>& bucket = idBuckets_[IdBucket(id)];
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
    if (it->id == id) return it->entity->props.is_dead == 0.0f ? it->entity : nullptr;
  return nullptr;
}

Entity* GameServer::FindUnitById(uint32_t id) {
  if (id == 0 || id == kNoEntityId) return nullptr;
  PlayerRecord* rec = thePlayerTable().get(PlayerOfEntityId(id));
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (e->props.id == id && e->props.is_dead == 0.0f) return e;
  return nullptr;
}

void GameServer::RegisterEntityId(uint32_t id, Entity* e) {
  if (!e || id > 0xCFFFFFFFu) return;
  idBuckets_[IdBucket(id)].push_back({id, e});
}

void GameServer::UnregisterEntityId(uint32_t id) {
  if (id > 0xCFFFFFFFu) return;
  std::vector<IdEntry>& bucket = idBuckets_[IdBucket(id)];
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
    if (it->id == id) {
      bucket.erase(std::next(it).base());
      return;
    }
}

void GameServer::ClearEntityIds() {
  for (std::vector<IdEntry>& bucket : idBuckets_) std::vector<IdEntry>().swap(bucket);
}

void GameServer::ForgetEntity(const Entity* e) {
  if (!e) return;
  auto drop = [e](std::vector<IdEntry>& bucket) {
    std::erase_if(bucket, [e](const IdEntry& entry) { return entry.entity == e; });
  };
  // Its own id's bucket first; an id changed after registration needs the whole table.
  if (e->props.id <= 0xCFFFFFFFu) drop(idBuckets_[IdBucket(e->props.id)]);
  bool elsewhere = false;
  for (const std::vector<IdEntry>& bucket : idBuckets_)
    for (const IdEntry& entry : bucket) elsewhere = elsewhere || entry.entity == e;
  if (elsewhere)
    for (std::vector<IdEntry>& bucket : idBuckets_) drop(bucket);
}

int GameServer::RegisteredEntityCount() const {
  int n = 0;
  for (const std::vector<IdEntry>& bucket : idBuckets_) n += static_cast<int>(bucket.size());
  return n;
}

std::vector<int> GameServer::AllianceMembers(int alliance) {
  std::vector<int> members;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    if (players.records[p].control != PLAYER_PASSIVE && players.records[p].alliance == alliance) members.push_back(p);
  return members;
}

namespace {

// KVMSG_ChangeEntParam: +4 entity, +8 parameter, +12 kind (1 value, 2 command, 3 name, 4 data),
// +16 the value or the data's length, +20 the data.
void SendEntParam(GameServer& server, uint32_t id, int parameter, int kind, uint32_t value, const void* data,
                  int length) {
  uint8_t m[CNetDriver::kMessageBuffer] = {15, 0};
  // What only follows here from a change elsewhere (a net's tubes), each peer does for itself.
  if (const Entity* e = server.FindEntityById(id); e && !server.MayChange(e, server.GetID())) return;
  if (length < 0 || length > kMaxEntParamData) {
    LogNet("\nGS: ChangeEntParam: %d bytes of data for entity %x do not fit a message; not sent", length, id);
    return;
  }
  PutNetU32(m + 4, id);
  PutNetU32(m + 8, static_cast<uint32_t>(parameter));
  m[12] = static_cast<uint8_t>(kind);
  PutNetU32(m + 16, data ? static_cast<uint32_t>(length) : value);
  if (data && length > 0) std::memcpy(m + 20, data, static_cast<size_t>(length));
  server.SendMessage(m, 20 + (data ? length : 0), CNetDriver::kToOthers);
}

}  // namespace

void GameServer::ChangeEntityParam(uint32_t id, int parameter, int value) {
  CallTrace("GameServer::ChangeEntityParam %08x %d %d", id, parameter, value);
  if (NetworkGameActive) return SendEntParam(*this, id, parameter, 2, static_cast<uint32_t>(value), nullptr, 0);
  if (Entity* e = FindEntityById(id)) e->ApplyNetCommand(parameter, value);
}

void GameServer::SetEntityIntParam(Entity* entity, int kind, int value) {
  CallTrace("GameServer::SetEntityIntParam %08x %d %08x", entity ? entity->props.id : 0, kind,
            static_cast<unsigned>(value));
  if (!entity) return;
  if (NetworkGameActive) return SendEntParam(*this, entity->props.id, kind, 1, static_cast<uint32_t>(value), nullptr, 0);
  entity->ApplyNetValue(kind, value);
}

void GameServer::ChangeEntityString(uint32_t id, int kind, const char* text) {
  CallTrace("GameServer::ChangeEntityString %08x %d %s", id, kind, text ? text : "");
  if (NetworkGameActive) {
    const size_t n = text ? std::strlen(text) : 0;
    return SendEntParam(*this, id, kind, 3, 0, text ? text : "", static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF)));
  }
  if (Entity* e = FindEntityById(id)) e->ApplyNetName(kind, text);
}

void GameServer::ChangeEntityData(uint32_t id, int parameter, const void* data, int length) {
  if (NetworkGameActive) return SendEntParam(*this, id, parameter, 4, 0, data ? data : "", data ? length : 0);
  if (Entity* e = FindEntityById(id)) e->ApplyNetData(parameter, data, length);
}

// The service has run on the steering machine; the peers run it with the amount it applied.
void GameServer::SendServiceOrder(uint32_t unitId, uint32_t targetId, int amount, int kind) {
  if (!NetworkGameActive) return;
  if (recordServiceOrders) recordServiceOrders->push_back({unitId, targetId, amount, kind});
  uint8_t m[20] = {KVMSG_ServiceOrder, 0};
  PutNetU32(m + 4, unitId);
  PutNetU32(m + 8, targetId);
  PutNetU32(m + 12, static_cast<uint32_t>(amount));
  PutNetU32(m + 16, static_cast<uint32_t>(kind));
  SendMessage(m, sizeof m, kToOthers);
}

int GameServer::OnServiceOrder(const uint8_t* m, int, int sender) {
  Entity* unit = FindEntityById(GetNetU32(m + 4));
  if (!unit) return 0;
  if (!MayChange(unit, sender)) {
    Log("\nGS: Service order of entity %x (player %d) from player %d refused", unit->props.id, unit->props.owner,
        sender);
    return 0;
  }
  const int target = static_cast<int>(GetNetU32(m + 8));
  const int amount = static_cast<int>(GetNetU32(m + 12));
  switch (GetNetU32(m + 16)) {
    case 11:
      unit->Repair(target, amount);
      break;
    case 12:
      unit->Recharge(target, amount);
      break;
    case 13:
      unit->Upgrade(target, amount);
      break;
    case 14:
      if (auto* ant = dynamic_cast<UnitAnt*>(unit)) ant->CompleteService(target, amount);
      break;
    default:
      break;
  }
  return 0;
}

uint32_t GameServer::NewEntityId(int player) { return TakeEntityId(player, kNoEntityId); }

namespace {

constexpr int kTypeScrapObject = 46;

// KVMSG_CreateEntity (68 bytes) or, without the id and the scrap resources, KVMSG_CreateEntityRequest
// (48 bytes).
std::vector<uint8_t> CreationRecord(const EntityCreateParams& r, int typeId, uint32_t id, bool request) {
  std::vector<uint8_t> m(request ? 48 : 68, 0);
  uint8_t* p = m.data();
  p[0] = request ? KVMSG_CreateEntityRequest : KVMSG_CreateEntity;
  PutNetU16(p + 2, static_cast<uint16_t>(typeId));
  PutNetU32(p + 4, static_cast<uint32_t>(r.x));
  PutNetU32(p + 8, static_cast<uint32_t>(r.y));
  PutNetU16(p + 12, static_cast<uint16_t>(r.height));
  PutNetU16(p + 14, static_cast<uint16_t>(r.construction_state));
  p[16] = r.direction;
  PutNetU32(p + 20, static_cast<uint32_t>(r.carrier));
  PutNetU16(p + 24, r.tube_connection_word);
  PutNetU32(p + 28, static_cast<uint32_t>(r.tube_link));
  p[32] = r.creator_argument;
  // What a Klaywor carries.
  PutNetU16(p + 34, r.carried_building_type);
  PutNetU32(p + 36, static_cast<uint32_t>(r.owner));
  PutNetU32(p + 40, static_cast<uint32_t>(r.extra_value));
  p[44] = r.scrap_variant;
  if (!request) {
    PutNetU32(p + 48, id);
    for (int i = 0; i < 4; ++i) PutNetU32(p + 52 + 4 * i, static_cast<uint32_t>(r.scrap_resources[i]));
  }
  return m;
}

// The record's values; the class name comes from the type id.
bool ParseCreationRecord(const uint8_t* p, int length, EntityCreateParams* r, uint32_t* id) {
  const int typeId = GetNetU16(p + 2);
  const UnitTemplate* t = FindUnitTemplateByType(typeId);
  if (!t) return false;
  r->class_name = t->name;
  // A scrap object's look is its variant's template.
  if (typeId == kTypeScrapObject)
    if (const std::string name = GameServer::ScrapNameOfVariant(p[44]); !name.empty() && GetUnitTemplate(name.c_str(), false))
      r->class_name = name;
  r->x = static_cast<int32_t>(GetNetU32(p + 4));
  r->y = static_cast<int32_t>(GetNetU32(p + 8));
  r->height = static_cast<int16_t>(GetNetU16(p + 12));
  r->construction_state = static_cast<int16_t>(GetNetU16(p + 14));
  r->direction = p[16];
  r->carrier = static_cast<int32_t>(GetNetU32(p + 20));
  r->tube_connection_word = GetNetU16(p + 24);
  r->tube_link = static_cast<int32_t>(GetNetU32(p + 28));
  r->creator_argument = p[32];
  r->carried_building_type = GetNetU16(p + 34);
  r->owner = static_cast<int32_t>(GetNetU32(p + 36));
  r->extra_value = static_cast<int32_t>(GetNetU32(p + 40));
  r->scrap_variant = p[44];
  if (length >= 68) {
    *id = GetNetU32(p + 48);
    for (int i = 0; i < 4; ++i) r->scrap_resources[i] = static_cast<int32_t>(GetNetU32(p + 52 + 4 * i));
  }
  return true;
}

}  // namespace

// Single play and mission loading create at once; in a running network game the server creates with
// the owner's next id and sends the record, a client only asks the server.
Entity* GameServer::CreateEntity(const EntityCreateParams& given) {
  CallTrace("GameServer::CreateEntity %s %d", given.class_name.c_str(), given.owner);
  if (recordCreations) recordCreations->push_back(given);
  if (savePhase != 0 && notDispatching) return nullptr;
  if (!NetworkGameActive || !missionRunning) return CreateHere(given, kNoEntityId);
  // Tube centres go in the player's next tube batch (mission loading makes them at once).
  if (given.class_name == "TubeCenter" && !directTubes) {
    QueueTubeCenter(given);
    return nullptr;
  }
  EntityCreateParams r = given;
  const int typeId = GetTemplateTypeByName(r.class_name.c_str());
  const UnitTemplate* t = FindUnitTemplateByType(typeId);
  if (!t) return nullptr;
  if (typeId == kTypeScrapObject) {
    // A client's request names the scrap object by its variant.
    if (IsServer() && !notDispatching)
      if (const std::string name = ScrapNameOfVariant(r.scrap_variant); !name.empty() && GetUnitTemplate(name.c_str(), false))
        r.class_name = name;
    if (r.scrap_variant == 255) r.scrap_variant = static_cast<uint8_t>(ScrapVariantOfName(r.class_name.c_str()));
  }
  if (!IsServer()) {
    const std::vector<uint8_t> m = CreationRecord(r, typeId, 0, true);
    SendMessage(m.data(), static_cast<int>(m.size()), kToServer);
    return nullptr;
  }
  if (!FitsPlace(r, t)) return nullptr;
  const uint32_t id = NewEntityId(r.owner);
  if (id == kNoEntityId) return nullptr;
  Entity* e = CreateHere(r, id);
  if (!e) return nullptr;
  const std::vector<uint8_t> m = CreationRecord(r, typeId, e->props.id, false);
  SendForRequest(m.data(), static_cast<int>(m.size()), kToOthers);
  return e;
}

int GameServer::OnCreateEntity(const uint8_t* m, int length, int sender) {
  if (IsServer() || sender != ServerGameId()) return 0;
  EntityCreateParams r;
  uint32_t id = kNoEntityId;
  if (!ParseCreationRecord(m, length, &r, &id)) return 0;
  if (PlayerOfEntityId(id) != r.owner) {
    Log("\nGS: Creation of %x for player %d: the id is not the owner's; ignored", id, r.owner);
    return 0;
  }
  // Made with another id, this entity would no longer be the one the others name.
  if (FindEntityById(id)) {
    Log("\nGS: Creation of %x: the id stands already; ignored", id);
    return 0;
  }
  CreateHere(r, id);
  return 0;
}

namespace {
// How long a death waits for its wreck request, or a request for its death: far above any round
// trip of a living session.
constexpr uint32_t kWreckWaitMs = 60000;
constexpr size_t kExpectedWrecks = 512;
}  // namespace

int GameServer::OnCreateEntityRequest(const uint8_t* m, int length, int sender) {
  if (!IsServer()) return 0;
  EntityCreateParams r;
  uint32_t id = 0;
  if (!ParseCreationRecord(m, length, &r, &id)) return 0;
  // A client creates for itself only, and the wrecks of its own entities, which the scrap owner
  // holds (the steering machine makes a wreck for everybody).
  const bool wreck = r.owner == kScrapOwner && GetTemplateTypeByName(r.class_name.c_str()) == kTypeScrapObject;
  if (r.owner != sender && !wreck) {
    Log("\nGS: Creation request of player %d for player %d refused", sender, r.owner);
    return 0;
  }
  if (wreck && !dueWreck_ && !TakeExpectedWreck(r, sender)) {
    // Its machine may have run the fatal shot before this one: the request waits for the death.
    if (waitingWrecks_.size() >= kExpectedWrecks) {
      const WaitingWreck& old = waitingWrecks_.front();
      Log("\nGS: Wreck request of player %d at %d, %d refused: nothing of its own died there", old.sender,
          old.params.x, old.params.y);
      waitingWrecks_.pop_front();
    }
    waitingWrecks_.push_back({r, std::vector<uint8_t>(m, m + length), sender, requestSafeId, Now()});
    Log("\nGS: Wreck request of player %d at %d, %d waits for its entity's death there", sender, r.x, r.y);
    return 0;
  }
  r.carrier = -1;
  r.construction_state = -1;
  r.tube_link = -1;
  CreateEntity(r);
  return 0;
}

void GameServer::ExpectWreck(const Entity* e) {
  if (!e || !e->tmpl || e->is_local || !NetworkGameActive || !IsServer()) return;
  if (e->tmpl->kind != TEMPLATE_UNIT && e->tmpl->kind != TEMPLATE_BUILDING) return;
  const ExpectedWreck death{e->props.id, e->props.owner, e->props.x, e->props.y, e->tmpl->kind == TEMPLATE_BUILDING,
                            Now()};
  DropStaleWrecks(death.tick);
  for (auto it = waitingWrecks_.begin(); it != waitingWrecks_.end(); ++it) {
    if (!WreckFits(it->params, it->sender, death)) continue;
    // Made at the next frame: a death comes in the middle of walks over the entities.
    dueWrecks_.push_back(std::move(*it));
    waitingWrecks_.erase(it);
    return;
  }
  if (expectedWrecks_.size() >= kExpectedWrecks) expectedWrecks_.pop_front();
  expectedWrecks_.push_back(death);
}

void GameServer::DropStaleWrecks(uint32_t now) {
  while (!expectedWrecks_.empty() && now - expectedWrecks_.front().tick > kWreckWaitMs) expectedWrecks_.pop_front();
  while (!waitingWrecks_.empty() && now - waitingWrecks_.front().tick > kWreckWaitMs) {
    const WaitingWreck& w = waitingWrecks_.front();
    Log("\nGS: Wreck request of player %d at %d, %d refused: nothing of its own died there", w.sender, w.params.x,
        w.params.y);
    waitingWrecks_.pop_front();
  }
}

void GameServer::MakeDueWrecks() {
  if (!IsServer()) return;
  DropStaleWrecks(Now());
  std::vector<WaitingWreck> due;
  due.swap(dueWrecks_);
  // Carried out as the request it is, with its SafeID, so that its answer reaches the asker as one.
  for (const WaitingWreck& w : due) {
    notDispatching = 0;
    requestSafeId = w.safeId;
    requestSentTo_ = 0;
    dueWreck_ = true;
    DispatchMessage(w.bytes.data(), static_cast<int>(w.bytes.size()), w.sender);
    dueWreck_ = false;
    requestSafeId = -1;
    notDispatching = 1;
  }
}

bool GameServer::WreckFits(const EntityCreateParams& r, int sender, const ExpectedWreck& death) {
  std::string name = ScrapNameOfVariant(r.scrap_variant);
  if (name.empty()) name = r.class_name;
  const bool building = name.rfind("bscrap", 0) == 0;
  if (death.owner != sender || death.building != building) return false;
  // A building's wreck lies where it stood; a unit's on the nearest free place the exit search
  // finds around it.
  const int reach = (kExitMaskRings + 1) * AttackInterface::GetPlacementStep(GetUnitTemplate(name.c_str(), false));
  const int dx = std::abs(r.x - death.x), dy = std::abs(r.y - death.y);
  return building ? dx == 0 && dy == 0 : dx <= reach && dy <= reach;
}

bool GameServer::TakeExpectedWreck(const EntityCreateParams& r, int sender) {
  DropStaleWrecks(Now());
  for (auto it = expectedWrecks_.begin(); it != expectedWrecks_.end(); ++it) {
    if (!WreckFits(r, sender, *it)) continue;
    expectedWrecks_.erase(it);
    return true;
  }
  return false;
}

namespace {
// The owner's plan restart that a building's creation asks for runs once the building stands on
// its site with its creators asked for.
class PlanHold {
 public:
  explicit PlanHold(const EntityCreateParams& r) {
    const UnitTemplate* t = GetUnitTemplate(r.class_name.c_str(), true);
    const PlayerRecord* owner = thePlayerTable().get(r.owner);
    if (t && t->kind == TEMPLATE_BUILDING && owner && owner->economy) (eai_ = owner->economy)->HoldPlan();
  }
  ~PlanHold() {
    if (eai_) eai_->ReleasePlan();
  }
  PlanHold(const PlanHold&) = delete;
  PlanHold& operator=(const PlanHold&) = delete;

 private:
  EAIController* eai_ = nullptr;
};
}  // namespace

Entity* GameServer::CreateHere(const EntityCreateParams& r, uint32_t id) {
  const PlanHold hold(r);
  Entity* e = CreateUnit(r.class_name.c_str(), r.owner, id);
  if (!e) return nullptr;
  const int height = r.height == -1 ? static_cast<int>(theEngineServices().GetGroundHeight(float(r.x), float(r.y)))
                                    : r.height;
  e->SetPosition(r.x, r.y, height, true, false);
  e->SetDirection(r.direction, true);
  e->SetScrapResources(r.scrap_resources);
  e->props.upgrade = r.extra_value;
  if (auto* klaywor = dynamic_cast<UnitKlaywor*>(e)) klaywor->SetEntityInside(r.carried_building_type);
  InitUnit(e);
  // A building placed by its player starts as a construction site.
  if (r.construction_state >= 0 && e->IsBuilding()) {
    static_cast<BuildingBase*>(e)->StartConstruction();
    // The creators the placing player chose are asked for on every machine.
    if (r.creator_argument > 0)
      if (auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(r.owner)))
        hq->AskForCreator(static_cast<int>(e->props.id), r.creator_argument);
  }
  // The owner's tubes net takes its tube centre; tube centres go out in one batch per call of
  // the tubes net (SetLastTubeSegmentFlag).
  if (e->TypeId() == kTypeTubeCenterId) {
    ++queued_tube_creations;
    if (TubesNet* net = PlayerTubesNet(r.owner)) net->RegisterTubeEntity(e, r.tube_connection_word, r.tube_link);
  }
  // A tower set up by a builder rises with its construction animation.
  if (r.construction_state >= 0 && IsTowerUnitType(e))
    if (auto* tower = dynamic_cast<TowerUnit*>(e)) tower->StartBuildAnimation();
  // A product for a transport building or carrier goes in at once on every machine; the maker
  // checked the room. One the carrier cannot take stands at its position.
  if (r.carrier != -1 && !e->GoInside(r.carrier, false))
    LogNet("\nGameServer::CreateEntity: %08x cannot enter %08x, left outside", e->props.id,
           static_cast<unsigned>(r.carrier));
  LogGeneral("\nCreate: %s, ID: %x, Position(%d, %d)\n", r.class_name.c_str(), e->props.id, r.x, r.y);
  return e;
}

bool GameServer::SiteFits(const EntityCreateParams& r, const UnitTemplate* t, int isle, int margin, uint32_t* reasons) {
  if (reasons) *reasons = 0;
  if (!t || !theGrid) return true;
  const UnitProjection* footprint = t->projection.get();
  int w = footprint ? footprint->width : 0, d = footprint ? footprint->depth : 0;
  if (r.direction & 2) std::swap(w, d);
  const int nx = (w + 15) / 16, nz = (d + 15) / 16;
  if (nx <= 0 || nz <= 0) return true;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(r.x - (((w + 15) & ~15) - w) / 2 - w / 2, r.y - (((d + 15) & ~15) - d) / 2 - d / 2, &gx, &gy);
  gx &= ~1u;
  gy &= ~1u;
  std::vector<uint8_t> map(static_cast<size_t>(nx) * static_cast<size_t>(nz), 0);
  BuildPlacementMap(map.data(), isle, static_cast<int>(gx), static_cast<int>(gy), nx, nz,
                    BHQEconomyMode::BuildPlaceKindOfType(t->type_id), r.direction, (t->flags & 8u) != 0, margin, reasons);
  return std::find(map.begin(), map.end(), 0) == map.end();
}

bool GameServer::FitsPlace(const EntityCreateParams& r, const UnitTemplate* t) {
  if (!t || t->kind != TEMPLATE_BUILDING || IsComputerPlayer(r.owner) || !theGrid) return true;
  // What a Klaywor unfolds stands where the Klaywor stood.
  if (IsKlayworBuilding(t->type_id)) return true;
  if (SiteFits(r, t, r.owner, 2, nullptr)) return true;
  Log("\nGS: %s of player %d does not fit its place at %d, %d; not created", r.class_name.c_str(), r.owner, r.x, r.y);
  return false;
}

void GameServer::DestroyEntity(uint32_t id) {
  CallTrace("GameServer::DestroyEntity %08x", id);
  // The peers take it from the machine that steers the entity; one that goes here only because
  // something else went (a building's tubes, on every peer alike) each peer destroys for itself.
  const Entity* e = FindEntityById(id);
  const bool tell = NetworkGameActive && (!e || MayChange(e, GetID()));
  DestroyEntityLocal(id);
  if (!tell) return;
  uint8_t m[8] = {21, 0};
  PutNetU32(m + 4, id);
  SendMessage(m, sizeof m, kToOthers);
}

void GameServer::DestroyEntityLocal(uint32_t id) {
  if (Entity* e = FindEntityById(id)) e->StartDestruction(-1.0f);
}

