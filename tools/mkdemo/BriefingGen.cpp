#include "BriefingGen.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "SoundGen.h"
#include "TgaWriter.h"
#include "platform/fs/Fs.h"

namespace {

// A small map of the landing: sea, the isle's coast and a red landing mark, in a light frame.
uint32_t LandingPixel(int x, int y) {
  constexpr int kW = 128, kH = 96;
  if (x < 3 || y < 3 || x >= kW - 3 || y >= kH - 3) return 0xffe0e0c0;
  const int dx = x - 70, dy = y - 50;
  const int r2 = dx * dx + dy * dy;
  const int mx = x - 52, my = y - 44;
  if (mx * mx + my * my < 36) return 0xffd02020;
  if (r2 < 34 * 34) return r2 < 30 * 30 ? 0xff508040 : 0xffd0c080;
  return 0xff204878;
}

}  // namespace

int GenerateBriefingData() {
  if (!pfs::MakeDir("data\\briefings") || !pfs::MakeDir("data\\briefings\\pictures") ||
      !pfs::MakeDir("data\\briefings\\sounds"))
    return -1;
  if (!mkdemo::WriteTga("data\\briefings\\pictures\\m1_landing.tga", 128, 96, 32, LandingPixel)) return -1;
  // The briefing's speech: a murmur in 8-bit mono at 11025 Hz.
  if (!WriteDemoSound("data\\briefings\\sounds\\m1_brief.wav", {SoundKind::kMurmur, 11025, 1, mkdemo::WavFormat::kPcm8}))
    return -1;
  return 2;
}
