#pragma once
// Writes a chunk container file on the disk. The bytes go to a temporary file beside the target,
// which replaces the target only when every write succeeded: a failed save never leaves a broken
// file in place of a good one.
#include <cstdint>
#include <string>
#include <vector>

namespace pfs { struct File; }

class ChunkFileWriter {
 public:
  // The path is directory, '\' unless it already ends in one or the name is empty, then name.
  ChunkFileWriter(const char* directory, const char* name);
  // Finishes the file when it is still open.
  ~ChunkFileWriter();
  ChunkFileWriter(const ChunkFileWriter&) = delete;
  ChunkFileWriter& operator=(const ChunkFileWriter&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  void SetType(uint32_t type) { type_ = type; }
  void SetVersion(uint32_t version) { version_ = version; }
  // 0 appended; -1 not open; -3 the data was not written (the file is dropped, so every later call
  // fails with -1).
  int WriteChunk(uint32_t id, uint32_t size, const void* data);
  // Writes header and directory and puts the file in place: 0 done, -1 failed (the target is
  // unchanged). Callers that must know whether a save worked call it themselves.
  int Finish();

 private:
  struct Record {
    uint32_t id, offset, size;
  };
  void Drop();

  uint32_t type_ = 0;
  uint32_t version_ = 0;
  pfs::File* file_ = nullptr;
  std::string path_;
  std::string tempPath_;
  std::vector<Record> chunks_;
};
