#pragma once
// Vertex light computed on the processor from the day/night light and nearby point lights,
// shared by the terrain and the object drawing, and the registration of point lights.
#include <cstdint>

#include "services/Vec3.h"

struct Particle;

// The light cache of a lit particle: what the lighting functions read of it.
struct PointLight {
  Vec3 position = {0, 0, 0};
  float inner_sq = 0.0f;
  float outer_sq = 0.0f;
  float falloff = 0.0f;  // 1 / (outer^2 - inner^2)
  float colour[3] = {};

  // Fills the radii and the falloff; equal radii give a light without a ramp.
  void set_radii(float inner, float outer);
};

// Colour of a world normal under the sun alone.
uint32_t LightVertexSun(const Vec3* normal, uint32_t* out);
// Colour of a terrain vertex; a tint whose first component is negative is none.
uint32_t LightVertexPoints(const Vec3* normal, const Vec3* position, uint32_t* out,
                           const PointLight* const* lights, int count, const float* tint);
// Colour of an object vertex with the light direction in model space and the material's
// ambient and diffuse colours as float triples.
uint32_t LightVertexPointsObject(const Vec3* normal, const Vec3* lightDir, const Vec3* position,
                                 uint32_t* out, const PointLight* const* lights, int count,
                                 const float* ambient, const float* diffuse);

// A particle that starts or stops lighting: added to or removed from the cells of theGrid.
void RegisterPointLight(Particle* light);
void UnregisterPointLight(Particle* light);
// The lights registered in the grid cells under the area from (x0, z0) to (x1, z1), world
// units: rows, then columns, each light once, at most max.
int GatherPointLights(float x0, float z0, float x1, float z1, const PointLight** out, int max);
