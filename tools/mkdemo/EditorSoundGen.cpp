// The ambience of the demo missions: the loops of data\sounds\_environment (sources, isle
// atmospheres and the ocean) and the calls of data\sounds\_random. The map editor's sound windows
// list the same directories.
#include "EditorSoundGen.h"

#include <string>

#include "SoundGen.h"

namespace {

struct Ambient {
  const char* path;
  SoundStyle style;
};

}  // namespace

int GenerateEditorSounds() {
  using mkdemo::WavFormat;
  const std::string env = "data\\sounds\\_environment\\", rnd = "data\\sounds\\_random\\";
  const Ambient files[] = {
      // m1's sources: a grove (birds by day, crickets by night, wind in bad weather) and the surf.
      {"surf.wav", {SoundKind::kSurf, 22050, 2, WavFormat::kAdpcm}},
      {"birds.wav", {SoundKind::kBird}},
      {"crickets.wav", {SoundKind::kMurmur}},
      {"wind.wav", {SoundKind::kWind, 22050, 2, WavFormat::kPcm16, 0, 0.6f}},
      {"wind_night.wav", {SoundKind::kWind, 11025, 1, WavFormat::kPcm8}},
      // The isle atmospheres and the open sea.
      {"breeze.wav", {SoundKind::kWind, 22050, 1, WavFormat::kPcm16, 0, 0.35f}},
      {"rain.wav", {SoundKind::kSurf, 22050, 1, WavFormat::kPcm16, 0, 0.5f}},
      {"water\\ocean_01.wav", {SoundKind::kSurf, 22050, 2, WavFormat::kPcm16}},
  };
  const Ambient calls[] = {
      {"bird.wav", {SoundKind::kBird}},
      {"owl.wav", {SoundKind::kVoice, 11025, 1, WavFormat::kPcm8}},
      {"gull.wav", {SoundKind::kBird, 22050, 1, WavFormat::kAdpcm}},
      {"thunder.wav", {SoundKind::kExplosion, 22050, 2, WavFormat::kAdpcm}},
  };
  int n = 0;
  for (const Ambient& a : files) {
    if (!WriteDemoSound((env + a.path).c_str(), a.style)) return -1;
    ++n;
  }
  for (const Ambient& a : calls) {
    if (!WriteDemoSound((rnd + a.path).c_str(), a.style)) return -1;
    ++n;
  }
  return n;
}
