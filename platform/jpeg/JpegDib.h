#pragma once
// The slideshow's JPEG glue: a JPEG held in memory turned into a device-independent bitmap (a
// BITMAPINFO and bottom-up pixel rows) over libjpeg-turbo's libjpeg 6.2 interface. Failures carry
// libjpeg's message codes; the glue adds 54 (out of memory) and 42 (empty input) of its own.
#include <cstdint>
#include <vector>

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: rows bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // 0: BI_RGB
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// The header with room for a full palette; 24-bit pictures use only the header.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};
static_assert(sizeof(BITMAPINFO) == 1064);

// 1 and the sizes: header = 40 + 4 x 256 for 8-bit output, 40 for 24-bit; total = stride x height +
// header. 0 on error (also when the total does not fit 32 bits).
int JpegGetDibSize(const void* data, uint32_t size, uint32_t* headerSize, uint32_t* totalSize);
// 1 and the picture's width and height from the header alone, before anything is sized for the
// decode (callers cap them first); 0 on error.
int JpegGetPictureSize(const void* data, uint32_t size, uint32_t* width, uint32_t* height);
// 1 when the picture was decoded into the header (and palette) and the pixel rows, which the
// caller sized with JpegGetDibSize; 0 on error.
int JpegDecodeToDib(const void* data, uint32_t size, BITMAPINFO* info, void* pixels);
// The code of the last failure of either call (0 when the last call succeeded).
int JpegLastError();

namespace pjpeg {
// Where the glue's failure lines go; stderr when none is set.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

// Tests, demo data and benchmarks: rows top-down of 1 (grey) or 3 (RGB) bytes per pixel as a
// baseline JPEG. densityUnit 0 none, 1 dots per inch, 2 dots per centimetre. False on failure.
bool WriteJpeg(const uint8_t* pixels, int width, int height, int components, int quality, int densityUnit,
               int xDensity, int yDensity, std::vector<uint8_t>* out);
}  // namespace pjpeg
