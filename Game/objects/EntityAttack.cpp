// The root's attack operations: the targets an entity can attack, its shots and explosion, the
// damage it takes with the warnings, and its attack value from a place.
#include <algorithm>
#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "objects/EntityAttack.h"
#include "objects/SightManager.h"
#include "render/ConstAnim.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/InfantryUnit.h"

namespace {

// Builds the list of targets an entity may shoot, creates bullets for shots and explosions,
// applies damage and rates a possible attack. ScanAttackTargetsHere derives the facing and calls
// ScanAttackTargets, which refills props.attackable_list; CanAttack just looks into that list, so
// its answer is as old as the last scan. TakeDamage has two ends: a hit the entity survives lowers
// its health and updates the warnings, while a fatal one starts the destruction. One voice memory
// is shared by the entities, so a warning for one can silence another's.
constexpr int kTypeCreator = 10, kTypeDogster = 11, kTypeScrap = 46, kTypeEconomyHQ = 62, kTypeMilitaryHQ = 68;
constexpr int kTypeRailwayTubeId = 67, kTypePillbox = 69;
constexpr float kVoiceInterval = 4.0f;

DamageVoiceMemory theVoiceMemory;

// World vectors carry the height in their second component, so the map's y goes into the third.
Vec3 PositionOf(const Entity* e) {
  return {static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
}

// The players of every alliance but the player's own, alliance by alliance in table order.
std::vector<int> EnemiesOf(int player) {
  // A player found in no alliance gets the members of all of them. The count is clamped because it
  // bounds the reads of the fixed members array.
  std::vector<int> enemies;
  const GameStateStruct& gs = theGameStateStruct();
  for (const AllianceMembers& a : gs.alliances) {
    const int count = std::clamp(a.count, 0, AllianceMembers::kMax);
    bool own = false;
    for (int i = 0; i < count; ++i) own |= a.members[i] == player;
    if (own) continue;
    for (int i = 0; i < count; ++i) enemies.push_back(a.members[i]);
  }
  return enemies;
}

const char* TypeDisplayName(const Entity* e) {
  return e->tmpl && !e->tmpl->info_id.empty() ? theTextDatabase().GetText(e->tmpl->info_id.c_str()) : "";
}

// The custom name or else the type's name, and the amount; then the health line.
void AddNameLines(const Entity* e, int amount) {
  const char* name = e->props.name.empty() ? TypeDisplayName(e) : e->props.name.c_str();
  MessageLines& lines = theMessageLines();
  lines.AddLine(StrFormat("    %s (%d)", name, amount).c_str(), -1.0f, -1.0f, -1, 1, 0);
  // The health is read at the time of the call, so TakeDamage changes it first: a survivor shows
  // what is left, a destroyed entity 0.
  lines.AddLine(StrFormat("    %s: %d", theTextDatabase().GetText("par_health"), e->props.health).c_str(), -1.0f, -1.0f,
                -1, 1, 0);
}

void Notify(const Entity* e, const char* warning, int kind, const Entity* attacker) {
  GuiNotifyBar* bar = theHud().notifyBar;
  if (!bar) return;
  std::string text = warning;
  if (!e->props.name.empty())
    text += StrFormat("\n    %s (%s)", e->props.name.c_str(), TypeDisplayName(e));
  else
    text += StrFormat("\n    %s", TypeDisplayName(e));
  bar->AddNotification(text.c_str(), kind, &e->props.anim_position, attacker ? &attacker->props.anim_position : nullptr);
}

const char* DamageVoice(const Entity* e) {
  if (!e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING) return "c015.wav";
  // Tested after the damage was taken off: with a maximum of 1000, 200 health still picks the
  // strong voice and 199 the weak one.
  const bool strong = e->props.health >= 0.2 * e->props.health_max;
  switch (e->TypeId()) {
    case kTypeEconomyHQ: return strong ? "c022.wav" : "c020.wav";
    case kTypeMilitaryHQ: return strong ? "c023.wav" : "c021.wav";
    default: return "c016.wav";
  }
}

// The frames of a soldier's die animation; one without it (or without the infantry class).
int DeathAnimationFrames(const Entity* e) {
  const auto* soldier = dynamic_cast<const InfantryUnit*>(e);
  return soldier && soldier->die_anim && soldier->die_anim->frame_count() > 0 ? soldier->die_anim->frame_count() : 1;
}

float DeathDuration(const Entity* e) {
  const UnitTemplate* t = e->tmpl;
  if (!t) return 0.1f;
  if (t->kind == TEMPLATE_BUILDING) {
    if (t->type_id == kTypeRailwayTubeId) return 0.1f;
    const int size = t->projection ? t->projection->get_size() : 0;
    // Integer division: size 20 gives 20 / 7 + 3 = 5, and a building without a projection gets 3.
    return static_cast<float>(size / 7 + 3);
  }
  if (t->unit_type == UNIT_WATER || t->unit_type == UNIT_DEEP_WATER) return 10.0f;
  if (t->unit_type == UNIT_AIR) return 5.0f;
  // A die animation of 26 frames gives 25 * 0.04 + 36 = 37; the fallback of one frame gives 36.
  if (IsInfantryType(t->type_id)) return static_cast<float>(DeathAnimationFrames(e) - 1) * 0.04f + 36.0f;
  return 0.1f;
}

bool IsUnitOrBuilding(const Entity* e) {
  return e->tmpl && (e->tmpl->kind == TEMPLATE_UNIT || e->tmpl->kind == TEMPLATE_BUILDING);
}

}  // namespace

DamageVoiceMemory& theDamageVoiceMemory() { return theVoiceMemory; }

// Terrain is tested first, then objects; without a grid nothing blocks the line. The observer, the
// target and the entities in others are handed to the pick as ignored, or the line would end at
// its own two ends.
bool Entity::LineOfFire(const Vec3* eye, const Vec3* point, Entity* observer, Entity* target, TAIUnitList* others) {
  if (!theGrid) return true;
  Vec3 hit = {0, 0, 0};
  if (theGrid->intersect_segment(eye, point, &hit, 1.0f, nullptr)) return false;
  std::vector<Entity*> ignored = {observer, target};
  // An observer carried by a pillbox or Dogster fires from inside it, so that carrier must not
  // block the shot; other carriers still can.
  if (observer && observer->props.transp_id != -1) {
    Entity* carrier = theGameServer().FindEntityById(static_cast<uint32_t>(observer->props.transp_id));
    if (carrier && (carrier->TypeId() == kTypePillbox || carrier->TypeId() == kTypeDogster)) ignored.push_back(carrier);
  }
  for (uint16_t i = 0; others && i < others->Count(); ++i)
    if (Entity* e = others->Get(i)) ignored.push_back(e);
  float fraction = 0.0f;
  Entity* blocker = theGrid->pick_object(eye, point, &fraction, 0, ignored.data(), static_cast<int>(ignored.size()));
  // The fraction runs along the segment, so a blocker past 1 lies behind the point and does not
  // count.
  return !blocker || fraction > 1.0f;
}

// The list is cleared before the early returns, so a carried entity or a landed aircraft ends with
// an empty list and not with stale targets.
void Entity::ScanAttackTargets(int x, int, int y, int mask, int facing, int ap, int energy) {
  if (!props.attackable_list) props.attackable_list = std::make_unique<TAIUnitList>();
  props.attackable_list->Clear();
  Vec3 eye = {static_cast<float>(x), 0.0f, static_cast<float>(y)};
  eye.y = (theGrid ? theGrid->ground_height_at(eye.x, eye.z) : 0.0f) +
          static_cast<float>(tmpl ? tmpl->footprint.height : 0);
  if (props.transp_id != -1) return;
  if (tmpl && tmpl->move_type == MOVE_AIR) {
    if (!AttackInterface::IsAirborne(this)) return;
    if (const auto* aircraft = dynamic_cast<const AircraftUnit*>(this))
      eye.y += static_cast<float>(aircraft->GetFlightAltitude());
  }
  PlayerTable& players = thePlayerTable();
  auto consider = [&](Entity* t) {
    if (AttackInterface::CanAttackWithState(this, &eye, facing, ap, energy, t, mask)) props.attackable_list->Add(t);
  };
  for (int p : EnemiesOf(props.owner)) {
    const PlayerRecord* rec = players.get(p);
    for (Entity* t = rec ? rec->first_entity : nullptr; t; t = t->next)
      if (t->TypeId() != kTypeCreator && (t->props.flags & kEntityFlagAttackable)) consider(t);
  }
  // Scrap belongs to its own owner and is gathered separately; unlike enemy entities it needs no
  // attackable flag.
  const PlayerRecord* scrapOwner = players.get(kScrapOwner);
  for (Entity* t = scrapOwner ? scrapOwner->first_entity : nullptr; t; t = t->next)
    if (t->TypeId() == kTypeScrap) consider(t);
}

void Entity::ScanAttackTargetsHere() {
  // The facing the unit holds is open to it even where its cell would not let it turn there (it
  // landed or turned to fire so): a target straight ahead needs no turn.
  const int facing = (8 - (props.direction & 7)) & 7;
  // Opposite facings share one axis bit: direction 2 gives facing 6, and 6 & 3 = 2 adds the bit 4
  // to the turn mask.
  ScanAttackTargets(props.x, 0, props.y, props.turn_mask | 1 << (facing & 3), facing, props.ap, props.energy);
}

bool Entity::CanAttack(Entity* target) {
  return target && props.attackable_list && props.attackable_list->Contains(target);
}

// Aims at where the target stands now and takes the attack class from it; a null target yields
// null and no bullet.
Bullet* Entity::FireAt(Entity* target) {
  if (!target) return nullptr;
  const Vec3 at = PositionOf(target);
  return FireAtPoint(&at, AttackInterface::AttackClassOf(target), target);
}

Bullet* Entity::FireAtPoint(const Vec3* pos, int targetClass, Entity* target) {
  auto* b = new Bullet;
  b->Create(this, pos, targetClass, target);
  return b;
}

Bullet* Entity::Explode() {
  auto* b = new Bullet;
  b->CreateExplosion(this);
  return b;
}

void Entity::TakeDamage(int damage, Entity* attacker) {
  EntityProps& p = props;
  LogGeneral("\nentita 0x%08x dostala dmg=%d", p.id, damage);
  // An entity already dead or being destroyed stops here, which keeps its destruction, statistics
  // and events from running a second time.
  if (TypeId() == kTypeCreator || p.is_dead != 0.0f || p.BeingDestroyed()) return;
  PlayerTable& players = thePlayerTable();
  PlayerRecord* owner = players.get(p.owner);
  GameServer& server = theGameServer();
  if (!server.NetworkGameActive && TypeId() == kTypeEconomyHQ && owner &&
      (owner->mission_flags[0] & MF_UNDESTROYABLE_EHQ))
    damage = 0;
  const bool localShown = p.owner == players.local_player && IsUnitOrBuilding(this);
  const bool building = tmpl && tmpl->kind == TEMPLATE_BUILDING;
  // Damage equal to the health is fatal: 30 on 30 destroys, 29 leaves 1.
  if (damage < p.health) {
    p.health -= damage;
    if (damage > 0 && localShown) {
      p.flags |= kEntityFlagDamagedThisTurn;
      const char* warning = theTextDatabase().GetText(building ? "war_blddmg" : "war_unitdmg");
      theMessageLines().AddLine(warning, -1.0f, -1.0f, -1, 1, 0);
      AddNameLines(this, damage);
      Notify(this, warning, 5, attacker);
      const float now = theEngineServices().GetGameTime();
      DamageVoiceMemory& voice = theVoiceMemory;
      // If entity 7 was voiced at 10.0, a hit on entity 9 is silent at 12.0 and heard at 14.5,
      // while entity 7 stays silent until another has spoken. Silent hits leave the memory alone
      // and so do not prolong the wait.
      if (voice.last_id != p.id && (!voice.any || now - voice.last_time > kVoiceInterval)) {
        voice.any = true;
        voice.last_id = p.id;
        voice.last_time = now;
        theSoundManager().PlayEffect(DamageVoice(this), 0, "data\\sounds\\voice", nullptr);
      }
    }
    UpdateLowWarnings();
    EventManager::OnUnitWounded(this);
    return;
  }
  if (owner && CountsAgainstUnitLimit(tmpl)) owner->unit_limit_count = -1;
  // Zeroed before the destruction starts, so the later steps and the health line do not read the
  // old value.
  p.health = 0;
  StartDestruction(DeathDuration(this));
  SightManager::OnEntityChanged(p.owner, this);
  EventManager::OnObjectDestroyed(this);
  theGameStateStruct().refreshBits |= 1u;
  // In a network game this goes out only where the entity is local; without one it is
  // unconditional.
  if (!server.NetworkGameActive || is_local) server.OrderAttack(this, nullptr, nullptr);
  if (IsUnitOrBuilding(this)) server.CountEntityStatistic(this, 0);
  if (localShown) {
    const char* warning = theTextDatabase().GetText(building ? "war_blddestr" : "war_unitkilled");
    theMessageLines().AddLine(warning, -1.0f, -1.0f, -1, 1, 0);
    AddNameLines(this, damage);
    Notify(this, warning, 3, attacker);
    theSoundManager().PlayEffect(building ? "c018.wav" : "c017.wav", 0, "data\\sounds\\voice", nullptr);
  }
}

// Attacks left times the worth of one hit: 3 attacks at a hit value of 5 give 15. The result is 0
// without the threat flag, for indirect fire, or when the target cannot be attacked from pos.
int Entity::EstimateAttackValue(Entity* target, const Vec3* pos, int dir) {
  const int a = GetAttacksLeft();
  if (a == 0 || !(props.flags & kEntityFlagThreat) || !tmpl || (tmpl->flags & kTemplateFlagIndirectFire)) return 0;
  // The axis comes from the direction held now, not from dir: direction 3 gives facing 5, then 5 %
  // 4 = 1 and the mask 2.
  const int axis = 1 << (((8 - (props.direction & 7)) & 7) % 4);
  if (!AttackInterface::CanAttackWithMask(this, target, pos, dir, axis, nullptr, true)) return 0;
  return a * AttackInterface::HitValue(AttackInterface::GetNetAttackAtPosition(this, target, pos, dir));
}

bool Entity::CanLandAt(int, int, int) { return false; }
bool Entity::CanLand() { return false; }
bool Entity::CanTakeOff() { return false; }
