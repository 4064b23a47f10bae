// Pack indexes and texture lists of the tile sets: the first byte picks which of the demo's four
// texts the rest replaces; the tables are built and looked up.
#include <cstdio>

#include "GridSetup.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TheGrid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kFiles[] = {"data/tiles/default/__vorlig_tiles__", "data/tiles/default/__textures__",
                                       "data/atiles/default/__vorlig_tiles__", "data/atiles/default/__textures__"};
  Grid& grid = fuzz::TheGrid();
  fuzz::Input in{data, size};
  const char* file = kFiles[in.Byte() % 4];
  fuzz::WriteFile(file, in.data, in.size);
  grid.clear_texture_tables();
  crTFreeAll();
  grid.init_pack_table();
  for (const char* name : {"grass", "rock", "shore", "sand", ""}) {
    grid.tile_texture_entry(name);
    grid.atile_texture_entry(name);
  }
  std::remove((fuzz::ProgramDir() + "/" + file).c_str());
  fuzz::ClearDeviceLog();
  return 0;
}
