#pragma once
// A file on the disk. Names may be Windows-style (".\\news.txt"): they are mapped to host paths,
// components matched without case where they exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/tessera/String.h"

namespace pfs {
struct File;
}

namespace Tessera {

class FileDisk {
 public:
  enum Access { kRead = 1, kWrite = 2, kReadWrite = 3, kAppend = 4 };
  // kAtomic (with kWrite): the bytes go to a temporary file beside the target, which close() puts
  // in its place; a failed write or a close() that cannot finish leaves the old file as it was.
  enum Flag { kNone = 0, kAtomic = 1 };
  // loadTextFile reads files up to this size; larger ones give no text.
  static constexpr int64_t kMaxTextFile = 16 << 20;

  FileDisk() = default;
  FileDisk(const FileDisk&) = delete;
  FileDisk& operator=(const FileDisk&) = delete;
  ~FileDisk();

  bool open(const char* name, int access, int flag = kNone);
  // False when a write failed or the file could not be finished.
  bool close();
  bool isOpen() const { return file_ != nullptr; }
  size_t read(void* data, size_t size);
  size_t write(const void* data, size_t size);
  int64_t size() const;
  int64_t position() const;
  bool seek(int64_t offset);
  const std::string& hostPath() const { return path_; }

  // The whole file as text; empty when it is missing, unreadable or too large.
  static String loadTextFile(const char* name);

 private:
  pfs::File* file_ = nullptr;
  std::string path_, temp_;
  bool failed_ = false;
};

}  // namespace Tessera
