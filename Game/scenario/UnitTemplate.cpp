#include "scenario/UnitTemplate.h"

#include <vector>

#include "services/StrDup.h"

namespace {
std::vector<UnitTemplate*>& Registered() {
  static std::vector<UnitTemplate*> list;
  return list;
}
}  // namespace

// STUB: the scenario subsystem's template table replaces this list.
UnitTemplate* GetUnitTemplate(const char* name, int) {
  if (!name) return nullptr;
  for (UnitTemplate* t : Registered())
    if (t->name && StrCmpNoCase(t->name, name) == 0) return t;
  return nullptr;
}

void RegisterUnitTemplate(UnitTemplate* t) {
  if (!t) return;
  for (UnitTemplate*& r : Registered())
    if (r == t) return;
  Registered().push_back(t);
}
