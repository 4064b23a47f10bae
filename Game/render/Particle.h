#pragma once
// One short-lived element of an effect: its own copy of the emitter's keyed parameters, evaluated
// over its normalised age, its motion with speed, fall and wind, and an optional point light.
#include <cstdint>
#include <vector>

#include "render/CrFrame.h"
#include "render/ParticleEmitter.h"
#include "render/VertexLighting.h"

constexpr uint32_t PARTICLE_DEAD = 1u;
enum { PARTICLE_PARAM_TYPES = 16 };

// The light cache (PointLight: position, radii squared, falloff, colour) and the square of cells
// are filled by Grid::add_light while the light is registered.
struct Particle : PointLight {
  // A bare light outside the particle list, without an emitter.
  Particle() = default;
  Particle(float birth, const ParticleSpawn& spawn, ParticleEmitter* emitter);
  virtual ~Particle();
  Particle(const Particle&) = delete;
  Particle& operator=(const Particle&) = delete;

  void Update(float t);
  Vec3 GetDirection() const { return direction; }
  int IsOriented() const;

  // PointLight::position is where the particle is drawn and lights from.
  uint32_t argb = 0xFFFFFFFFu;  // the drawn colour
  float angle = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  TextureSlot texture = -1;
  int kind = 0;
  uint32_t src_blend = 0, dst_blend = 0;
  float inner_radius = 0.0f;
  float outer_radius = 0.0f;
  uint32_t color = 0;  // light colour 0x00RRGGBB
  uint32_t cell_x = 0, cell_y = 0, cell_n = 0;
  uint8_t visible = 0;
  float lifetime = 0.0f;
  Vec3 direction = {0, 0, 0};
  uint32_t state = 0;
  Vec3 base_position = {0, 0, 0};
  float speed = 0.0f;
  float fall = 0.0f;
  float wind_factor = 1.0f;
  uint8_t light_dirty = 0;
  uint8_t lit = 0;
  int frame = 0;
  float frame_time = 0.0f;
  uint32_t hook_mask = 0;
  Particle* next = nullptr;
  ParticleEmitter* emitter = nullptr;
  std::vector<ParticleParamEntry> entries;
  int entry_count = 0;
  std::vector<ParticleKey> keys;
  int key_count = 0;
  float birth_time = 0.0f;
  float last_update = 0.0f;

  bool dead() const { return (state & PARTICLE_DEAD) != 0; }

 private:
  // The key the entry's cursor rests on at time a, and the fraction towards the next key; false
  // when the value is taken whole from that key.
  bool locate(ParticleParamEntry& e, float a, int* key, float* f);
  void apply_wind();
};

// The wind that particles with wind drift obey; written by the weather.
extern Vec3 theWindDirection;
extern float theWindStrength;
constexpr float kWindReference = 50.0f;

// theParticleList: newest first.
Particle* GetParticleList();
void UpdateAllParticles(float t);
void DestroyAllParticles();
// Deletes the particles of one emitter (its removal).
void DestroyParticlesOf(const ParticleEmitter* emitter);
int GetParticleCount();
void DrawParticles();
int ParticleFlag40(const Particle* p);
void ParticleHookA(int value);
void ParticleHookB(int value);

// Without a class of its own to create: kept for the effect hooks.
class ParticleHookObject {
 public:
  virtual ~ParticleHookObject() = default;
};
