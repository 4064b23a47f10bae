/*
 * Settles a shot when it is made and delivers it when its flight time is over. Create fixes the
 * impact point, gathers the targets near it and stores each one's damage; BulletList::Update later
 * applies those stored values. hits and damages run in parallel by index, a rule that AddHit,
 * RemoveTarget and the record functions all keep. The attacker is held by id and looked up again
 * at each use, as it may be gone before the shot lands. WriteRecord and ReadRecord carry a settled
 * shot as bytes.
 */
#include "objects/Bullet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/CombatStatistics.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/Headings.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTypeIonstar = 20, kTypeTessera = 25, kTypeNashorn = 26, kTypePluton = 29, kTypeRune = 32;
constexpr int kTypeSkull = 34, kTypeTrogos = 38;
constexpr float kMoverReachSq = 40000.0f;  // 200 world units
constexpr float kRangingReachSq = 625.0f;   // 25 world units

Vec3 PositionOf(const Entity* e) {
  return {static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
}

const char* TypeName(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }

bool IsTowerType(int type) {
  return type == kTypeIonstar || type == kTypeTessera || type == kTypePluton || type == kTypeRune || type == kTypeSkull;
}

bool IsTarget(const Entity* e) { return e && (e->props.flags & kEntityFlagAttackable) && !e->props.BeingDestroyed(); }

// Gives -1 for a missing shooter or template or a class out of range; Update then plays no
// explosion.
int WeaponEffectOf(const Entity* shooter, int attackClass) {
  if (!shooter || !shooter->tmpl || attackClass < 0 || attackClass >= kTemplateWeapons) return -1;
  return shooter->tmpl->weapons[attackClass];
}

// max(0, value - 8 level), lessened by the commanders around the shooter.
int EffectiveInaccuracy(Entity* s, int value, float c) {
  // With a bonus of 0 the base stays whole, with 1 it is multiplied by c. Value 50 at level 2
  // gives base 34; with c = 0.5 and a bonus of 1 the result is 17.
  const float base = static_cast<float>(std::max(0, value - 8 * s->props.level));
  return static_cast<int>(base * c / (c + (1.0f - c) * s->GetCommanderBonus()));
}

template <typename T>
void Put(std::vector<uint8_t>& out, size_t at, T v) {
  // Copied bytewise because the record is packed: a float at offset 13 is not aligned. The vector
  // must already be large enough.
  std::memcpy(out.data() + at, &v, sizeof v);
}
template <typename T>
T Take(const uint8_t* in, size_t at) {
  T v;
  std::memcpy(&v, in + at, sizeof v);
  return v;
}

}  // namespace

uint32_t BulletList::serial_counter = 0;

// Each new bullet uses up a serial, even one that ReadRecord then gives the serial from its
// record.
Bullet::Bullet() : serial(BulletList::serial_counter++) {}

Bullet::~Bullet() = default;

void Bullet::AddHit(Entity* e, uint16_t damage) {
  const uint16_t before = hits.Count();
  // A null entity still takes a place, so that later entries keep their index.
  if (e)
    hits.Add(e);
  else
    hits.AddBlank();
  // If the list took no new entry the damage is dropped too, or all later damages would belong to
  // the wrong entity.
  if (hits.Count() != before) damages.push_back(damage);
}

std::vector<Entity*> Bullet::FindCandidates(int r) const {
  std::vector<Entity*> found;
  if (!theGrid) return found;
  auto take = [&found](Entity* e) {
    // An entity met more than once is taken once, so it cannot be damaged twice by one shot.
    if (IsTarget(e) && std::find(found.begin(), found.end(), e) == found.end()) found.push_back(e);
  };
  int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
  theGrid->world_to_grid_round(impact.x - static_cast<float>(r), impact.z - static_cast<float>(r), &gx0, &gy0);
  theGrid->world_to_grid_round(impact.x + static_cast<float>(r), impact.z + static_cast<float>(r), &gx1, &gy1);
  auto cellIndex = [](int g) { return static_cast<int>(std::floor(static_cast<double>(g) / 8.0)); };
  const int last = static_cast<int>(kGridCells) - 1;
  // Cells are 8 grid steps wide, and the search is widened by 3 steps below and 7 above. From 10
  // to 14 it covers steps 7 to 21, which are cells 0 to 2.
  const int cx0 = std::max(0, cellIndex(gx0 - 3)), cx1 = std::min(last, cellIndex(gx1 + 7));
  const int cy0 = std::max(0, cellIndex(gy0 - 3)), cy1 = std::min(last, cellIndex(gy1 + 7));
  for (int cx = cx0; cx <= cx1; ++cx)
    for (int cy = cy0; cy <= cy1; ++cy)
      if (const GridCell* cell = theGrid->get_cell(static_cast<unsigned>(cx) * 8, static_cast<unsigned>(cy) * 8))
        for (Entity* e : cell->objects) take(e);
  // Moving objects are searched separately, within a fixed reach that does not depend on r. The
  // callers do the exact distance test.
  for (Entity* e : theGrid->moving_objects()) {
    if (!e) continue;
    const Vec3 at = PositionOf(e);
    if (Vec3DistanceSq(&at, &impact) < kMoverReachSq) take(e);
  }
  return found;
}

// Damage is computed here and not at landing, so a target that moves away during the flight is
// still hit. start_time is not set here, and Update needs it to tell when the shot lands.
void Bullet::Create(Entity* s, const Vec3* aim, int attackClass, Entity* target) {
  if (!s || !aim) return;
  LogTai("\n\t\t\t\tCreate bullet for %s", TypeName(s));
  attack_class = static_cast<int8_t>(attackClass);
  attacker_id = s->props.id;
  effect = WeaponEffectOf(s, attackClass);
  const Vec3 from = PositionOf(s);
  // Measured to the aimed point, so scatter does not change the flight time.
  flight_time = Vec3Distance(&from, aim) * s->shot_time_per_unit;
  impact = ComputeImpactPoint(s, aim, target);
  const int r = s->tmpl && attackClass >= 0 && attackClass < kTemplateWeapons ? s->tmpl->attack_splash[attackClass] : 0;
  for (Entity* k : FindCandidates(r)) {
    const float d = k->DistanceToPoint(&impact, true);
    // The distance is cut to a whole number, so the true limit is just under r + 2: with r = 0 a
    // target at 1.9 is hit and one at 2.0 is not.
    if (r + 1 < static_cast<int>(d)) continue;
    const int v = AttackInterface::GetSplashDamage(s, k, &impact, attackClass);
    CombatStatistics::AddDamage(s, k, v);
    AddHit(k, static_cast<uint16_t>(v));
  }
  LogTai("\n\t\t\t\tDamaged unit :");
  for (uint16_t i = 0; i < hits.Count(); ++i) LogTai(" %s - %d |", TypeName(hits.Get(i)), damages[i]);
}

// Does more than compute: it sets the direction and turn steps, advances the shooter's ranging
// count and draws random numbers. Calling it twice for one shot changes the outcome.
Vec3 Bullet::ComputeImpactPoint(Entity* s, const Vec3* aim, Entity* target) {
  const Vec3 from = PositionOf(s);
  const bool nashornVsAir = s->TypeId() == kTypeNashorn && target && AttackInterface::AttackClassOf(target) == UNIT_AIR;
  if (!(s->props.flags & kEntityFlagTurnsToFire) || nashornVsAir) {
    direction = s->props.direction;
    turn_steps_a = turn_steps_b = 0;
  } else {
    const int k = AttackInterface::AngleToDirection(HeadingOf(&from, aim));
    direction = k;
    // Both directions are mirrored before the steps are counted: 3 becomes 5, while 0 stays 0.
    turn_steps_a = turn_steps_b = AttackInterface::TurnSteps((8 - (s->props.direction & 7)) & 7, (8 - k) & 7);
  }
  // A shooter without range has no spread to scale.
  const float distance = Vec3Distance(&from, aim);
  const float rel = s->props.range_max > 0 ? distance / static_cast<float>(s->props.range_max) : 0.0f;
  int range = EffectiveInaccuracy(s, s->props.inacc_range, Commander_InaccRangeBonus);
  int prob = EffectiveInaccuracy(s, s->props.inacc_prob, Commander_InaccProbBonus);
  const int roll = korv::rand() % 101;
  if (s->tmpl && (s->tmpl->flags & kTemplateFlagIndirectFire)) {
    if (auto* unit = dynamic_cast<UnitBase*>(s)) {
      UnitBase::TargetPos& tp = unit->target_pos;
      const Vec3 ranging = {tp.x, tp.height, tp.y};
      // Ranging in starts afresh when the aim is more than 25 units from the remembered point.
      // That point stays where the series began, so a slowly drifting target also ends the series
      // in time.
      if (tp.shots == 0 || Vec3DistanceSq(&ranging, aim) > kRangingReachSq) {
        tp.x = aim->x;
        tp.height = aim->y;
        tp.y = aim->z;
        tp.shots = 0;
      }
      // The third shot of a series has shots = 2: a probability of 50 falls to 40 and a range of
      // 40 to 16.
      prob = static_cast<int>(prob * std::pow(0.9, tp.shots));
      range = static_cast<int>(range * std::pow(0.65, tp.shots));
      ++tp.shots;
    }
  }
  // Scatter grows with distance. A probability of 40 at half range gives 20, so rolls 0 to 19 of 0
  // to 100 scatter. At 0 the shot cannot scatter.
  if (static_cast<float>(prob) * rel > static_cast<float>(roll)) {
    const float t = rel * static_cast<float>(range);
    const float u1 = static_cast<float>(korv::rand()) / 32767.0f;
    const float u2 = static_cast<float>(korv::rand()) / 32767.0f;
    // The value is unused, but the call moves the random sequence on; without it later draws would
    // differ.
    korv::rand();
    const float whole = std::floor(t);
    // With t = 5 each offset is an odd number from -5 to 5.
    const float dx = 2.0f * std::floor(u1 * t) - whole, dy = 2.0f * std::floor(u2 * t) - whole;
    return {aim->x + dx, aim->y + 1.5f, aim->z + dy};
  }
  return {aim->x, aim->y + 1.5f, aim->z};
}

void Bullet::CreateExplosion(Entity* e) {
  if (!e) return;
  flight_time = 0.1f;
  impact = PositionOf(e);
  impact.y += 1.5f;
  // The bullet may already hold hits, and both lists must be emptied together.
  hits.Clear();
  damages.clear();
  const int r = e->props.explosion[6];
  const std::vector<Entity*> candidates = FindCandidates(r);
  LogTai("\n expolsion : explosion range : %d", r);
  for (Entity* k : candidates) {
    const float d = k->DistanceToPoint(&impact, true);
    if (r + 1 < static_cast<int>(d)) continue;
    Vec3 from = PositionOf(k);
    from.y += 1.5f;
    Vec3 hit = {0, 0, 0};
    float at = 0.0f;
    int damage = 0;
    // Ground between the target and the blast shields it. The target is still entered in the hit
    // list, with damage 0.
    if (theGrid && theGrid->intersect_segment(&from, &impact, &hit, 1.0f, &at)) {
      LogTai("\n e_damage = intersect with terrain");
    } else {
      damage = AttackInterface::GetExplosionDamage(e, k, &impact);
      LogTai("\n e_damage = %d", damage);
    }
    AddHit(k, static_cast<uint16_t>(damage));
  }
}

// Layout: the fixed header, then all ids, then all damages. With 3 hits the ids lie at 0, 4 and 8
// after the header and the damages at 12, 14 and 16. ReadRecord uses the same offsets, so both
// change together. effect is not written, as the reader derives it.
std::vector<uint8_t> Bullet::WriteRecord() const {
  const uint16_t n = hits.Count();
  std::vector<uint8_t> out(kRecordHeader + kRecordPerHit * n);
  Put(out, 0, flight_time);
  Put(out, 4, start_time);
  Put(out, 8, attacker_id);
  Put(out, 12, attack_class);
  Put(out, 13, impact.x);
  Put(out, 17, impact.y);
  Put(out, 21, impact.z);
  Put(out, 25, direction);
  Put(out, 29, turn_steps_a);
  Put(out, 33, turn_steps_b);
  Put(out, 37, serial);
  Put(out, 41, n);
  for (uint16_t i = 0; i < n; ++i) {
    Put(out, kRecordHeader + 4u * i, hits.IdAt(i));
    Put(out, kRecordHeader + 4u * n + 2u * i, i < damages.size() ? damages[i] : uint16_t{0});
  }
  return out;
}

// Both length checks come before the first field is set, so a refused record leaves the bullet as
// it was. Bytes beyond the needed length are ignored.
bool Bullet::ReadRecord(const uint8_t* in, size_t length) {
  if (!in || length < kRecordHeader) {
    LogNet("\nBullet record refused: %zu bytes, at least %zu needed\n", length, kRecordHeader);
    return false;
  }
  const uint16_t n = Take<uint16_t>(in, 41);
  const size_t needed = kRecordHeader + kRecordPerHit * n;
  if (length < needed) {
    LogNet("\nBullet record refused: %zu bytes for %u hits, %zu needed\n", length, static_cast<unsigned>(n), needed);
    return false;
  }
  flight_time = Take<float>(in, 0);
  start_time = Take<float>(in, 4);
  attacker_id = Take<uint32_t>(in, 8);
  attack_class = Take<int8_t>(in, 12);
  impact = {Take<float>(in, 13), Take<float>(in, 17), Take<float>(in, 21)};
  direction = Take<int32_t>(in, 25);
  turn_steps_a = Take<int32_t>(in, 29);
  turn_steps_b = Take<int32_t>(in, 33);
  serial = Take<uint32_t>(in, 37);
  hits.Clear();
  damages.clear();
  // An id that no longer finds an entity becomes a blank entry, which keeps the damages in step.
  for (uint16_t i = 0; i < n; ++i)
    AddHit(theGameServer().FindEntityById(Take<uint32_t>(in, kRecordHeader + 4u * i)),
           Take<uint16_t>(in, kRecordHeader + 4u * n + 2u * i));
  // Needs the attacker id and class read above; with the attacker gone it is -1.
  effect = WeaponEffectOf(theGameServer().FindEntityById(attacker_id), attack_class);
  return true;
}

// ---- The list ----

BulletList::BulletList() { serial_counter = 0; }

BulletList::~BulletList() { Clear(); }

BulletList& theBulletList() {
  static BulletList list;
  return list;
}

// The list takes ownership: Remove deletes the bullet together with its node. New nodes go to the
// front.
BulletList::Node* BulletList::Add(Bullet* bullet) {
  Node* node = new Node;
  node->bullet = bullet;
  node->next = head_;
  if (head_) head_->prev = node;
  head_ = node;
  return node;
}

void BulletList::Remove(Node* node) {
  // The node is looked up before it is touched, so null or one already removed does nothing.
  Node* n = head_;
  while (n && n != node) n = n->next;
  if (!n) return;
  if (n->prev) n->prev->next = n->next;
  if (n->next) n->next->prev = n->prev;
  if (head_ == n) head_ = n->next;
  delete n->bullet;
  delete n;
}

void BulletList::Clear() {
  while (head_) Remove(head_);
}

// Compares addresses only, so the pointer may belong to a bullet already deleted. A bullet that
// has landed and waits for its attacker to stop counts as inactive.
bool BulletList::IsActive(const Bullet* bullet) const {
  for (Node* n = head_; n; n = n->next)
    if (n->bullet == bullet) return bullet->waiting == 0;
  return false;
}

void BulletList::RemoveTarget(Entity* e) {
  if (!e) return;
  // The entry is emptied and not taken out, so the damages keep their index; Update skips it.
  for (Node* n = head_; n; n = n->next)
    if (n->bullet) n->bullet->hits.NullEntry(e);
}

// A bullet passes through up to three stages: in flight, landed with its damage dealt, and waiting
// while its attacker still moves. It leaves the list once the attacker stands still or is gone.
void BulletList::Update(float now) {
  for (Node* node = head_; node;) {
    // Read first, because Remove below deletes the node.
    Node* next = node->next;
    Bullet* b = node->bullet;
    const float elapsed = now - b->start_time;
    Entity* a = theGameServer().FindEntityById(b->attacker_id);
    if (elapsed <= b->flight_time) {
      // The flag sits on the attacker and is cleared at landing, so the warning is handled once
      // and not on every update of the last 1.2 seconds.
      if (b->flight_time - elapsed < 1.2f && a && !(a->props.flags2 & kEntityFlag2ShotWarned)) {
        a->props.flags2 |= kEntityFlag2ShotWarned;
        if (a->tmpl && (a->tmpl->flags & kTemplateFlagIndirectFire) && a->TypeId() != kTypeTrogos)
          theEngineServices().PlaySoundAt("before_shot.wav", "data\\sounds\\shots", &b->impact);
      }
      node = next;
      continue;
    }
    if (a) a->props.flags2 &= ~kEntityFlag2ShotWarned;
    // A waiting bullet has already dealt its damage and must not do so again.
    if (b->waiting == 0) {
      if (b->effect >= 0)
        theWeaponEffectTable().PlayExplosion(b->effect, b->impact.x, b->impact.y, b->impact.z);
      bool killed = false;
      for (uint16_t i = 0; i < b->hits.Count() && i < b->damages.size(); ++i) {
        Entity* victim = b->hits.Get(i);
        if (!victim) continue;
        // Compared before TakeDamage changes the health; damage equal to the remaining health
        // counts as a kill.
        if (b->damages[i] >= victim->props.health) killed = true;
        victim->TakeDamage(b->damages[i], a);
      }
      if (a && !IsTowerType(a->TypeId()) && a->props.owner == thePlayerTable().local_player)
        theEngineServices().PlayUnitSound(killed ? 4 : 14, a);
    }
    if (a && a->IsMoving()) {
      LogNet("\nBBBBBBB utocnik sa este stale hybe, unit_is_active ostava v platnosti\n");
      // The bullet stays listed so that a later update can clear the attacker's active flag.
      b->waiting = 1;
    } else if (a) {
      a->props.flags &= ~kEntityFlagUnitIsActive;
      theGameStateStruct().refreshBits |= 1u;
      LogNet("\nBBBBBBB utocnik sa uz nehybe,preto rusim unit_is_active\n");
      b->waiting = 0;
    } else {
      theGameStateStruct().refreshBits |= 1u;
      LogNet("\nBBBBBBB utocnik sa vyparil,preto rusit unit_is_active nema zmysel\n");
      b->waiting = 0;
    }
    if (b->waiting == 0) {
      // The queue is fetched from the bullet, so this must come before Remove deletes it.
      if (GroupFireQueue* q = b->GetQueue()) AttackInterface::ContinueGroupFire(q);
      Remove(node);
    }
    node = next;
  }
}
