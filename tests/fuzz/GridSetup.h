#pragma once
// The terrain harnesses' grid: the demo's tile sets, the recording device, one grid per process
// for the mission directory data\maps\m (saves go to save\work). The files the harnesses replace
// are the demo's tile set texts and one cluster of its isle.
#include <memory>

#include "FuzzSupport.h"
#include "render/CrTexture.h"
#include "terrain/Grid.h"

namespace fuzz {

inline constexpr const char* kTileTexts[] = {
    "data\\tiles\\default\\__vorlig_tiles__", "data\\tiles\\default\\__textures__",
    "data\\atiles\\default\\__vorlig_tiles__", "data\\atiles\\default\\__textures__"};
inline constexpr const char* kCluster = "data\\isles\\demo\\xcl8081";

inline Grid& TheGrid() {
  static std::unique_ptr<Grid> grid = [] {
    OpenDemoOnDevice({kTileTexts[0], kTileTexts[1], kTileTexts[2], kTileTexts[3], kCluster});
    WriteFile("data/maps/m/keep", std::string());
    WriteFile("save/work/keep", std::string());
    SetGridTextureLoader([](const char*, const char*, int group) {
      return crTCreate(8, 8, 32, static_cast<uint32_t>(group), CR_TKIND_RGBA, 0, 0, -1);
    });
    return std::make_unique<Grid>("data\\maps\\m", "save\\work", "default");
  }();
  return *grid;
}

}  // namespace fuzz
