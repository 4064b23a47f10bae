#pragma once
// Sources of particles: emitters defined by the emitter nodes of models, registered by id, and
// the per-frame rules for how many particles each releases, where, which way and when.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/CrFrame.h"
#include "render/ParticleServices.h"
#include "services/Vec3.h"

struct EmitterNodeRecord;
struct Particle;

// flags
constexpr uint32_t EMITTER_FOLLOWS_NODE = 1u << 2;
constexpr uint32_t EMITTER_ORIENTED = 1u << 3;
constexpr uint32_t EMITTER_WIND = 1u << 4;
constexpr uint32_t EMITTER_LOOP = 1u << 5;
constexpr uint32_t EMITTER_FLAG40 = 1u << 6;
constexpr uint32_t EMITTER_REDUCED_STATE = 1u << 7;
constexpr uint32_t EMITTER_MOVING = 1u << 8;
constexpr uint32_t EMITTER_SHIFTED = 1u << 9;
enum { EMITTER_STREAM = 0, EMITTER_SINGLE = 1 };
enum { EMITTER_MODE_REPEAT = 1, EMITTER_MODE_SWEEP = 2, EMITTER_MODE_PINGPONG = 3 };

// The parameter block of an emitter node (chunk 1536), little-endian, 280 bytes.
struct ParticleEmitterParams {
  uint32_t flags;
  int32_t type;
  int32_t mode;
  float mode_value;
  float duration;
  float start_delay;
  float rate;
  int32_t count;
  Vec3 direction;
  Vec3 axis_a;
  Vec3 axis_b;
  Vec3 position;
  float extent_a, extent_b;
  float spread_a, spread_b;
  float spin_step, spin_random;
  char texture_name[16];
  char texture_folder[64];
  int32_t frame_count;
  float frame_time;
  float lifetime, lifetime_random;
  uint32_t src_blend, dst_blend;
  uint32_t unused0;
  int32_t kind;
  uint8_t unused1[64];
};
static_assert(sizeof(ParticleEmitterParams) == 280);
static_assert(offsetof(ParticleEmitterParams, texture_name) == 104);
static_assert(offsetof(ParticleEmitterParams, frame_count) == 184);
static_assert(offsetof(ParticleEmitterParams, kind) == 212);

// Chunk 1537: one keyed parameter of the particles.
struct ParticleParamEntry {
  uint32_t type;
  uint8_t first;
  uint8_t count;
  uint8_t cursor;
  uint8_t pad;
};
static_assert(sizeof(ParticleParamEntry) == 8);

// Chunk 1538: time (normalised age), value (f32, 0x00RRGGBB or a switch) and random part.
struct ParticleKey {
  float time;
  uint32_t value;
  float random;

  float fvalue() const;
  void set_fvalue(float v);
};
static_assert(sizeof(ParticleKey) == 12);

struct ParticleSpawn {
  Vec3 position;
  Vec3 direction;
  float angle;
};

class ParticleEmitter {
 public:
  virtual ~ParticleEmitter() = default;

  std::vector<TextureSlot> frames;  // one per texture frame, empty without texture
  ParticleEmitterParams params = {};
  std::vector<ParticleParamEntry> entries;
  int entry_count = 0;
  std::vector<ParticleKey> keys;
  int key_count = 0;
  int id = 0;
  ParticleEmitter* next = nullptr;
  uint32_t state = 0;  // bit 0: stopped
  Particle* single = nullptr;
  uint8_t positioned = 0;
  uint8_t visible = 1;
  Vec3 base_direction = {0, 0, 0};
  int references = 1;
  int first_emission = 1;
  float pending_delay = 0.0f;
  float spin_angle = 0.0f;
  Vec3 position = {0, 0, 0};
  int emitted = 0;
  float sweep_step = 0.0f;
  float sweep_angle = 0.0f;
  float last_emission = 0.0f;
  float cycle_start = 0.0f;
  float elapsed = 0.0f;
  uint8_t moved = 0;
  Vec3 move_delta = {0, 0, 0};

  bool stopped() const { return (state & 1) != 0; }
};

enum { EMITTER_BUCKETS = 128, EMITTER_MAX_FRAMES = 1000 };
// Beyond these a definition is damaged: one frame would release millions of particles.
constexpr int32_t kEmitterMaxCount = 100000;
constexpr float kEmitterMaxRate = 10000.0f;
// No effect keys a size, speed or alpha anywhere near this; a larger one is a damaged file.
constexpr float kEmitterMaxKeyValue = 1.0e9f;

int CreateNodeEmitter(float startTime, const EmitterNodeRecord* node);
int CreateParticleEmitter(float startTime, const ParticleEmitterParams* params, const ParticleParamEntry* entries,
                          int entryCount, const ParticleKey* keys, int keyCount);
// Removes the emitter at once; its living particles go with it.
void DestroyParticleEmitter(int id);
ParticleEmitter* FindParticleEmitter(int id);
int ParticleEmitterExists(int id);
void StopParticleEmitter(int id);
void SetParticleEmitterVisible(int id, uint8_t visible);
uint8_t IsParticleEmitterVisible(int id);
void MoveParticleEmitter(int id, float x, float y, float z);
int ParticleEmitterFlag4(int id);
int EmitterNodeFlag80(const EmitterNodeRecord* node);
float EmitterNodeDelay(const EmitterNodeRecord* node);
void MoveParticlesWithEmitters();
void DestroyAllParticleEmitters();
void SetParticleDir(const char* path);
const char* GetParticleDir();
// The first emitter of a bucket (tests, the frame's placement walk).
ParticleEmitter* GetEmitterBucket(int bucket);

// A random value in (-x, x) in steps of 0.01 from the project's rand(); 0 for x below 0.01.
float RandomSpread(float x);
// The next texture frame name: the decimal number at the end of the name counts up by one.
void NextFrameName(char* name);
