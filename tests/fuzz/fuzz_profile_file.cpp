// Profile files: any bytes read as one, then every section and key got as text into a small and a
// 260-byte buffer and as a number (nothing read or written past the buffers), and a key written and
// read back. Links only the POSIX layers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ScratchFile.h"
#include "platform/ini/Profile.h"

namespace {

const std::string& Path() { return fuzz::ScratchFile("ini"); }

void Get(const char* section, const char* key) {
  // Guard bytes around each buffer: a value never spills past the size it was given.
  char small[4 + 8], full[260 + 8];
  std::memset(small, 0x5A, sizeof small);
  std::memset(full, 0x5A, sizeof full);
  if (pini::GetProfileString(section, key, "def", small, 4, Path()) > 3) std::abort();
  if (pini::GetProfileString(section, key, "def", full, 260, Path()) > 259) std::abort();
  for (size_t i = 4; i < sizeof small; ++i)
    if (small[i] != 0x5A) std::abort();
  for (size_t i = 260; i < sizeof full; ++i)
    if (full[i] != 0x5A) std::abort();
  pini::GetProfileInt(section, key, -1, Path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (pini::SetLogSink([](const char*) {}), true);
  (void)quiet;
  fuzz::WriteScratchFile(Path(), data, size);
  for (const std::string& section : pini::SectionNames(Path())) {
    Get(section.c_str(), "missing");
    for (const std::string& key : pini::KeyNames(section.c_str(), Path())) Get(section.c_str(), key.c_str());
  }
  if (pini::WriteProfileString("Fuzz", "written", "value", Path()) &&
      pini::GetProfileString("fuzz", "WRITTEN", "", Path()) != "value")
    std::abort();
  return 0;
}
