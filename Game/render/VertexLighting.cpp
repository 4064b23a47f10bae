/*
 * Computes packed vertex colours from ambient light, the sun and nearby point lights, and finds
 * those lights through the cells of the terrain grid. The lighting functions sum into three floats
 * and clamp only when packing, so intermediate values may exceed 1. Lights must be registered with
 * the grid before gathering can return them, and the gathered array is what the point-light
 * functions take.
 */
#include "render/VertexLighting.h"

#include <algorithm>
#include <cmath>

#include "render/MapEnvironment.h"
#include "render/Particle.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"

namespace {

void AddSun(float* c, float d, const float* diffuse) {
  const MapEnvironment& env = theMapEnvironment();
  for (int k = 0; k < 3; ++k) c[k] += d * env.surface_diffuse[k] * diffuse[k] * env.sun_light[k];
}

// Weights each light by squared distance, which avoids a square root: full inside the inner
// radius, falling to 0 at the outer one. The vertex normal plays no part.
void AddPoints(float* c, const Vec3* p, const PointLight* const* lights, int count) {
  for (int i = 0; i < count; ++i) {
    const PointLight* l = lights[i];
    Vec3 d;
    d.Subtract(p, &l->position);
    float s = d.LengthSquared();
    if (s > l->outer_sq) continue;
    float w = s < l->inner_sq ? 1.0f : (l->outer_sq - s) * l->falloff;
    for (int k = 0; k < 3; ++k) c[k] += l->colour[k] * w;
  }
}

uint32_t Pack(const float* c) {
  uint32_t out = 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    float v = c[k] * 255.0f;
    // Clamps before converting, since a float outside the integer's range must not be cast;
    // fractions are dropped, so 0.5 becomes 127.
    uint32_t b = v >= 255.0f ? 255u : v > 0.0f ? uint32_t(v) : 0u;
    out |= b << (16 - 8 * k);
  }
  return out;
}

}  // namespace

void PointLight::set_radii(float inner, float outer) {
  inner_sq = inner * inner;
  outer_sq = outer * outer;
  // With radii 10 and 20 this is 1/300, so a light at distance 15 has weight (400 - 225) / 300,
  // about 0.58. Equal radii give 0 instead of a division by zero.
  falloff = outer_sq > inner_sq ? 1.0f / (outer_sq - inner_sq) : 0.0f;
}

uint32_t LightVertexSun(const Vec3* n, uint32_t* out) {
  const MapEnvironment& env = theMapEnvironment();
  float c[3] = {env.surface_ambient[0], env.surface_ambient[1], env.surface_ambient[2]};
  float d = n->Dot(&env.sun_dir);
  const float one[3] = {1.0f, 1.0f, 1.0f};
  if (d > 0.0f) AddSun(c, d, one);
  return *out = Pack(c);
}

static bool SnowTexturesActive() { return theGrid && theGrid->get_snow_textures(); }

uint32_t LightVertexPoints(const Vec3* n, const Vec3* p, uint32_t* out,
                           const PointLight* const* lights, int count, const float* tint) {
  const MapEnvironment& env = theMapEnvironment();
  float c[3] = {env.surface_ambient[0], env.surface_ambient[1], env.surface_ambient[2]};
  const float one[3] = {1.0f, 1.0f, 1.0f};
  float d = n->Dot(&env.sun_dir);
  if (env.daylight > 0.1f && d > 0.0f) AddSun(c, d, one);
  // A negative first component switches the tint off, as a null pointer does.
  if (tint && tint[0] >= 0.0f)
    for (int k = 0; k < 3; ++k) c[k] *= tint[k];
  // Replaces ambient and sun light by their grey mean with the third channel raised by half. Point
  // lights are added afterwards and so keep their own colour, untouched by tint or snow.
  if (SnowTexturesActive()) {
    float m = (c[0] + c[1] + c[2]) * 0.33333334f;
    c[0] = m;
    c[1] = m;
    c[2] = 1.5f * m;
  }
  AddPoints(c, p, lights, count);
  return *out = Pack(c);
}

uint32_t LightVertexPointsObject(const Vec3* n, const Vec3* l, const Vec3* p, uint32_t* out,
                                 const PointLight* const* lights, int count, const float* ambient,
                                 const float* diffuse) {
  const MapEnvironment& env = theMapEnvironment();
  float c[3] = {ambient[0], ambient[1], ambient[2]};
  float d = n->Dot(l);
  if (env.daylight > 0.1f && d > 0.0f) AddSun(c, d, diffuse);
  AddPoints(c, p, lights, count);
  return *out = Pack(c);
}

void RegisterPointLight(Particle* light) {
  if (light && theGrid) theGrid->add_light(light);
}

void UnregisterPointLight(Particle* light) {
  if (light && theGrid) theGrid->remove_light(light);
}

// Returns the number of lights written to out, at most max. Cells are visited row by row, so when
// the array fills up, lights in later cells are left out, however near they are.
int GatherPointLights(float x0, float z0, float x1, float z1, const PointLight** out, int max) {
  if (!theGrid || max <= 0) return 0;
  // Cells are 64 world units from (-65536, -65536); the area is kept inside the grid.
  auto cellOf = [](float w) { return TruncToRange(std::floor((w + 65536.0f) / 64.0f), 0, 2047); };
  // The corners may come in either order. World coordinate 100 falls in cell 1025, as (100 +
  // 65536) / 64 is 1025.56.
  int c0 = cellOf(std::min(x0, x1)), c1 = cellOf(std::max(x0, x1));
  int r0 = cellOf(std::min(z0, z1)), r1 = cellOf(std::max(z0, z1));
  int n = 0;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      // get_cell takes coordinates eight times finer than these cell numbers.
      const GridCell* cell = theGrid->get_cell(unsigned(c) * 8, unsigned(r) * 8);
      if (!cell) continue;
      for (const Particle* l : cell->lights) {
        // A light can be listed in several cells but must be returned once, or its colour would be
        // added twice.
        if (std::find(out, out + n, l) != out + n) continue;
        out[n++] = l;
        if (n >= max) return n;
      }
    }
  return n;
}
