#include "render/StartupFonts.h"

#include <string>

#include "core/StubTrace.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"

// STUB: the bitmap fonts of the render layer (font files, glyph cache, crFontFreeAll) replace
// these; until then a font is only looked for, so a missing one shows in the log.
void ClearFontSlots() { StubTrace("ClearFontSlots"); }

bool LoadStartupFont(int slot, const char* name) {
  StubTrace("LoadStartupFont %d %s", slot, name);
  std::string inf = std::string("data\\layout\\fonts\\") + name + ".inf";
  if (!theFileLibrary().FileExists(inf.c_str())) {
    LogGeneral("\nFont %s not found (slot %d)", inf.c_str(), slot);
    return false;
  }
  return true;
}

void FreeStartupFonts() { StubTrace("FreeStartupFonts"); }
