#pragma once
// The size that a picture of a web page states, read from its header before anything decodes it:
// the HTML window decodes pictures on its own thread and whole, so a small file that states a huge
// picture would hold the window and take gigabytes. Only the kinds that the window decodes are known
// (PNG, BMP, GIF with every frame); anything else is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace channel {

struct PictureSize {
  enum class Kind { Png, Bmp, Gif };
  Kind kind = Kind::Png;
  uint32_t width = 0, height = 0;
  uint32_t frames = 1;
  uint64_t pixels = 0;  // what decoding it allocates, in pixels: every frame of a GIF and its screen
};

// Larger than any picture that the lobby's window shows (it is about as large as the screen): a
// picture over 4096 pixels on a side or 4 Mpixels in all is refused, and a page's pictures together
// may hold 8 Mpixels (at 8 bytes a pixel decoded and drawn, 64 MB).
constexpr uint32_t kMaxPictureSide = 4096;
constexpr uint64_t kMaxPicturePixels = 4u << 20;
constexpr uint64_t kMaxPagePixels = 8u << 20;
// A GIF of more frames than this is refused whatever their size.
constexpr uint32_t kMaxPictureFrames = 1000;

// Reads the stated size; false (and why, in words) when the bytes are no picture of a known kind,
// are cut short, or state one above the bounds.
bool ReadPictureSize(std::string_view bytes, PictureSize* out, std::string* why);

// The window shows a GIF's frames at the delays it states: a delay of 0 or 10 ms redraws it all the
// time. Such delays become kMinGifDelayCs, as browsers hold them; the bytes are a GIF that
// ReadPictureSize passed.
constexpr uint16_t kMinGifDelayCs = 10;
void HoldGifDelays(std::string* bytes);

}  // namespace channel
