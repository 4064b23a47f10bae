#pragma once
// Reads a chunk container file through the file library, so it may come from the archive or the
// disk. The directory is checked against the file's size when the file opens: a file whose
// directory does not fit is not opened at all.
#include <cstdint>
#include <string>
#include <vector>

struct ChunkEntry {
  uint32_t id = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t flags = 0;  // bit 0: read
  ChunkEntry* next = nullptr;
};

class ChunkFileReader {
 public:
  // The path is directory, '\' unless it already ends in one, then name; a null name takes the
  // directory as the whole path.
  ChunkFileReader(const char* directory, const char* name);
  ~ChunkFileReader();
  ChunkFileReader(const ChunkFileReader&) = delete;
  ChunkFileReader& operator=(const ChunkFileReader&) = delete;

  bool IsOpen() const { return handle_ != -1; }
  uint32_t GetType() const { return type_; }
  uint32_t GetVersion() const { return version_; }
  // Size of the first chunk with this id; 0 when there is none or the file is not open.
  uint32_t GetChunkSize(uint32_t id) const;
  // 0 read; -1 not open; -3 no chunk with that id; -2 fewer bytes than the chunk's size.
  // The buffer must hold GetChunkSize(id) bytes.
  int ReadChunk(void* buffer, uint32_t id);
  int ReadEntry(void* buffer, ChunkEntry* entry);
  // The first entry for null, else the one after entry; null at the end.
  ChunkEntry* NextEntry(ChunkEntry* entry);
  bool IsEntryRead(const ChunkEntry* entry) const { return entry && (entry->flags & 1u); }

 private:
  void Open(const std::string& path);
  void Fail();
  ChunkEntry* Find(uint32_t id);
  bool ReadFully(void* buffer, uint32_t size);

  uint32_t type_ = 0;
  uint32_t version_ = 0;
  int handle_ = -1;
  std::vector<ChunkEntry> entries_;
};
