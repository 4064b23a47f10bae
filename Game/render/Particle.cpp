/*
 * Keeps the live particles in one linked list and carries each through its life. The constructor
 * links a particle in, copies its emitter's keyed parameters and runs a first Update, so its
 * values are set at once. Update turns age into a fraction of the lifetime, reads the keys there,
 * then applies wind, motion, texture frame and light in that order. UpdateAllParticles drives this
 * in short steps and deletes what an earlier pass marked dead. A particle holds a plain pointer to
 * its emitter and counts in its references, so the emitter must outlive it.
 */
#include "render/Particle.h"

#include <algorithm>
#include <cmath>

#include "services/CLogManager.h"
#include "services/NumberUtils.h"

Vec3 theWindDirection = {1.0f, 0.0f, 0.0f};
float theWindStrength = 0.0f;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSubStep = 0.1f;

Particle*& Head() {
  static Particle* head = nullptr;
  return head;
}

enum KeyKind { KEY_FLOAT, KEY_COLOUR, KEY_SWITCH };

KeyKind KindOf(uint32_t type) {
  if (type == 0 || type == 8) return KEY_COLOUR;
  if (type == 11 || type == 12) return KEY_SWITCH;
  return KEY_FLOAT;
}

// Moves v towards target by at most step.
float Approach(float v, float target, float step) {
  if (v < target) return std::min(v + step, target);
  return std::max(v - step, target);
}

void DeleteParticle(Particle* p) { delete p; }

}  // namespace

Particle* GetParticleList() { return Head(); }

Particle::Particle(float birth, const ParticleSpawn& spawn, ParticleEmitter* e) {
  next = Head();
  Head() = this;
  position = spawn.position;
  base_position = spawn.position;
  direction = spawn.direction;
  angle = spawn.angle;
  entries = e->entries;
  entry_count = e->entry_count;
  keys = e->keys;
  key_count = e->key_count;
  // The key copies belong to this particle, so a random offset drawn here stays with it for its
  // whole life. Types 0, 8 and 11 hold bits rather than floats and are left alone.
  for (ParticleParamEntry& p : entries) {
    p.cursor = p.first;
    if (p.type == 0 || p.type == 8 || p.type == 11) continue;
    for (int k = p.first; k < p.first + p.count && k < key_count; ++k) {
      ParticleKey& key = keys[size_t(k)];
      if (key.random != 0.0f) key.set_fvalue(key.fvalue() + RandomSpread(key.random));
    }
  }
  emitter = e;
  ++e->references;
  const ParticleEmitterParams& ep = e->params;
  lifetime = ep.lifetime + RandomSpread(ep.lifetime_random);
  src_blend = ep.src_blend;
  dst_blend = ep.dst_blend;
  kind = ep.kind;
  texture = e->frames.empty() ? -1 : e->frames[0];
  // Without a frame time from the emitter the frames are spread over the lifetime: 2 seconds and 8
  // frames give 0.25 each.
  if (e->frames.size() > 1) frame_time = ep.frame_time > 0.0f ? ep.frame_time : lifetime / float(e->frames.size());
  birth_time = last_update = birth;
  wind_factor = 1.0f;
  // last_update equals birth here, so dt is 0 and the keys are evaluated without any motion.
  Update(birth);
}

// Does not touch the list, so the caller unlinks the particle first. Clearing the emitter's single
// pointer lets SingleEmission make a new one.
Particle::~Particle() {
  if (lit) UnregisterPointLight(this);
  if (emitter) {
    --emitter->references;
    if (emitter->single == this) emitter->single = nullptr;
  }
}

int Particle::IsOriented() const { return emitter && (emitter->params.flags & EMITTER_ORIENTED) ? 1 : 0; }

int ParticleFlag40(const Particle* p) {
  return p && p->emitter && (p->emitter->params.flags & EMITTER_FLAG40) ? 1 : 0;
}

void ParticleHookA(int) {}
void ParticleHookB(int) {}

// Walks the cursor forward and never back, so a new loop has to reset it to first. With keys at 0,
// 0.5 and 1 and a = 0.75 it rests on the second key with f = 0.5; at a = 1 it reaches the last key
// and returns false, leaving f unset.
bool Particle::locate(ParticleParamEntry& e, float a, int* key, float* f) {
  const int last = e.first + e.count - 1;
  int c = e.cursor;
  if (e.count <= 1 || c >= last) {
    *key = e.count <= 1 ? e.first : c;
    return false;
  }
  while (keys[size_t(c)].time <= a && keys[size_t(c) + 1].time <= a) {
    ++c;
    if (c == last) {
      e.cursor = uint8_t(c);
      *key = c;
      return false;
    }
  }
  e.cursor = uint8_t(c);
  *key = c;
  const float span = keys[size_t(c) + 1].time - keys[size_t(c)].time;
  // Two keys at one time: the first holds until the time passes.
  *f = span != 0.0f ? (a - keys[size_t(c)].time) / span : 0.0f;
  return true;
}

void Particle::apply_wind() {
  // With strength 10 and factor 1 a call moves each direction component by at most 10 / 50 + 0.01
  // = 0.21 towards the wind, and speed by at most the same. A factor of 0 leaves speed as it is.
  const float W = wind_factor, S = theWindStrength;
  float step, target;
  if (W > 0.0f) {
    step = std::min(S / (kWindReference * W) + 0.01f, 1.0f);
    target = speed + (W > 1.0f ? S / W : S);
  } else {
    step = 1.0f;
    target = speed;
  }
  direction.x = Approach(direction.x, theWindDirection.x, step);
  direction.y = Approach(direction.y, theWindDirection.y, step);
  direction.z = Approach(direction.z, theWindDirection.z, step);
  speed = Approach(speed, target, step);
}

void Particle::Update(float t) {
  ParticleEmitter* e = emitter;
  if (!e) return;
  float age = t - birth_time;
  const float dt = t - last_update;
  last_update = t;
  float a = lifetime > 0.0f ? age / lifetime : 0.0f;
  const bool single = e->params.type == EMITTER_SINGLE;
  // A looping single particle starts over by shifting birth_time: with lifetime 2 and age 5 the
  // age becomes 1 and a becomes 0.5. Without the loop it holds its end values, and age 0 selects
  // the first texture frame.
  if (single && a > 1.0f) {
    if ((e->params.flags & EMITTER_LOOP) && lifetime > 0.0f) {
      age = std::fmod(age, lifetime);
      birth_time = t - age;
      for (ParticleParamEntry& p : entries) p.cursor = p.first;
      a = age / lifetime;
    } else {
      a = 1.0f;
      age = 0.0f;
    }
  }
  if (dead()) return;
  light_dirty = 0;
  if (age > lifetime && !single) {
    state |= PARTICLE_DEAD;
    return;
  }

  uint32_t newColour = color;
  float newInner = inner_radius, newOuter = outer_radius;
  bool newOn = false;
  for (ParticleParamEntry& p : entries) {
    if (p.type >= PARTICLE_PARAM_TYPES) {
      LogGeneral("Warning !!!! Unknown particle parameter !!!!\n");
      continue;
    }
    int k;
    float f = 0.0f;
    const bool between = locate(p, a, &k, &f);
    const ParticleKey& k0 = keys[size_t(k)];
    switch (KindOf(p.type)) {
      case KEY_COLOUR: {
        uint32_t c = k0.value;
        if (between) {
          const uint32_t c1 = keys[size_t(k) + 1].value;
          c = 0;
          // From 200 to 100 at f = 0.25 the step is -25 and the byte becomes 175. The unsigned sum
          // and the mask keep a borrow out of the other channels.
          for (int sh = 0; sh < 24; sh += 8) {
            const int from = int((k0.value >> sh) & 0xFF), to = int((c1 >> sh) & 0xFF);
            // Keys close in time make f huge: only the low byte of the step counts.
            c |= ((uint32_t(from) + uint32_t(TruncWrap(f * float(to - from)))) & 0xFF) << sh;
          }
        }
        if (p.type == 0)
          argb = (argb & 0xFF000000u) | (c & 0xFFFFFFu);
        else
          newColour = (color & 0xFF000000u) | (c & 0xFFFFFFu);
        break;
      }
      case KEY_SWITCH: {
        const bool on = k0.value != 0;
        if (p.type == 11)
          newOn = on;
        else
          wind_factor = on ? 1.0f : 0.0f;
        break;
      }
      case KEY_FLOAT: {
        float v = k0.fvalue();
        if (between) v += f * (keys[size_t(k) + 1].fvalue() - v);
        switch (p.type) {
          case 1:
            argb = (argb & 0xFFFFFFu) | uint32_t(TruncToRange(v * 255.0f, 0, 255)) << 24;
            break;
          case 2:
            angle = v;
            break;
          case 3:
            angle += v * dt;
            if (angle < 0.0f) angle += kTwoPi;
            angle = std::fmod(angle, kTwoPi);
            break;
          case 4:
            height = v;
            break;
          case 5:
            width = v;
            break;
          case 6:
            speed = v;
            break;
          case 7:
            fall = v;
            break;
          case 9:
            newInner = v;
            break;
          case 10:
            newOuter = v;
            break;
          case 13:
            width = height = v;
            break;
          case 14:
            if (!(hook_mask & 1)) ParticleHookA(TruncToInt(v));
            break;
          case 15:
            if (!(hook_mask & 2)) ParticleHookB(TruncToInt(v));
            break;
          default:
            break;
        }
        break;
      }
    }
  }
  if (newColour != color || newInner != inner_radius || newOuter != outer_radius || newOn != (lit != 0))
    light_dirty = 1;
  // A changed light is taken out while its old colour and radii are still in place and, if still
  // on, registered again at the end of Update.
  if (lit && (light_dirty || !newOn)) {
    UnregisterPointLight(this);
    lit = 0;
  }
  color = newColour;
  inner_radius = newInner;
  outer_radius = newOuter;

  if (e->params.flags & EMITTER_WIND) apply_wind();

  if (single) {
    if (position.x != e->position.x || position.y != e->position.y || position.z != e->position.z) {
      position = e->position;
      light_dirty = 1;
    }
  } else {
    if (speed != 0.0f) {
      Vec3 d;
      base_position.AddAssign(d.Scale(&direction, speed * dt));
      light_dirty = 1;
    }
    if (fall != 0.0f) {
      base_position.y -= fall * dt;
      light_dirty = 1;
    }
    // The drawn position is rebuilt from base_position at each update, so the half-height shift
    // below does not add up over time.
    position = base_position;
    if (e->params.flags & EMITTER_SHIFTED) {
      Vec3 d;
      position.AddAssign(d.Scale(&direction, height * 0.5f));
    }
  }

  const int frames = int(e->frames.size());
  if (frames > 1) {
    // A zero lifetime spreads the frames over nothing: the first frame shows.
    frame = frame_time > 0.0f ? TruncToRange(age / frame_time, -1000000000, 1000000000) : 0;
    // When the frames are spread over the lifetime, an age equal to the lifetime gives an index
    // one past the end; the clamp shows the last frame there instead of wrapping to the first.
    if (e->params.frame_time == 0.0f) frame = std::min(frame, frames - 1);
    frame %= frames;
    if (frame < 0) frame += frames;
    texture = e->frames[size_t(frame)];
  }

  if (!lit && newOn && light_dirty) {
    lit = 1;
    RegisterPointLight(this);
  }
  visible = e->visible;
}

void UpdateAllParticles(float t) {
  // Freeing comes first, so a particle marked dead below stays in the list, and counts for its
  // emitter, until the next call.
  for (Particle** at = &Head(); *at;) {
    Particle* p = *at;
    if (p->dead()) {
      *at = p->next;
      DeleteParticle(p);
    } else {
      at = &p->next;
    }
  }
  for (Particle* p = Head(); p; p = p->next) {
    float c = p->last_update;
    // Long frames are cut into steps of 0.1: from 1.0 to 1.25 Update runs at 1.0, 1.1 and 1.25,
    // the first with dt 0.
    while (t - c > kSubStep) {
      p->Update(c);
      c += kSubStep;
    }
    p->Update(t);
  }
}

void DestroyAllParticles() {
  while (Particle* p = Head()) {
    Head() = p->next;
    DeleteParticle(p);
  }
}

void DestroyParticlesOf(const ParticleEmitter* emitter) {
  for (Particle** at = &Head(); *at;) {
    Particle* p = *at;
    if (p->emitter == emitter) {
      *at = p->next;
      DeleteParticle(p);
    } else {
      at = &p->next;
    }
  }
}

int GetParticleCount() {
  int n = 0;
  for (Particle* p = Head(); p; p = p->next) ++n;
  return n;
}
