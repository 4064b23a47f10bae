// "save\config\playername": any bytes give a name that fits the buffer, without control characters,
// that the writer stores and the reader gives back unchanged.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "net/PlayerNameFile.h"
#include "platform/fs/Fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  pfs::MakeDir("save");
  pfs::MakeDir("save\\config");
  fuzz::WriteFile("save/config/playername", data, size);
  char name[33];
  std::memset(name, 'x', sizeof name);
  const bool found = ReadPlayerName(name, 32);
  const size_t n = strnlen(name, sizeof name);
  if (n > 31 || found != (n > 0)) std::abort();
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(name[i]) < 0x20) std::abort();
  if (!found) return 0;
  if (WritePlayerName(name) != 0) std::abort();
  char again[33];
  if (!ReadPlayerName(again, 32) || std::strcmp(again, name) != 0) std::abort();
  return 0;
}
