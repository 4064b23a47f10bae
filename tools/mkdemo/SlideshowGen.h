#pragma once
// The exit slideshow's pictures, data\slideshow\01.jpg to 03.jpg: JPEG files of different sizes
// (the third greyscale) drawn here and written with libjpeg-turbo. The slideshow reads them from
// the disk, so `make data` copies the folder beside the archive.
#include <cstdint>
#include <vector>

struct SlidePictureSize {
  int width, height;
  bool grey;
};
extern const SlidePictureSize kSlidePictures[3];

// Picture 0, 1 or 2 as RGB rows, top-down, at its size in kSlidePictures (grey ones have equal
// channels).
std::vector<uint8_t> SlideshowPicture(int index);
// The number of files written, -1 on failure.
int GenerateSlideshow();
