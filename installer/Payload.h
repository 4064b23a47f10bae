#pragma once
// The payload behind the installer's program: at P a u32 that is read and skipped (1), the cabinet
// from P + 4, and at the very end a trailer of an 8-byte magic and the u32 P (little-endian). The
// trailer replaces the offset that a Windows program keeps in its DOS header, a place that an ELF
// header uses for itself.
#include <cstdint>
#include <string>
#include <vector>

namespace installer {

constexpr char kPayloadMagic[8] = {'K', 'V', 'S', 'T', 'U', 'B', 'P', '1'};
constexpr uint64_t kTrailerSize = 12;

struct PayloadRange {
  uint64_t cabinetBegin = 0;  // P + 4
  uint64_t cabinetEnd = 0;    // the trailer's start
};

// Finds the cabinet's bytes in the installer file. False (and a log line) without a trailer, with a
// P that leaves no room for the skipped u32 before the trailer, or when the file cannot be read.
bool FindPayload(const std::string& path, PayloadRange* out);

// Writes OUT: the program's bytes, the u32 1, the cabinet and the trailer; OUT is made executable.
// Through a temporary file and a rename.
bool MakePayload(const std::string& programPath, const std::vector<uint8_t>& cabinet, const std::string& outPath,
                 std::string* error);
// The same in memory: program bytes + payload.
std::vector<uint8_t> PayloadBytes(const std::vector<uint8_t>& program, const std::vector<uint8_t>& cabinet);

}  // namespace installer
