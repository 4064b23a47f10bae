// Cluster files: the input replaces one of the demo isle's; a cluster that loads saves (into the
// mission directory), loads from there and saves the same bytes again.
#include <cstdlib>

#include "GridSetup.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TheGrid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Grid& grid = fuzz::TheGrid();
  fuzz::WriteFile("data/isles/demo/xcl8081", data, size);
  const int rc = grid.load_cluster(0x80, 0x81, "data\\isles\\demo", "xcl8081", -1, false);
  if (rc != 0 && rc != -3) std::abort();
  if (rc == 0 && grid.save_cluster(0x80, 0x81) == 0) {
    const std::vector<uint8_t> saved = fuzz::ReadFile("data/maps/m/xcl8081");
    if (grid.load_cluster(0x80, 0x81, "data\\maps\\m", "xcl8081", -1, false) != 0) std::abort();
    if (grid.save_cluster(0x80, 0x81) != 0 || fuzz::ReadFile("data/maps/m/xcl8081") != saved) std::abort();
  }
  fuzz::ClearDeviceLog();
  return 0;
}
