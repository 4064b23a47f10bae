#pragma once
// The harnesses whose reader takes a path and that link no fuzz support library: each input goes
// into one file of the process's own, removed at exit. Header only.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The process's file, made on the first call (tag names it; later calls may pass null). In memory
// where the machine has it: readers under test may fsync every write.
inline const std::string& ScratchFile(const char* tag) {
  static const std::string path = [tag] {
    const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = dir + "/korv-fuzz-" + tag + "-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(ScratchFile(nullptr).c_str()); });
    return name;
  }();
  return path;
}

// Writes the input as the whole file.
inline void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzz
