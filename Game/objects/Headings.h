#pragma once
// Headings between points and entities, facing cosines, plain distances and the isle under an
// entity: the small geometry that sight, combat and the units share. Headings are radians in
// [0, 2 pi) measured from +x toward +y on the ground; points are (x, height, y).
struct Vec3;
class Entity;

float HeadingOf(const Vec3* from, const Vec3* to);
// The same with both differences rounded to float first.
float HeadingOfRounded(const Vec3* from, const Vec3* to);
// On the entities' integer positions.
float HeadingBetween(const Entity* a, const Entity* b);

// The cosine between a's facing and the ground vector from a to b. A vector of length 0 has no
// direction: the result is NaN, so every cone test against it fails.
float FacingCos(const Entity* a, const Entity* b);
// Between direction dir and the vector from point (truncated to whole units) to the entity.
float FacingCosFromPoint(const Vec3* point, const Entity* e, int dir);
// Between direction dir and the vector from one float point to another.
float FacingCosToPoint(const Vec3* from, const Vec3* to, int dir);

float Vec3Distance(const Vec3* a, const Vec3* b);
float Vec3DistanceSq(const Vec3* a, const Vec3* b);
float Distance2D(int x1, int y1, int x2, int y2);
float EntityDistance2D(const Entity* a, const Entity* b);

// The isle id of the cluster under the entity's drawing position; 99 for no entity, no grid or
// no cluster.
int GetEntityIsle(const Entity* e);
// 0 when equal, -1 when b < a, else 1.
int CompareInts(int a, int b);
