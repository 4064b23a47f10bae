// Sight, hearing and radar between an observer and a target, the enemy scans that fill an
// entity's seen and heard lists, and the marks that set the player masks while a unit moves.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/Entity.h"
#include "units/AttackInterface.h"
#include "units/ShipUnit.h"
#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {

constexpr int kTypeDogster = 11, kTypeOrca = 27, kTypePillbox = 69, kTypeMine = 80;
constexpr int kMoveAir = 0, kMoveInfantry = 1, kMoveSmallWater = 5, kMoveWater = 6;
constexpr float kNeverSeen = FLT_MAX;  // every distance test fails, nothing overflows into a pass

// A player number outside 0 to 31 gives an empty mask, since shifting by it would be undefined.
// Such an owner therefore never marks or matches a mask.
uint32_t Bit(int p) { return p >= 0 && p < 32 ? 1u << p : 0u; }

int ModelHeight(const Entity* e) { return e->tmpl ? e->tmpl->footprint.height : 0; }
int MoveType(const Entity* e) { return e->tmpl ? e->tmpl->move_type : -1; }
bool RadarVisible(const Entity* e) { return e->tmpl && (e->tmpl->flags & kTemplateFlagRadarVisible); }

// The integer game position, not the drawing position. The game's y goes into z, because y is the
// height in a Vec3.
Vec3 Position(const Entity* e) {
  return {static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
}
Vec3 EyeOf(const Entity* e) {
  Vec3 v = Position(e);
  v.y += static_cast<float>(ModelHeight(e));
  return v;
}
float Ground(float x, float y) { return theGrid ? theGrid->ground_height_at(x, y) : 0.0f; }

float Distance2(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
// The hearing tests compare whole squared units.
int64_t TruncDistance2(const Vec3& a, const Vec3& b) { return static_cast<int64_t>(Distance2(a, b)); }
int64_t Sq(int64_t v) { return v * v; }

// Noise kinds 1 still, 2 moving, 3 attacking.
int64_t Noise(const Entity* e, int kind) {
  // Kind 1 reads noise[0] and kind 3 reads noise[2]. A kind outside that range or a missing
  // template counts as silent.
  return e->tmpl && kind >= 1 && kind <= 3 ? e->tmpl->noise[kind - 1] : 0;
}
int64_t Hearing(const Entity* e) { return e->tmpl ? e->tmpl->noise_sensibility : 0; }

Entity* CarrierOf(const Entity* e) {
  return e->props.transp_id == -1 ? nullptr : theGameServer().FindEntityById(static_cast<uint32_t>(e->props.transp_id));
}
bool IsGunCarrier(const Entity* c) { return c && (c->TypeId() == kTypePillbox || c->TypeId() == kTypeDogster); }
// A target in any carrier is never seen.
bool Hidden(const Entity* e) { return CarrierOf(e) != nullptr; }
// An observer in a pillbox or a Dogster looks out in every direction.
float ConeLimit(const Entity* o) { return IsGunCarrier(CarrierOf(o)) ? -1.0f : o->props.sight_cos; }

// The cosine between facing dir and the ground vector from a to b, both cut to whole units. NaN
// (failing every cone) when they share the ground point.
float FacingCos(int dir, const Vec3& a, const Vec3& b) {
  const float vx = static_cast<float>(static_cast<int>(b.x) - static_cast<int>(a.x));
  const float vy = static_cast<float>(static_cast<int>(b.z) - static_cast<int>(a.z));
  const float len = std::sqrt(vx * vx + vy * vy);
  if (len == 0.0f) return std::numeric_limits<float>::quiet_NaN();
  const DirVector f = theDirectionVectors()[dir & 7];
  // The direction vector has length 1, so dividing by len alone gives the cosine: facing 0 is (1,
  // 0), and a target at the offset (30, 40) gives 30 / 50 = 0.6.
  return (f.x * vx + f.y * vy) / len;
}

float SightRange2(const Entity* o) {
  const float s = o->props.sight_range;
  return s * s;
}
float RadarRange2(const Entity* o) {
  const float r = o->props.radar_range;
  return r * r;
}

// Squared distance for the sight test: below 1 counts as 0.5, then the type factor.
float SightDistance(Entity* o, Entity* target, const Vec3& eye, const Vec3& p) {
  float d2 = Distance2(eye, p);
  // The 0.5 keeps the product above zero. With a distance of 0 even the factor kNeverSeen would
  // give 0 and pass the range test.
  if (d2 < 1.0f) d2 = 0.5f;
  return d2 * o->GetSightDistanceFactor(target);
}

// A footprint offset (lx, ly) of an entity facing dir, as a ground offset.
Vec3 Offset(int dir, float lx, float ly) {
  // With dir 2 the sine is 1 and the cosine 0, so the local offset (10, 0) becomes (0, 0, -10) on
  // the ground.
  const SinCos f = FacingSinCos()[dir & 7];
  return {lx * f.cos + ly * f.sin, 0.0f, ly * f.cos - lx * f.sin};
}
float HalfLength(const Entity* e) { return e->tmpl ? static_cast<float>(e->tmpl->footprint.length / 2) : 0.0f; }
float HalfWidth(const Entity* e) { return e->tmpl ? static_cast<float>(e->tmpl->footprint.width / 2) : 0.0f; }

// The two points across the footprint at +-half length from c, at ground height + lift.
int SidePoints(const Entity* x, const Vec3& c, int dir, float lift, Vec3* out) {
  // Only x and z of c are used; each height comes from the ground under its own point, so on a
  // slope the two points differ in height. out needs room for two points.
  const float h = HalfLength(x);
  for (int k = 0; k < 2; ++k) {
    const Vec3 off = Offset(dir, k == 0 ? h : -h, 0.0f);
    out[k] = {c.x + off.x, 0.0f, c.z + off.z};
    out[k].y = Ground(out[k].x, out[k].z) + lift;
  }
  return 2;
}
// The four footprint corners around c at ground height + lift.
int CornerPoints(const Entity* x, const Vec3& c, int dir, float lift, Vec3* out) {
  const float hx = HalfLength(x), hy = HalfWidth(x);
  // The order does not run around the footprint. That is fine for AnyPointSeen, which tests the
  // points one by one, but these corners cannot be joined into edges as FootprintDistance does
  // with its own. out needs room for four points.
  const float local[4][2] = {{hx, hy}, {hx, -hy}, {-hx, hy}, {-hx, -hy}};
  for (int k = 0; k < 4; ++k) {
    const Vec3 off = Offset(dir, local[k][0], local[k][1]);
    out[k] = {c.x + off.x, 0.0f, c.z + off.z};
    out[k].y = Ground(out[k].x, out[k].z) + lift;
  }
  return 4;
}

// Full applies the type factor of GetSightDistanceFactor, plain compares the bare squared
// distance, and none leaves the range out, so just the cone and the line of sight decide.
enum DistanceTest { kDistanceFull, kDistancePlain, kDistanceNone };

// Whether one of the points passes the distance test, the cone of coneDir from the eye toward
// where the target stands (at), and the line of sight.
bool AnyPointSeen(Entity* o, Entity* x, const Vec3& eye, int coneDir, const Vec3& at, const Vec3* points, int n,
                  DistanceTest distance) {
  const float limit = ConeLimit(o), sight2 = SightRange2(o);
  for (int i = 0; i < n; ++i) {
    if (distance == kDistanceFull && SightDistance(o, x, eye, points[i]) > sight2) continue;
    if (distance == kDistancePlain && Distance2(eye, points[i]) > sight2) continue;
    // The negated form matters: a NaN compares false with everything, so testing for less than
    // limit would let it through. A target on the eye's own ground point thus fails even the limit
    // -1 of an observer in a pillbox.
    if (!(FacingCos(coneDir, eye, at) >= limit)) continue;
    if (Entity::LineOfSight(&eye, &points[i], o, x)) return true;
  }
  return false;
}

// CanSee without its radar shortcut: the two side points and the centre, at heights lifted from
// pos and the ground. The cone looks toward pos, not toward the target's present position: the
// tests serve places a unit is about to move to or may move to.
bool SeenAt(Entity* o, Entity* x, const Vec3& pos, int dir, int coneDir, float centreLift, float sideLift) {
  // The two lifts have different bases: centreLift is added to the height of pos, sideLift to the
  // ground under each side point. For a pos high above the ground the side points therefore stay
  // near the terrain.
  if (Hidden(x)) return false;
  Vec3 pts[3];
  const Vec3 c = {pos.x, pos.y + centreLift, pos.z};
  SidePoints(x, c, dir, sideLift, pts);
  pts[2] = c;
  return AnyPointSeen(o, x, EyeOf(o), coneDir, pos, pts, 3, kDistanceFull);
}

template <typename F>
void ForEachEntityOf(int p, F f) {
  // An unknown player simply has no entities. The next pointer is read after f returns, so f must
  // not delete or unlink the entity it is given.
  const PlayerRecord* rec = thePlayerTable().get(p);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) f(e);
}

// Creates the list on first use. The entity keeps ownership, so the returned pointer is good until
// the list is reset, as DeleteScanLists does.
TAIUnitList* ListOf(std::unique_ptr<TAIUnitList>& list) {
  if (!list) list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  return list.get();
}

bool IsSubmerged(const Entity* e) { return IsSubmergedBoat(e); }

// Whether s could attack the target placed at pos facing dir (no detection check), and the hit
// value of its net attack on it.
bool CouldAttackFromHere(Entity* s, Entity* target, const Vec3* pos, int dir, int* hitValue) {
  *hitValue = 0;
  if (!AttackInterface::CanAttackFromHere(s, target, pos, dir, nullptr, false)) return false;
  *hitValue = AttackInterface::HitValue(AttackInterface::GetNetAttack(s, target));
  return true;
}

// Plain and close scans skip enemies that the observer's side already detects or that ride in a
// carrier; kScanAll takes those too. In a close scan radar and hearing still fill the lists but do
// not make the result true.
enum ScanKind { kScanPlain, kScanAll, kScanClose };

// Tests the enemies of s one by one from the given eye and facing, which need not be where s
// stands. The seen list gets value 2 for a radar contact and 1 for a sighting, and the heard list
// gets 1.
bool ScanEnemies(Entity* s, const Vec3& eye, int dir, int kind, ScanKind scan) {
  TAIUnitList* seen = ListOf(s->props.seen_list);
  TAIUnitList* heard = ListOf(s->props.heard_list);
  // The close scan runs cell after cell of a planned move into lists its caller emptied once.
  if (scan != kScanClose) {
    seen->Clear();
    heard->Clear();
  }
  // This return comes after the clearing, so outside a close scan such an observer ends up with
  // empty lists rather than old entries.
  if (s->props.alive == 0 && s->props.GridMode() != GRID_MODE_NONE) return false;
  const float sight2 = SightRange2(s);
  // A range of 0 switches the radar test off, since no squared distance is below 0. Units with
  // deep radar are handled by ScanRadarFrom and MarkOnDeepRadarOf instead.
  const float radar2 = s->HasDeepRadar() ? 0.0f : RadarRange2(s);
  const float limit = ConeLimit(s);
  // The level an enemy's noise must exceed after the squared distance is taken off. With hearing
  // 30 and own noise 40 it is 2500: an enemy of noise 100 is audible at distance 80 (10000 - 6400
  // = 3600) but not at 90 (1900).
  const int64_t ownNoise = Sq(Hearing(s)) + Sq(Noise(s, kind));
  const uint32_t side = SightManager::SideMask(s->props.owner);
  int enemies[13];
  const int ne = SightManager::Enemies(s->props.owner, enemies);
  bool result = false;
  auto addSeen = [&](Entity* v) {
    if (scan == kScanClose) {
      // Several cells of one move can show the same enemy, so the list is checked before adding.
      if (!seen->Contains(v)) seen->AddWithValue(v, 1);
      const UnitTemplate* t = v->tmpl;
      const float size = 1.15f * static_cast<float>(t ? std::max(t->footprint.length, t->footprint.width) : 0);
      const Vec3 at = Position(v);
      if (s->FootprintDistance(&eye, dir, &at, true) <= size * size) result = true;
    } else {
      seen->AddWithValue(v, 1);
      result = true;
    }
  };
  for (int i = 0; i < ne; ++i)
    ForEachEntityOf(enemies[i], [&](Entity* v) {
      if (scan != kScanAll && (IsDetectedBy(v, side) || Hidden(v))) return;
      const float h = static_cast<float>(ModelHeight(v));
      Vec3 top = Position(v);
      top.y += h;
      const float d2 = Distance2(eye, top);
      // A radar contact does not end the checks: the same enemy can still be heard and sighted
      // below. Neither the cone nor the line of sight matters to radar.
      if (d2 < radar2 && RadarVisible(v)) {
        seen->AddWithValue(v, 2);
        if (scan != kScanClose) result = true;
      }
      // The same rule as SightDistance, repeated here because d2 is already at hand from the radar
      // test.
      const float sightD = (d2 < 1.0f ? 0.5f : d2) * s->GetSightDistanceFactor(v);
      const bool audible = Sq(Noise(v, 1)) - static_cast<int64_t>(d2) > ownNoise;
      // An enemy beyond sight distance is only heard when a side point is seen.
      if (audible && sightD <= sight2) {
        heard->AddWithValue(v, 1);
        if (scan != kScanClose) result = true;
      }
      // The top of the model is tried first, and a hit returns at once, so the side points are
      // needed only when the top is out of range, out of the cone or covered.
      if (sightD <= sight2 && FacingCos(dir, eye, Position(v)) >= limit && Entity::LineOfSight(&top, &eye, s, v)) {
        addSeen(v);
        return;
      }
      Vec3 sides[2];
      SidePoints(v, top, v->props.direction, h, sides);
      for (const Vec3& p : sides) {
        if (SightDistance(s, v, eye, p) > sight2) continue;
        // Here the cone is tested toward the side point itself, unlike in AnyPointSeen, so a long
        // enemy whose centre is outside the cone can be seen by its end.
        if (!(FacingCos(dir, eye, p) >= limit)) continue;
        if (!Entity::LineOfSight(&p, &eye, s, v)) continue;
        addSeen(v);
        return;
      }
    });
  return result;
}

}  // namespace

bool Entity::LineOfSight(const Vec3* eye, const Vec3* point, Entity* observer, Entity* target) {
  // Sight follows the same path test as fire, so a change in LineOfFire also changes what units
  // see.
  return LineOfFire(eye, point, observer, target, nullptr);
}

bool Entity::HasTerrainLineTo(const Entity* other) const {
  // Without a grid there is no terrain to block the line, so the answer is true; a null entity
  // gets the same answer.
  if (!theGrid || !other) return true;
  const Vec3 a = Position(this), b = Position(other);
  Vec3 hit;
  return theGrid->intersect_segment(&a, &b, &hit, 1.0f, nullptr) == 0;
}

// Frees both lists, so pointers taken from them earlier go stale. ListOf makes new ones at the
// next scan; the exposure list is left alone.
void Entity::DeleteScanLists() {
  props.seen_list.reset();
  props.heard_list.reset();
}

int Entity::CanDetectAt(Entity* target, const Vec3* pos, int kind) {
  if (!target || !pos) return 0;
  if (IsDetectedBy(target, Bit(props.owner))) return 1;
  const int64_t d2 = TruncDistance2(Position(this), *pos);
  // The comparison is strict. An observer with noise 3 and hearing 4 has the level 25: a target of
  // noise 13 is detected at distance 11 (169 - 121 = 48) but not at 12, where exactly 25 is left.
  return Sq(Noise(this, 1)) + Sq(Hearing(this)) < Sq(Noise(target, kind)) - d2 ? 1 : 0;
}

int Entity::CanDetect(Entity* target, int kind) {
  if (!target) return 0;
  const Vec3 at = Position(target);
  return CanDetectAt(target, &at, kind);
}

bool Entity::IsAttackHeardByEnemy() {
  int enemies[13];
  const int ne = SightManager::Enemies(props.owner, enemies);
  // Nothing new can be heard when the side of the first enemy already detects this entity, so that
  // counts as false, not as heard.
  if (ne == 0 || IsDetectedBy(this, SightManager::SideMask(enemies[0]))) return false;
  const Vec3 here = Position(this);
  const int64_t noise = Sq(Noise(this, 3));
  bool heard = false;
  for (int i = 0; i < ne && !heard; ++i)
    ForEachEntityOf(enemies[i], [&](Entity* s) {
      // The lambda cannot break out of the entity walk, so the flag is tested first to skip the
      // rest once one enemy has heard the attack.
      if (!heard && noise - TruncDistance2(here, Position(s)) > Sq(Hearing(s)) + Sq(Noise(s, 1))) heard = true;
    });
  return heard;
}

// Asks whether target would be seen at pos with facing dir, using this entity's present place and
// facing. With radar set, a hit within radar range answers first and needs neither cone nor line
// of sight.
bool Entity::CanSee(Entity* target, const Vec3* pos, int dir, bool radar) {
  if (!target || !pos || Hidden(target)) return false;
  const float h = static_cast<float>(ModelHeight(target));
  const Vec3 eye = EyeOf(this);
  float r2 = 0.0f;
  const int cls = target->tmpl ? target->tmpl->unit_type : 0;
  if (radar && !HasDeepRadar() && cls != UNIT_LIGHT_GROUND && cls != UNIT_HEAVY_GROUND && RadarVisible(target))
    r2 = RadarRange2(this);
  // r2 stays 0 where radar does not apply, and the test below then cannot pass, so the decision
  // falls to SeenAt.
  const Vec3 c = {pos->x, pos->y + h / 2.0f, pos->z};
  if (Distance2(eye, c) < r2) return true;
  return SeenAt(this, target, *pos, dir, props.direction, h / 2.0f, h / 2.0f);
}

// Like CanSee but with a chosen facing for the observer and without radar. The observer's eye
// stays at its present position.
bool Entity::CanSeeAt(Entity* target, const Vec3* pos, int dir, int observerDir) {
  if (!target || !pos) return false;
  const float h = static_cast<float>(ModelHeight(target));
  return SeenAt(this, target, *pos, dir, observerDir, h / 2.0f, h / 2.0f);
}

bool Entity::CanSeeTarget(Entity* target) {
  if (!target) return false;
  Vec3 at = Position(target);
  // CanSee adds half the height again: for a model of height 20 the centre point lies 30 above the
  // position here, but 10 above it in CanSeeTargetFlat.
  at.y += static_cast<float>(ModelHeight(target));
  return CanSee(target, &at, target->props.direction, false);
}

bool Entity::CanSeeTargetFlat(Entity* target) {
  if (!target) return false;
  const Vec3 at = Position(target);
  return CanSee(target, &at, target->props.direction, false);
}

// The target stands where it is and the observer is imagined at eye. The range, cone and line of
// sight all start from that eye, while the range and the type factor remain those of this entity.
bool Entity::CanSeeFrom(const Vec3* eye, int observerDir, Entity* target) {
  if (!eye || !target || Hidden(target)) return false;
  const float h = static_cast<float>(ModelHeight(target));
  Vec3 pts[3];
  Vec3 c = Position(target);
  c.y += h;
  SidePoints(target, c, target->props.direction, h / 2.0f, pts);
  pts[2] = c;
  return AnyPointSeen(this, target, *eye, observerDir, Position(target), pts, 3, kDistanceFull);
}

// Tests the centre and four corners with no limit on distance, so a true result says that the view
// is open, not that the target is within sight range.
bool Entity::CanSeeAtB(Entity* target, const Vec3* pos, int dir, int observerDir) {
  if (!target || !pos || Hidden(target)) return false;
  const float h = static_cast<float>(ModelHeight(target));
  Vec3 pts[5];
  pts[0] = {pos->x, pos->y + h, pos->z};
  CornerPoints(target, pts[0], dir, h, pts + 1);
  return AnyPointSeen(this, target, EyeOf(this), observerDir, *pos, pts, 5, kDistanceNone);
}

bool Entity::CanSeeTargetB(Entity* target, int observerDir) {
  if (!target) return false;
  Vec3 at = Position(target);
  at.y += static_cast<float>(ModelHeight(target));
  return CanSeeAtB(target, &at, target->props.direction, observerDir);
}

// Like CanSeeAtB but from a given eye and with the plain range test. The factors for mines and
// submerged boats do not apply here.
bool Entity::CanSeeCorners(const Vec3* eye, int observerDir, Entity* target) {
  if (!eye || !target || Hidden(target)) return false;
  const float h = static_cast<float>(ModelHeight(target));
  Vec3 pts[5];
  pts[0] = Position(target);
  pts[0].y += h;
  CornerPoints(target, pts[0], target->props.direction, h, pts + 1);
  return AnyPointSeen(this, target, *eye, observerDir, Position(target), pts, 5, kDistancePlain);
}

void Entity::MarkSeenBy(Entity* observer, const Vec3* pos, int dir) {
  if (!observer || !pos) return;
  const uint32_t bit = Bit(observer->props.owner);
  // Seen marks are checked per player, so each player of a side needs its own sighting. The heard
  // and radar marks below stop as soon as one player of the observer's side has its bit.
  if (props.seen_mask & bit) return;
  const float h = static_cast<float>(ModelHeight(this));
  if (SeenAt(observer, this, *pos, dir, observer->props.direction, h, h)) props.seen_mask |= bit;
}

void Entity::MarkHeardBy(Entity* observer, const Vec3* pos) {
  if (!observer || !pos) return;
  if (props.heard_mask & SightManager::SideMask(observer->props.owner)) return;
  const int64_t d2 = TruncDistance2(Position(observer), *pos);
  // Uses the moving noise of this entity against the still noise of the observer, with the strict
  // comparison of CanDetectAt.
  if (Sq(Noise(this, 2)) - d2 > Sq(Noise(observer, 1)) + Sq(Hearing(observer)))
    props.heard_mask |= Bit(observer->props.owner);
}

namespace {
// Measured from the observer's eye to the top of the target at pos. The caller picks the mask and
// checks the kind of radar; the range value is shared by both kinds.
bool WithinRadar(Entity* observer, const Entity* target, const Vec3* pos) {
  const Vec3 at = {pos->x, pos->y + static_cast<float>(ModelHeight(target)), pos->z};
  return Distance2(EyeOf(observer), at) < RadarRange2(observer);
}
}  // namespace

void Entity::MarkOnRadarOf(Entity* observer, const Vec3* pos) {
  if (!observer || !pos) return;
  if ((props.radar_mask & SightManager::SideMask(observer->props.owner)) || observer->HasDeepRadar() ||
      !RadarVisible(this))
    return;
  if (WithinRadar(observer, this, pos)) props.radar_mask |= Bit(observer->props.owner);
}

// Counterpart of MarkOnRadarOf for observers with deep radar. The radar visible flag is not asked
// for, so targets without it are marked too.
void Entity::MarkOnDeepRadarOf(Entity* observer, const Vec3* pos) {
  if (!observer || !pos) return;
  if ((props.deep_radar_mask & SightManager::SideMask(observer->props.owner)) || !observer->HasDeepRadar()) return;
  if (WithinRadar(observer, this, pos)) props.deep_radar_mask |= Bit(observer->props.owner);
}

void Entity::UpdateVisibilityAt(int x, int y, int dir) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const Vec3 pos = {fx, Ground(fx, fy), fy};
  const int o = props.owner;
  // The masks must be reset before the marking, since each mark method skips work when its bits
  // are already set; old bits would survive the move. The owner starts out as seeing and hearing
  // its own unit.
  props.seen_mask = props.heard_mask = Bit(o);
  props.radar_mask = props.deep_radar_mask = 0;
  int enemies[13], allies[13];
  const int ne = SightManager::Enemies(o, enemies), na = SightManager::Allies(o, allies);
  for (int i = 0; i < ne; ++i)
    ForEachEntityOf(enemies[i], [&](Entity* n) {
      MarkSeenBy(n, &pos, dir);
      MarkHeardBy(n, &pos);
      MarkOnRadarOf(n, &pos);
    });
  // Deep radar is asked of the owner's and the allies' units, while sight, hearing and plain radar
  // are asked of the enemies.
  ForEachEntityOf(o, [&](Entity* l) { MarkOnDeepRadarOf(l, &pos); });
  for (int i = 0; i < na; ++i) ForEachEntityOf(allies[i], [&](Entity* l) { MarkOnDeepRadarOf(l, &pos); });
}

bool Entity::ScanSight() {
  const Vec3 eye = EyeOf(this);
  return ScanEnemiesFrom(&eye, props.direction, 1);
}
// Differs from ScanSight in the scan kind: enemies already detected or riding in a carrier are
// tested as well.
bool Entity::ScanSightB() {
  const Vec3 eye = EyeOf(this);
  return ScanEnemiesFromB(&eye, props.direction, 1);
}
bool Entity::ScanSightC() {
  const Vec3 eye = EyeOf(this);
  return ScanEnemiesFrom(&eye, props.direction, 1);
}

bool Entity::ScanEnemiesFrom(const Vec3* eye, int dir, int kind) {
  return eye && ScanEnemies(this, *eye, dir, kind, kScanPlain);
}
bool Entity::ScanEnemiesFromB(const Vec3* eye, int dir, int kind) {
  return eye && ScanEnemies(this, *eye, dir, kind, kScanAll);
}
// The lists are not emptied here. The caller clears them once before the first cell of a move, or
// entries of an earlier scan remain.
bool Entity::ScanEnemiesFromC(const Vec3* eye, int dir, int kind) {
  return eye && ScanEnemies(this, *eye, dir, kind, kScanClose);
}

void Entity::ScanRadarFrom(const Vec3* pos, int) {
  TAIUnitList* seen = ListOf(props.seen_list);
  // Cleared before pos is checked, so a null pos leaves an empty list. The list then holds units
  // of the owner and its allies with value 3, this entity included if it lies in range.
  seen->Clear();
  if (!pos) return;
  const float r2 = RadarRange2(this);
  auto cover = [&](Entity* e) {
    if (Distance2(*pos, Position(e)) < r2) seen->AddWithValue(e, 3);
  };
  ForEachEntityOf(props.owner, cover);
  int allies[13];
  const int na = SightManager::Allies(props.owner, allies);
  for (int i = 0; i < na; ++i) ForEachEntityOf(allies[i], cover);
}

void Entity::ScanRadar() {
  const Vec3 at = Position(this);
  ScanRadarFrom(&at, props.direction);
}

// True as soon as one enemy would hear this entity standing still at pos, or would see it there by
// sight or radar.
bool Entity::IsExposedAt(const Vec3* pos, int dir) {
  if (!pos) return false;
  int enemies[13];
  const int ne = SightManager::Enemies(props.owner, enemies);
  bool exposed = false;
  for (int i = 0; i < ne && !exposed; ++i)
    ForEachEntityOf(enemies[i], [&](Entity* s) {
      if (!exposed && (s->CanDetectAt(this, pos, 1) || s->CanSee(this, pos, dir, true))) exposed = true;
    });
  return exposed;
}

// Finds the enemies that could attack this entity at pos. The mask gets the owner's bit and that
// of an enemy found to detect it; the attackers go into the exposure list, highest hit value
// first. The result is 5 if there is at least one attacker, otherwise 0.
int Entity::ComputeExposureAt(const Vec3* pos, int dir, int kind, uint32_t* mask) {
  uint32_t dummy = 0;
  if (!mask) mask = &dummy;
  const int o = props.owner;
  int enemies[13];
  const int ne = SightManager::Enemies(o, enemies);
  *mask = Bit(o);
  // This return comes before the clearing, so the exposure list keeps what an earlier call left in
  // it.
  if (ne == 0 || !pos) return 0;
  const uint32_t m = SightManager::SideMask(enemies[0]);
  TAIUnitList* exposure = ListOf(props.exposure_list);
  exposure->Clear();
  // If the enemy side already detects this entity the search is skipped, and the mask keeps just
  // the owner's bit although attackers are still collected.
  if (!IsDetectedBy(this, m)) {
    for (int i = 0; i < ne && !(*mask & m); ++i)
      ForEachEntityOf(enemies[i], [&](Entity* s) {
        if (!(*mask & m) && (s->CanDetectAt(this, pos, kind) || s->CanSee(this, pos, dir, true)))
          *mask |= Bit(enemies[i]);
      });
    // An entity that no enemy would detect at pos cannot be attacked there, so the attackers are
    // not looked for and the list stays empty.
    if (!(*mask & m)) {
      *mask = Bit(o);
      return 0;
    }
  }
  int result = 0;
  for (int i = 0; i < ne; ++i)
    ForEachEntityOf(enemies[i], [&](Entity* s) {
      const UnitTemplate* t = s->tmpl;
      if (!t || t->kind != TEMPLATE_UNIT || s->props.BeingDestroyed()) return;
      if (t->move_type == kMoveSmallWater || t->move_type == kMoveWater) return;
      // A carried enemy counts only when its carrier is a pillbox or a Dogster that is not itself
      // being carried.
      if (Entity* carrier = CarrierOf(s))
        if (!IsGunCarrier(carrier) || CarrierOf(carrier)) return;
      if (!(s->props.flags & kEntityFlagThreat) || (t->flags & kTemplateFlagIndirectFire)) return;
      if (s->GetAttacksLeft() <= 0) return;
      int value = 0;
      if (!CouldAttackFromHere(s, this, pos, dir, &value)) return;
      exposure->AddWithValue(s, value);
      LogTai("\n opponent : %s %d", t->name.c_str(), static_cast<int>(s->props.id));
      result = 5;
    });
  // Sorting waits until all attackers are in, because they were added in the order of the players'
  // entity lists.
  exposure->SortByValueDescending();
  for (uint16_t i = 0; i < exposure->Count(); ++i)
    if (Entity* s = exposure->Get(i)) LogTai("\n attacking units : %s %d", s->tmpl->name.c_str(), exposure->GetValue(i));
  return result;
}

// The factor multiplies a squared distance, so the range shrinks by its square root: 3 leaves
// about 58 percent of it, 2 about 71 and 40 about 16.
float Entity::GetSightDistanceFactor(Entity* target) {
  if (!target) return 1.0f;
  if (target->TypeId() == kTypeMine) return MoveType(this) == kMoveInfantry ? 3.0f : kNeverSeen;
  // This test comes before the one for a submerged observer, so between two submerged Orcas it
  // decides, and the second is not reached.
  if (target->TypeId() == kTypeOrca && IsSubmerged(target)) {
    const int m = MoveType(this);
    return m == kMoveAir || m == kMoveSmallWater || m == kMoveWater ? 2.0f : 40.0f;
  }
  // A submerged Orca sees nothing but targets of the two water move types; a target without a
  // template has move type -1 and is not seen either.
  if (TypeId() == kTypeOrca && IsSubmerged(this)) {
    const int m = MoveType(target);
    if (m != kMoveSmallWater && m != kMoveWater) return kNeverSeen;
  }
  return 1.0f;
}
