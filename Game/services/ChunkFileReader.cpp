/*
 * Opens a chunk file, checks its header and directory, and serves chunks by id or in directory
 * order. The constructor builds the path and calls Open, which fills entries_ or ends in Fail,
 * leaving the reader closed. ReadChunk looks an id up and passes the entry to ReadEntry, which
 * seeks and reads; NextEntry walks the same entries. Callers should test IsOpen first, as the
 * constructor reports no result.
 */
#include "services/ChunkFileReader.h"

#include "services/CLogManager.h"
#include "services/ChunkFile.h"
#include "services/FileLibrary.h"

using chunkfile::GetU32;

ChunkFileReader::ChunkFileReader(const char* directory, const char* name) {
  std::string path = directory ? directory : "";
  if (name) {
    // An empty directory gets the separator too: null and "a.bin" give "\a.bin".
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
  }
  if (path.size() > chunkfile::kMaxPath) {
    LogGeneral("Chunk file path too long: %.255s...\n", path.c_str());
    return;
  }
  Open(path);
}

ChunkFileReader::~ChunkFileReader() {
  if (handle_ != -1) theFileLibrary().Close(handle_);
}

// Every rejection after the file has opened ends here, so a half-read directory never stays
// visible and the handle is closed once.
void ChunkFileReader::Fail() {
  if (handle_ != -1) theFileLibrary().Close(handle_);
  handle_ = -1;
  type_ = 0;
  version_ = 0;
  entries_.clear();
}

bool ChunkFileReader::ReadFully(void* buffer, uint32_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t got = 0;
  while (got < size) {
    // The library takes an int size, so large reads go in pieces of at most 1 GiB: 0x50000000
    // bytes ask for 0x40000000 first. Short reads are continued; on false the buffer may be partly
    // filled.
    const uint32_t want = size - got > 0x40000000u ? 0x40000000u : size - got;
    const int n = theFileLibrary().Read(handle_, out + got, static_cast<int>(want));
    if (n <= 0) return false;
    got += static_cast<uint32_t>(n);
  }
  return true;
}

void ChunkFileReader::Open(const std::string& path) {
  FileLibrary& library = theFileLibrary();
  handle_ = library.Open(path.c_str());
  if (handle_ == -1) return;

  uint8_t header[chunkfile::kHeaderSize];
  if (!ReadFully(header, sizeof header) || GetU32(header) != chunkfile::kMagic) {
    Fail();
    return;
  }
  // Offsets and counts come from the file: bound them by its size before reading or allocating.
  const int64_t fileSize = library.GetSize(handle_);
  const uint32_t dirOffset = GetU32(header + 12);
  // The 4 is the chunk count that must fit at the offset. The sum is done in 64 bits, so an offset
  // near 0xFFFFFFFF cannot wrap round and pass.
  if (fileSize < chunkfile::kHeaderSize || static_cast<int64_t>(dirOffset) + 4 > fileSize ||
      library.Seek(handle_, static_cast<int>(dirOffset), 0) < 0) {
    LogGeneral("Chunk file %s: directory offset %u outside the file\n", path.c_str(), dirOffset);
    Fail();
    return;
  }
  uint8_t countBytes[4];
  if (!ReadFully(countBytes, 4)) {
    Fail();
    return;
  }
  const uint32_t count = GetU32(countBytes);
  // Whole records that fit after the count: with 1000 bytes and the directory at 900, (1000 - 900
  // - 4) / 12 gives 8, so a count of 9 is refused before memory is taken for it.
  const int64_t room = (fileSize - dirOffset - 4) / chunkfile::kRecordSize;
  if (count > room) {
    LogGeneral("Chunk file %s: directory of %u chunks cut short\n", path.c_str(), count);
    Fail();
    return;
  }
  std::vector<uint8_t> records(static_cast<size_t>(count) * chunkfile::kRecordSize);
  if (count > 0 && !ReadFully(records.data(), static_cast<uint32_t>(records.size()))) {
    LogGeneral("Chunk file %s: directory cut short\n", path.c_str());
    Fail();
    return;
  }
  // Sized once before linking, because next points into this vector and growing it later would
  // leave those pointers dangling.
  entries_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = records.data() + static_cast<size_t>(i) * chunkfile::kRecordSize;
    ChunkEntry& e = entries_[i];
    e.id = GetU32(r);
    e.offset = GetU32(r + 4);
    e.size = GetU32(r + 8);
    if (static_cast<int64_t>(e.offset) + e.size > fileSize) {
      LogGeneral("Chunk file %s: chunk %u (id 0x%x) outside the file\n", path.c_str(), i, e.id);
      Fail();
      return;
    }
    e.next = i + 1 < count ? &entries_[i + 1] : nullptr;
  }
  type_ = GetU32(header + 4);
  version_ = GetU32(header + 8);
}

// With duplicate ids the first record wins; later ones can be reached through NextEntry and
// ReadEntry.
ChunkEntry* ChunkFileReader::Find(uint32_t id) {
  for (ChunkEntry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

uint32_t ChunkFileReader::GetChunkSize(uint32_t id) const {
  for (const ChunkEntry& e : entries_)
    if (e.id == id) return e.size;
  return 0;
}

int ChunkFileReader::ReadChunk(void* buffer, uint32_t id) {
  if (!IsOpen()) return -1;
  ChunkEntry* entry = Find(id);
  if (!entry) return -3;
  return ReadEntry(buffer, entry);
}

int ChunkFileReader::ReadEntry(void* buffer, ChunkEntry* entry) {
  if (!IsOpen()) return -1;
  if (!entry) return -3;
  // Set before the read is tried, and for empty chunks as well. An empty chunk then returns 0
  // without looking at the buffer, which may be null.
  entry->flags |= 1u;
  if (entry->size == 0) return 0;
  if (!buffer || theFileLibrary().Seek(handle_, static_cast<int>(entry->offset), 0) < 0 ||
      !ReadFully(buffer, entry->size))
    return -2;
  return 0;
}

ChunkEntry* ChunkFileReader::NextEntry(ChunkEntry* entry) {
  if (!entry) return entries_.empty() ? nullptr : &entries_[0];
  return entry->next;
}
