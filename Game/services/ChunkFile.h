#pragma once
// Layout shared by ChunkFileReader and ChunkFileWriter: a 32-byte header (magic, type, version,
// directory offset, 16 zero bytes), the chunks' bytes back to back, then the directory (a count
// and 12-byte records: id, offset, size), all little-endian.
#include <cstddef>
#include <cstdint>

namespace chunkfile {

constexpr uint32_t kMagic = 0xCABADABAu;
constexpr int kHeaderSize = 32;
constexpr int kRecordSize = 12;
// Paths are built in a buffer of 256 characters.
constexpr size_t kMaxPath = 255;

inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace chunkfile
