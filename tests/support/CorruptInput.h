#pragma once
// Deterministic damaged copies of a good file, for the sweeps that feed every reader of outside
// data what a broken disk or a hostile file would: cut short, fields overwritten, random bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct CorruptPlan {
  // Offsets where a structure starts or ends: the file is cut just short of, at and just past each.
  std::vector<size_t> boundaries;
  // [begin, end) ranges of header or directory words: every aligned word in them is overwritten.
  std::vector<std::pair<size_t, size_t>> fields;
  // Random offsets that get a 32-bit overwrite, and copies with 1 to 8 random changes each.
  int randomFields = 64;
  int randomCopies = 300;
  // Non-zero: random offsets fall below it (a header whose bytes behind it are plain data).
  size_t randomBelow = 0;
  uint32_t seed = 1;
};

// Calls fn with each damaged copy and a short text naming the damage (for SCOPED_TRACE):
// truncations (every length up to 64, then about 64 more over the file, and the boundaries),
// 32-bit overwrites with 0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000 and a random value at the fields
// and at random offsets, single bytes 0, 0xFF and random at random offsets, then random copies.
void ForEachCorruption(const std::vector<uint8_t>& good, const CorruptPlan& plan,
                       const std::function<void(const std::vector<uint8_t>&, const std::string&)>& fn);

// A plan for a chunk container file: the header, the directory and the first words of each chunk
// are fields; each chunk's start and end and the directory's start are boundaries.
CorruptPlan ChunkFilePlan(const std::vector<uint8_t>& file);

// The bytes of a file of the demo archive (build/run/data/system.fs); empty when it is missing.
// The file library is left with nothing mounted.
std::vector<uint8_t> DemoFile(const char* gamePath);

}  // namespace testsupport
