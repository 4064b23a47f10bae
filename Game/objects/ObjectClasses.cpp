#include "objects/ObjectClasses.h"

#include "core/ObjectFactory.h"
#include "objects/BaseTree.h"
#include "objects/Explosion.h"
#include "objects/StaticObject.h"

// Each class of the object model that the factory names adds its RegisterObjectClass line here.
void RegisterObjectClasses() {
  RegisterObjectClass("GeneralHelper", []() -> Entity* { return new GeneralHelper(); });
  RegisterObjectClass("AttackableObject", []() -> Entity* { return new AttackableObject(); });
  RegisterObjectClass("UnattackableObject", []() -> Entity* { return new UnattackableObject(); });
  RegisterObjectClass("Explosion", []() -> Entity* { return new Explosion(); });
  RegisterObjectClass("Technology", []() -> Entity* { return new Technology(); });
  RegisterObjectClass("BaseTree", []() -> Entity* { return new BaseTree(); });
}
