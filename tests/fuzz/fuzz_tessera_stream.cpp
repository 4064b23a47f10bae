// Received data of the class library: any bytes fed to the frame reader in pieces, each whole frame
// read as a message of strings, counts and raw values, and the same bytes read as one InStream.
// FileError or a clean stop, never a read outside the bytes or an allocation past the caps.
#include <cstdint>
#include <vector>

#include "platform/tessera/FrameReader.h"
#include "platform/tessera/InStream.h"

using namespace Tessera;

namespace {

// Reads what a message of the game-setup protocol reads, driven by the bytes themselves.
void ReadMessage(InStream& in, uint8_t first) {
  try {
    uint8_t op = first;
    for (int i = 0; i < 64 && in.left() > 0; ++i) {
      switch (op % 4) {
        case 0: {
          String s;
          in >> s;
          break;
        }
        case 1: {
          const uint32_t count = in.streamInCount(8);
          for (uint32_t n = 0; n < count; ++n) in.streamIn<uint64_t>();
          break;
        }
        case 2: in.streamIn<uint32_t>(); break;
        default: {
          uint8_t raw[16];
          in.streamInRaw(raw, in.streamIn<uint8_t>() % 17);
          break;
        }
      }
      op = in.left() > 0 ? in.streamIn<uint8_t>() : 0;
    }
  } catch (const FileError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameReader reader;
  const size_t piece = size ? 1 + data[0] % 61 : 1;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    const bool going = reader.feed(data + at, n, [](uint8_t id, const uint8_t* payload, size_t length) {
      InStream in(payload, length);
      ReadMessage(in, id);
      return true;
    });
    if (!going) break;
    if (reader.buffered() > FrameReader::kMaxFrame + 4) __builtin_trap();
  }
  InStream whole(data, size);
  ReadMessage(whole, 0);
  return 0;
}
