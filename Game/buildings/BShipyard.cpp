#include "buildings/BShipyard.h"

#include "core/ObjectFactory.h"
#include "scenario/UnitTemplate.h"

const UnitProjection* BShipyard::GetProjection() {
  if (!second_tried_ && tmpl) {
    second_tried_ = true;
    auto p = std::make_unique<UnitProjection>();
    if (p->load(tmpl->def_dir.c_str(), true) == 0) second_ = std::move(p);
  }
  return second_.get();
}

void RegisterShipyardClass() {
  RegisterObjectClass("BShipyard", []() -> Entity* { return new BShipyard(); });
}
