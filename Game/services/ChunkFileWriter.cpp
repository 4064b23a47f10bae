/*
 * Builds a chunk file under a temporary name and moves it over the target at the end. The
 * constructor reserves the header, WriteChunk appends data and notes where it went, and Finish
 * fills in the header, adds the directory and commits. A failed write before the commit goes
 * through Drop, which closes the writer and deletes the temporary file. Type and version can be
 * set at any time before Finish.
 */
#include "services/ChunkFileWriter.h"

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/ChunkFile.h"

using chunkfile::PutU32;

ChunkFileWriter::ChunkFileWriter(const char* directory, const char* name) {
  std::string path = directory ? directory : "";
  if (name && *name) {
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
  }
  if (path.size() > chunkfile::kMaxPath) {
    LogGeneral("Chunk file path too long: %.255s...\n", path.c_str());
    return;
  }
  path_ = path;
  tempPath_ = path + ".tmp";
  file_ = pfs::Open(tempPath_.c_str(), pfs::Mode::Write);
  if (!file_) {
    LogGeneral("Cannot create chunk file %s\n", path_.c_str());
    return;
  }
  // Holds the header's place until the directory offset is known. The first chunk therefore starts
  // at 32; chunks of 100 and 50 bytes lie at 32 and 132, and the directory at 182.
  const uint8_t placeholder[chunkfile::kHeaderSize] = {};
  if (pfs::Write(file_, placeholder, sizeof placeholder) != sizeof placeholder) {
    LogGeneral("Cannot write chunk file %s\n", path_.c_str());
    Drop();
  }
}

ChunkFileWriter::~ChunkFileWriter() {
  // The result is lost here, so a caller that needs it must call Finish before destruction.
  if (IsOpen()) Finish();
}

void ChunkFileWriter::Drop() {
  if (!file_) return;
  pfs::Close(file_);
  file_ = nullptr;
  pfs::Delete(tempPath_.c_str());
}

int ChunkFileWriter::WriteChunk(uint32_t id, uint32_t size, const void* data) {
  if (!IsOpen()) return -1;
  const int64_t offset = pfs::Tell(file_);
  // Offsets are 32 bits in the directory.
  const bool fits = offset >= 0 && offset + static_cast<int64_t>(size) <= 0xFFFFFFFFll;
  // An empty chunk needs no data pointer and writes nothing, yet still gets a directory record.
  if (!fits || (size > 0 && (!data || pfs::Write(file_, data, size) != size))) {
    LogGeneral("Cannot write chunk 0x%x of %s\n", id, path_.c_str());
    Drop();
    return -3;
  }
  chunks_.push_back({id, static_cast<uint32_t>(offset), size});
  return 0;
}

int ChunkFileWriter::Finish() {
  if (!IsOpen()) return -1;
  const int64_t dirOffset = pfs::Tell(file_);
  // The end of the directory must also fit in 32 bits: 4 bytes for the count and 12 for each
  // chunk.
  bool ok = dirOffset >= chunkfile::kHeaderSize && dirOffset <= 0xFFFFFFFFll - 4 -
                                                       static_cast<int64_t>(chunks_.size()) * 12;
  if (ok) {
    uint8_t header[chunkfile::kHeaderSize] = {};
    PutU32(header, chunkfile::kMagic);
    PutU32(header + 4, type_);
    PutU32(header + 8, version_);
    PutU32(header + 12, static_cast<uint32_t>(dirOffset));
    // Goes back to overwrite the reserved header, then returns to the end of the data so the
    // directory follows the last chunk.
    ok = pfs::Seek(file_, 0, 0) == 0 && pfs::Write(file_, header, sizeof header) == sizeof header &&
         pfs::Seek(file_, dirOffset, 0) == dirOffset;
  }
  if (ok) {
    std::vector<uint8_t> directory(4 + chunks_.size() * chunkfile::kRecordSize);
    PutU32(directory.data(), static_cast<uint32_t>(chunks_.size()));
    uint8_t* r = directory.data() + 4;
    for (const Record& c : chunks_) {
      PutU32(r, c.id);
      PutU32(r + 4, c.offset);
      PutU32(r + 8, c.size);
      r += chunkfile::kRecordSize;
    }
    ok = pfs::Write(file_, directory.data(), directory.size()) == directory.size();
  }
  if (!ok) {
    LogGeneral("Cannot write chunk file %s\n", path_.c_str());
    Drop();
    return -1;
  }
  pfs::File* f = file_;
  // Cleared before the commit, so whatever its result the writer counts as closed and the
  // destructor does not finish it again.
  file_ = nullptr;
  if (!pfs::Commit(f, tempPath_.c_str(), path_.c_str())) {
    LogGeneral("Cannot replace chunk file %s\n", path_.c_str());
    return -1;
  }
  return 0;
}
