#include "BriefingGen.h"

#include <cstdint>
#include <cstdio>
#include <vector>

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

// One second of silent 8-bit mono PCM at 11025 Hz.
std::vector<uint8_t> SilentWav() {
  constexpr uint32_t kRate = 11025, kData = kRate;
  std::vector<uint8_t> b;
  auto put = [&b](const char* s) { b.insert(b.end(), s, s + 4); };
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&b](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  put("RIFF");
  u32(36 + kData);
  put("WAVE");
  put("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate);
  u16(1);
  u16(8);
  put("data");
  u32(kData);
  b.resize(b.size() + kData, 0x80);
  return b;
}

}  // namespace

int GenerateBriefingData() {
  if (!pfs::MakeDir("data\\briefings") || !pfs::MakeDir("data\\briefings\\pictures") ||
      !pfs::MakeDir("data\\briefings\\sounds"))
    return -1;
  if (!mkdemo::WriteTga("data\\briefings\\pictures\\m1_landing.tga", 128, 96, 32, LandingPixel)) return -1;
  const std::vector<uint8_t> wav = SilentWav();
  if (!pfs::WriteFileAtomic("data\\briefings\\sounds\\m1_brief.wav", wav.data(), wav.size())) {
    std::fprintf(stderr, "mkdemo: cannot write the briefing sound\n");
    return -1;
  }
  return 2;
}
