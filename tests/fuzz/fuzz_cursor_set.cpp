// Cursor sets: the input replaces the demo set's "res" file. No device: its frames are names
// asked of the texture loader, whose own harness reads their files.
#include "FuzzSupport.h"
#include "gui/GuiManager.h"
#include "platform/registry/Registry.h"
#include "screens/CursorSet.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MountDemoArchive({"data\\layout\\cursors\\default\\res"});
  preg::SetRegistryDir(fuzz::ProgramDir() + "/registry");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/layout/cursors/default/res", data, size);
  LoadCursorSet("data\\layout\\cursors\\default");
  theGuiManager().FreeCursors();
  return 0;
}
