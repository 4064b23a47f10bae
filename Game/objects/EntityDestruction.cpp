// Dying: its start with the destruction sound and the scrap object, its progress with the
// explosion object, sinking and debris, the clock after loading, the scrap amounts, and the
// Klaywor that a finished building replaces.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ai/EAIController.h"
#include "ai/TAIGroup.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"

namespace {

// An entity dies through a small state machine in its properties: destruction_time below zero
// means alive, zero or more means dying, and a non-zero is_dead ends it. StartDestruction takes
// the entity out of play, sets the clock and leaves the scrap, then does the same to the
// passengers. Repeated UpdateDestruction calls turn the elapsed time into a progress up to 1,
// which drives the crash or sinking and the timed debris, and the last one leaves the explosion
// object. A negative duration sets is_dead at once and skips sound, scrap and explosion.
constexpr int kTypeKlaywor = 21, kTypeScrap = 46, kTypeMine = 80;
constexpr int kTypeShipyard = 53, kTypeTidalPowerPlant = 60, kTypeHarbor = 65, kTypeRailwayTube = 67,
              kTypeTubeCenter = 72;
// What a self-destructed entity's scrap keeps of its creation costs.
constexpr float kSelfDestructScrapRatio = 0.9f;
constexpr float kShipExplosionDepth = -60.0f;
constexpr float kSinkDepth = 60.0f;

bool Floats(const UnitTemplate* t) { return t->unit_type == UNIT_WATER || t->unit_type == UNIT_DEEP_WATER; }
constexpr float kAircraftExplosionDepth = -20.0f;
constexpr float kCrashDrop = 20.0f;
// A null entity or one of another class fails the cast and gives false. A landed aircraft gives
// false too, so it neither crashes nor gets the lowered explosion.
bool FlyingAircraft(const Entity* e) {
  const auto* a = dynamic_cast<const AircraftUnit*>(e);
  return a && a->air_status == AircraftUnit::kInTheAir;
}

// Buildings and units leave scrap, explosion objects and destruction sounds; other objects do not.
bool LeavesWreck(const UnitTemplate* t) { return t && (t->kind == TEMPLATE_BUILDING || t->kind == TEMPLATE_UNIT); }

// Both the start and the end of dying call this; the flag keeps the second call silent.
void PlayDeathSoundOnce(Entity* e) {
  if (e->props.flags & kEntityFlagDeathSoundPlayed) return;
  e->props.flags |= kEntityFlagDeathSoundPlayed;
  if (const UnitTemplate* t = e->tmpl)
    theEngineServices().PlayRandomSound(t->sound_death.refs, static_cast<unsigned>(t->sound_death.count), e);
}

// Out of the selection; the unit panel goes with it.
void LeaveSelection(Entity* e) {
  // link points at the pointer that leads to the current entity, so the head of the list and a
  // later member are unlinked the same way. An entity that is not selected leaves the panel alone.
  for (Entity** link = &theViewInput().SelectedEntity; *link; link = &(*link)->next_selected) {
    if (*link != e) continue;
    HudWindows& hud = theHud();
    if (hud.objectPanel) {
      theGuiManager().RemoveWindow(hud.objectPanel, 1);
      hud.objectPanel = nullptr;
    }
    *link = e->next_selected;
    e->next_selected = nullptr;
    return;
  }
}

// The fraction is dropped: 25 at a ratio of 0.9 gives 22.
int ScrapAmount(int amount, float ratio) { return TruncToInt(static_cast<float>(amount) * ratio); }

// Prefix "scrap", size 2 and variant 3 give "scrap2_3", the template name to look up.
std::string ScrapName(const char* prefix, int size, int variant) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%d_%d", prefix, size, variant);
  return name;
}

// The largest scrap pile (size 1 is the largest) that is still smaller than the entity; the
// smallest when none is.
int ScrapSize(const char* prefix, int variant, int entitySize) {
  // Sizes are tried from the largest pile down and the comparison is strict. With footprints 4, 3
  // and 2, an entity of size 4 gets pile 2. A size without a template is passed over.
  for (int size = 1; size <= 3; ++size) {
    const UnitTemplate* scrap = GetUnitTemplate(ScrapName(prefix, size, variant).c_str(), false);
    if (scrap && scrap->footprint.size < entitySize) return size;
  }
  return 3;
}

// The scrap object of a dying building or unit, which collectors strip of its resources.
void LeaveScrap(Entity* e) {
  const UnitTemplate* t = e->tmpl;
  const EntityProps& p = e->props;
  EntityCreateParams r;
  const int32_t* cost = t->create_unit.amounts;  // water, energy, steel, high steel
  // Self-destruction returns the same share of all four creation costs. Otherwise each resource
  // has its own ratio, and energy is taken from what the entity holds now, not from its cost.
  if (p.flags & kEntityFlagSelfDestructed) {
    for (int i = 0; i < 4; ++i) r.scrap_resources[i] = ScrapAmount(cost[i], kSelfDestructScrapRatio);
  } else {
    r.scrap_resources[0] = ScrapAmount(cost[0], Scrap_WaterRatio);
    r.scrap_resources[1] = ScrapAmount(p.energy, Scrap_EnergyRatio);
    r.scrap_resources[2] = ScrapAmount(cost[2], Scrap_SteelRatio);
    r.scrap_resources[3] = ScrapAmount(cost[3], Scrap_HighSteelRatio);
  }
  r.owner = kScrapOwner;
  r.x = p.x;
  r.y = p.y;
  r.height = p.height;
  // Eight directions, 0 to 7, and below three looks, 1 to 3.
  r.direction = korv::rand() & 7;
  const int variant = korv::rand() % 3 + 1;
  const int type = t->type_id;
  bool make = false;
  if (t->kind == TEMPLATE_UNIT) {
    // A passenger still has its transp_id when its carrier dies, so it leaves no scrap of its own.
    const bool wreckless = IsInfantryType(type) || t->unit_type == UNIT_AIR || Floats(t) || type == kTypeScrap ||
                           type == kTypeMine || p.transp_id != -1;
    if (!wreckless) {
      r.class_name = ScrapName("scrap", ScrapSize("scrap", variant, t->footprint.size), variant);
      const UnitTemplate* scrap = GetUnitTemplate(r.class_name.c_str(), false);
      Vec3 point = {static_cast<float>(p.x), static_cast<float>(p.height), static_cast<float>(p.y)};
      Vec3 place = point;
      // Opposite directions share one bit: 2 and 6 both give 1 << 2, which is 4.
      int direction = r.direction, bits = 1 << (r.direction & 3);
      // A unit's scrap needs a place where its own template fits. If the search finds none, make
      // stays false and the resources are lost.
      if (scrap && AttackInterface::FindExitDirection(&point, point.y, scrap, &place, &direction, &bits)) {
        r.x = TruncToInt(place.x);
        r.y = TruncToInt(place.z);
        r.direction = direction;
        r.height = -1;
        make = true;
      }
    }
  } else if (type == kTypeTubeCenter) {
    // One random bit decides, so about half of these leave scrap.
    make = (korv::rand() & 2) != 0;
  } else {
    make = type != kTypeShipyard && type != kTypeTidalPowerPlant && type != kTypeHarbor;
  }
  // A building's scrap keeps the building's own position; only the scrap of units goes through the
  // place search.
  if (make && t->kind == TEMPLATE_BUILDING)
    r.class_name = ScrapName("bscrap", ScrapSize("bscrap", variant, t->footprint.size), variant);
  // In a network game the machine that steers the entity makes its scrap for everybody.
  if (make && theGameServer().NetworkGameActive && !e->is_local) make = false;
  if (!make) {
    LogGeneral("\n\n\n?????  No scrap creation ??????????");
    return;
  }
  LogGeneral("\n\n\n!!!!!  Create Scrap !!!!!!!!!");
  theGameServer().CreateEntity(r);
}

// The object that marks where a building or unit died, a ship's below the water line, a flying
// aircraft's a little below it.
void LeaveExplosionObject(Entity* e) {
  const UnitTemplate* t = e->tmpl;
  if (t->explosion.empty()) return;
  Entity* x = CreateUnit(t->explosion.c_str(), kNeutralPlayer, kNoEntityId);
  if (!x) return;
  float offset = 0.0f;
  if (e->props.mesh && Floats(t))
    offset = kShipExplosionDepth;
  else if (e->props.mesh && FlyingAircraft(e))
    offset = kAircraftExplosionDepth;
  const Vec3& at = e->props.anim_position;
  // World points hold the height in y, while SetPosition takes the height last, so z goes second.
  x->SetPosition(TruncToInt(at.x), TruncToInt(at.z), TruncToInt(at.y + offset), true, false);
  x->SetDirection(korv::rand() % 8, true);
  InitUnit(x);
}

// An aircraft in the air rolls, dives and falls by the square of the progress.
void Crash(Entity* e, float progress2) {
  // The orientation is rebuilt from the direction on each call, so the angles do not add up from
  // frame to frame. The drop is taken from the height anim_position holds at that moment. At
  // progress 0.5 the square is 0.25: roll -0.25, dive -0.75, drop 5.
  static const Vec3 kRollAxis = {1, 0, 0}, kPitchAxis = {0, 0, 1}, kUp = {0, 1, 0};
  EntityProps& p = e->props;
  Quat roll, dive, yaw, rolled;
  roll.FromAxisAngle(&kRollAxis, -progress2);
  dive.FromAxisAngle(&kPitchAxis, -3.0f * progress2);
  yaw.FromAxisAngle(&kUp, theDirectionAngles()[p.direction & 7]);
  roll.Multiply(&dive, &rolled);
  rolled.Multiply(&yaw, &p.orientation);
  p.anim_position.y -= kCrashDrop * progress2;
}

// A ship or submarine rolls and goes down by the square of the progress.
void Sink(Entity* e, float progress2) {
  // Works as Crash does, but rolls and pitches at the same rate. At progress 0.5 the drop is 15,
  // at the end the full 60.
  static const Vec3 kRollAxis = {1, 0, 0}, kPitchAxis = {0, 0, 1}, kUp = {0, 1, 0};
  EntityProps& p = e->props;
  Quat roll, pitch, yaw, rolled;
  roll.FromAxisAngle(&kRollAxis, progress2);
  pitch.FromAxisAngle(&kPitchAxis, -progress2);
  yaw.FromAxisAngle(&kUp, theDirectionAngles()[p.direction & 7]);
  roll.Multiply(&pitch, &rolled);
  rolled.Multiply(&yaw, &p.orientation);
  p.anim_position.y -= kSinkDepth * progress2;
}

}  // namespace

void Entity::StartDestruction(float duration) {
  EntityProps& p = props;
  // A second call changes nothing, so the first duration and the scrap already left stand.
  if (p.destruction_time >= 0.0f) return;
  const UnitTemplate* t = tmpl;
  PlayerRecord* owner = thePlayerTable().get(p.owner);
  if (t && t->kind == TEMPLATE_BUILDING && t->type_id != kTypeRailwayTube && owner && owner->economy)
    owner->economy->RemoveBuilding(this);
  ClearActions();
  LeaveSelection(this);
  p.flags &= ~kEntityFlagAttackable;
  p.flags |= kEntityFlagUnitIsActive;
  p.alive = 0;
  if (auto* aircraft = dynamic_cast<AircraftUnit*>(this); aircraft && t && t->unit_type == UNIT_AIR)
    aircraft->ShowJetEffects(false);
  const float now = theEngineServices().GetGameTime();
  // A duration of zero still goes this way: the next UpdateDestruction finishes it and leaves the
  // explosion object.
  if (duration >= 0.0f) {
    PlayDeathSoundOnce(this);
    p.destruction_time = duration;
    p.destruction_time_begin = now;
    p.work_state = 0;
    if (LeavesWreck(t)) LeaveScrap(this);
  } else {
    p.is_dead = 1.0f;
    p.destruction_time = 0.0f;
    p.destruction_time_begin = now;
  }
  // A copy: a passenger's own clean-up must not disturb the walk.
  const std::vector<Entity*> cargo = p.cargo;
  for (Entity* unit : cargo) {
    if (!unit || unit == this) continue;
    theGameServer().CountEntityStatistic(unit, 0);
    // destruction_time is already set on the carrier, so a passenger list that led back to it
    // would stop at the check on entry.
    unit->StartDestruction(duration);
  }
  if (owner && CountsAgainstUnitLimit(t)) owner->unit_limit_count = -1;
  LeaveAIGroups();
  if (GuiQuickIconBar* bar = theHud().quickIconBar) bar->Refresh();
}

// Returns -1, with out untouched, when the entity is not dying or is already dead. The call that
// finishes the dying still returns 0 and reports progress 1.
int Entity::UpdateDestruction(float now, DestructionProgress* out) {
  EntityProps& p = props;
  if (p.destruction_time < 0.0f || p.is_dead != 0.0f) return -1;
  if (theViewInput().SelectedEntity == this) theViewInput().SelectedEntity = nullptr;
  HudWindows& hud = theHud();
  // The panel is matched by its owner or by the remembered id; id 0 never counts as a match.
  if (GuiSidebar* panel = hud.objectPanel;
      panel && (panel->owner == this || (p.id != 0 && panel->rememberedId == p.id))) {
    theGuiManager().RemoveWindow(panel, 1);
    hud.objectPanel = nullptr;
  }
  const UnitTemplate* t = tmpl;
  // Begun at 100 with a duration of 4, a call at 101 gives 0.25. A zero duration counts as
  // complete and avoids the division.
  float progress = p.destruction_time > 0.0f ? (now - p.destruction_time_begin) / p.destruction_time : 1.0f;
  // Setting is_dead makes later calls return early, so the explosion object is made once.
  if (p.destruction_time == 0.0f || progress > 1.0f) {
    p.is_dead = 1.0f;
    progress = 1.0f;
    p.alive = 0;
    if (LeavesWreck(t)) {
      LeaveExplosionObject(this);
      PlayDeathSoundOnce(this);
    }
  }
  const float progress2 = progress * progress;
  if (t && t->unit_type == UNIT_AIR && p.mesh && FlyingAircraft(this)) Crash(this, progress2);
  if (t && Floats(t) && p.mesh) Sink(this, progress2);
  if (death_count > 0 && death_times) {
    // An empty list means the first pass: smoke starts and each debris entry gets its done mark.
    if (death_done.empty()) {
      SetSmoke(true);
      death_done.assign(static_cast<size_t>(death_count), 0);
    }
    EngineServices& services = theEngineServices();
    for (int i = 0; i < death_count; ++i) {
      // An entry fires in the first call whose progress is past its time, so one long frame can
      // fire several.
      if (death_done[static_cast<size_t>(i)] || !(death_times[i] < progress)) continue;
      // Marked before the checks below, so an entry without an object or a node position is not
      // tried again.
      death_done[static_cast<size_t>(i)] = 1;
      const char* object = death_objects ? death_objects[i] : nullptr;
      const char* node = death_nodes ? death_nodes[i] : nullptr;
      Vec3 at;
      if (!object || !node || !GetNodeWorldPos(node, &at)) continue;
      if (Entity* debris = CreateUnit(object, kNeutralPlayer, kNoEntityId)) {
        debris->SetPosition(TruncToInt(at.x), TruncToInt(at.z), TruncToInt(at.y), true, false);
        debris->SetDirection(korv::rand() % 8, true);
        InitUnit(debris);
      }
      if (death_sounds && death_sounds[i]) services.PlaySoundAt(death_sounds[i], "data//sounds//explosions", &at);
    }
  }
  if (out) *out = {progress, progress2};
  return 0;
}

void Entity::RebaseTimers(float now) {
  // Shifts the start by the jump of the clock so that the elapsed time survives loading. Begun at
  // 100 with prev_time 130 and now 10, the start becomes -20 and 30 have still passed.
  if (prev_time >= 0.0f && props.destruction_time >= 0.0f) props.destruction_time_begin += now - prev_time;
  // Once per load: a second call must not move the clocks again. Every class calls this last,
  // after its own clocks.
  prev_time = -1.0f;
}

void Entity::SetScrapResources(const int amounts[4]) {
  for (int i = 0; i < 4; ++i) scrap_resources[i] = amounts[i];
}

// The maximum holds for each resource separately. From 50, 5, 0, 0 with a maximum of 10 it takes
// 10, 5, 0, 0 and returns true, since 40 remain. The sum is 64 bits wide so that four large
// amounts cannot overflow it.
bool Entity::TakeScrap(int amounts[4], int maximum) {
  int64_t left = 0;
  for (int i = 0; i < 4; ++i) {
    const int take = scrap_resources[i] < maximum ? scrap_resources[i] : maximum;
    scrap_resources[i] -= take;
    amounts[i] = take;
    left += scrap_resources[i];
  }
  return left != 0;
}

bool Entity::IsScrapCollector() { return false; }
bool Entity::CanTakeScrapFrom(Entity*) { return false; }

void Entity::DestroyKlaywor(int x, int y) {
  PlayerRecord* rec = thePlayerTable().get(props.owner);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
    if (e->TypeId() != kTypeKlaywor) continue;
    const int64_t dx = int64_t{x} - e->props.x, dy = int64_t{y} - e->props.y;
    // Squared distance under 4: an offset of (1, 1) gives 2 and matches, (2, 0) gives 4 and does
    // not. Only the first match in the owner's list goes, at once and without scrap.
    if (dx * dx + dy * dy < 4) {
      e->StartDestruction(-1.0f);
      return;
    }
  }
}

void Entity::LeaveAIGroups() {
  for (int p = 0; p < kEntityPlayers; ++p) {
    // Each player slot has a pointer and a bit that must agree, so both are cleared together; slot
    // 3 clears 0x8.
    if (!props.ai_groups[p]) continue;
    props.ai_groups[p]->RemoveUnit(this);
    props.ai_group_bits &= static_cast<uint16_t>(~(1u << p));
    props.ai_groups[p] = nullptr;
  }
}
