/*
 * Creates, selects and preloads a font in its slot, then asks the font itself whether it loaded,
 * since creation can succeed with its files missing.
 */
#include "render/StartupFonts.h"

#include "render/CharCache.h"
#include "render/CrFont.h"
#include "services/CLogManager.h"

void ClearFontSlots() { crFontResetSlots(); }

bool LoadStartupFont(int slot, const char* name) {
  bool ok = crFontCreate(slot, "data\\layout\\fonts", name, 5, 256) == 0;
  if (ok) {
    crFontSelect(slot);
    crFontPreload(32, 224);
    ok = crFontGet(slot)->loaded();  // missing files leave an empty font
  }
  if (!ok) LogGeneral("Font %s cannot be loaded (slot %d)\n", name, slot);
  return ok;
}

void FreeStartupFonts() { crFontFreeAll(); }
