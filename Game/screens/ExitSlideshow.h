#pragma once
// The exit slideshow (game state 11): the JPEG pictures of data\slideshow one at a time over the
// whole screen, each key press or click the next; the program ends after the last.
#include <cstdint>

// Sets state 11, presents a black frame and shows the first picture; when there is none, raises the
// game view's quit flag and returns false. Declared for the menu in MenuCallbacks.h as well.
bool StartExitSlideshow();
// The next picture; false when the folder has no further one (the buffers are freed then).
bool ShowNextSlide();

// Pictures come from the disk unchecked: larger files and pictures are skipped before anything is
// allocated for them.
constexpr int64_t kSlideMaxFileBytes = int64_t(64) << 20;
constexpr uint32_t kSlideMaxSide = 16384;
constexpr uint64_t kSlideMaxPixels = uint64_t(1) << 28;
constexpr bool SlidePictureSizeAllowed(uint32_t width, uint32_t height) {
  return width <= kSlideMaxSide && height <= kSlideMaxSide && uint64_t(width) * height <= kSlideMaxPixels;
}

// Tests: forget the search and the buffers so the slideshow can run again in the same process.
void ResetExitSlideshow();
// Tests: how many bytes the picture buffer last asked for (0 when none was allocated).
uint64_t LastSlidePictureAllocation();
