#pragma once
#include "services/Vec3.h"

// Ray origin + t x direction against a sphere: 1 with the smaller root in *t (negative when the
// sphere lies behind the origin), 0 when the ray misses.
int crRaySphereHit(const Vec3* centre, float radius, const Vec3* origin, const Vec3* direction, float* t);
