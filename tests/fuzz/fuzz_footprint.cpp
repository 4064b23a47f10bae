// Footprint maps: the input replaces the demo Nashorn's; every square of a loaded map reads in
// every facing, a step outside included.
#include <cstdlib>

#include "FuzzSupport.h"
#include "units/UnitProjection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/units/nashorn/proj.tga", data, size);
  UnitProjection p;
  if (p.load("data\\units\\nashorn", false) != 0) {
    if (p.map || p.map2) std::abort();
    return 0;
  }
  const int n = p.get_size();
  if (n <= 0) std::abort();
  unsigned sum = 0;
  for (int d = 0; d < 8; ++d)
    for (int y = -1; y <= n; ++y)
      for (int x = -1; x <= n; ++x) sum += p.get_value(d, x, y);
  (void)sum;
  return 0;
}
