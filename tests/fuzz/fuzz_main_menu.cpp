// The main menu: the input replaces "data\game\def"; the menu is built headless on the recording
// device and freed whole.
#include "FuzzSupport.h"
#include "gui/GuiDialog.h"
#include "gui/GuiManager.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenDemoOnDevice({"data\\game\\def"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/game/def", data, size);
  RegisterMainMenuCallbacks();
  delete BuildMainMenu();
  theGuiManager().RemoveAllWindows();
  fuzz::ClearDeviceLog();
  return 0;
}
