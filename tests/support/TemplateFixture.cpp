/*
 * Fills hand-made templates with a uniform footprint or with identity fields and a place in the
 * global lists.
 */
#include "support/TemplateFixture.h"

#include <memory>
#include <vector>

#include "core/ObjectFactory.h"
#include "scenario/UnitTemplate.h"

namespace testsupport {

void GiveFootprint(UnitTemplate* t, int n, uint8_t value) {
  // For n = 3 this is 18 bytes, passed on as 3 by 6.
  std::vector<uint8_t> pixels(static_cast<size_t>(2 * n * n), value);
  t->projection = std::make_unique<UnitProjection>();
  t->projection->load_pixels("test", pixels.data(), n, 2 * n);
}

// A deque keeps its elements in place as it grows at the end, so the listed pointers hold while
// store lives.
UnitTemplate& AddListedTemplate(std::deque<UnitTemplate>& store, const char* name, int kind, int type, int unitType) {
  UnitTemplate& t = store.emplace_back();
  t.name = name;
  t.class_name = GetClassNameByType(type);
  t.kind = kind;
  t.type_id = type;
  t.unit_type = unitType;
  theTemplateLists().Push(kind, &t);
  return t;
}

}  // namespace testsupport
