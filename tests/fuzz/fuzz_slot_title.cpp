// A save slot's "name" file as the slot list reads it: one line of at most 255 characters, never
// a line end or a zero inside, and the same title twice.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/fs/Fs.h"
#include "screens/SlotMenus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  pfs::MakeDir("save");
  pfs::MakeDir("save\\save0001");
  fuzz::WriteFile("save/save0001/name", data, size);
  char title[300];
  std::memset(title, 'x', sizeof title);
  if (!ReadSlotTitle("save\\save0001", title, 256)) std::abort();
  const size_t n = strnlen(title, sizeof title);
  if (n > 255 || std::strpbrk(title, "\r\n")) std::abort();
  if (n > size || std::memcmp(title, data, n) != 0) std::abort();
  char small[8];
  if (!ReadSlotTitle("save\\save0001", small, sizeof small) || std::strncmp(small, title, 7) != 0) std::abort();
  return 0;
}
