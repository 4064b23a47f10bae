#pragma once
// Units of the class the factory makes for a class name, and templates that take up cargo room.
#include <gtest/gtest.h>

#include "core/ObjectFactory.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "support/EntityLists.h"

namespace testsupport {

// The factory's entity for the class name as a T with the template (no weapon effects), in the
// player's list with a fresh id, at (300, 300) facing 0; null, with a failure, when it is no T.
template <typename T>
T* CreateOfClass(const char* cls, UnitTemplate* t, int player) {
  Entity* e = CreateObjectByName(cls);
  T* u = dynamic_cast<T*>(e);
  if (!u) {
    delete e;
    ADD_FAILURE() << cls << " is not of the expected class";
    return nullptr;
  }
  for (int& w : t->weapons) w = 0;
  u->tmpl = t;
  AdoptEntity(u, player);
  u->SetPosition(300, 300, 0, true, false);
  return u;
}

// The template made a unit of the class that takes size of a carrier's room.
inline UnitTemplate* WithCargoSize(UnitTemplate* t, int unitClass, int size) {
  t->unit_type = unitClass;
  t->cargo[1] = size;
  return t;
}

}  // namespace testsupport
