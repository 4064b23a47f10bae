/*
 * Classifies the mixer's sample types and finds the playable bytes of a WAV image without copying
 * them. ParseWavImage walks the chunks up to the data, checks the format fields and fills a
 * WavInfo that points into the caller's image, so the image must outlive it. The result is written
 * only on success.
 */
#include "platform/audio/WavImage.h"

#include <cstring>

#include "platform/audio/ImaAdpcm.h"

namespace paudio {

namespace {

// The top byte is widened before its shift, because 128 or more shifted by 24 does not fit a
// signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool IsSampleType(int type) { return type == 0 || type == 1 || type == 2 || type == 3 || type == 5 || type == 7; }

int SampleChannels(int type) { return type == kStereo8 || type == kStereo16 || type == kAdpcmStereo ? 2 : 1; }

int PcmFrameBytes(int type) {
  switch (type) {
    case kMono8: return 1;
    case kMono16: case kStereo8: return 2;
    case kStereo16: return 4;
    default: return 0;
  }
}

bool ParseWavImage(const uint8_t* image, size_t size, WavInfo* out, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");
  const uint8_t* fmt = nullptr;
  size_t fmtSize = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  // The condition keeps body within size, so avail cannot wrap. The walk ends at the first data
  // chunk, so a fmt chunk behind it is not found.
  for (size_t at = 12; at + 8 <= size && !data;) {
    const uint32_t len = U32(image + at + 4);
    const size_t body = at + 8;
    const size_t avail = size - body;
    if (std::memcmp(image + at, "fmt ", 4) == 0) {
      // The fields read below end at byte 16 of the chunk.
      if (len < 16 || len > avail) return fail("the fmt chunk is cut short");
      fmt = image + body;
      fmtSize = len;
    } else if (std::memcmp(image + at, "data", 4) == 0) {
      data = image + body;
      dataSize = len < avail ? len : avail;  // a file cut short plays what it holds
    }
    if (len > avail) break;
    // Chunks are padded to an even length: a 5-byte chunk at 12 has its body at 20 and the next
    // header at 26.
    at = body + len + (len & 1);
  }
  if (!fmt) return fail("no fmt chunk");
  if (!data) return fail("no data chunk");
  (void)fmtSize;
  const int tag = U16(fmt), channels = U16(fmt + 2), bits = U16(fmt + 14), align = U16(fmt + 12);
  const uint32_t rate = U32(fmt + 4);
  if (channels != 1 && channels != 2) return fail("not mono or stereo");
  if (rate == 0 || rate > static_cast<uint32_t>(kMaxSampleRate)) return fail("sample rate out of range");
  WavInfo w;
  w.data = data;
  w.rate = static_cast<int>(rate);
  if (tag == 1) {
    if (bits != 8 && bits != 16) return fail("not 8 or 16 bits");
    w.type = channels == 2 ? (bits == 16 ? kStereo16 : kStereo8) : (bits == 16 ? kMono16 : kMono8);
    // Drops a partial last frame: 1003 bytes of 16-bit stereo become 1000.
    w.size = dataSize - dataSize % static_cast<size_t>(PcmFrameBytes(w.type));
  } else if (tag == 0x11) {
    if (!AdpcmBlockAlignOk(align, channels)) return fail("ADPCM block size not supported");
    w.type = channels == 2 ? kAdpcmStereo : kAdpcmMono;
    w.adpcmBlock = align;
    w.size = dataSize;
  } else {
    return fail("neither PCM nor IMA ADPCM");
  }
  *out = w;
  return true;
}

}  // namespace paudio
