#pragma once
// The byte stream the image library reads and writes: an open file of the caller, bytes in
// memory, or a growing buffer. Always untranslated bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pfs { struct File; }

class ImageStream {
 public:
  // Reads and writes an open file (not owned).
  explicit ImageStream(pfs::File* file) : file_(file) {}
  // Reads bytes in memory (not owned).
  ImageStream(const uint8_t* data, size_t size) : mem_(data), size_(size) {}
  // Appends what is written to a buffer.
  explicit ImageStream(std::vector<uint8_t>* sink) : sink_(sink) {}

  size_t Read(void* buffer, size_t count);
  int GetC();  // -1 at the end
  bool Write(const void* buffer, size_t count);
  // Bytes left to read, or -1 when unknown.
  int64_t Remaining() const;

 private:
  pfs::File* file_ = nullptr;
  const uint8_t* mem_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  std::vector<uint8_t>* sink_ = nullptr;
};
