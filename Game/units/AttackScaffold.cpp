// STUB: scaffold until the attack sequence, the sight tests and the visibility manager land.
#include "core/EngineServices.h"
#include "core/StubTrace.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "units/UnitBase.h"

// STUB: scaffold until the attack sequence lands: the shot starts at once.
void UnitBase::BeginAttack(Bullet* bullet, Entity* target) {
  StubTrace("UnitBase::BeginAttack %08x %08x", props.id, target ? target->props.id : 0);
  if (!bullet) return;
  props.flags |= kEntityFlagUnitIsActive;
  props.the_attack.bullet_ptr = bullet;
  bullet->SetStartTime(theEngineServices().GetGameTime());
  theBulletList().Add(bullet);
}

