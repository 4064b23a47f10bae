// The HUD skin's "colors.def": the input replaces the demo skin's file.
#include "FuzzSupport.h"
#include "gui/GuiManager.h"
#include "gui/SpriteLayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MountDemoArchive({"data\\layout\\skins\\keswin\\colors.def"});
  theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/layout/skins/keswin/colors.def", data, size);
  LoadSkinColors();
  return 0;
}
