#pragma once
// Silent WAV files for the sounds the demo data names, under data\sounds.

// The number of files written, -1 on failure.
int GenerateSounds();

#include <cstdint>
#include <vector>
// The bytes of one short silent WAV file.
std::vector<uint8_t> DemoSilentWav();
