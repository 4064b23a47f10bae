#include <strings.h>

#include "scenario/UnitTemplate.h"

TemplateLists& theTemplateLists() {
  static TemplateLists t;
  return t;
}

std::vector<std::vector<std::string>>& theUnitVoiceLists() {
  static std::vector<std::vector<std::string>> lists;
  return lists;
}

// STUB: the template loader reads the definition here when the name is not loaded yet.
UnitTemplate* GetUnitTemplate(const char* name, int) {
  if (!name || !*name) return nullptr;
  for (auto& list : theTemplateLists().lists)
    for (UnitTemplate* t : list)
      if (t && strcasecmp(t->name.c_str(), name) == 0) return t;
  return nullptr;
}
