#pragma once
// A small stand-alone image library: 32-bit images in six file formats (SBI, raw PPM, 3DF, RGT,
// 32-bit TGA, SRLE). Failures set a last-error text; the two top-level file functions behave as
// a command-line tool does (progress on standard output, the process ends on failure).
#include <cstdint>
#include <memory>

#include "render/ImageStream.h"

enum ImageType {
  kImageUnknown = 0,
  kImageSbi = 1,
  kImagePpm = 2,
  kImage3df = 3,
  kImageRgt = 4,
  kImageTga = 5,
  kImageSrle = 6
};

// 3DF colour formats.
enum Image3dfFormat {
  k3dfTrue = 1, k3dfI8, k3dfA8, k3dfAi44, k3dfYiq, k3dfRgb332, k3dfRgb565, k3dfArgb8332,
  k3dfArgb1555, k3dfAyiq8422, k3dfArgb4444, k3dfAi88, k3dfArgb8888
};

struct ImageInfo {
  int32_t type = kImageUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t size = 0;        // width x height x 4
  uint8_t* data = nullptr;  // texels B, G, R, A in memory; allocated by the reader when null
  // Format fields, by type:
  //   SBI:  1 rows top first, 2-4 red, green, blue bits
  //   PPM:  1 max value
  //   3DF:  2 colour format, 3 smallest level, 4 largest level, 5-6 aspect width, height
  //         (the version is in `version`)
  //   RGT:  1 "rle" (flag bit 0), 2 "bgr" (bit 2), 3 "rgb" (bit 3), 4 "ncc" (bit 1)
  //   TGA:  1 top-left origin
  //   SRLE: 1 bytes per texel, 2 the header's sixth byte
  int32_t field1 = 0, field2 = 0, field3 = 0, field4 = 0, field5 = 0, field6 = 0;
  float version = 0;
  std::unique_ptr<uint8_t[]> owned;  // the reader's allocation, when it made one
};

// Detects the type and reads its header. 1, or 0 with the last-error text set.
int ImageReadInfo(ImageStream* file, ImageInfo* info);
// Decodes the texels into info->data (allocated when null). Non-zero on success.
int ImageReadData(ImageStream* file, ImageInfo* info);
// Writes SBI, PPM or TGA. 1 on success.
int ImageWrite(ImageStream* file, const ImageInfo* info, int type, const uint8_t* data);
// As ImageWrite for info->type from rows of rowLength texels; only SBI is written.
int ImageWriteStrided(ImageStream* file, const ImageInfo* info, const uint8_t* data,
                      uint32_t rowLength);
const char* ImageLastError();
const char* ImageTypeName(const ImageInfo* info);
// 3DF colour format code from its name (either case), 0 for none.
int Image3dfFormatCode(const char* name);

// Tool-style entry points over game paths: on failure they print the error and end the process
// (2: cannot open or bad header, 4: bad data).
void ImageLoadFile(const char* path, ImageInfo* info);
int ImageStoreFile(const char* path, const ImageInfo* info, int type, const uint8_t* data);

// The two small string tools.
char* ImageStrUpper(char* text);
int ImageTrue();

// Sets the last-error text (the library's own use).
void ImageSetError(const char* text);
