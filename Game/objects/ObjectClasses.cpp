#include "objects/ObjectClasses.h"

#include "core/ObjectFactory.h"
#include "objects/Explosion.h"

// Each class of the object model that the factory names adds its RegisterObjectClass line here;
// until one does, the factory's base-class fallback makes its objects.
void RegisterObjectClasses() {
  RegisterObjectClass("Explosion", []() -> Entity* { return new Explosion(); });
}
