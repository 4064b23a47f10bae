#include "screens/CameraFXClass.h"

#include "core/StubTrace.h"
#include "objects/Entity.h"

void PlayUnitCameraEffect(Entity* unit, Entity* other, const StringList*, int count) {
  StubTrace("PlayUnitCameraEffect %08x %08x %d", unit ? unit->props.id : 0, other ? other->props.id : 0, count);
}
