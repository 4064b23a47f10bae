#include "MissionGen.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/fs/Fs.h"

namespace {

// The surf source of data\scenarios\demo\m1\sounds: tile (4150, 4120), outer radius 160 (10 tiles).
constexpr int kSourceX = 4150, kSourceZ = 4120, kRadiusTiles = 160 / 16;

}  // namespace

int GenerateDemoMission() {
  for (const char* d : {"data\\scenarios", "data\\scenarios\\demo", "data\\scenarios\\demo\\m1",
                        "data\\scenarios\\demo\\m1\\snd_cache"})
    if (!pfs::MakeDir(d)) return -1;
  const int cx = kSourceX / 32, cy = kSourceZ / 32;
  // One list (source 0, the rest empty) and the tiles within the outer radius pointing at it.
  std::vector<uint8_t> data = {1, 0};
  for (int i = 0; i < 8; ++i) {
    const int16_t v = i == 0 ? 0 : -1;
    data.push_back(static_cast<uint8_t>(v & 0xFF));
    data.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  }
  for (int ty = 0; ty < 32; ++ty)
    for (int tx = 0; tx < 32; ++tx) {
      const int dx = cx * 32 + tx - kSourceX, dz = cy * 32 + ty - kSourceZ;
      data.push_back(dx * dx + dz * dz <= kRadiusTiles * kRadiusTiles ? 0 : 255);
    }
  char path[96];
  std::snprintf(path, sizeof path, "data\\scenarios\\demo\\m1\\snd_cache\\snd%02x%02x", cx, cy);
  if (!pfs::WriteFileAtomic(path, data.data(), data.size())) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path);
    return -1;
  }
  return 1;
}
