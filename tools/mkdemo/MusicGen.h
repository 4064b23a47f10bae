#pragma once
// The music tracks of data\music: short generated tunes, encoded to MP3 with libavcodec's LAME
// encoder.
#include <cstdint>
#include <string>
#include <vector>

// The number of files written, -1 on failure.
int GenerateMusic();

// Interleaved samples (-1..1) as an MP3 file; false with the reason.
bool EncodeMp3(const std::vector<float>& samples, int channels, int rate, int bitRate, std::vector<uint8_t>* out,
               std::string* error);
