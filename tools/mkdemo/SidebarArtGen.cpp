#include "SidebarArtGen.h"
#include "TgaWriter.h"

#include <string>

#include "platform/fs/Fs.h"

namespace {

struct Well {
  int left, top, right, bottom;
};

// Panel pixels, as the panel lays its buttons out with no shift.
constexpr Well kWells[] = {
    {10, 42, 62, 94},     // title icon
    {12, 112, 154, 148},  // extra buttons
    {39, 192, 194, 347},  // grid window
    {5, 192, 41, 344},    // row 0 list
    {6, 346, 193, 382},   // row 1 list
};

uint32_t SidebarPixel(int x, int y) {
  if (y >= 420) return 0;
  if (x < 2 || x > 253 || y < 2 || y > 417) return 0xff8090a0;  // frame
  if (y < 36) return 0xff3c5470;                                 // header band
  for (const Well& w : kWells)
    if (x >= w.left && x <= w.right && y >= w.top && y <= w.bottom) return kDemoSidebarWell;
  return kDemoSidebarFill;
}

}  // namespace

int GenerateSidebarArt() {
  const std::string skin = "data\\layout\\skins\\keswin";
  if (!pfs::MakeDir(skin.c_str())) return -1;
  if (!mkdemo::WriteTga(skin + "\\sidebar.tga", 256, 512, 32, SidebarPixel)) return -1;
  const std::string def =
      "# building panel: the background over the whole area\r\n"
      "shift 0 0\r\n"
      "gfx_shift 0 0\r\n"
      "area 256 420\r\n"
      "sidebar.tga 0 0 256 420 0 0\r\n";
  if (!pfs::WriteFileAtomic((skin + "\\sidebar.def").c_str(), def.data(), def.size())) return -1;
  return 2;
}
