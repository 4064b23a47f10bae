#pragma once
// The terrain harnesses' grid: the demo's tile sets, the recording device, one grid per process
// for the mission directory data\maps\m (saves go to save\work).
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "render/CrTexture.h"
#include "terrain/Grid.h"

namespace fuzz {

inline Grid& TheGrid() {
  static std::unique_ptr<Grid> grid = [] {
    if (!OpenRecordingDevice()) std::abort();
    MountDemoArchive();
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
