#pragma once
// Small whole pictures from the project's writers (or built by hand where there is none), the
// good files that the damage sweeps and the fuzz seeds start from.
#include <cstdint>
#include <vector>

namespace testsupport {

// A TGA of 8, 24 or 32 bits with a varied picture, saved as "made.tga" in the program directory.
std::vector<uint8_t> SampleTga(int bits, int width, int height);
// An 8 x 4 picture in one of the image library's six formats (ImageType).
std::vector<uint8_t> SampleImage(int type);

}  // namespace testsupport
