#pragma once
// IMA ADPCM as WAV files carry it: blocks of a 4-byte header per channel (first sample, step
// index, a spare byte) followed by 4-bit codes, 4 bytes per channel in turn for stereo.
#include <cstddef>
#include <cstdint>

namespace paudio {

// The largest block the decoder takes; WAV writers use 256 to 4096 bytes.
constexpr int kMaxAdpcmBlock = 16384;

// The step tables of the codec, which its encoders share with the decoder.
inline constexpr int kAdpcmIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
inline constexpr int kAdpcmStepSize[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// True when a block of that size holds a whole header and whole groups of codes.
bool AdpcmBlockAlignOk(int blockAlign, int channels);
// Frames in one whole block (the header's sample included).
int AdpcmFramesPerBlock(int blockAlign, int channels);
// Decodes one block, or the shorter tail of the data, into interleaved 16-bit frames (out holds
// AdpcmFramesPerBlock frames). The frames written; 0 when not even the headers are there.
int DecodeAdpcmBlock(const uint8_t* block, size_t size, int channels, int16_t* out);

}  // namespace paudio
