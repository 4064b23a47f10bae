#pragma once
// The exit slideshow's pictures, data\slideshow\01.jpg and 02.jpg: 640 x 480 JPEG files drawn
// here and written with libjpeg-turbo. The slideshow reads them from the disk, so `make data` copies
// the folder beside the archive.
#include <cstdint>
#include <vector>

// Picture 0 or 1 as 640 x 480 RGB rows, top-down.
std::vector<uint8_t> SlideshowPicture(int index);
// The number of files written, -1 on failure.
int GenerateSlideshow();
