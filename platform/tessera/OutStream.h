#pragma once
// Writing a stream of this library: raw bytes, strings (a u32 length and its bytes) and plain texts
// (their characters only). Into memory, or through to a file. A write the stream cannot take (past
// its limit, a string longer than InStream::kMaxString, a failed file write) throws FileError.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/tessera/FileError.h"
#include "platform/tessera/String.h"

namespace Tessera {

class FileDisk;

class OutStream {
 public:
  OutStream() = default;
  explicit OutStream(FileDisk& file) : file_(&file) {}
  OutStream(OutStream&&) noexcept = default;
  OutStream& operator=(OutStream&&) noexcept = default;
  virtual ~OutStream();

  void streamOutRaw(const void* data, size_t size);
  template <class T>
  void streamOut(const T& v) {
    streamOutRaw(&v, sizeof v);
  }
  // What was written into memory.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return written_; }

 protected:
  void setLimit(size_t limit) { limit_ = limit; }

 private:
  std::vector<uint8_t> bytes_;
  FileDisk* file_ = nullptr;
  size_t limit_ = SIZE_MAX, written_ = 0;
};

OutStream& operator<<(OutStream& out, const String& text);
OutStream& operator<<(OutStream& out, const char* text);

}  // namespace Tessera
