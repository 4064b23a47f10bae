#pragma once
// Rays (beams between two endpoints, fourteen looks) and fractal figures (chaos-game sprite
// clouds) registered with the grid.
#include <cstdint>
#include <vector>

#include "services/Matrix4.h"
#include "services/Vec3.h"

class Entity;

// Kind 1 a drifting point, kind 2 a point on a game object; any other the origin.
struct RayEndpoint {
  int32_t kind = 0;
  union {
    struct {
      float x, y, z, amplitude;
    } point;
    struct {
      Entity* entity;
      int32_t node;  // -1: the entity's target point
      float cached[3];
      float refresh;  // next refresh time; -1 follows every frame
      uint32_t flags;
    } object;
    uint32_t words[7];
  };
  RayEndpoint() : words{} {}

  // A fixed world point.
  static RayEndpoint AtPoint(const Vec3& p) {
    RayEndpoint e;
    e.kind = 1;
    e.point = {p.x, p.y, p.z, 0.0f};
    return e;
  }
  // A model node the ray follows every frame.
  static RayEndpoint OnNode(Entity* unit, int node);
};
constexpr uint32_t kRayFollow = 1u << 0;
constexpr uint32_t kRayResolveOnce = 1u << 1;

inline RayEndpoint RayEndpoint::OnNode(Entity* unit, int node) {
  RayEndpoint e;
  e.kind = 2;
  e.object.entity = unit;
  e.object.node = node;
  e.object.refresh = -1.0f;
  e.object.flags = kRayFollow;
  return e;
}

struct GridRay {
  GridRay* next = nullptr;
  RayEndpoint a, b;
  float p1 = 0.0f, p2 = 1.0f, p3 = 1.0f;
  uint32_t colour = 0;
  int32_t type = 0;
  float end = -1.0f;
  float start = 0.0f;
  uint8_t reverse_scroll = 0;  // the energy net turns a beam toward its consumer
  uint8_t alpha = 255;         // an energy beam dims while the net lacks energy
  uint32_t identity = 0;  // seeds the ray's pseudo-random shapes
};

// Player colours 0xRRGGBB by owner index.
uint32_t RayPlayerColour(int owner);

// One transform of a fractal file: the position and colour maps in row-vector form.
struct FractalTransform {
  Matrix4 position;
  Matrix4 colour;
};

struct GridFractal {
  GridFractal* next = nullptr;
  std::vector<FractalTransform> a, b;
  int32_t count = 0;
  float duration = 0.0f;
  float start = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float decay = -1.0f;
  uint32_t identity = 0;  // the chaos game's first selector
};

// The most transforms a fractal file may hold.
constexpr int kFractalMaxEntries = 4096;

// The fractal bolt's displacement of a type 6..9 ray: D[0..2^type] from the seed; D[0] and the last
// stay 0.
void RayBoltDisplacement(int type, float p3, uint32_t seed, float* out);
