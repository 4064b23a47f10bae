#pragma once
// What the terrain drawing asks of other subsystems that is not there yet.
#include <cstdint>

struct Vec3;

// STUB: DrawTerrainLine of the line overlays replaces this: a line along the terrain surface.
void GridDrawTerrainLine(const Vec3* from, const Vec3* to, uint32_t colourFrom, uint32_t colourTo);
