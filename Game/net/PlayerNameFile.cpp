#include "net/PlayerNameFile.h"

#include <cstring>
#include <string>

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"

namespace {

constexpr const char* kPath = "save\\config\\playername";
// More than any name the pages accept: the file is read this far and no further.
constexpr size_t kMaxFile = 512;

}  // namespace

bool ParsePlayerName(const void* data, size_t size, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return false;
  buffer[0] = 0;
  if (!data) return false;
  const char* text = static_cast<const char*>(data);
  size_t n = 0;
  while (n < size && text[n] != '\0') ++n;
  // A line end or another control character ends the name too: it goes into lists and the room.
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20) n = i;
  if (n > bufferSize - 1) n = bufferSize - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return n > 0;
}

bool ReadPlayerName(char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return false;
  buffer[0] = 0;
  pfs::File* f = pfs::Open(kPath, pfs::Mode::Read);
  if (!f) return false;
  char bytes[kMaxFile];
  const size_t got = pfs::Read(f, bytes, sizeof bytes);
  pfs::Close(f);
  return ParsePlayerName(bytes, got, buffer, bufferSize);
}

int WritePlayerName(const char* name) {
  const std::string text = name ? name : "";
  // The name with its terminating zero.
  if (pfs::WriteFileAtomic(kPath, text.c_str(), text.size() + 1)) return 0;
  LogGeneral("WritePlayerName: cannot write %s\n", kPath);
  return -1;
}
