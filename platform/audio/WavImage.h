#pragma once
// The sample data of a whole RIFF WAV file image, found by walking its chunks within the image.
#include <cstddef>
#include <cstdint>
#include <string>

namespace paudio {

// Sample types of the mixer: PCM 8-bit unsigned and 16-bit signed little-endian, mono and stereo,
// and IMA ADPCM mono and stereo.
enum SampleType {
  kMono8 = 0,
  kMono16 = 1,
  kStereo8 = 2,
  kStereo16 = 3,
  kAdpcmMono = 5,
  kAdpcmStereo = 7,
};

// Rates beyond this are refused: no sound card plays them, and the resampler's step stays small.
constexpr int kMaxSampleRate = 192000;

bool IsSampleType(int type);
int SampleChannels(int type);
// Bytes of one frame of PCM; 0 for ADPCM.
int PcmFrameBytes(int type);

struct WavInfo {
  const uint8_t* data = nullptr;  // within the image
  size_t size = 0;
  int type = kMono16;
  int rate = 0;
  int adpcmBlock = 0;
};

// False, with the reason, for an image that is not a playable WAV file.
bool ParseWavImage(const uint8_t* image, size_t size, WavInfo* out, std::string* error);

}  // namespace paudio
