// The option files the menu's "default" words name, and "save\config\skins": the first byte picks
// the file, the rest is its content, read back as the option widgets and the stored skin read it.
#include "FuzzSupport.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiSlider.h"
#include "gui/GuiTextInput.h"
#include "screens/ScreenServices.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenDemoOnDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const uint8_t which = in.Byte() % 4;
  const std::vector<uint8_t> rest = in.Rest();
  static const char* const kFiles[4] = {"save/config/choice", "save/config/slider", "save/config/text",
                                        "save/config/skins"};
  fuzz::WriteFile(kFiles[which], rest.data(), rest.size());
  switch (which) {
    case 0: {
      GuiListBox list(GuiRect{0, 0, 200, 200}, 32);
      for (const char* s : {"c_on", "c_off", "512", "default"}) list.AddItem(s);
      list.BindConfigFile("save\\config\\choice");
      list.BindConfigFile(nullptr);
      break;
    }
    case 1: {
      GuiSlider slider(GuiRect{0, 0, 200, 20}, 0.0f, 100.0f, 1.0f, false);
      slider.BindConfigFile("save\\config\\slider");
      slider.BindConfigFile(nullptr);
      break;
    }
    case 2: {
      GuiTextInput text(GuiRect{0, 0, 200, 20});
      text.BindConfigFile("save\\config\\text");
      text.BindConfigFile(nullptr);
      break;
    }
    default: (void)StoredSkinDirectory(); break;
  }
  fuzz::ClearDeviceLog();
  return 0;
}
