#pragma once
// The grid of the demo mission over the demo isle that `make build` packs (mount the archive
// first), built with a detail-texture setting.
#include <cstdint>
#include <memory>

#include "core/DisplaySettings.h"
#include "core/PlayerTable.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

namespace terraintest {

inline std::unique_ptr<Grid> MakeDemoIsleGrid(uint32_t detailTextures = 0) {
  PlayerTable& players = thePlayerTable();
  players.records[0].Reset();
  players.records[0].isle_directory = kDemoIsleDir;
  DisplayOptions& options = theDisplayOptions();
  const uint32_t old = options.detailTextures;
  options.detailTextures = detailTextures;
  auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
  options.detailTextures = old;
  return grid;
}

}  // namespace terraintest
