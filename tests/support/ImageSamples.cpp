/*
 * Makes small pictures whose bytes follow fixed arithmetic patterns, so each call with the same
 * arguments starts from the same texels. TGA samples go through a file on disk and are read back,
 * while the other function collects its bytes in memory, from the image writer or piece by piece.
 */
#include "support/ImageSamples.h"

#include <string>

#include "platform/fs/Fs.h"
#include "render/ImageFile.h"
#include "services/TgaImage.h"

namespace testsupport {

std::vector<uint8_t> SampleTga(int bits, int width, int height) {
  TgaHeader h;
  // TGA type 3 is uncompressed greyscale, 2 uncompressed true colour.
  h.imageType = bits == 8 ? 3 : 2;
  h.width = uint16_t(width);
  h.height = uint16_t(height);
  h.bitsPerPixel = uint8_t(bits);
  TgaImage img;
  img.Create(h);
  // The factor is odd, so the byte values repeat only after 256 steps.
  for (size_t i = 0; i < img.PixelBytes(); ++i) img.Pixels()[i] = uint8_t(i * 37 + 11);
  img.Save("made.tga");
  std::vector<uint8_t> bytes;
  pfs::ReadFile("made.tga", &bytes);
  return bytes;
}

std::vector<uint8_t> SampleImage(int type) {
  ImageInfo info;
  info.width = 8;
  info.height = 4;
  info.size = 8 * 4 * 4;
  info.field1 = 1;
  std::vector<uint8_t> texels(info.size);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 29 + 3);
  std::vector<uint8_t> out;
  auto put16 = [&out](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  switch (type) {
    case kImageSbi:
    case kImagePpm:
    case kImageTga: {
      ImageStream sink(&out);
      info.type = type;
      if (type == kImageSbi) {
        info.field2 = 5;
        info.field3 = 6;
        info.field4 = 5;
      }
      ImageWrite(&sink, &info, type, texels.data());
      return out;
    }
    case kImage3df: {
      const std::string head = "3DF v1.1\nargb1555\nlod range: 4 16\naspect ratio: 1 2\n";
      out.assign(head.begin(), head.end());
      // Three levels of 16 x 8, 8 x 4 and 4 x 2 make 168 texels, at 2 bytes each 336 bytes.
      for (int i = 0; i < (16 * 8 + 8 * 4 + 4 * 2) * 2; ++i) out.push_back(uint8_t(i * 7));
      return out;
    }
    case kImageRgt: {
      out = {218, 1, 0, 4, 0, 0};  // flags in the 4th byte: "rgb"
      put16(8);
      put16(4);
      // The 10 bytes so far are padded to 12 before the 128 texel bytes: 140 in all.
      out.resize(12, 0);
      out.insert(out.end(), texels.begin(), texels.end());
      return out;
    }
    default: {  // SRLE: 4-byte texels, runs and literals
      out = {'E', 'L', 'R', 'S'};
      put16(8);
      put16(4);
      out.push_back(32);
      out.push_back(0);
      // Each round codes 8 texels: 131 repeats one texel four times, 3 precedes four literal ones.
      // Four rounds fill the 32 texels of 8 x 4.
      for (int run = 0; run < 4; ++run) {
        out.push_back(uint8_t(128 | 3));
        out.insert(out.end(), {1, 2, 3, uint8_t(run)});
        out.push_back(3);
        for (int k = 0; k < 4 * 4; ++k) out.push_back(uint8_t(k * 13 + run));
      }
      return out;
    }
  }
}

}  // namespace testsupport
