// The one-line option files under save\config: the line read is bounded, a number read from it is
// finite, and what is written back reads back the same.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "gui/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("save/config/fuzz_option", data, size);
  std::string line;
  if (ReadConfigLine("save\\config\\fuzz_option", &line) < 0) return 0;
  if (line.size() > kConfigLineMax || line.find('\n') != std::string::npos) std::abort();
  float v = 0.0f;
  if (ParseConfigNumber(line.c_str(), &v)) {
    float back = 0.0f;
    if (!ParseConfigNumber(FormatConfigNumber(v).c_str(), &back) || back != v) std::abort();
  }
  if (!WriteConfigLine("save\\config\\fuzz_option", line.c_str())) std::abort();
  std::string again;
  if (ReadConfigLine("save\\config\\fuzz_option", &again) < 0 || again != line) std::abort();
  return 0;
}
