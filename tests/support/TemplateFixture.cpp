#include "support/TemplateFixture.h"

#include <memory>

#include "scenario/UnitTemplate.h"

namespace testsupport {

void GiveFootprint(UnitTemplate* t, int n, uint8_t value) {
  t->projection = std::make_unique<UnitProjection>(n, 0, 0);
  t->projection->fill(value);
}

}  // namespace testsupport
