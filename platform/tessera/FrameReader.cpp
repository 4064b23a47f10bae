/*
 * Collects received bytes in one buffer and hands out each complete frame in place, with start_
 * marking the first byte not yet consumed. An incomplete frame stays for the next feed().
 */
#include "platform/tessera/FrameReader.h"

#include <cstring>

namespace Tessera {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void FrameReader::header(uint8_t messageId, size_t payloadSize, uint8_t out[5]) {
  // The length counts the id byte too: a payload of 10 bytes gives 11, written as 0B 00 00 00.
  const uint32_t length = static_cast<uint32_t>(payloadSize + 1);
  out[0] = uint8_t(length);
  out[1] = uint8_t(length >> 8);
  out[2] = uint8_t(length >> 16);
  out[3] = uint8_t(length >> 24);
  out[4] = messageId;
}

bool FrameReader::feed(const uint8_t* data, size_t size, const OnFrame& onFrame) {
  if (spent_) return false;
  buffer_.insert(buffer_.end(), data, data + size);
  for (;;) {
    const size_t have = buffer_.size() - start_;
    if (have < 4) break;
    const uint32_t length = ReadU32(buffer_.data() + start_);
    if (length == 0 || length > kMaxFrame) {
      spent_ = true;
      buffer_.clear();
      return false;
    }
    if (have - 4 < length) break;
    const uint8_t* frame = buffer_.data() + start_ + 4;
    start_ += 4 + size_t(length);
    // The payload pointer leads into buffer_, so it holds only during the call.
    if (!onFrame(frame[0], frame + 1, length - 1)) {
      spent_ = true;
      buffer_.clear();
      return false;
    }
  }
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 65536) {
    // Moving the tail down only after more than 64 KiB are consumed spares small receives the
    // copy.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  return true;
}

}  // namespace Tessera
