/*
 * Sends reads and writes to the caller's open file if there is one, otherwise reads from the
 * memory block and appends to the buffer; a stream lacking the needed side reads 0 bytes or
 * refuses the write.
 */
#include "render/ImageStream.h"

#include <algorithm>
#include <cstring>

#include "platform/fs/Fs.h"

size_t ImageStream::Read(void* buffer, size_t count) {
  if (file_) return pfs::Read(file_, buffer, count);
  if (!mem_) return 0;
  const size_t n = std::min(count, size_ - pos_);
  if (n) std::memcpy(buffer, mem_ + pos_, n);
  pos_ += n;
  return n;
}

int ImageStream::GetC() {
  uint8_t c;
  return Read(&c, 1) == 1 ? c : -1;
}

bool ImageStream::Write(const void* buffer, size_t count) {
  if (file_) return pfs::Write(file_, buffer, count) == count;
  if (!sink_) return false;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  sink_->insert(sink_->end(), p, p + count);
  return true;
}

int64_t ImageStream::Remaining() const {
  if (file_) {
    const int64_t size = pfs::Size(file_), at = pfs::Tell(file_);
    // A position past the end counts as 0 bytes left, which keeps -1 for unknown.
    return size < 0 || at < 0 ? -1 : std::max<int64_t>(0, size - at);
  }
  if (mem_) return static_cast<int64_t>(size_ - pos_);
  return -1;
}
