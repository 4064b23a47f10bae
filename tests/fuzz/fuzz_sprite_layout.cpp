// Sprite layouts of the HUD skin (numbers.def, timer_*.def): the input replaces the demo skin's
// "numbers.def". No device: the sprites' pictures are names asked of the texture loader, whose own
// harness reads their files.
#include "FuzzSupport.h"
#include "gui/SpriteLayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MountDemoArchive({"data\\layout\\skins\\keswin\\numbers.def"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/layout/skins/keswin/numbers.def", data, size);
  SpriteLayout layout;
  layout.Load("data\\layout\\skins\\keswin", "numbers.def");
  return 0;
}
