/*
 * Draws the demo cursor set by formula: two 32 x 32 texture frames for each kind, then one
 * hardware cursor file. The slot number ties everything together: it indexes the name table, picks
 * the arrow or a figure, and selects shape and colour. Directories are made first, from the top
 * down, and the first failure returns -1 without removing earlier files.
 */
#include "CursorGen.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "CurFile.h"
#include "CursorShapes.h"
#include "TgaWriter.h"
#include "platform/fs/Fs.h"

namespace {

constexpr const char* kDir = "data\\layout\\cursors\\default";
// The order is fixed: the index is the slot that CursorShapePixel switches on, so moving a name
// would put it on another kind's picture.
constexpr const char* kKinds[19] = {"default", "selection", "drag_selection", "movement", "attack",
                                    "recharge", "take_scrap", "complete_service", "get_in", "repair",
                                    "upgrade", "transform", "land", "take_off", "submerge",
                                    "emerge", "aim_target", "disable", "help"};

// The arrow: its tip at the top-left corner, a black rim around the fill.
uint32_t Arrow(int x, int y, uint32_t fill) {
  // The right edge moves 3 pixels for 5 rows: row 10 spans x 0 to 6, with 0 and 6 as rim.
  auto inside = [](int px, int py) { return py >= 0 && py < 22 && px >= 0 && px * 5 <= py * 3; };
  if (!inside(x, y)) return 0;
  const bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
  return rim ? 0xff000000u : fill;
}

// Each kind's own figure in the kind's own colour, smaller in the second frame; "disable" is red.
uint32_t Figure(int x, int y, int slot, int frame) {
  const uint32_t hue[6] = {0xff3080ffu, 0xff30ff60u, 0xffffd020u, 0xffff6030u, 0xffa050ffu, 0xff20e0e0u};
  return mkdemo::CursorShapePixel(slot, x, y, slot == 17 ? 0xffff2020u : hue[slot % 6], frame ? 0.85f : 1.0f);
}

}  // namespace

int GenerateCursors() {
  if (!pfs::MakeDir("data\\layout") || !pfs::MakeDir("data\\layout\\cursors") || !pfs::MakeDir(kDir) ||
      !pfs::MakeDir((std::string(kDir) + "\\color").c_str())) {
    std::fprintf(stderr, "mkdemo: cannot create %s\n", kDir);
    return -1;
  }
  int written = 0;
  for (int slot = 0; slot < 19; ++slot) {
    for (int frame = 0; frame < 2; ++frame) {
      char path[160];
      std::snprintf(path, sizeof path, "%s\\%s%02d.tga", kDir, kKinds[slot], frame);
      // The arrow's second frame keeps its size and changes only its fill, unlike the figures.
      const bool ok = mkdemo::WriteTga(path, 32, 32, 32, [&](int x, int y) {
        return slot == 0 ? Arrow(x, y, frame ? 0xffe000e0u : kDemoCursorFill) : Figure(x, y, slot, frame);
      });
      if (!ok) return -1;
      ++written;
    }
  }
  // The hot spot 0, 0 is the arrow's tip. The green fill tells this cursor from the magenta
  // textures.
  const std::vector<uint8_t> cur =
      mkdemo::CurFileBytes(32, 32, 0, 0, 32, [](int x, int y) { return Arrow(x, y, 0xff20c020u); });
  if (!pfs::WriteFileAtomic((std::string(kDir) + "\\color\\default.cur").c_str(), cur.data(), cur.size())) return -1;
  return written + 1;
}
