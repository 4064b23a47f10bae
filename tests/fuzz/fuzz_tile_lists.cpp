// Pack indexes and texture lists of the tile sets: the first byte picks which of the demo's four
// texts the rest replaces; the tables are built and looked up.
#include <string>
#include <vector>

#include "GridSetup.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TheGrid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> kDemo = [] {
    std::vector<std::vector<uint8_t>> texts;
    for (const char* file : fuzz::kTileTexts) texts.push_back(fuzz::ReadFile(fuzz::HostPath(file)));
    return texts;
  }();
  Grid& grid = fuzz::TheGrid();
  fuzz::Input in{data, size};
  const size_t which = in.Byte() % 4;
  const std::string file = fuzz::HostPath(fuzz::kTileTexts[which]);
  fuzz::WriteFile(file, in.data, in.size);
  grid.clear_texture_tables();
  crTFreeAll();
  grid.init_pack_table();
  for (const char* name : {"grass", "rock", "shore", "sand", ""}) {
    grid.tile_texture_entry(name);
    grid.atile_texture_entry(name);
  }
  fuzz::WriteFile(file, kDemo[which].data(), kDemo[which].size());
  fuzz::ClearDeviceLog();
  return 0;
}
