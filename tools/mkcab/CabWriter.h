#pragma once
// A small writer of Microsoft cabinets for test data and the demo payload: several folders, stored
// or MSZIP (zlib's raw deflate, one 32 KB block per data record), each file with its DOS date, time
// and attributes, and data checksums. One cabinet, no spanning, no reserved areas.
#include <cstdint>
#include <string>
#include <vector>

namespace cabw {

struct CabFile {
  std::string name;
  std::vector<uint8_t> data;
  uint16_t dosDate = 0x2821;  // 2000-01-01
  uint16_t dosTime = 0;
  uint16_t attributes = 0x20;
};

struct CabFolder {
  std::vector<CabFile> files;
};

enum class Compression { Stored, Mszip };

// False (and why) when a count or size does not fit the format.
bool BuildCabinet(const std::vector<CabFolder>& folders, Compression compression, std::vector<uint8_t>* out,
                  std::string* error);
// Writes through a temporary file beside path and a rename.
bool WriteCabinetFile(const std::string& path, const std::vector<CabFolder>& folders, Compression compression,
                      std::string* error);

uint16_t MakeDosDate(int year, int month, int day);
uint16_t MakeDosTime(int hour, int minute, int second);

}  // namespace cabw
