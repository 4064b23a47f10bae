// Short silent sounds for the sound files the demo data names: the game finds them, nothing is
// heard.
#include "SoundGen.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"

namespace {

// 0.1 s of silence: 16-bit mono PCM at 22050 Hz.
std::vector<uint8_t> SilentWav() {
  constexpr uint32_t kRate = 22050, kSamples = kRate / 10, kData = kSamples * 2;
  std::vector<uint8_t> b;
  auto text = [&b](const char* s) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(s[i]));
  };
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&b](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  text("RIFF");
  u32(36 + kData);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  text("data");
  u32(kData);
  b.resize(b.size() + kData, 0);
  return b;
}

// Writes each name (".wav" added when missing) into dir; the number written, -1 on failure.
int WriteSounds(const char* dir, const std::set<std::string>& names) {
  static const std::vector<uint8_t> wav = SilentWav();
  if (!pfs::MakeDir(dir)) return -1;
  int n = 0;
  for (std::string name : names) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0) name += ".wav";
    const std::string path = std::string(dir) + "\\" + name;
    if (!pfs::WriteFileAtomic(path.c_str(), wav.data(), wav.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
      return -1;
    }
    ++n;
  }
  return n;
}

}  // namespace

int GenerateSounds() {
  if (!pfs::MakeDir("data\\sounds")) return -1;
  int written = 0;

  // Orders, experience and warnings: the interface clicks and the voices of damage and losses.
  {
    const std::set<std::string> interface = {"mission_lock.wav", "m_click_list.wav", "btn_not_success.wav",
                                             "mission_experienceup.wav"};
    std::set<std::string> voices = {"war_ehqlowhealth.wav", "war_thqlowhealth.wav"};
    for (int n = 15; n <= 23; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "c%03d.wav", n);
      voices.insert(name);
    }
    const int a = WriteSounds("data\\sounds\\_effects", interface), b = WriteSounds("data\\sounds\\voice", voices);
    if (a < 0 || b < 0) return -1;
    written += a + b;
  }
  return written;
}
