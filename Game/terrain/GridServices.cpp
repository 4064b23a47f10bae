#include "terrain/GridServices.h"

#include <cmath>
#include <cstring>

#include "platform/d3d7/D3d7Types.h"
#include "render/CrFrame.h"
#include "render/CrVertexBuffer.h"
#include "screens/GameView.h"
#include "terrain/Grid.h"

namespace {
uint32_t (&Amounts())[13][8] {
  static uint32_t amounts[13][8] = {};
  return amounts;
}
}  // namespace

bool GridBuildPlacementMap(uint8_t* map, int, unsigned, unsigned, int nx, int nz, int, int, bool, int,
                           uint32_t* flags) {
  if (map && nx > 0 && nz > 0) std::memset(map, 1, static_cast<size_t>(nx) * static_cast<size_t>(nz));
  if (flags) *flags = 0;
  return true;
}

float GridWaveHeight(float x, float z, float t) {
  return theGrid ? theGrid->sea_height_at(x, z, t) - static_cast<float>(kSeaLevel) : 0.0f;
}

uint32_t GridResourceAmount(int player, int index) {
  if (player < 0 || player >= 13 || index < 0 || index >= 8) return 0;
  return Amounts()[player][index];
}

void GridSetResourceAmount(int player, int index, uint32_t amount) {
  if (player < 0 || player >= 13 || index < 0 || index >= 8) return;
  Amounts()[player][index] = amount;
}

float GridGameTime() { return GetGameClock(); }
float GridRealTime() { return GetRealClock(); }

void GridDrawTerrainLine(const Vec3* from, const Vec3* to, uint32_t colourFrom, uint32_t) {
  if (!theGrid || !from || !to) return;
  crTBind(-1, 0);
  crSetRenderMode(1);
  crBeginPrimitive(2 * (2 + static_cast<int>(std::hypot(to->x - from->x, to->z - from->z))), d3d7::prim::LineList);
  if (!crVertexPtr) return;
  theGrid->add_terrain_line(from, to, colourFrom);
  crEndPrimitive(false);
}
