/*
 * Checks the image reader and writer for the SBI, PPM, 3DF, RGT, TGA and SRLE formats. Files are
 * put together in memory, and reading takes two steps: ImageReadInfo recognises the format and
 * fills the record, then ImageReadData uses that record to unpack 32-bit texels. Failures are told
 * apart by the text of ImageLastError. Later tests feed the reader randomly damaged files and
 * cover loading and storing by name, where a fatal error ends the process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/ImageFile.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }
// Only the low 16 bits are stored; higher ones are dropped.
void Le16(Bytes* b, uint32_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}

// Reads info and data; returns the last error text, "" on success.
std::string Read(const Bytes& file, ImageInfo* info) {
  // The order matters: ImageReadData relies on the type and dimensions that ImageReadInfo leaves
  // in the record.
  ImageStream in(file.data(), file.size());
  if (!ImageReadInfo(&in, info)) return ImageLastError();
  if (!ImageReadData(&in, info)) return ImageLastError();
  return "";
}

// Texels are stored as blue, green, red, alpha, so the result reads as 0xAARRGGBB. There is no
// range check: x and y must lie inside the image.
uint32_t Texel(const ImageInfo& info, uint32_t x, uint32_t y) {
  const uint8_t* p = info.data + (size_t(y) * info.width + x) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A 3 x 2 picture whose channel values survive 5-6-5 packing (top bits repeated).
std::vector<uint32_t> SmallPicture() {
  // In 0x848684 the 5-bit value 16 widens to 0x84 and the 6-bit value 33 to 0x86, so packing and
  // widening give back the same bytes.
  return {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848684u, 0xFFFFFFFFu, 0xFF000000u};
}

// field1 tells the writer whether the first row in memory is the top one. The size counts 4 bytes
// per texel.
ImageInfo InfoFor(uint32_t w, uint32_t h, int topFirst) {
  ImageInfo info;
  info.width = w;
  info.height = h;
  info.size = w * h * 4;
  info.field1 = topFirst;
  return info;
}

TEST(ImageFile, RoundTripsForEachWritableFormat) {
  const std::vector<uint32_t> pic = SmallPicture();
  const uint8_t* data = reinterpret_cast<const uint8_t*>(pic.data());
  for (int type : {kImageSbi, kImagePpm, kImageTga}) {
    for (int top : {1, 0}) {
      ImageInfo info = InfoFor(3, 2, top);
      Bytes file;
      ImageStream out(&file);
      ASSERT_EQ(ImageWrite(&out, &info, type, data), 1) << ImageLastError();
      ImageInfo back;
      ASSERT_EQ(Read(file, &back), "") << type;
      EXPECT_EQ(back.type, type);
      EXPECT_EQ(back.width, 3u);
      EXPECT_EQ(back.height, 2u);
      for (uint32_t i = 0; i < 6; ++i) {
        // Compared from the top left whichever row order the file used, so the reader has to undo
        // a bottom-first file.
        uint32_t got = Texel(back, i % 3, i / 3);
        if (type == kImageSbi) got |= 0xFF000000u;  // SBI has no alpha
        EXPECT_EQ(got, pic[i]) << "type " << type << " top " << top << " texel " << i;
      }
    }
  }
  // The exact headers.
  ImageInfo info = InfoFor(3, 2, 0);
  info.field2 = 8;  // whatever the record holds, the texels are 5-6-5
  Bytes sbi, ppm, tga;
  ImageStream s1(&sbi), s2(&ppm), s3(&tga);
  ImageWrite(&s1, &info, kImageSbi, data);
  EXPECT_EQ(std::string(sbi.begin(), sbi.begin() + 22), "P9\nY-\n3 2\nR 5 G 6 B 5\n");
  // Bottom row first: 0x848684 -> (16 << 11) | (33 << 5) | 16 = 0x8430, little-endian.
  EXPECT_EQ(sbi[22], 0x30);
  EXPECT_EQ(sbi[23], 0x84);
  EXPECT_STREQ(ImageLastError(), "No error.");
  ImageWrite(&s2, &info, kImagePpm, data);
  EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + 25), "P6\n# PPM Comment\n3 2\n255\n");
  // Three bytes for each of the 6 texels follow the 25-byte header.
  EXPECT_EQ(ppm.size(), 25u + 18);
  ImageWrite(&s3, &info, kImageTga, data);
  // An 18-byte header and 6 texels of 4 bytes.
  ASSERT_EQ(tga.size(), 18u + 24);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(tga[16], 32);
  // A zero descriptor byte marks bottom-first rows, so the first texel stored is pic[3], whose
  // blue is 0x84.
  EXPECT_EQ(tga[17], 0);
  EXPECT_EQ(tga[18 + 0], 0x84);  // bottom row first
}

TEST(ImageFile, WriterErrors) {
  const std::vector<uint32_t> pic = SmallPicture();
  const uint8_t* data = reinterpret_cast<const uint8_t*>(pic.data());
  ImageInfo info = InfoFor(3, 2, 1);
  Bytes file;
  ImageStream out(&file);
  struct Case {
    int type;
    const uint8_t* data;
    const char* error;
  };
  const Case cases[] = {{kImageRgt, data, "RGT writes unimplemented."},
                        {kImage3df, data, "Can't write unknown format."},
                        {kImageSbi, nullptr, "Bad data pointer."}};
  for (const Case& c : cases) {
    EXPECT_EQ(ImageWrite(&out, &info, c.type, c.data), 0);
    EXPECT_STREQ(ImageLastError(), c.error);
  }
  EXPECT_EQ(ImageWrite(nullptr, &info, kImageSbi, data), 0);
  EXPECT_STREQ(ImageLastError(), "Bad file handle.");
  // TGA keeps its width in 16 bits, which end at 65535. The error has to come before any texel is
  // read, as data holds only 6 of them.
  ImageInfo big = InfoFor(70000, 1, 1);
  EXPECT_EQ(ImageWrite(&out, &big, kImageTga, data), 0);
  EXPECT_STREQ(ImageLastError(), "Couldn't write tga info.");

  // Strided: only SBI, from rows of rowLength texels.
  const struct { int type; uint32_t row; const char* error; } strided[] = {
      {kImageSbi, 2, "Output buffer is too small."}, {kImagePpm, 3, "P6 writes unimplemented."},
      {kImageRgt, 3, "RGT writes unimplemented."},   {kImageTga, 3, "TGA32 writes unimplemented."},
      {kImageSrle, 3, "Can't write unknown format."}};
  for (const auto& c : strided) {
    // The type is taken from the record here, not from an argument. A row length of 2 is refused
    // for an image 3 wide, since rows would overlap.
    info.type = c.type;
    EXPECT_EQ(ImageWriteStrided(&out, &info, data, c.row), 0);
    EXPECT_STREQ(ImageLastError(), c.error);
  }
  std::vector<uint32_t> wide = {pic[0], pic[1], 7, pic[3], pic[4], 7};  // 2 wide in rows of 3
  ImageInfo two = InfoFor(2, 2, 1);
  two.type = kImageSbi;
  file.clear();
  // The 7s are padding between rows. If the writer ignored the row length, texel (1, 1) would come
  // from element 3 instead of element 4, where pic[4] is.
  ASSERT_EQ(ImageWriteStrided(&out, &two, reinterpret_cast<const uint8_t*>(wide.data()), 3), 1);
  ImageInfo back;
  ASSERT_EQ(Read(file, &back), "");
  EXPECT_EQ(Texel(back, 1, 1) | 0xFF000000u, pic[4]);
}

Bytes Header3df(const std::string& format, int lodMin, int lodMax, int aw, int ah) {
  return Text("3df v1.1\n# made by hand\n" + format + "\nlod range: " + std::to_string(lodMin) +
              " " + std::to_string(lodMax) + "\naspect ratio: " + std::to_string(aw) + " " +
              std::to_string(ah) + "\n");
}

TEST(ImageFile, Df3LevelLayouts) {
  // Square levels 256 .. 1 stacked: 256 wide, 256 + 128 + ... + 1 = 511 high.
  Bytes f = Header3df("i8", 1, 256, 1, 1);
  // The levels follow one another from the largest down, each filled with its own number starting
  // at 1, so a texel's value names the level it came from.
  for (int s = 256, level = 0; s >= 1; s /= 2, ++level) f.insert(f.end(), size_t(s) * s, uint8_t(level + 1));
  ImageInfo info;
  ASSERT_EQ(Read(f, &info), "");
  EXPECT_EQ(info.type, kImage3df);
  EXPECT_EQ(info.width, 256u);
  EXPECT_EQ(info.height, 511u);
  EXPECT_FLOAT_EQ(info.version, 1.1f);
  EXPECT_EQ(info.field2, k3dfI8);
  // An i8 texel is copied into all four channels, alpha included.
  EXPECT_EQ(Texel(info, 255, 255), 0x01010101u);
  // The second level starts at row 256 and is 128 wide, so column 127 is its last one.
  EXPECT_EQ(Texel(info, 127, 256), 0x02020202u);
  EXPECT_EQ(Texel(info, 128, 256), 0u);  // beside a smaller level: empty
  // The ninth level is a single texel in the last row, 510.
  EXPECT_EQ(Texel(info, 0, 510), 0x09090909u);
  ImageInfo copy = InfoFor(info.width, info.height, 1);
  Bytes tga;
  ImageStream out(&tga);
  ImageWrite(&out, &copy, kImageTga, info.data);
  pfs::WriteHostFileAtomic(testsupport::TestOutputDir("render") + "/3df-levels.tga", tga.data(), tga.size());

  // Aspect 1:2, levels side by side: widths 4, 2, 1, 1 (at least 1), height 8.
  f = Header3df("ARGB4444", 1, 8, 1, 2);
  Bytes wide;
  for (int s = 8, level = 0; s >= 1; s /= 2, ++level)
    for (int n = 0; n < s * std::max(1, s / 2); ++n) {
      // 3DF texels are stored high byte first. Each 4-bit channel is repeated to fill a byte, so
      // 0xF1 0x5A on level 1 becomes 0xFF1155AA.
      wide.push_back(uint8_t(0xF0 | level));  // alpha 15, red level
      wide.push_back(0x5A);
    }
  Append(&f, wide);
  ASSERT_EQ(Read(f, &info), "");
  EXPECT_EQ(info.width, 8u);
  EXPECT_EQ(info.height, 8u);
  // The levels start at columns 0, 4, 6 and 7 and are 8, 4, 2 and 1 high. The texels picked are
  // the bottom right corners, and (7, 1) lies under the last level, where nothing is stored.
  EXPECT_EQ(Texel(info, 3, 7), 0xFF0055AAu);
  EXPECT_EQ(Texel(info, 4, 3), 0xFF1155AAu);
  EXPECT_EQ(Texel(info, 6, 1), 0xFF2255AAu);
  EXPECT_EQ(Texel(info, 7, 0), 0xFF3355AAu);
  EXPECT_EQ(Texel(info, 7, 1), 0u);

  // Aspect 2:1 stacked, and the 16-bit and 32-bit texel formats.
  const struct { const char* name; Bytes texel; uint32_t want; } formats[] = {
      {"rgb565", {0xF8, 0x1F}, 0xFFFF00FFu},
      {"argb1555", {0x83, 0xE0}, 0xFF00FF00u},
      {"argb1555", {0x7C, 0x00}, 0x00FF0000u},
      {"argb8888", {0x11, 0x22, 0x33, 0x44}, 0x11223344u},
      {"TRUE", {0x11, 0x22, 0x33, 0x44}, 0x11223344u},
      {"a8", {0x7F}, 0x7F7F7F7Fu},
  };
  for (const auto& c : formats) {
    f = Header3df(c.name, 1, 4, 2, 1);  // levels 4x2, 2x1, 1x1 -> 4 x 4
    // 8 + 2 + 1 texels for the three levels. The height is 2 + 1 + 1 = 4, because a side never
    // shrinks below 1.
    for (int n = 0; n < 8 + 2 + 1; ++n) Append(&f, c.texel);
    ASSERT_EQ(Read(f, &info), "") << c.name;
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 4u);
    // The first three reads hit the last texel of each level, and (1, 3) is the empty space beside
    // the smallest.
    EXPECT_EQ(Texel(info, 3, 1), c.want) << c.name;
    EXPECT_EQ(Texel(info, 1, 2), c.want) << c.name;
    EXPECT_EQ(Texel(info, 0, 3), c.want) << c.name;
    EXPECT_EQ(Texel(info, 1, 3), 0u) << c.name;
  }
}

TEST(ImageFile, HeaderErrors) {
  // Each file breaks one thing, so the message shows which check caught it. 65536 x 65536 texels
  // are too many for a 32-bit byte count, while 30000 x 30000 need 3,600,000,000 bytes, which
  // still fit, so that file only fails when its data runs out. Entries with zero bytes give their
  // length, because a plain literal would stop at the first zero.
  const struct { std::string file; const char* error; } cases[] = {
      {"3dx v1.1\ni8\nlod range: 1 1\naspect ratio: 1 1\n", "Bad cookie( \"3df\" )."},
      {"3Df 1.1\ni8\nlod range: 1 1\naspect ratio: 1 1\n", "Couldn't determine version of 3DF file."},
      {"3df v1.x\ni8\nlod range: 1 1\naspect ratio: 1 1\n", "Couldn't determine version of 3DF file."},
      {"3df v1.1\nrgb999\nlod range: 1 1\naspect ratio: 1 1\n", "3DF Unknown color format."},
      {"3df v1.1\ni8\nlod span: 1 1\naspect ratio: 1 1\n", "Bad lod range identifier."},
      {"3df v1.1\ni8\nlod range: 1 1\naspect: 1 1\n", "Bad aspect ratio identifier."},
      {"3df v1.1\ni8\nlod range: 8 4\naspect ratio: 1 1\n", "3DF Format Error.  lodMin must be <= lodMax."},
      {"3df v1.1\ni8\nlod range: 0 4\naspect ratio: 1 1\n", "General parse error reading header."},
      {"3df v1.1\ni8\nlod range: 1 4\naspect ratio: 0 1\n", "General parse error reading header."},
      {"3df v1.1\ni8\nlod range: 1 4\n", "Read error before end of header."},
      {"3df v1.1\nyiq\nlod range: 1 1\naspect ratio: 1 1\n" + std::string(80, 'x'), "Unhandled 3df color format."},
      {"3df v1.1\nayiq8422\nlod range: 1 1\naspect ratio: 1 1\n" + std::string(79, 'x'),
       "Unexpected end of file reading YIQ Table."},
      {"3df v1.1\nai88\nlod range: 1 1\naspect ratio: 1 1\nxx", "Unhandled 3df color format."},
      {"P6\n# c\n2 2\n65535\n", "Unsupported max color value.  Must be 255."},
      {"P6\n2 2\n", "Read error before end of header."},
      {"P6\n2 -2 255\n", "General parse error reading header."},
      {"P6\n65536 65536 255\n", "Image dimensions too large."},
      {"P6\n30000 30000 255\nabc", "Unexpected end of file."},
      {"P9\nY*\n1 1\nR 5 G 6 B 5\n", "Error parsing y-origin."},
      {"P9\nY+\n1 1\nX 5 G 6 B 5\n", "Error parsing R color channel."},
      {"P9\nY+\n1 1\nR 5 G 0 B 5\n", "Error parsing G color channel."},
      {"P9\nY+\n1 1\nR 8 G 8 B 5\n", "Error parsing B color channel."},
      {"P9\nY+\n2 1\nR 5 G 6 B 5\n\x01\x02", "Unexpected end of file."},
      {"BM", "Unknown image file format."},
      {"Q", "Read error before end of header."},
      {std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x18\x20", 18),
       "Unsupported TGA pixel depth."},
      {std::string("\x05\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x20\x20", 18),
       "Read error before end of header."},
      {std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\x0f\x20\x20", 18),
       "Unexpected end of file."},
      {std::string("ELRS\x02\x00\x01\x00\x18\x00", 10), "Unsupported SRLE texel size."},
      {std::string("ELRS\xff\xff\xff\x0f\x20\x00\x00", 11), "Unexpected end of file."},
  };
  for (const auto& c : cases) {
    ImageInfo info;
    EXPECT_EQ(Read(Text(c.file), &info), c.error) << c.file;
  }
  // Zero texels wide and millions high: an empty image, read at once (it once spun over the rows).
  for (const char* empty : {"P6\n0 433333332\n255\n\x0f", "P9\nY+\n0 400000000\nR 5 G 6 B 5\n"}) {
    // With no texels to read, no data is required and success is expected.
    ImageInfo none;
    EXPECT_EQ(Read(Text(empty), &none), "") << empty;
    EXPECT_EQ(none.size, 0u);
  }
  ImageInfo info;
  EXPECT_EQ(ImageReadInfo(nullptr, &info), 0);
  EXPECT_STREQ(ImageLastError(), "Bad file handle.");
  Bytes empty;
  ImageStream in(empty.data(), 0);
  // Set by hand, because no ImageReadInfo has filled the record for this stream.
  info.type = kImageUnknown;
  EXPECT_EQ(ImageReadData(&in, &info), 0);
  EXPECT_STREQ(ImageLastError(), "Unknown file type.");
  // Names are matched in full and without regard to case: "Yiq" is found, but "rgb" is not
  // accepted as the start of "rgb565" and gives 0.
  EXPECT_EQ(Image3dfFormatCode("argb8888"), 13);
  EXPECT_EQ(Image3dfFormatCode("Yiq"), 5);
  EXPECT_EQ(Image3dfFormatCode("rgb"), 0);
}

// A 12-byte header: the flags go into byte 3, width and height follow in bytes 6 to 9, low byte
// first.
Bytes RgtFile(uint8_t flags, uint32_t w, uint32_t h) {
  Bytes f = {218, 1, 0, flags, 0, 0};
  Le16(&f, w);
  Le16(&f, h);
  f.push_back(0);
  f.push_back(0);
  return f;
}

TEST(ImageFile, RgtRowsFlagsAndNames) {
  Bytes f = RgtFile(1 << 3, 1, 2);
  Append(&f, {1, 2, 3, 4, 5, 6, 7, 8});  // bottom row first, stored R, G, B, A
  ImageInfo info;
  // Reading the data prints a note when it swaps red and blue, so the output is captured and
  // checked.
  testing::internal::CaptureStdout();
  ASSERT_EQ(Read(f, &info), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " (RGB->BGR)");
  // The second group in the file, 5 6 7 8, is the top row: red 5, green 6, blue 7 and alpha 8 give
  // 0x08050607.
  EXPECT_EQ(Texel(info, 0, 0), 0x08050607u);
  EXPECT_EQ(Texel(info, 0, 1), 0x04010203u);
  EXPECT_STREQ(ImageTypeName(&info), "rgb");
  // Flags 5 combine 1 and 4 and still count as run-length coded, so that bit is looked at before
  // the bgr one. The name is available even when reading the data fails, since the header has been
  // stored by then.
  const struct { uint8_t flags; const char* name; const char* error; } cases[] = {
      {1, "rle", "RLE RGT's not yet supported."},
      {2, "ncc", "Compressed RGT's not yet supported."},
      {4, "bgr", ""},
      {0, "ERR", ""},
      {5, "rle", "RLE RGT's not yet supported."},
  };
  for (const auto& c : cases) {
    f = RgtFile(c.flags, 1, 1);
    Append(&f, {1, 2, 3, 4});
    EXPECT_EQ(Read(f, &info), c.error);
    EXPECT_STREQ(ImageTypeName(&info), c.name);
  }
  const struct { int type; const char* name; } names[] = {
      {0, "???"}, {1, "sbi"}, {2, "ppm"}, {3, "3df"}, {5, "tga"}, {6, "srle"}, {9, "???"}};
  for (const auto& n : names) {
    info.type = n.type;
    EXPECT_STREQ(ImageTypeName(&info), n.name);
  }
}

// The bytes per texel are stored shifted up by 3, that is as bits: 4 becomes 32. The final 7
// should come back in field2.
Bytes SrleFile(uint32_t w, uint32_t h, int bytesPerTexel) {
  Bytes f = Text("ELRS");
  Le16(&f, w);
  Le16(&f, h);
  f.push_back(uint8_t(bytesPerTexel << 3));
  f.push_back(7);
  return f;
}

TEST(ImageFile, SrleRunsLiteralsAndOverrun) {
  // Run 130 = 3 copies, then a literal packet of 2 texels (n = 1), 4-byte texels A, R, G, B.
  Bytes f = SrleFile(5, 1, 4);
  // A count byte of 128 or more repeats one texel count - 127 times; a smaller one is followed by
  // count + 1 separate texels. 3 + 2 fill the width of 5 exactly.
  Append(&f, {130, 0xFF, 0x10, 0x20, 0x30, 1, 0x80, 1, 2, 3, 0x00, 4, 5, 6});
  ImageInfo info;
  ASSERT_EQ(Read(f, &info), "");
  EXPECT_EQ(info.field1, 4);
  EXPECT_EQ(info.field2, 7);
  for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(Texel(info, x, 0), 0xFF102030u);
  EXPECT_EQ(Texel(info, 3, 0), 0x80010203u);
  EXPECT_EQ(Texel(info, 4, 0), 0x00040506u);

  // 565 texels, alpha 0: a run of 128 over two rows of 64.
  f = SrleFile(64, 2, 2);
  // 255 - 127 = 128 texels, which is both rows of 64: a run may go on past the end of a row. The
  // 565 texel is stored low byte first, so these bytes are 0xF81F, red and blue.
  Append(&f, {255, 0x1F, 0xF8});
  ASSERT_EQ(Read(f, &info), "");
  EXPECT_EQ(Texel(info, 63, 1), 0x00FF00FFu);

  // A run past the image fails; the texels that fit are kept and nothing lands beyond.
  f = SrleFile(2, 1, 4);
  // 131 asks for 4 copies where the image has room for 2.
  Append(&f, {131, 9, 8, 7, 6});
  std::vector<uint8_t> buffer(16, 0xEE);
  ImageStream in(f.data(), f.size());
  ASSERT_EQ(ImageReadInfo(&in, &info), 1);
  // The caller may supply the buffer. It is twice the 8 bytes the image needs, and the spare half
  // keeps its fill value unless the reader writes too far.
  info.data = buffer.data();
  EXPECT_EQ(ImageReadData(&in, &info), 0);
  EXPECT_STREQ(ImageLastError(), "SRLE data runs past the image.");
  EXPECT_EQ(Texel(info, 1, 0), 0x09080706u);
  for (size_t i = 8; i < 16; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
  // A literal packet past the end as well.
  f = SrleFile(1, 1, 2);
  Append(&f, {1, 0, 0, 0, 0});
  EXPECT_EQ(Read(f, &info), "SRLE data runs past the image.");
  f = SrleFile(4, 1, 2);
  // A count of 2 announces 3 texels, or 6 bytes, and only 2 are there.
  Append(&f, {2, 0, 0});
  EXPECT_EQ(Read(f, &info), "Unexpected end of file.");
}

// Corrupted copies of one good file per format: reading must fail cleanly or succeed, never
// crash or touch memory outside the image.
TEST(ImageFile, CorruptedFilesNeverCrash) {
  const std::vector<uint32_t> pic = SmallPicture();
  const uint8_t* data = reinterpret_cast<const uint8_t*>(pic.data());
  std::vector<Bytes> seeds;
  for (int type : {kImageSbi, kImagePpm, kImageTga}) {
    ImageInfo info = InfoFor(3, 2, 1);
    Bytes f;
    ImageStream out(&f);
    ImageWrite(&out, &info, type, data);
    seeds.push_back(f);
  }
  Bytes df = Header3df("argb1555", 1, 4, 1, 1);
  // Levels of 4 x 4, 2 x 2 and 1 x 1 texels at 2 bytes each.
  df.insert(df.end(), (16 + 4 + 1) * 2, 0x5A);
  seeds.push_back(df);
  Bytes rgt = RgtFile(8, 2, 2);
  rgt.insert(rgt.end(), 16, 0x33);
  seeds.push_back(rgt);
  Bytes srle = SrleFile(4, 2, 4);
  // A run of 4 and a literal packet of 4 make up the 8 texels.
  Append(&srle, {131, 1, 2, 3, 4, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  seeds.push_back(srle);

  // A fixed seed gives the same edits in the same order each time, so a failing case can be
  // reproduced. The generator yields values from 0 to 32767.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  // The loop is limited both by count and by time, so a slow build finishes as well. The check
  // after it makes sure that a useful number of files was still tried.
  const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int runs = 0;
  testing::internal::CaptureStdout();
  for (; runs < 20000 && std::chrono::steady_clock::now() < stop; ++runs) {
    Bytes f = seeds[runs % seeds.size()];
    const int edits = 1 + next() % 4;
    for (int e = 0; e < edits; ++e) {
      switch (next() % 4) {
        case 0: f[next() % f.size()] = uint8_t(next()); break;
        case 1: f[next() % f.size()] ^= uint8_t(1 << (next() % 8)); break;
        case 2: f.resize(next() % (f.size() + 1)); break;
        // Puts a digit, separator or odd byte into the first 24 bytes, where the headers are, to
        // reach the number parsing more often than random bytes would.
        default: f[next() % std::min<size_t>(f.size(), 24)] = "0123456789 #\n\xff\x80"[next() % 15]; break;
      }
      // Resizing can leave nothing, and the next edit would then take a remainder by zero.
      if (f.empty()) f.push_back(0);
    }
    ImageInfo info;
    std::string err = Read(f, &info);
    if (err.empty()) {
      ASSERT_NE(info.data, nullptr);
      // The volatile read forces a real access to the last byte, so a buffer shorter than the size
      // claims can be noticed by a memory checker. For an empty image it reads byte 0, so data
      // must point at something readable even then.
      volatile uint8_t sink = info.data[info.size ? info.size - 1 : 0];
      (void)sink;
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_GT(runs, 100);
}

TEST(ImageFile, LoadAndStoreFiles) {
  testsupport::TempProgramDir dir;
  const std::vector<uint32_t> pic = SmallPicture();
  ImageInfo info = InfoFor(3, 2, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ImageStoreFile("pic.tga", &info, kImageTga, reinterpret_cast<const uint8_t*>(pic.data())), 1);
  ImageInfo back;
  // Found although the file was stored in lower case. The message repeats the name as the caller
  // gave it.
  ImageLoadFile("PIC.TGA", &back);
  // The RGT name comes from the record's flag fields: field 1 (rows top first here) reads "rle".
  EXPECT_EQ(ImageStoreFile("pic.rgt", &info, kImageRgt, reinterpret_cast<const uint8_t*>(pic.data())), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Storing tga image file pic.tga (3x2) ... done.\n"
            "Loading tga image file PIC.TGA (3x2) ... done.\n"
            "Storing rle image file pic.rgt (3x2) ... aborted.\n");
  // A refused format must not leave an empty or partial file behind.
  EXPECT_FALSE(pfs::Exists("pic.rgt"));
  EXPECT_EQ(Texel(back, 2, 1), pic[5]);

  dir.WriteFile("bad.ppm", "P6\n2 2 255\nxyz");
  dir.WriteFile("odd.ppm", "P6\n2 2 65535\n");
  // These calls end the process, so each runs in a child of its own and the test goes on. A file
  // that cannot be opened and a bad header both exit with 2, texel data that ends early with 4.
  EXPECT_EXIT(ImageLoadFile("none.ppm", &back), testing::ExitedWithCode(2), "");
  EXPECT_EXIT(ImageLoadFile("odd.ppm", &back), testing::ExitedWithCode(2), "");
  EXPECT_EXIT(ImageLoadFile("bad.ppm", &back), testing::ExitedWithCode(4), "");
  EXPECT_EXIT(ImageStoreFile("no\\dir.tga", &info, kImageTga, reinterpret_cast<const uint8_t*>(pic.data())),
              testing::ExitedWithCode(2), "");
  char word[] = "sbi3df";
  EXPECT_STREQ(ImageStrUpper(word), "SBI3DF");
  EXPECT_EQ(ImageTrue(), 1);
}

}  // namespace
