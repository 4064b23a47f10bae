#pragma once
// IMA ADPCM as WAV files carry it: blocks of a 4-byte header per channel (first sample, step
// index, a spare byte) followed by 4-bit codes, 4 bytes per channel in turn for stereo.
#include <cstddef>
#include <cstdint>

namespace paudio {

// The largest block the decoder takes; WAV writers use 256 to 4096 bytes.
constexpr int kMaxAdpcmBlock = 16384;

// True when a block of that size holds a whole header and whole groups of codes.
bool AdpcmBlockAlignOk(int blockAlign, int channels);
// Frames in one whole block (the header's sample included).
int AdpcmFramesPerBlock(int blockAlign, int channels);
// Decodes one block, or the shorter tail of the data, into interleaved 16-bit frames (out holds
// AdpcmFramesPerBlock frames). The frames written; 0 when not even the headers are there.
int DecodeAdpcmBlock(const uint8_t* block, size_t size, int channels, int16_t* out);

}  // namespace paudio
