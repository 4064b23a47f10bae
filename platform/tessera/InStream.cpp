/*
 * Reads from one of two sources behind the same calls: a block of memory walked by pos_, or a file
 * whose remaining bytes are counted in fileLeft_. left() hides the difference, and the checks on
 * lengths and counts rest on it.
 */
#include "platform/tessera/InStream.h"

#include <cstring>

#include "platform/tessera/FileDisk.h"

namespace Tessera {

InStream::InStream(std::vector<uint8_t> bytes) : own_(std::move(bytes)) {
  data_ = own_.data();
  size_ = own_.size();
}

InStream::InStream(FileDisk& file) : file_(&file) {
  const int64_t size = file.size(), pos = file.position();
  // A file that is not open reports -1 for both, which gives 0 bytes left, so a read of one byte
  // or more throws.
  fileLeft_ = size > pos && pos >= 0 ? size - pos : 0;
}

InStream::~InStream() = default;

size_t InStream::left() const { return file_ ? static_cast<size_t>(fileLeft_) : size_ - pos_; }

void InStream::streamInRaw(void* data, size_t size) {
  if (size > left()) throw FileError("read past the end of the stream");
  if (size == 0) return;
  if (file_) {
    if (file_->read(data, size) != size) throw FileError("the file could not be read");
    fileLeft_ -= static_cast<int64_t>(size);
    return;
  }
  std::memcpy(data, data_ + pos_, size);
  pos_ += size;
}

uint32_t InStream::streamInCount(size_t bytesPerItem) {
  const uint32_t count = streamIn<uint32_t>();
  // Dividing keeps the test from overflowing: with 100 bytes left and 8 per item, 12 passes and 13
  // throws.
  if (bytesPerItem > 0 && count > left() / bytesPerItem) throw FileError("a count larger than the stream");
  return count;
}

InStream& operator>>(InStream& in, String& text) {
  const uint32_t size = in.streamIn<uint32_t>();
  if (size > InStream::kMaxString) throw FileError("a string longer than the limit");
  if (size > in.left()) throw FileError("a string longer than the stream");
  std::string bytes(size, '\0');
  in.streamInRaw(bytes.data(), size);
  text = String(bytes);
  return in;
}

}  // namespace Tessera
