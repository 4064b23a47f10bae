#include "core/SetupSheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/RegistryKey.h"
#include "platform/app/App.h"
#include "services/CLogManager.h"

SetupDefaults ChooseSetupDefaults(const std::vector<DriverView>& devices) {
  SetupDefaults d;
  for (size_t i = 0; i < devices.size() && d.driver < 0; ++i)
    if (!devices[i].devices.empty()) d.driver = static_cast<int>(i);
  if (d.driver < 0) return d;
  d.device = 0;
  const D3DDeviceView& dev = devices[d.driver].devices[0];
  for (size_t i = 0; i < dev.modes.size(); ++i)
    if (dev.modes[i].width == 640 && dev.modes[i].height == 480) d.mode = static_cast<int>(i);
  if (d.mode < 0 && !dev.modes.empty()) d.mode = 0;
  if (!dev.zFormats.empty()) d.zFormat = 0;
  if (d.mode >= 0) {
    const DisplayModeView& m = dev.modes[d.mode];
    for (size_t i = 0; i < m.depths.size() && d.depth < 0; ++i)
      if (m.depths[i] == 16) d.depth = static_cast<int>(i);
    if (d.depth < 0 && !m.depths.empty()) d.depth = 0;
    for (size_t i = 0; i < m.refreshes.size(); ++i)
      if (m.refreshes[i] <= 70) d.refresh = static_cast<int>(i);
  }
  return d;
}

bool WriteDisplaySettings(const std::vector<DriverView>& devices, const SetupDefaults& d, bool windowed) {
  if (d.driver < 0 || d.device < 0 || d.mode < 0 || d.zFormat < 0 || d.depth < 0) return false;
  RegistryKey key;
  if (!key.Open(RegRoot::CurrentUser, kSettingsKey)) return false;
  const DriverView& drv = devices[d.driver];
  const D3DDeviceView& dev = drv.devices[d.device];
  const DisplayModeView& m = dev.modes[d.mode];
  std::string driverText = drv.name + " (" + drv.description + ")";
  char mode[32];
  std::snprintf(mode, sizeof mode, "%dx%d", m.width, m.height);
  uint32_t v = windowed ? 1 : 0;
  key.WriteDword("RunWindowed", &v);
  key.WriteString("DirectDrawDevice", driverText.c_str());
  key.WriteString("Direct3DDevice", dev.name.c_str());
  key.WriteString("GraphicsMode", mode);
  v = static_cast<uint32_t>(d.zFormat);
  key.WriteDword("ZBuffer", &v);
  v = static_cast<uint32_t>(d.depth);
  key.WriteDword("RenderDepth", &v);
  v = static_cast<uint32_t>(d.refresh < 0 ? 0 : d.refresh);
  key.WriteDword("Refresh", &v);
  return true;
}

// STUB: the "Setup" property sheet replaces this. Until it exists the sheet is answered without
// being shown: with KORVANE_SETUP_DEFAULTS=1 (the first `make run`) as OK on the defaults the
// sheet would preselect, written to the registry like the sheet's OK; otherwise as Cancel.
int ShowSetupSheet(CoreRenderer& renderer, SetupReason reason) {
  const char* env = std::getenv("KORVANE_SETUP_DEFAULTS");
  if (!env || std::strcmp(env, "1") != 0) {
    LogGeneral("\nSetup: no stored display settings and no setup sheet in this build; cancelled");
    return papp::IDCANCEL;
  }
  std::vector<DriverView> devices = renderer.DeviceList();
  SetupDefaults d = ChooseSetupDefaults(devices);
  bool windowed = true;  // a desktop window is what a newcomer expects from `make run`
  if (!WriteDisplaySettings(devices, d, windowed)) {
    LogGeneral("\nSetup: the default settings cannot be stored; cancelled");
    return papp::IDCANCEL;
  }
  const D3DDeviceView& dev = devices[d.driver].devices[d.device];
  const DisplayModeView& m = dev.modes[d.mode];
  renderer.SelectDevice(d.driver, d.device);
  renderer.SetMode(m.width, m.height, m.depths[d.depth], dev.zFormats[d.zFormat].zBits,
                   dev.zFormats[d.zFormat].stencilBits, d.refresh < 0 ? 0 : m.refreshes[d.refresh], windowed);
  LogGeneral("\nSetup: default settings stored (%dx%d, reason %d)", m.width, m.height, static_cast<int>(reason));
  return papp::IDOK;
}
