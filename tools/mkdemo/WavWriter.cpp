/*
 * Turns interleaved float samples into the bytes of a complete WAV file in memory. EncodeWav
 * builds the sample data and the format chunk apart from each other, then joins them behind a RIFF
 * header whose size is filled in last. For ADPCM it converts to 16 bits first and hands the
 * samples to EncodeImaAdpcm, which keeps one Encoder per channel across all blocks. Numbers go out
 * low byte first through shifts, so the host's byte order has no effect.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/ImaAdpcm.h"

namespace mkdemo {

namespace {

// Holds the state a decoder has after the same codes. Differences are taken from this rebuilt
// value rather than from the true previous sample, so rounding errors are corrected by later codes
// instead of adding up.
struct Encoder {
  int predictor = 0;
  int index = 0;
  // The 4-bit code nearest to the sample, with the state moved as the decoder will move it.
  int Code(int sample) {
    const int step = paudio::kAdpcmStepSize[index];
    int diff = sample - predictor;
    int code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    // Bits 4, 2 and 1 stand for the step, its half and its quarter. With step 16, predictor 0 and
    // sample 21 the code is 5 (16 + 4), and the predictor moves by 2 + 16 + 4 to 22.
    int s = step;
    if (diff >= s) {
      code |= 4;
      diff -= s;
    }
    s >>= 1;
    if (diff >= s) {
      code |= 2;
      diff -= s;
    }
    s >>= 1;
    if (diff >= s) code |= 1;
    int delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    // The bounds keep the next lookup inside the 89 entries of the step table.
    index = std::clamp(index + paudio::kAdpcmIndexStep[code], 0, 88);
    return code;
  }
};

void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

// Clamping comes before scaling, so 1.5 gives 32767 instead of wrapping round; the lowest result
// is -32767.
int16_t ToPcm16(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

}  // namespace

std::vector<uint8_t> EncodeImaAdpcm(const std::vector<int16_t>& samples, int channels, int blockAlign) {
  // Each channel's 4-byte header carries one sample and every other byte two codes: 256 bytes mono
  // give 1 + 252 * 2 = 505 samples.
  const int perBlock = 1 + (blockAlign - 4 * channels) * 2 / channels;
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  std::vector<uint8_t> out;
  Encoder enc[2];
  auto sampleAt = [&](size_t frame, int c) {
    if (frames == 0) return 0;
    return static_cast<int>(samples[std::min(frame, frames - 1) * static_cast<size_t>(channels) + static_cast<size_t>(c)]);
  };
  for (size_t start = 0; start < frames; start += static_cast<size_t>(perBlock)) {
    for (int c = 0; c < channels; ++c) {
      // Each block restarts from the exact sample, while the step index carries over and is stored
      // beside it, so a block can be decoded without the ones before it.
      enc[c].predictor = sampleAt(start, c);
      Put16(out, enc[c].predictor);
      out.push_back(static_cast<uint8_t>(enc[c].index));
      out.push_back(0);
    }
    size_t f = start + 1;
    if (channels == 1) {
      for (int i = 0; i < (perBlock - 1) / 2; ++i, f += 2) {
        const int lo = enc[0].Code(sampleAt(f, 0));
        const int hi = enc[0].Code(sampleAt(f + 1, 0));
        out.push_back(static_cast<uint8_t>(lo | (hi << 4)));
      }
    } else {
      // Stereo alternates 4 bytes (8 samples) of each channel, so the bytes after the headers must
      // be a multiple of 8.
      for (int g = 0; g < (perBlock - 1) / 8; ++g, f += 8)
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < 4; ++i) {
            const int lo = enc[c].Code(sampleAt(f + 2 * i, c));
            const int hi = enc[c].Code(sampleAt(f + 2 * i + 1, c));
            out.push_back(static_cast<uint8_t>(lo | (hi << 4)));
          }
    }
  }
  return out;
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate, WavFormat format) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> fmt;
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  if (format == WavFormat::kAdpcm) {
    const int blockAlign = (rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024) * channels;
    const int perBlock = 1 + (blockAlign - 4 * channels) * 2 / channels;
    std::vector<int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), ToPcm16);
    data = EncodeImaAdpcm(pcm, channels, blockAlign);
    Put16(fmt, 0x11);
    Put16(fmt, channels);
    Put32(fmt, static_cast<uint32_t>(rate));
    // The average byte rate; 64 bits keep the product from overflowing. 22050 Hz mono gives 22050
    // * 512 / 1017 = 11100.
    Put32(fmt, static_cast<uint32_t>(static_cast<int64_t>(rate) * blockAlign / perBlock));
    Put16(fmt, blockAlign);
    Put16(fmt, 4);
    Put16(fmt, 2);  // the extra bytes: the samples per block
    Put16(fmt, perBlock);
  } else {
    const int bytes = format == WavFormat::kPcm8 ? 1 : 2;
    for (float v : samples) {
      if (bytes == 1)
        data.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f) + 128));
      else
        Put16(data, ToPcm16(v));
    }
    Put16(fmt, 1);
    Put16(fmt, channels);
    Put32(fmt, static_cast<uint32_t>(rate));
    Put32(fmt, static_cast<uint32_t>(rate * channels * bytes));
    Put16(fmt, channels * bytes);
    Put16(fmt, 8 * bytes);
  }
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  Put32(b, 0);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  if (format == WavFormat::kAdpcm) {
    // The true frame count lets a reader leave out the samples that only fill up the last block.
    PutTag(b, "fact");
    Put32(b, 4);
    Put32(b, static_cast<uint32_t>(frames));
  }
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // Chunks are padded to an even length; the pad byte counts in the RIFF size below but not in the
  // data chunk's own size.
  if (data.size() & 1) b.push_back(0);
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

}  // namespace mkdemo
