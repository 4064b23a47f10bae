#include "render/StartupFonts.h"

#include "render/CrFont.h"
#include "services/CLogManager.h"

void ClearFontSlots() { crFontResetSlots(); }

bool LoadStartupFont(int slot, const char* name) {
  if (crFontCreate(slot, "data\\layout\\fonts", name, 5, 256) != 0) {
    LogGeneral("\nFont %s cannot be loaded (slot %d)", name, slot);
    return false;
  }
  crFontSelect(slot);
  crFontPreload(32, 224);
  return true;
}

void FreeStartupFonts() { crFontFreeAll(); }
