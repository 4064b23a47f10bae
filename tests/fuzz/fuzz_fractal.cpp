// Fractal files: the count returned is the transforms delivered.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("f.frc", data, size);
  std::vector<FractalTransform> out;
  const int n = Grid::load_fractal_file("f.frc", &out);
  if (size_t(n) != out.size()) std::abort();
  return 0;
}
