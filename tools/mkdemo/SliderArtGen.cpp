/*
 * Draws the slider tracks and the round knob as 32-bit TGA files. Both tracks come from
 * TrackPixel, which knows only a long and a short axis; the upright one swaps x and y when calling
 * it.
 */
#include "SliderArtGen.h"

#include "TgaWriter.h"
#include "platform/fs/Fs.h"

namespace {

// A groove along the long axis: a light rim, the groove colour inside, a centre line.
uint32_t TrackPixel(int along, int across, int length, int thickness) {
  if (across < 2 || across >= thickness - 2 || along < 2 || along >= length - 2) return 0xffa0b0c0;
  if (across == thickness / 2 || across == thickness / 2 - 1) return 0xff101820;
  return kDemoSliderGroove;
}

uint32_t KnobPixel(int x, int y) {
  // Doubled coordinates put the centre, 7.5, on a whole number: x = 0 gives -15 and x = 15 gives
  // 15. The radii in r2 are doubled likewise, and the corners beyond 15 stay transparent.
  const int dx = 2 * x - 15, dy = 2 * y - 15;
  const int r2 = dx * dx + dy * dy;
  if (r2 > 15 * 15) return 0x00000000;
  if (r2 > 12 * 12) return 0xff604010;
  return kDemoSliderKnob;
}

}  // namespace

int GenerateSliderArt() {
  if (!pfs::MakeDir("data\\layout") || !pfs::MakeDir("data\\layout\\slider")) return -1;
  if (!mkdemo::WriteTga("data\\layout\\slider\\slider.tga", 128, 16, 32,
                        [](int x, int y) { return TrackPixel(x, y, 128, 16); }))
    return -1;
  if (!mkdemo::WriteTga("data\\layout\\slider\\slidercok.tga", 16, 16, 32, KnobPixel)) return -1;
  if (!mkdemo::WriteTga("data\\layout\\slider\\vertical_slider.tga", 16, 128, 32,
                        [](int x, int y) { return TrackPixel(y, x, 128, 16); }))
    return -1;
  return 3;
}
