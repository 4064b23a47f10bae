// Cursor sets: the input replaces the demo set's "res" file; its frames load as textures.
#include <cstdlib>

#include "FuzzSupport.h"
#include "gui/GuiManager.h"
#include "platform/registry/Registry.h"
#include "render/CrTexture.h"
#include "screens/CursorSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    if (!fuzz::OpenRecordingDevice()) std::abort();
    fuzz::MountDemoArchive();
    preg::SetRegistryDir(fuzz::ProgramDir() + "/registry");
    return true;
  }();
  (void)once;
  fuzz::WriteFile("data/layout/cursors/default/res", data, size);
  LoadCursorSet("data\\layout\\cursors\\default");
  theGuiManager().FreeCursors();
  crTFreeAll();
  fuzz::ClearDeviceLog();
  return 0;
}
