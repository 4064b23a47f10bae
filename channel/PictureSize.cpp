/*
 * Works out from the bytes alone how many pixels a picture would take to decode. ReadPictureSize
 * picks a reader by signature; the reader fills the result or gives a reason in words, and the
 * total of pixels is checked last, back in ReadPictureSize. HoldGifDelays walks the same GIF
 * blocks as ReadGif, but rewrites short delays in place. It reports no error and just stops at
 * what it cannot follow, so it belongs after a successful read.
 */
#include "channel/PictureSize.h"

#include <cstring>

namespace channel {
namespace {

uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint32_t Le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }

bool Fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

// Bounding the sides does not bound the area: 4096 x 4096 passes here with 16777216 pixels, four
// times kMaxPicturePixels, and is refused only by the total in ReadPictureSize.
bool SideFits(uint32_t w, uint32_t h, std::string* why) {
  if (w > kMaxPictureSide || h > kMaxPictureSide)
    return Fail(why, "it states " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
                         std::to_string(kMaxPictureSide) + " on a side");
  return true;
}

bool ReadPng(const unsigned char* p, size_t n, PictureSize* out, std::string* why) {
  // The signature, then the header chunk: length 13, "IHDR", width, height.
  if (n < 8 + 8 + 8) return Fail(why, "a PNG cut short before its header");
  if (Be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return Fail(why, "a PNG without its header first");
  out->kind = PictureSize::Kind::Png;
  // The width starts at 16: 8 bytes of signature, 4 of chunk length, 4 of chunk type. PNG numbers
  // have the high byte first, unlike those of BMP and GIF.
  out->width = Be32(p + 16);
  out->height = Be32(p + 20);
  if (out->width == 0 || out->height == 0) return Fail(why, "a PNG of no pixels");
  if (!SideFits(out->width, out->height, why)) return false;
  out->pixels = uint64_t(out->width) * out->height;
  return true;
}

bool ReadBmp(const unsigned char* p, size_t n, PictureSize* out, std::string* why) {
  if (n < 14 + 4) return Fail(why, "a BMP cut short before its header");
  // The header's own size tells its layout: 12 means unsigned 16-bit sides, 40 or more means
  // signed 32-bit sides. Other sizes are refused, since the sides could not be located.
  const uint32_t header = Le32(p + 14);
  // 64 bits wide, so that turning the lowest 32-bit height positive does not overflow: -2147483648
  // becomes 2147483648 and then fails the bound on a side.
  int64_t w = 0, h = 0;
  if (header == 12) {
    if (n < 14 + 12) return Fail(why, "a BMP cut short in its header");
    w = Le16(p + 18);
    h = Le16(p + 20);
  } else if (header >= 40) {
    if (n < 14 + 40) return Fail(why, "a BMP cut short in its header");
    w = int32_t(Le32(p + 18));
    h = int32_t(Le32(p + 22));
    if (h < 0) h = -h;  // rows from the top
  } else {
    return Fail(why, "a BMP with a header of " + std::to_string(header) + " bytes");
  }
  if (w <= 0 || h <= 0) return Fail(why, "a BMP of no pixels");
  if (w > kMaxPictureSide || h > kMaxPictureSide)
    return Fail(why, "it states " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " + std::to_string(kMaxPictureSide) +
                         " on a side");
  out->kind = PictureSize::Kind::Bmp;
  out->width = uint32_t(w);
  out->height = uint32_t(h);
  out->pixels = uint64_t(w) * uint64_t(h);
  return true;
}

// Sub-blocks (a size byte, that many bytes) up to the empty one; false when the bytes end first.
bool SkipSubBlocks(const unsigned char* p, size_t n, size_t* at) {
  while (*at < n) {
    const size_t size = p[(*at)++];
    if (size == 0) return true;
    // Compared with the bytes left before the step, so *at never passes n and the subtraction
    // cannot wrap.
    if (size > n - *at) return false;
    *at += size;
  }
  return false;
}

bool ReadGif(const unsigned char* p, size_t n, PictureSize* out, std::string* why) {
  if (n < 13) return Fail(why, "a GIF cut short before its screen");
  out->kind = PictureSize::Kind::Gif;
  out->width = Le16(p + 6);
  out->height = Le16(p + 8);
  if (!SideFits(out->width, out->height, why)) return false;
  out->pixels = uint64_t(out->width) * out->height;
  // PictureSize starts with one frame, right for the other kinds; here the frames are counted from
  // none.
  out->frames = 0;
  size_t at = 13;
  // The low three bits k give a palette of 2^(k+1) colours at 3 bytes each: k = 7 skips 768 bytes,
  // k = 0 skips 6. This may carry at past n, so the loop tests it before reading.
  if (p[10] & 0x80) at += 3u << ((p[10] & 7) + 1);
  for (;;) {
    if (at >= n) return Fail(why, "a GIF cut short");
    const unsigned char block = p[at++];
    if (block == 0x3B) break;
    if (block == 0x21) {
      if (at >= n) return Fail(why, "a GIF cut short in an extension");
      ++at;  // the label
      if (!SkipSubBlocks(p, n, &at)) return Fail(why, "a GIF cut short in an extension");
      continue;
    }
    if (block != 0x2C) return Fail(why, "a GIF with a block of kind " + std::to_string(block));
    // at was below n before the block byte was taken, so it is at most n here and n - at cannot
    // wrap.
    if (n - at < 9) return Fail(why, "a GIF cut short in a frame's header");
    const uint32_t w = Le16(p + at + 4), h = Le16(p + at + 6);
    const unsigned char packed = p[at + 8];
    at += 9;
    if (packed & 0x80) at += 3u << ((packed & 7) + 1);
    if (!SideFits(w, h, why)) return false;
    if (++out->frames > kMaxPictureFrames) return Fail(why, "a GIF of more than " + std::to_string(kMaxPictureFrames) + " frames");
    out->pixels += uint64_t(w) * h;
    // Enough to refuse the picture, so the rest is not walked. The reader still returns true, and
    // ReadPictureSize refuses it with the total counted so far.
    if (out->pixels > kMaxPicturePixels) break;
    if (at >= n) return Fail(why, "a GIF cut short in a frame");
    ++at;  // the code size
    if (!SkipSubBlocks(p, n, &at)) return Fail(why, "a GIF cut short in a frame");
  }
  // A screen that is too large by itself passes even without a frame, so that ReadPictureSize can
  // name the size as the reason.
  if (out->frames == 0 && out->pixels <= kMaxPicturePixels) return Fail(why, "a GIF without a frame");
  return true;
}

}  // namespace

void HoldGifDelays(std::string* bytes) {
  auto* p = reinterpret_cast<unsigned char*>(bytes->data());
  const size_t n = bytes->size();
  if (n < 13) return;
  size_t at = 13;
  if (p[10] & 0x80) at += 3u << ((p[10] & 7) + 1);
  while (at < n) {
    const unsigned char block = p[at++];
    if (block == 0x21) {
      if (at + 1 >= n) return;
      // A graphic control block: size 4, flags, the delay in hundredths of a second.
      if (p[at] == 0xF9 && p[at + 1] == 4 && n - at >= 6) {
        // at is on the label, so the block's size is at + 1, the flags at + 2 and the delay at + 3
        // and at + 4, low byte first.
        const uint32_t delay = Le16(p + at + 3);
        // A delay of 0 or 1 becomes 10, stored as the bytes 10 and 0; a delay of 2 stays.
        // Overwriting two bytes keeps the length and every later offset.
        if (delay < 2) {
          p[at + 3] = kMinGifDelayCs & 0xFF;
          p[at + 4] = kMinGifDelayCs >> 8;
        }
      }
      // Steps over the label alone, so that SkipSubBlocks starts at the size byte, whether or not
      // a delay was changed.
      ++at;
      if (!SkipSubBlocks(p, n, &at)) return;
    } else if (block == 0x2C) {
      // Nine bytes of frame header and at least the code size must follow.
      if (n - at < 10) return;
      const unsigned char packed = p[at + 8];
      at += 9;
      if (packed & 0x80) at += 3u << ((packed & 7) + 1);
      if (at >= n) return;
      ++at;  // the code size
      if (!SkipSubBlocks(p, n, &at)) return;
    } else {
      // The trailer 0x3B ends the walk here, as does any other byte that starts no extension or
      // frame.
      return;
    }
  }
}

bool ReadPictureSize(std::string_view bytes, PictureSize* out, std::string* why) {
  *out = PictureSize{};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bool read;
  if (n >= 8 && std::memcmp(p, kPng, 8) == 0)
    read = ReadPng(p, n, out, why);
  else if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
    read = ReadGif(p, n, out, why);
  else if (n >= 2 && p[0] == 'B' && p[1] == 'M')
    read = ReadBmp(p, n, out, why);
  else
    return Fail(why, "no picture of a kind that the window shows (PNG, GIF, BMP)");
  if (!read) return false;
  if (out->pixels > kMaxPicturePixels)
    return Fail(why, "it states " + std::to_string(out->pixels) + " pixels, more than " + std::to_string(kMaxPicturePixels));
  return true;
}

}  // namespace channel
