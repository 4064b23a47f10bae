#pragma once
// What the terrain drawing asks of the game core while the core's own calls are not there yet.
#include <cstdint>

struct Vec3;

// STUB: BuildPlacementMap of the game core replaces this; until then every tile may be built on
// and the answer is true.
bool GridBuildPlacementMap(uint8_t* map, int player, unsigned gx, unsigned gz, int nx, int nz, int kind, int side,
                           bool moving, int margin, uint32_t* flags);
// STUB: EngineServices::GetWaveHeight replaces this; the sea's wave offset from the grid's wave
// parameter block.
float GridWaveHeight(float x, float z, float t);
// STUB: the player records' resource amounts replace these.
uint32_t GridResourceAmount(int player, int index);
void GridSetResourceAmount(int player, int index, uint32_t amount);
// STUB: EngineServices::GetGameTime and GetRealTime replace these.
float GridGameTime();
float GridRealTime();
// STUB: DrawTerrainLine of the line overlays replaces this: a line along the terrain surface.
void GridDrawTerrainLine(const Vec3* from, const Vec3* to, uint32_t colourFrom, uint32_t colourTo);
