// STUB: replaced by the texture cache of the texture work. No texture loads yet, so every request
// fails the way the cache reports a missing file.
#include "render/TextureCacheStub.h"

#include "services/CLogManager.h"

int crDetailBumpCapable = 0;

TextureSlot crTGet(const char* dir, const char* name, uint32_t) {
  LogGeneral("crTGet: failed to create %s\\%s\n", dir ? dir : "", name ? name : "");
  return -1;
}

TextureSlot crTGetBumpmap(const char* dir, const char* name, uint32_t, int, float) {
  LogGeneral("crTGetBumpmap: failed to create %s\\%s\n", dir ? dir : "", name ? name : "");
  return -1;
}

int crTGetKind(TextureSlot) { return -1; }
