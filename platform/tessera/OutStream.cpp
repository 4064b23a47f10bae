/*
 * Turns strings, plain texts and values into raw writes, which streamOutRaw() appends to memory or
 * passes to the file after checking the limit.
 */
#include "platform/tessera/OutStream.h"

#include <cstring>

#include "platform/tessera/FileDisk.h"
#include "platform/tessera/InStream.h"

namespace Tessera {

OutStream::~OutStream() = default;

void OutStream::streamOutRaw(const void* data, size_t size) {
  // Comparing with the room left avoids a sum that could overflow: with limit 10 and 8 written, a
  // size of 3 throws before anything is stored.
  if (size > limit_ - written_) throw FileError("the stream is full");
  if (size == 0) return;
  if (file_) {
    if (file_->write(data, size) != size) throw FileError("the file could not be written");
  } else {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  written_ += size;
}

OutStream& operator<<(OutStream& out, const String& text) {
  if (text.length() > InStream::kMaxString) throw FileError("a string longer than the limit");
  out.streamOut(static_cast<uint32_t>(text.length()));
  out.streamOutRaw(text.c_str(), text.length());
  return out;
}

OutStream& operator<<(OutStream& out, const char* text) {
  if (text) out.streamOutRaw(text, std::strlen(text));
  return out;
}

}  // namespace Tessera
