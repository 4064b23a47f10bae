#pragma once
// Reading a stream of this library: raw bytes and strings (a u32 length and its bytes). Every
// length and count is checked against the bytes left before anything is allocated; reading past
// the end, or a string longer than kMaxString, throws FileError.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/tessera/FileError.h"
#include "platform/tessera/String.h"

namespace Tessera {

class FileDisk;

class InStream {
 public:
  static constexpr uint32_t kMaxString = 64 * 1024;

  // Over bytes the caller keeps alive for the stream's life.
  InStream(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit InStream(std::vector<uint8_t> bytes);
  // From the file's position to its end.
  explicit InStream(FileDisk& file);
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;
  virtual ~InStream();

  void streamInRaw(void* data, size_t size);
  // A raw value (u8, u32, i32 ... as the writer's streamOut wrote it).
  template <class T>
  T streamIn() {
    T v{};
    streamInRaw(&v, sizeof v);
    return v;
  }
  // A u32 count of items that take at least bytesPerItem bytes each; FileError when that many
  // cannot be in the bytes left.
  uint32_t streamInCount(size_t bytesPerItem);
  size_t left() const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, pos_ = 0;
  std::vector<uint8_t> own_;
  FileDisk* file_ = nullptr;
  int64_t fileLeft_ = 0;
};

InStream& operator>>(InStream& in, String& text);

}  // namespace Tessera
