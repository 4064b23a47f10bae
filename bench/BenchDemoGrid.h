#pragma once
// The demo isle of the demo archive as a grid, for benchmarks (run `make build` first: the
// archive is build/run/data/system.fs beside this program's folder), and points spread over it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/PlayerTable.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

namespace benchdata {

// Null when the archive is missing; made once per program.
inline Grid* DemoGrid(const char* who) {
  static std::unique_ptr<Grid> grid;
  static bool tried = false;
  if (tried) return grid.get();
  tried = true;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return nullptr;
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));  // build/bench
  pfs::SetProgramDir(dir + "/../run");
  if (theFileLibrary().Mount("data\\system.fs", 0) != 1) {
    std::fprintf(stderr, "%s: no demo archive in %s/../run (run `make build`)\n", who, dir.c_str());
    return nullptr;
  }
  thePlayerTable().records[0].isle_directory = kDemoIsleDir;
  grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
  return grid.get();
}

// Points spread over the isle, from a fixed seed.
struct IslePoints {
  float x[1024], z[1024];
  IslePoints() {
    uint32_t s = 12345;
    float x0 = static_cast<float>(kDemoIsleX * 512 - 65536), z0 = static_cast<float>(kDemoIsleY * 512 - 65536);
    for (int i = 0; i < 1024; ++i) {
      s = s * 1103515245u + 12345u;
      x[i] = x0 + static_cast<float>((s >> 8) % (kDemoIsleW * 512));
      s = s * 1103515245u + 12345u;
      z[i] = z0 + static_cast<float>((s >> 8) % (kDemoIsleH * 512));
    }
  }
};

}  // namespace benchdata
