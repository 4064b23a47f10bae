#pragma once
// Textures of the terrain's water, weather, decals, markers and detail, and the direction rose
// model. Returns the files written, -1 on failure.
int GenerateTerrainExtras();
