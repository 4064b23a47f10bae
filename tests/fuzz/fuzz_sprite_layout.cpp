// Sprite layouts of the HUD skin (numbers.def, timer_*.def, bottombar.def, sidebar.def): the input
// replaces the demo skin's "numbers.def" and "bottombar.def", so the bottom bar places its coded
// sprites from it too. No device: the sprites' pictures are names asked of the texture loader,
// whose own harness reads their files.
#include "FuzzSupport.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiManager.h"
#include "gui/SpriteLayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MountDemoArchive({"data\\layout\\skins\\keswin\\numbers.def", "data\\layout\\skins\\keswin\\bottombar.def"});
  theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/layout/skins/keswin/numbers.def", data, size);
  fuzz::WriteFile("data/layout/skins/keswin/bottombar.def", data, size);
  SpriteLayout layout;
  layout.Load("data\\layout\\skins\\keswin", "numbers.def");
  int minX, maxX, minY, maxY;
  layout.GetBounds(&minX, &maxX, &minY, &maxY);
  GuiBottomBar bar;
  return 0;
}
