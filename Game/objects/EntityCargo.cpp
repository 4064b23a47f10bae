// Carriers: the cargo list and its free volume, entering a carrier, unloading one unit at a free
// place beside it or the whole cargo one by one, and taking over another carrier's cargo. Every
// peer of a network game replays entering and leaving; their log lines go to the network log.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/app/App.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"

namespace {

constexpr int kTypeHarbor = 65;
constexpr uint32_t kUnloadWait = 2000, kUnloadWaitNetwork = 10000;  // milliseconds
const char* const kExitNodes[] = {"_UnitPos", "_UnitPos01", "_UnitPos02", "_UnitPos03"};

// The object's address for the log lines, as the original printed it.
unsigned Ref(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

int VolumeOf(const Entity* unit) { return unit && unit->tmpl ? unit->tmpl->cargo[1] : 0; }

Entity* Resolve(int id) { return id == -1 ? nullptr : theGameServer().FindEntityById(static_cast<uint32_t>(id)); }

void PutInGridMode(Entity* e, int mode) {
  if (theGrid)
    theGrid->set_object_mode(e, mode);
  else
    e->props.SetGridMode(mode);
}

// Aircraft, ships and submarines.
bool IsAirOrWater(const UnitTemplate* t) {
  return t && (t->unit_type == UNIT_AIR || t->unit_type == UNIT_WATER || t->unit_type == UNIT_DEEP_WATER);
}

// Takes entry i out of the cargo, the last entry moving into its place.
void TakeOut(EntityProps& carrier, size_t i) {
  Entity* unit = carrier.cargo[i];
  carrier.cargo[i] = carrier.cargo.back();
  carrier.cargo.pop_back();
  if (carrier.cargo.empty()) carrier.cargo.shrink_to_fit();
  // A volume may have changed while the unit was inside: never more room than the capacity.
  carrier.cargo_free = std::min(carrier.cargo_free + VolumeOf(unit), carrier.cargo_capacity);
}

}  // namespace

// ---- The carrier's list ----

void EntityProps::AddInside(int unitId) {
  LogNet("\nSignal to add unit inside: %d", unitId);
  Entity* unit = Resolve(unitId);
  if (!unit) return;
  unit->SetPosition(x, y, height, false, false);
  unit->props.turn_mask = 15;
  unit->props.anim_position = anim_position;
  cargo.push_back(unit);
  unit->props.transp_id = static_cast<int>(id);
  cargo_free -= VolumeOf(unit);
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(unit)) {
    aircraft->ShowJetEffects(false);
    aircraft->ShowLandEffects(false);
  }
}

bool EntityProps::IsInside(int unitId) const {
  const Entity* unit = Resolve(unitId);
  return unit && std::find(cargo.begin(), cargo.end(), unit) != cargo.end();
}

void EntityProps::RemoveInside(int unitId) {
  LogNet("\nSignal to remove unit inside: %d (current number of units inside: %d)", unitId,
         static_cast<int>(cargo.size()));
  Entity* unit = Resolve(unitId);
  if (!unit) return;
  const auto at = std::find(cargo.begin(), cargo.end(), unit);
  if (at != cargo.end()) {
    LogNet("\nUnit was found and removed");
    unit->props.transp_id = -1;
    TakeOut(*this, static_cast<size_t>(at - cargo.begin()));
  }
  LogNet("\n....there is still %d units inside:", static_cast<int>(cargo.size()));
  for (const Entity* e : cargo) LogNet("\n....-> %d (%08x)", e ? static_cast<int>(e->props.id) : -1, Ref(e));
}

bool EntityProps::RemoveInsideEntity(Entity* unit) {
  const auto at = unit ? std::find(cargo.begin(), cargo.end(), unit) : cargo.end();
  if (at == cargo.end()) return false;
  TakeOut(*this, static_cast<size_t>(at - cargo.begin()));
  return true;
}

int EntityProps::GetInsideId(int index) const {
  if (index < 0 || index >= static_cast<int>(cargo.size())) return -1;
  const Entity* unit = cargo[static_cast<size_t>(index)];
  return unit ? static_cast<int>(unit->props.id) : -1;
}

// ---- Entering and leaving ----

void Entity::AddUnitInside(int unitId) { props.AddInside(unitId); }

bool Entity::HasCargoSpaceFor(const UnitTemplate* t) {
  if (!t || props.cargo_free == 0 || props.cargo_capacity == 0) return false;
  return props.cargo_free >= t->cargo[1];
}

Entity* Entity::Carrier() const {
  Entity* carrier = Resolve(props.transp_id);
  if (!carrier) return nullptr;
  const std::vector<Entity*>& cargo = carrier->props.cargo;
  return std::find(cargo.begin(), cargo.end(), this) != cargo.end() ? carrier : nullptr;
}

bool Entity::IsCarriedBy(const Entity* carrier) const {
  // A chain longer than this can only be a loop that came in by another door: count it as carried.
  constexpr int kDeepest = 64;
  const Entity* e = this;
  for (int depth = 0; depth < kDeepest; ++depth) {
    e = e->Carrier();
    if (!e) return false;
    if (e == carrier) return true;
  }
  return true;
}

bool Entity::GoInside(int carrierId, bool checkSpace) {
  Entity* carrier = Resolve(carrierId);
  if (!carrier || carrier == this) return false;
  const std::vector<Entity*>& cargo = carrier->props.cargo;
  if (std::find(cargo.begin(), cargo.end(), this) != cargo.end()) return false;
  // A unit sits in one carrier at a time, and never in a carrier that it holds: moving either
  // would move the other for ever.
  if (const Entity* current = Carrier()) {
    LogNet("\nEntity %d (%08x) cannot go inside of %d (%08x): it is inside of %d (%08x)", static_cast<int>(props.id),
           Ref(this), static_cast<int>(carrier->props.id), Ref(carrier), static_cast<int>(current->props.id),
           Ref(current));
    return false;
  }
  if (carrier->IsCarriedBy(this)) {
    LogNet("\nEntity %d (%08x) cannot go inside of %d (%08x): that carrier is inside of it", static_cast<int>(props.id),
           Ref(this), static_cast<int>(carrier->props.id), Ref(carrier));
    return false;
  }
  if (checkSpace && !carrier->HasCargoSpaceFor(tmpl)) {
    if (props.owner == thePlayerTable().local_player) {
      const bool building = carrier->tmpl && carrier->tmpl->kind == TEMPLATE_BUILDING;
      theMessageLines().AddLine(theTextDatabase().GetText(building ? "war_nospacebld" : "war_nospace"), -1.0f,
                                -1.0f, -1, 1, 0);
    }
    return false;
  }
  LogNet("\nAdding entity %d (%08x) inside of %d (%08x) ", static_cast<int>(props.id), Ref(this),
         static_cast<int>(carrier->props.id), Ref(carrier));
  PutInGridMode(this, GRID_MODE_NONE);
  carrier->props.AddInside(static_cast<int>(props.id));
  RecalcAttributes();
  if (!IsAirOrWater(tmpl)) RemoveUnitFromPathGroups(this, carrierId);
  RemoveUnitFromControlGroups(this);
  if (theViewInput().SelectedEntity == this) {
    EventManager::OnObjectDeselected(this);
    theViewInput().SelectedEntity = nullptr;
    if (theGrid) theGrid->hide_range_overlay();
  }
  theHud().refreshRequest = true;
  return true;
}

bool Entity::SendEntityOut(int unitId, Vec3* place, int* direction, int* turnMask) {
  Entity* unit = Resolve(unitId);
  if (!unit) return false;
  if (const auto* self = dynamic_cast<const AircraftUnit*>(this);
      self && tmpl && tmpl->move_type == MOVE_AIR && self->air_status == AircraftUnit::kInTheAir)
    return false;
  HudWindows& hud = theHud();
  GameServer& server = theGameServer();
  Vec3 at = {0, 0, 0};
  int dir = 0, mask = 15;
  bool found = false;
  if (props.mesh && !server.IsNetworkClient()) {
    found = FindExitPlace(unit->tmpl, &at, &dir, &mask);
    if (found && server.NetworkGameActive && place) {
      *place = at;
      if (direction) *direction = dir;
      if (turnMask) *turnMask = mask;
    }
  } else if (props.mesh && place && direction && turnMask) {
    // A client puts the unit where the server chose.
    at = *place;
    dir = *direction;
    mask = *turnMask;
    found = true;
  }
  if (!found) {
    hud.refreshRequest = true;
    return false;
  }
  LogNet("\nSending entity %d (%08x) out of %d (%08x)", unitId, Ref(unit), static_cast<int>(props.id), Ref(this));
  unit->SetDirection(dir, true);
  const int x = TruncToInt(at.x), y = TruncToInt(at.z);
  const float surface = theEngineServices().GetSurfaceHeight(at.x, at.z);
  unit->SetPosition(x, y, TruncToInt(surface), true, true);
  const UnitTemplate* t = unit->tmpl;
  if (!IsAirOrWater(t) && !(t && IsInfantryType(t->type_id)))
    unit->AlignToTerrain(at.x, at.z, theDirectionAngles()[unit->props.direction], true);
  unit->props.turn_mask = static_cast<uint8_t>(mask);
  unit->UpdateVisibilityAt(x, y, dir);
  props.RemoveInside(unitId);
  unit->RecalcAttributes();
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(unit)) aircraft->ShowJetEffects(true);
  const bool ground = t && (t->unit_type == UNIT_LIGHT_GROUND || t->unit_type == UNIT_HEAVY_GROUND);
  PutInGridMode(unit, ground ? GRID_MODE_STATIC : GRID_MODE_MOVING);
  EventManager::OnUnitPlaced(unit);
  unit->UpdateEnergyLink();
  hud.refreshRequest = true;
  return true;
}

bool Entity::FindExitPlace(const UnitTemplate* t, Vec3* place, int* direction, int* turnMask) {
  if (!t) return false;
  const bool harbourWater = TypeId() == kTypeHarbor && (t->move_type == MOVE_SMALL_WATER || t->move_type == MOVE_WATER);
  const char* const waterNode[] = {"_waterpos"};
  const char* const* nodes = harbourWater ? waterNode : kExitNodes;
  const int count = harbourWater ? 1 : 4;
  for (int i = 0; i < count; ++i) {
    Vec3 point = props.anim_position;
    if (!GetNodeWorldPos(nodes[i], &point)) point = props.anim_position;
    // An unloaded vehicle must not be put where it can never move off its line.
    if (AttackInterface::FindExitDirection(&point, props.anim_position.y, t, place, direction, turnMask, true))
      return true;
  }
  return false;
}

bool Entity::SendAllOutStep() {
  if (props.cargo.empty()) return true;
  const uint32_t now = static_cast<uint32_t>(papp::GetTicks());  // unload_tick keeps 32 bits
  const int first = props.GetInsideId(0);
  if (unloading_id != -1 && unloading_id == first) {
    // The last request has not been carried out: give up after the waiting time rather than
    // block the carrier.
    const uint32_t wait = theGameServer().NetworkGameActive ? kUnloadWaitNetwork : kUnloadWait;
    if (now - unload_tick < wait) return false;
    unloading_id = -1;
    return true;
  }
  unload_tick = now;
  unloading_id = first;
  if (!props.mesh || !Resolve(first)) return true;
  theGameServer().SendEntityOut(this, static_cast<uint32_t>(first));
  return false;
}

bool Entity::TakeOverCargo(float fill) {
  EntityProps& p = props;
  Entity* carrier = p.transp_id == -1 || p.cargo_capacity == 0 ? nullptr : Resolve(p.transp_id);
  if (!carrier) return true;
  std::vector<Entity*>& cargo = carrier->props.cargo;
  for (;;) {
    const auto fits = std::find_if(cargo.begin(), cargo.end(),
                                   [&](Entity* u) { return u && u != this && HasCargoSpaceFor(u->tmpl); });
    if (fits == cargo.end()) break;
    Entity* unit = *fits;
    const size_t before = cargo.size();
    carrier->props.RemoveInside(static_cast<int>(unit->props.id));
    // A unit whose id no longer resolves stays in the list: stop instead of finding it again.
    if (cargo.size() == before) break;
    theGameServer().GoInside(unit, p.id, 0);
  }
  const float used = static_cast<float>(p.cargo_capacity - p.cargo_free) / static_cast<float>(p.cargo_capacity);
  return used >= fill;
}

void Entity::FillCargoList(SidebarPage* page) {
  if (!page) return;
  const int n = static_cast<int>(props.cargo.size());
  page->SetListSize(1, n);
  std::string info;
  for (int i = 0; i < n; ++i) {
    Entity* unit = props.cargo[static_cast<size_t>(i)];
    if (!unit) continue;
    info.clear();
    unit->GetInfoText(&info);
    page->SetListEntry(1, i, unit->tmpl ? static_cast<int>(unit->tmpl->item_id) : 0,
                       info.empty() ? nullptr : info.c_str(), nullptr);
  }
}
