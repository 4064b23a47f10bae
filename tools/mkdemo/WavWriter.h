#pragma once
// WAV files of generated sounds in the formats the game plays: 8- and 16-bit PCM and IMA ADPCM,
// mono and stereo. The ADPCM encoder is mkdemo's own.
#include <cstdint>
#include <vector>

namespace mkdemo {

enum class WavFormat { kPcm8, kPcm16, kAdpcm };

// samples: interleaved, -1..1, channels 1 or 2. The bytes of the whole file.
std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate, WavFormat format);

// IMA ADPCM blocks of blockAlign bytes from interleaved 16-bit samples; the last block is filled
// up with its last sample.
std::vector<uint8_t> EncodeImaAdpcm(const std::vector<int16_t>& samples, int channels, int blockAlign);

}  // namespace mkdemo
