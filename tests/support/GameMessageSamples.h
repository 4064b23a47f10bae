#pragma once
// A well-formed game message of each type 0-38 (4 and 10: the bare type byte of an unused type),
// for the validation tests, the fuzz seeds and the benchmark's mixed stream.
#include <cstdint>
#include <vector>

namespace testsupport {

std::vector<uint8_t> SampleGameMessage(int type);

}  // namespace testsupport
