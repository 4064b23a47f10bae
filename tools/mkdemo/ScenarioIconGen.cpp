/*
 * Creates the two directories, parent first, and draws one icon into the inner one.
 */
#include "ScenarioIconGen.h"

#include <cstdio>

#include "TgaWriter.h"
#include "platform/fs/Fs.h"

int GenerateScenarioIcon() {
  constexpr int kSize = 64;
  for (const char* d : {"data\\scenarios", "data\\scenarios\\demo"})
    if (!pfs::MakeDir(d)) {
      std::fprintf(stderr, "mkdemo: cannot create %s\n", d);
      return -1;
    }
  // A sea-blue square with a green isle in the middle.
  const bool ok = mkdemo::WriteTga("data\\scenarios\\demo\\icon.tga", kSize, kSize, 24, [](int x, int y) {
    const int dx = x - kSize / 2, dy = y - kSize / 2;
    // Squares are compared, so no root is needed: 17 pixels from the centre is green, 18 is blue.
    return dx * dx + dy * dy < 18 * 18 ? 0xFF3C8C3Cu : 0xFF24508Cu;
  });
  return ok ? 1 : -1;
}
