#pragma once
// Cuts received bytes into messages. A frame is a u32 length (little-endian), then that many bytes:
// the message id and its payload. A length of 0 or past kMaxFrame ends the connection as soon as
// it is read, so a peer can make the reader hold at most one frame and one receive.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tessera {

class FrameReader {
 public:
  static constexpr uint32_t kMaxFrame = 1 << 20;
  // Called per whole frame, in order; false stops the reading.
  using OnFrame = std::function<bool(uint8_t messageId, const uint8_t* payload, size_t size)>;

  // False at a bad length or when onFrame stopped; the reader is spent then.
  bool feed(const uint8_t* data, size_t size, const OnFrame& onFrame);
  size_t buffered() const { return buffer_.size() - start_; }

  // The 5 bytes in front of a payload.
  static void header(uint8_t messageId, size_t payloadSize, uint8_t out[5]);

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  bool spent_ = false;
};

}  // namespace Tessera
