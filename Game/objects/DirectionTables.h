#pragma once
// The direction tables of the facings 0-7, filled once (Entity::InitDirectionTables at start-up,
// or the first reader): angle(d) = d x pi/4; the facing pairs (sin, cos) of d x 45 degrees with
// exact unit values; the unit vectors (cos, sin). A local footprint offset (u, t) of an entity
// facing d lies at the ground offset (u cos + t sin, t cos - u sin).
struct SinCos {
  float sin, cos;
};
struct DirVector {
  float x, y;
};
const float* theDirectionAngles();
const SinCos* FacingSinCos();
const DirVector* theDirectionVectors();
