/*
 * Makes a three-second clip with sound and writes it as one file. GenerateCutscenes fills a
 * ClipSpec with sizes, rates and two callbacks, and EncodeClip returns the finished bytes in
 * memory, so nothing is written if encoding fails. Both callbacks work from the frame or sample
 * number alone and keep no state between calls.
 */
#include "CutsceneGen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/video/VideoClip.h"

namespace {

constexpr int kFrames = 45, kFps = 15, kRate = 22050;

// A sunrise over the sea: the sky brightens, the sun climbs, a ship crosses the horizon.
void DrawOpening(int frame, int width, int height, uint8_t* rgb, void*) {
  // t runs from 0 at frame 0 to exactly 1 at frame 44, hence the division by kFrames - 1.
  const float t = float(frame) / float(kFrames - 1);
  const int horizon = height * 2 / 3;
  const float sunX = float(width) * 0.7f, sunY = float(horizon) - 20.0f - 90.0f * t;
  // The ship is 40 pixels wide, so at width 320 it goes from -40 to 360 and is out of sight at
  // both ends.
  const int shipX = int(-40.0f + float(width + 80) * t);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rgb + (size_t(y) * width + x) * 3;
      const float dx = float(x) - sunX, dy = float(y) - sunY;
      int r, g, b;
      // The sun is tested before sky and sea, so in frame 0 its lower edge covers two rows below
      // the horizon.
      if (dx * dx + dy * dy < 22.0f * 22.0f) {
        r = 255, g = 210 + int(40 * t), b = 90;
      } else if (y < horizon) {
        // k is 0 at the top and nears 1 at the horizon, where the red of the sunrise is strongest.
        const float k = float(y) / float(horizon);
        r = int(40 + 160 * t * k + 40 * k);
        g = int(30 + 90 * t + 40 * k);
        b = int(90 + 100 * t - 30 * k);
      } else {
        const float wave = std::sin(float(x) * 0.1f + float(frame) * 0.6f + float(y) * 0.3f);
        r = 10;
        g = int(40 + 20 * t + 8 * wave);
        b = int(90 + 40 * t + 12 * wave);
      }
      // The ship: a dark hull on the horizon with a mast.
      if ((y >= horizon - 8 && y < horizon && x >= shipX && x < shipX + 40 - (horizon - y)) ||
          (x >= shipX + 18 && x < shipX + 21 && y >= horizon - 28 && y < horizon - 8))
        r = g = b = 25;
      p[0] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
      p[1] = uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
      p[2] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
    }
}

// A low chord that swells and fades.
void OpeningSound(int64_t first, int count, int rate, int16_t* out, void*) {
  const double total = double(kFrames) / kFps * rate;
  for (int i = 0; i < count; ++i) {
    const double n = double(first + i), s = n / rate;
    // Half a sine over the clip: 0 at the start, 1 at sample 33075 of 66150 and back to 0. fmin
    // holds it there for samples past the end.
    const double envelope = std::sin(M_PI * std::fmin(n / total, 1.0));
    const double v = std::sin(2 * M_PI * 110.0 * s) + 0.6 * std::sin(2 * M_PI * 165.0 * s) +
                     0.4 * std::sin(2 * M_PI * 220.0 * s);
    // The three tones add up to at most 2.0, so the peak stays below 14000 and fits 16 bits.
    out[i] = int16_t(7000.0 * envelope * v);
  }
}

}  // namespace

int GenerateCutscenes() {
  if (!pfs::MakeDir("data\\cutscenes")) return -1;
  pvideo::ClipSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.framesPerSecond = kFps;
  spec.frames = kFrames;
  spec.audioRate = kRate;
  spec.drawFrame = DrawOpening;
  spec.makeSound = OpeningSound;
  std::vector<uint8_t> clip;
  std::string error;
  if (!pvideo::EncodeClip(spec, &clip, &error)) {
    std::fprintf(stderr, "mkdemo: cannot encode the opening cutscene: %s\n", error.c_str());
    return -1;
  }
  if (!pfs::WriteFileAtomic("data\\cutscenes\\opening.bik", clip.data(), clip.size())) {
    std::fprintf(stderr, "mkdemo: cannot write data\\cutscenes\\opening.bik\n");
    return -1;
  }
  return 1;
}
