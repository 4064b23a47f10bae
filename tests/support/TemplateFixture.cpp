#include "support/TemplateFixture.h"

#include <memory>
#include <vector>

#include "scenario/UnitTemplate.h"

namespace testsupport {

void GiveFootprint(UnitTemplate* t, int n, uint8_t value) {
  std::vector<uint8_t> pixels(static_cast<size_t>(2 * n * n), value);
  t->projection = std::make_unique<UnitProjection>();
  t->projection->load_pixels("test", pixels.data(), n, 2 * n);
}

}  // namespace testsupport
