/*
 * Creates emitters from checked definitions, keeps them in hash buckets by id and lets them
 * release particles over time. UpdateParticles drives it: it frees emitters that are stopped and
 * no longer referenced, advances the particles, then has each running, positioned emitter work out
 * how many to release and build a spawn for each. MoveParticleEmitter sets the positioned mark
 * that emission waits for. In a frame, moves come first, then MoveParticlesWithEmitters, then
 * UpdateParticles, which clears the moved marks. Stopping lets stream particles live out, while
 * destroying removes them at once.
 */
#include "render/ParticleEmitter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/ConstAnim.h"
#include "render/CrTextureCache.h"
#include "render/Particle.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// A long frame releases only the particles of its last seconds.
constexpr float kMaxParticleAge = 4.0f;
// Bound of the counts worked out from times: room left for the sums that follow.
constexpr int kHalfInt = INT_MAX / 2;

// The chains run through ParticleEmitter::next. The bucket index is id & (EMITTER_BUCKETS - 1),
// which needs a power of two to reach all buckets.
struct Registry {
  ParticleEmitter* buckets[EMITTER_BUCKETS] = {};
  int next_id = 0;
  char particle_dir[260] = {};
};

Registry& Reg() {
  static Registry r;
  return r;
}

bool Registered(int id) {
  for (ParticleEmitter* e = Reg().buckets[id & (EMITTER_BUCKETS - 1)]; e; e = e->next)
    if (e->id == id) return true;
  return false;
}

// Ids count up from 1 and go back to 1 after INT_MAX, passing over those still in use. 0 and -1
// are not handed out, so -1 can mean a refused emitter.
int NewId() {
  Registry& r = Reg();
  do {
    r.next_id = r.next_id == INT_MAX ? 1 : r.next_id + 1;
  } while (Registered(r.next_id));
  return r.next_id;
}

void Append(ParticleEmitter* e) {
  ParticleEmitter** at = &Reg().buckets[e->id & (EMITTER_BUCKETS - 1)];
  while (*at) at = &(*at)->next;
  *at = e;
}

void Unlink(ParticleEmitter* e) {
  for (ParticleEmitter** at = &Reg().buckets[e->id & (EMITTER_BUCKETS - 1)]; *at; at = &(*at)->next)
    if (*at == e) {
      *at = e->next;
      e->next = nullptr;
      return;
    }
}

// Every entry's keys must lie inside the key table: particles walk them without checks.
bool EntriesValid(const ParticleParamEntry* entries, int entryCount, int keyCount) {
  for (int i = 0; i < entryCount; ++i) {
    const ParticleParamEntry& p = entries[i];
    if (p.count < 1 || int(p.first) + int(p.count) > keyCount) {
      LogGeneral("CreateParticleEmitter: entry %d uses keys %d..%d of %d, emitter refused\n", i, int(p.first),
                 int(p.first) + int(p.count) - 1, keyCount);
      return false;
    }
  }
  return true;
}

// Numbers that are not finite have no meaning in a definition and reach integer conversions
// (colour steps, alpha, counts): such a definition is refused.
bool NumbersFinite(const ParticleEmitterParams& p, const ParticleParamEntry* entries, int entryCount,
                   const ParticleKey* keys) {
  const float* fields[] = {&p.mode_value,  &p.duration,    &p.start_delay, &p.rate,        &p.direction.x,
                           &p.direction.y, &p.direction.z, &p.axis_a.x,    &p.axis_a.y,    &p.axis_a.z,
                           &p.axis_b.x,    &p.axis_b.y,    &p.axis_b.z,    &p.position.x,  &p.position.y,
                           &p.position.z,  &p.extent_a,    &p.extent_b,    &p.spread_a,    &p.spread_b,
                           &p.spin_step,   &p.spin_random, &p.frame_time,  &p.lifetime,    &p.lifetime_random};
  for (const float* f : fields)
    if (!std::isfinite(*f)) {
      LogGeneral("CreateParticleEmitter: parameter at offset %d is not a finite number, emitter refused\n",
                 int(reinterpret_cast<const char*>(f) - reinterpret_cast<const char*>(&p)));
      return false;
    }
  for (int i = 0; i < entryCount; ++i) {
    const ParticleParamEntry& e = entries[i];
    // Unknown types are never evaluated; colours and switches hold bits, not floats.
    if (e.type >= PARTICLE_PARAM_TYPES) continue;
    const bool floats = e.type != 0 && e.type != 8 && e.type != 11 && e.type != 12;
    for (int k = e.first; k < e.first + e.count; ++k)
      if (!std::isfinite(keys[k].time) || (floats && !std::isfinite(keys[k].fvalue()))) {
        LogGeneral("CreateParticleEmitter: key %d of entry %d is not a finite number, emitter refused\n", k, i);
        return false;
      } else if (floats && std::fabs(keys[k].fvalue()) > kEmitterMaxKeyValue) {
        LogGeneral("CreateParticleEmitter: key %d of entry %d is %g, out of range, emitter refused\n", k, i,
                   double(keys[k].fvalue()));
        return false;
      }
  }
  return true;
}

// Takes one reference off, once, however often it is called; particles count for the others. The
// single particle is marked dead here but keeps its reference until UpdateAllParticles deletes it.
void Stop(ParticleEmitter* e) {
  if (!e->stopped()) --e->references;
  e->state |= 1;
  if (e->single) {
    e->single->state |= PARTICLE_DEAD;
    e->single = nullptr;
  }
}

// A cycle is over: mode 1 waits for its repeat delay, any other mode stops.
int EndCycle(ParticleEmitter* e, float t) {
  // Both ways return 0, which CountToRelease passes on as nothing to release. If the cycle ends at
  // 10 with mode_value 3, StartDelayOver holds emission back until 13.
  if (e->params.mode == EMITTER_MODE_REPEAT && e->params.mode_value > 0.0f) {
    e->elapsed = 0.0f;
    e->cycle_start = e->last_emission = t;
    e->emitted = 0;
    e->pending_delay = e->params.mode_value;
    return 0;
  }
  Stop(e);
  return 0;
}

bool StartDelayOver(ParticleEmitter* e, float t) {
  if (e->stopped()) return false;
  if (e->pending_delay > 0.0f) {
    if (t - e->cycle_start < e->pending_delay) return false;
    e->first_emission = 1;
    // The cycle starts at the moment the delay ran out, not at the frame that noticed it: start 10
    // and delay 2 give 12 even when t is 12.3.
    e->cycle_start = e->last_emission = e->cycle_start + e->pending_delay;
    e->elapsed = 0.0f;
    e->pending_delay = 0.0f;
  }
  return true;
}

// Duration and count together spread the count over the duration; otherwise the rate decides, with
// count as a cap. A result of 0 without a cycle end leaves last_emission alone, so elapsed grows
// until a whole particle is due.
int CountToRelease(ParticleEmitter* e, float t) {
  const float D = e->params.duration, R = e->params.rate;
  const int N = e->params.count;
  int n = 0;
  if (D > 0.0f && t - e->cycle_start >= D) {
    // Time is up with particles still owed: they go out in one batch, 2 if 8 of 10 were released,
    // and the next call ends the cycle.
    if (N > 0 && e->emitted < N) {
      int rest = N - e->emitted;
      e->emitted = N;
      return rest;
    }
    return EndCycle(e, t);
  }
  if (D > 0.0f && N > 0) {
    if (e->emitted >= N) return EndCycle(e, t);
    // With count 9 and duration 5, an elapsed second gives 10 * 1 / 5 = 2 particles.
    n = TruncToRange(float(N + 1) * e->elapsed / D, -kHalfInt, kHalfInt);
    n = std::min(n, N - e->emitted);
    e->emitted += n;
  } else if (R > 0.0f) {
    n = TruncToRange(e->elapsed * R, -kHalfInt, kHalfInt);
    if (N > 0) {
      if (e->emitted >= N) return EndCycle(e, t);
      n = std::min(n, N - e->emitted);
      e->emitted += n;
    }
  }
  if (n > 0) {
    e->last_emission = t;
    return n;
  }
  // The first particle of a cycle comes at once instead of after a full interval.
  if (e->first_emission) {
    e->first_emission = 0;
    e->emitted += 1;
    return 1;
  }
  return 0;
}

float SpreadAngle(ParticleEmitter* e, float S) {
  const int mode = e->params.mode;
  if (mode == EMITTER_MODE_SWEEP) {
    float v = e->sweep_angle + e->sweep_step;
    if (e->sweep_step >= 0.0f) {
      // The sweep jumps to the other end: with S 30 and step 20, an angle of 20 is followed by
      // -30.
      if (v > S) v = -S;
    } else if (v < -S) {
      v = S;
    }
    return e->sweep_angle = v;
  }
  if (mode == EMITTER_MODE_PINGPONG) {
    float v = e->sweep_angle + e->sweep_step;
    if (e->sweep_step > 0.0f) {
      if (v > S) {
        // The direction turns round at the limit: with S 30 and step 20, an angle of 20 is
        // followed by 10 and then -10.
        e->sweep_step = -e->sweep_step;
        v = S - std::fabs(e->sweep_step);
      }
    } else if (v < -S) {
      e->sweep_step = -e->sweep_step;
      v = -S + std::fabs(e->sweep_step);
    }
    return e->sweep_angle = v;
  }
  return RandomSpread(S);
}

// A walk over W, X, -W and -X by r degrees.
Vec3 Blend(const Vec3& W, const Vec3& X, float r) {
  // Blends along straight lines between the four directions, so 45 gives the midpoint of W and X.
  // Such a point is in general not of unit length, which is why MakeSpawn normalizes the result.
  Vec3 out, mW, mX, d;
  mW.Negate(&W);
  mX.Negate(&X);
  if (r >= 0.0f && r <= 90.0f) return *out.Add(&W, d.Scale(d.Subtract(&X, &W), r / 90.0f));
  if (r > 90.0f) return *out.Add(&X, d.Scale(d.Subtract(&mW, &X), (r - 90.0f) / 90.0f));
  if (r >= -90.0f) return *out.Add(&W, d.Scale(d.Subtract(&mX, &W), -r / 90.0f));
  return *out.Add(&mX, d.Scale(d.Subtract(&X, &W), (-r - 90.0f) / 90.0f));
}

ParticleSpawn MakeSpawn(ParticleEmitter* e) {
  const ParticleEmitterParams& p = e->params;
  ParticleSpawn s;
  s.position = e->position;
  // Both extents are needed to spread positions over an area centred on the emitter; an extent of
  // 4 gives offsets of less than 2 axis lengths either way.
  if (p.extent_a > 0.0f && p.extent_b > 0.0f) {
    const float a = RandomSpread(p.extent_a * 0.5f), b = RandomSpread(p.extent_b * 0.5f);
    Vec3 da, db;
    da.Scale(&p.axis_a, a);
    db.Scale(&p.axis_b, b);
    s.position.AddAssign(&da)->AddAssign(&db);
  }
  // spin_angle carries over from particle to particle, so each starts spin_step further round than
  // the last, give or take the random part.
  float angle = e->spin_angle + p.spin_step + RandomSpread(p.spin_random);
  if (angle > kTwoPi) angle -= kTwoPi;
  e->spin_angle = s.angle = angle;
  Vec3 W = p.direction;
  bool spread = false;
  if (p.spread_a > 0.0f) {
    W = Blend(W, p.axis_a, SpreadAngle(e, p.spread_a));
    spread = true;
  }
  if (p.spread_b > 0.0f) {
    W = Blend(W, p.axis_b, SpreadAngle(e, p.spread_b));
    spread = true;
  }
  if (spread) W.Normalize();
  s.direction = W;
  return s;
}

void StreamEmission(ParticleEmitter* e, float t) {
  if (!StartDelayOver(e, t)) return;
  // Read after StartDelayOver, which may move last_emission, and before CountToRelease, which may
  // set it to t.
  const float L = e->last_emission;
  const int n = CountToRelease(e, t);
  if (n <= 0) return;
  // Births are spread evenly over the gap: from 10 to 10.4 with 4 particles they fall at 10.1,
  // 10.2, 10.3 and 10.4.
  const float step = (t - L) / float(n);
  for (int i = 1; i <= n; ++i) {
    const float birth = L + float(i) * step;
    // Made even for a particle too old to create, so sweep and spin move on by one step per
    // particle.
    ParticleSpawn s = MakeSpawn(e);
    if (t - birth < kMaxParticleAge) new Particle(birth, s, e);
  }
}

void SingleEmission(ParticleEmitter* e, float t) {
  if (!StartDelayOver(e, t)) return;
  // The test for stopped comes after this, so an emitter whose time is up makes no last particle.
  // Otherwise one is made whenever single is null, as the particle's destructor leaves it.
  if (e->params.duration > 0.0f && t - e->cycle_start >= e->params.duration) Stop(e);
  if (e->stopped() || e->single) return;
  ParticleSpawn s = MakeSpawn(e);
  e->single = new Particle(t, s, e);
}

}  // namespace

float ParticleKey::fvalue() const {
  float f;
  std::memcpy(&f, &value, 4);
  return f;
}

void ParticleKey::set_fvalue(float v) { std::memcpy(&value, &v, 4); }

// Works in hundredths: 0.5 gives k = 50, and a random 123 gives 23, so 0.23, made negative because
// 123 is odd. Below 0.01 k is 0, and the early return avoids a division by zero; the negated test
// also turns NaN into 0.
float RandomSpread(float x) {
  if (!(x > 0.0f)) return 0.0f;
  const int k = TruncToRange(100.0f * x, 0, kHalfInt);
  if (k == 0) return 0.0f;
  const int r = korv::rand_render();
  const float v = float(r % k) / 100.0f;
  return (r & 1) ? -v : v;
}

// Counts up in place, so fire09 becomes fire10. The length stays the same, and past 99 the carry
// goes into the character before: fx99 becomes fy00.
void NextFrameName(char* name) {
  for (int i = int(std::strlen(name)) - 1; i >= 0; --i) {
    if (name[i] != '9') {
      ++name[i];
      return;
    }
    name[i] = '0';
  }
}

// Returns the new id, or -1 when refused. The input is copied, so the caller's arrays may go
// afterwards. EntriesValid has to pass before NumbersFinite, which reads the keys through those
// ranges without a bound of its own.
int CreateParticleEmitter(float startTime, const ParticleEmitterParams* params, const ParticleParamEntry* entries,
                          int entryCount, const ParticleKey* keys, int keyCount) {
  if (!params || !entries || !keys || entryCount <= 0 || keyCount <= 0) return -1;
  if (!EntriesValid(entries, entryCount, keyCount)) return -1;
  if (!NumbersFinite(*params, entries, entryCount, keys)) return -1;
  if (params->count > kEmitterMaxCount || params->rate > kEmitterMaxRate) {
    LogGeneral("CreateParticleEmitter: %d particles at %g per second, more than %d at %g, emitter refused\n",
               params->count, double(params->rate), kEmitterMaxCount, double(kEmitterMaxRate));
    return -1;
  }
  auto* e = new ParticleEmitter;
  e->params = *params;
  // Names from a file need not be terminated.
  e->params.texture_name[sizeof e->params.texture_name - 1] = 0;
  e->params.texture_folder[sizeof e->params.texture_folder - 1] = 0;
  e->entries.assign(entries, entries + entryCount);
  e->entry_count = entryCount;
  e->keys.assign(keys, keys + keyCount);
  e->key_count = keyCount;
  e->base_direction = params->direction;
  e->position = params->position;
  e->sweep_step = params->mode_value;
  e->pending_delay = params->start_delay > 0.0f ? params->start_delay : 0.0f;
  e->cycle_start = e->last_emission = startTime;

  int frames = e->params.frame_count;
  if (frames > EMITTER_MAX_FRAMES) {
    LogGeneral("CreateParticleEmitter: %d texture frames, only %d loaded\n", frames, int(EMITTER_MAX_FRAMES));
    frames = EMITTER_MAX_FRAMES;
  }
  if (frames > 0) {
    char folder[sizeof Reg().particle_dir + 80];
    std::snprintf(folder, sizeof folder, "%s\\%s", Reg().particle_dir, e->params.texture_folder);
    char name[sizeof e->params.texture_name];
    std::memcpy(name, e->params.texture_name, sizeof name);
    e->frames.resize(size_t(frames));
    for (int f = 0; f < frames; ++f) {
      e->frames[size_t(f)] = crTGet(folder, name, 1);
      NextFrameName(name);
    }
  }
  e->id = NewId();
  Append(e);
  return e->id;
}

int CreateNodeEmitter(float startTime, const EmitterNodeRecord* node) {
  if (!node || node->entry_count <= 0 || node->key_count <= 0) return -1;
  // The counts and the byte blocks come separately, so the blocks must be large enough for the
  // counts before anything is copied. memcpy also spares the raw bytes from having to be aligned
  // for these types.
  if (node->entries.size() < size_t(node->entry_count) * sizeof(ParticleParamEntry) ||
      node->keys.size() < size_t(node->key_count) * sizeof(ParticleKey))
    return -1;
  ParticleEmitterParams params;
  std::memcpy(&params, node->params, sizeof params);
  std::vector<ParticleParamEntry> entries(size_t(node->entry_count));
  std::memcpy(entries.data(), node->entries.data(), entries.size() * sizeof(ParticleParamEntry));
  std::vector<ParticleKey> keys(size_t(node->key_count));
  std::memcpy(keys.data(), node->keys.data(), keys.size() * sizeof(ParticleKey));
  return CreateParticleEmitter(startTime, &params, entries.data(), node->entry_count, keys.data(), node->key_count);
}

void DestroyParticleEmitter(int id) {
  ParticleEmitter* e = FindParticleEmitter(id);
  if (!e) return;
  // Particles point at their emitter: they go first.
  DestroyParticlesOf(e);
  Unlink(e);
  delete e;
}

// Any int may be passed: the mask keeps even -1 inside the table, and an unknown id gives null.
ParticleEmitter* FindParticleEmitter(int id) {
  for (ParticleEmitter* e = Reg().buckets[id & (EMITTER_BUCKETS - 1)]; e; e = e->next)
    if (e->id == id) return e;
  return nullptr;
}

int ParticleEmitterExists(int id) { return FindParticleEmitter(id) ? 1 : 0; }

void StopParticleEmitter(int id) {
  if (ParticleEmitter* e = FindParticleEmitter(id)) Stop(e);
}

void SetParticleEmitterVisible(int id, uint8_t visible) {
  if (ParticleEmitter* e = FindParticleEmitter(id)) e->visible = visible;
}

uint8_t IsParticleEmitterVisible(int id) {
  ParticleEmitter* e = FindParticleEmitter(id);
  return e ? e->visible : 0;
}

void MoveParticleEmitter(int id, float x, float y, float z) {
  ParticleEmitter* e = FindParticleEmitter(id);
  if (!e) return;
  e->positioned = 1;
  e->moved = 0;
  // A delta is recorded just for a shift over 0.01 on some axis. It replaces the one before, so
  // MoveParticlesWithEmitters has to run between two moves for both to count.
  if (e->params.flags & EMITTER_MOVING) {
    Vec3 to = {x, y, z}, d;
    d.Subtract(&to, &e->position);
    if (std::fabs(d.x) > 0.01f || std::fabs(d.y) > 0.01f || std::fabs(d.z) > 0.01f) {
      e->moved = 1;
      e->move_delta = d;
    }
  }
  e->position.Set(x, y, z);
}

int ParticleEmitterFlag4(int id) {
  ParticleEmitter* e = FindParticleEmitter(id);
  return e && (e->params.flags & EMITTER_FOLLOWS_NODE) ? 1 : 0;
}

int EmitterNodeFlag80(const EmitterNodeRecord* node) {
  if (!node) return 0;
  uint32_t flags;
  // Relies on the flags being the first four bytes of the params block.
  std::memcpy(&flags, node->params, 4);
  return (flags & EMITTER_REDUCED_STATE) ? 1 : 0;
}

float EmitterNodeDelay(const EmitterNodeRecord* node) {
  if (!node) return -1.0f;
  float duration;
  std::memcpy(&duration, node->params + offsetof(ParticleEmitterParams, duration), 4);
  return duration > 0.0f ? duration : -1.0f;
}

// The shift goes into base_position because Update rebuilds the drawn position of stream particles
// from it.
void MoveParticlesWithEmitters() {
  for (Particle* p = GetParticleList(); p; p = p->next)
    if (p->emitter && p->emitter->moved) p->base_position.AddAssign(&p->emitter->move_delta);
}

void UpdateParticles(float t) {
  Registry& r = Reg();
  for (ParticleEmitter*& head : r.buckets)
    for (ParticleEmitter** at = &head; *at;) {
      ParticleEmitter* e = *at;
      // Particles hold plain pointers to the emitter, so a stopped one stays until the last of
      // them has gone.
      if (e->stopped() && e->references <= 0) {
        *at = e->next;
        delete e;
      } else {
        at = &e->next;
      }
    }
  UpdateAllParticles(t);
  for (ParticleEmitter* head : r.buckets)
    for (ParticleEmitter* e = head; e; e = e->next) {
      e->moved = 0;
      if (e->stopped() || !e->positioned) continue;
      // Measured from the last release, not the last frame, so short frames add up.
      e->elapsed = t - e->last_emission;
      switch (e->params.type) {
        case EMITTER_STREAM:
          StreamEmission(e, t);
          break;
        case EMITTER_SINGLE:
          SingleEmission(e, t);
          break;
        default:
          LogGeneral("Uknown particle emitter type: %d\n", e->params.type);
          break;
      }
    }
}

// Particles go first because their destructors write to the emitter.
void DestroyAllParticleEmitters() {
  DestroyAllParticles();
  for (ParticleEmitter*& head : Reg().buckets) {
    while (head) {
      ParticleEmitter* e = head;
      head = e->next;
      delete e;
    }
  }
}

void SetParticleDir(const char* path) {
  char* dir = Reg().particle_dir;
  std::snprintf(dir, sizeof Reg().particle_dir, "%s", path ? path : "");
  size_t n = std::strlen(dir);
  // CreateParticleEmitter puts its own backslash after the directory, so one at the end is
  // dropped.
  if (n > 0 && dir[n - 1] == '\\') dir[n - 1] = 0;
}

const char* GetParticleDir() { return Reg().particle_dir; }

ParticleEmitter* GetEmitterBucket(int bucket) {
  return bucket >= 0 && bucket < EMITTER_BUCKETS ? Reg().buckets[bucket] : nullptr;
}
