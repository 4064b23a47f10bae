#pragma once
// Writes small archives byte by byte, independent of the builder, so that tests can corrupt any
// field of them.
#include <cstdint>
#include <string>
#include <vector>

namespace archivefixture {

struct File {
  std::string dir;  // "" = the root
  std::string name;
  int method;
  std::vector<uint8_t> data;
};

struct Archive {
  std::vector<uint8_t> bytes;
  size_t dirOffset = 0;      // the 24-byte header
  size_t entriesOffset = 0;  // the first 20-byte entry
  std::vector<size_t> blobOffsets;
};

Archive Make(const std::vector<File>& files, uint32_t version = 4096);

void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t v);
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at);

// Bytes that compress: text-like lines mixed with a counter, seeded.
std::vector<uint8_t> Mixed(size_t size, uint32_t seed);
std::vector<uint8_t> Random(size_t size, uint32_t seed);

}  // namespace archivefixture
