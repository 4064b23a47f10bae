/*
 * Turns IMA ADPCM blocks into interleaved 16-bit samples and does the size arithmetic around them.
 * A caller checks the block size, sizes its buffer by the frame count and then decodes. Each block
 * restarts predictor and step index from its own header, so blocks decode independently of one
 * another.
 */
#include "platform/audio/ImaAdpcm.h"

namespace paudio {

namespace {

struct Channel {
  int predictor = 0;
  int index = 0;
  // Code 7 from predictor 0 and index 0: step 7 gives 0 + 7 + 3 + 1 = 11 and the index rises to 8;
  // code 15 gives -11. The clamps keep the state valid for the next code.
  int16_t Next(int code) {
    const int step = kAdpcmStepSize[index];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predictor += (code & 8) ? -diff : diff;
    if (predictor > 32767) predictor = 32767;
    if (predictor < -32768) predictor = -32768;
    index += kAdpcmIndexStep[code & 15];
    if (index < 0) index = 0;
    if (index > 88) index = 88;
    return static_cast<int16_t>(predictor);
  }
};

}  // namespace

bool AdpcmBlockAlignOk(int blockAlign, int channels) {
  if (channels < 1 || channels > 2) return false;
  const int header = 4 * channels;
  return blockAlign > header && blockAlign <= kMaxAdpcmBlock && (blockAlign - header) % (4 * channels) == 0;
}

int AdpcmFramesPerBlock(int blockAlign, int channels) {
  if (channels < 1 || channels > 2 || blockAlign < 4 * channels) return 0;
  // A byte holds two codes: 256 bytes make 1 + 252 * 2 = 505 mono frames, or 1 + 248 * 2 / 2 = 249
  // stereo ones.
  return 1 + (blockAlign - 4 * channels) * 2 / channels;
}

int DecodeAdpcmBlock(const uint8_t* block, size_t size, int channels, int16_t* out) {
  if (channels < 1 || channels > 2 || size < static_cast<size_t>(4 * channels)) return 0;
  Channel ch[2];
  for (int c = 0; c < channels; ++c) {
    const uint8_t* h = block + 4 * c;
    ch[c].predictor = static_cast<int16_t>(h[0] | (h[1] << 8));
    // A damaged header may name any index; the table has 89 steps.
    ch[c].index = h[2] > 88 ? 88 : h[2];
    out[c] = static_cast<int16_t>(ch[c].predictor);
  }
  int frames = 1;
  const uint8_t* p = block + 4 * channels;
  size_t left = size - 4 * static_cast<size_t>(channels);
  if (channels == 1) {
    for (; left > 0; --left, ++p) {
      // The low four bits come first in time.
      out[frames++] = ch[0].Next(*p & 15);
      out[frames++] = ch[0].Next(*p >> 4);
    }
    return frames;
  }
  // Stereo: 4 bytes (8 codes) of the left channel, then 4 of the right.
  for (; left >= 8; left -= 8, p += 8) {
    // A last group of fewer than 8 bytes is dropped.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 4; ++i) {
        const uint8_t b = p[4 * c + i];
        out[2 * (frames + 2 * i) + c] = ch[c].Next(b & 15);
        out[2 * (frames + 2 * i + 1) + c] = ch[c].Next(b >> 4);
      }
    frames += 8;
  }
  return frames;
}

}  // namespace paudio
