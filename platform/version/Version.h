#pragma once
// The fixed file version of our programs and libraries. Windows keeps it in a version resource; here
// it is an ELF note of our own (owner "Korvane", type 1, four little-endian 16-bit parts) that the
// build stamps on each binary (korv_stamp_version in cmake/VersionStamp.cmake). A file without the
// note has no version information.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pver {

constexpr char kNoteOwner[] = "Korvane";
constexpr uint32_t kNoteType = 1;

struct FileVersion {
  uint32_t high = 0;  // a x 65536 + b
  uint32_t low = 0;   // c x 65536 + d
};

// False when the file is missing, is no plain file (a FIFO is never waited on), is no ELF file or
// carries no (well-formed) version note.
bool ReadFileVersion(const std::string& path, FileVersion* out);
// The same over bytes in memory.
bool ReadVersionNote(const uint8_t* data, size_t size, FileVersion* out);

}  // namespace pver
