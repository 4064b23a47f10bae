/*
 * Brings up the display from stored settings, or from the setup sheet when those are missing or
 * fail. StartDisplay reads the settings, OpenStoredDevice matches them against the device list and
 * applies them, and whether a Direct3D device then exists decides if the sheet must run. Matching
 * goes step by step from driver to colour depth, each step searching inside the one before. The
 * options the rest of the program uses are kept in one shared object.
 */
#include "core/DisplaySettings.h"

#include <strings.h>

#include <cstdio>

#include "core/CGameApp.h"
#include "core/RegistryKey.h"
#include "platform/app/App.h"
#include "platform/registry/Registry.h"
#include "services/CLogManager.h"

DisplayOptions& theDisplayOptions() {
  static DisplayOptions o;
  return o;
}

bool ReadDisplaySettings(StoredDisplaySettings* out) {
  RegistryKey key;
  // On failure the caller's structure is left untouched.
  if (!key.Open(RegRoot::CurrentUser, kSettingsKey)) return false;
  StoredDisplaySettings s;
  char text[256];
  uint32_t v = 0, type = 0;
  s.runWindowed = key.ReadDword("RunWindowed", 0);
  // The has flags tell a missing value from a stored zero or empty text, which matching needs in
  // order to stop at the right step.
  if ((s.hasDriver = key.ReadString("DirectDrawDevice", text, sizeof text))) s.driver = text;
  if ((s.hasDevice = key.ReadString("Direct3DDevice", text, sizeof text))) s.device = text;
  if ((s.hasMode = key.ReadString("GraphicsMode", text, sizeof text))) s.mode = text;
  // Only a value of exactly four bytes counts as present; one of another size is treated as
  // missing.
  if ((s.hasZBuffer = key.ReadValue("ZBuffer", &v, 4, &type) == 4)) s.zBuffer = v;
  if ((s.hasRenderDepth = key.ReadValue("RenderDepth", &v, 4, &type) == 4)) s.renderDepth = v;
  if ((s.hasRefresh = key.ReadValue("Refresh", &v, 4, &type) == 4)) s.refresh = v;
  s.detailTextures = key.ReadDword("DetailTextures", 0);
  s.landShadows = key.ReadDword("LandShadows", 0);
  s.objTexScale = key.ReadDword("ObjTexScale", 0);
  s.texQuality = key.ReadDword("TexQuality", 0);
  s.useHwCursor = key.ReadDword("UseHwCursor", 0) != 0;
  s.useColorCursor = key.ReadDword("UseColorCursor", 0) != 0;
  key.ReadDword("Language", 0);
  SetLanguageIndex(0);  // only the English texts exist
  key.Close();
  *out = s;
  return true;
}

// Returns at the first step that fails, with the indices found so far filled in and the later ones
// still -1. The caller must check complete before using them.
DisplayMatch MatchDisplaySettings(const std::vector<DriverView>& devices, const StoredDisplaySettings& s) {
  DisplayMatch m;
  if (!s.hasDriver) return m;
  for (size_t i = 0; i < devices.size(); ++i) {
    // Must be built just as the stored text was, for example "display (Some Card)"; a changed
    // description makes the driver unknown.
    std::string text = devices[i].name + " (" + devices[i].description + ")";
    if (strcasecmp(text.c_str(), s.driver.c_str()) == 0) {
      m.driver = static_cast<int>(i);
      break;
    }
  }
  if (m.driver < 0 || !s.hasDevice) return m;
  const DriverView& drv = devices[m.driver];
  for (size_t i = 0; i < drv.devices.size(); ++i) {
    if (strcasecmp(drv.devices[i].name.c_str(), s.device.c_str()) == 0) {
      m.device = static_cast<int>(i);
      break;
    }
  }
  if (m.device < 0 || !s.hasMode) return m;
  const D3DDeviceView& dev = drv.devices[m.device];
  for (size_t i = 0; i < dev.modes.size(); ++i) {
    // A mode 800 wide and 600 high gives "800x600". The first mode of that size wins.
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", dev.modes[i].width, dev.modes[i].height);
    if (strcasecmp(text, s.mode.c_str()) == 0) {
      m.mode = static_cast<int>(i);
      break;
    }
  }
  if (m.mode < 0) return m;
  const DisplayModeView& mode = dev.modes[m.mode];
  m.width = mode.width;
  m.height = mode.height;
  // The stored number is an index into this device's list, not a bit count: with three formats 0
  // to 2 are accepted and 3 stops the match. The values are unsigned, so no test for negatives is
  // needed.
  if (!s.hasZBuffer || s.zBuffer >= dev.zFormats.size()) return m;
  m.zFormat = static_cast<int>(s.zBuffer);
  m.zBits = dev.zFormats[m.zFormat].zBits;
  m.stencilBits = dev.zFormats[m.zFormat].stencilBits;
  if (!s.hasRenderDepth || s.renderDepth >= mode.depths.size()) return m;
  m.depth = static_cast<int>(s.renderDepth);
  m.bpp = mode.depths[m.depth];
  // Set before the refresh rate is looked at, because a missing or outdated rate does not spoil
  // the match.
  m.complete = true;
  if (s.hasRefresh && s.refresh < mode.refreshes.size()) {
    m.refreshIndex = static_cast<int>(s.refresh);
    m.refresh = mode.refreshes[m.refreshIndex];
  }
  return m;
}

uint32_t ResolveDetailTextures(uint32_t mode, const D3DDeviceView& device) {
  if (mode != 2) return mode;
  return (device.embm && device.embmLuminance && device.maxSimultaneousTextures >= 3) ? 2 : 0;
}

bool OpenStoredDevice(CoreRenderer& renderer, const std::vector<DriverView>& devices,
                      const StoredDisplaySettings& s, bool* complete) {
  DisplayMatch m = MatchDisplaySettings(devices, s);
  *complete = m.complete;
  // The options are taken over even when the match is incomplete and no device gets opened.
  DisplayOptions& o = theDisplayOptions();
  o.detailTextures = s.detailTextures;
  o.landShadows = s.landShadows;
  o.objTexScale = s.objTexScale;
  o.texQuality = s.texQuality;
  o.useHwCursor = s.useHwCursor;
  o.useColorCursor = s.useColorCursor;
  o.windowed = s.runWindowed != 0;
  if (!m.complete) return false;
  renderer.SelectDevice(m.driver, m.device);
  renderer.SetMode(m.width, m.height, m.bpp, m.zBits, m.stencilBits, m.refresh, o.windowed);
  // Needs the matched device's abilities, so it can only follow the completeness check; it may
  // lower a stored 2 to 0, and the renderer is then told the lowered value.
  o.detailTextures = ResolveDetailTextures(o.detailTextures, devices[m.driver].devices[m.device]);
  renderer.SetDetailTextureCaps(o.detailTextures == 2);
  renderer.SetTextureDepth(o.texQuality ? 32 : 16);
  // The results of SelectDevice and SetMode are not looked at; the presence of a device is the one
  // test of success.
  return renderer.HasD3DDevice();
}

bool StartDisplay(CoreRenderer& renderer, bool setupOnly, SetupSheetFn sheet) {
  bool ok = false;
  SetupReason reason = SetupReason::SetupOnly;
  if (!setupOnly) {
    StoredDisplaySettings s;
    if (!ReadDisplaySettings(&s)) {
      reason = SetupReason::Rejected;
    } else {
      bool complete = false;
      ok = OpenStoredDevice(renderer, renderer.DeviceList(), s, &complete);
      // Complete settings that opened no device count as rejected, incomplete ones as missing. The
      // difference decides below whether start-up may go on after the sheet.
      reason = complete ? SetupReason::Rejected : SetupReason::Missing;
    }
  }
  while (!ok) {
    HideMainWindow();
    bool any3D = false;
    // One driver with at least one device is enough; without any, the sheet would have nothing to
    // offer.
    for (const DriverView& d : renderer.DeviceList()) any3D = any3D || !d.devices.empty();
    if (!any3D) {
      papp::MessageBox(
          "No 3D acceleration available\n\nPlease check if you have installed correct drivers or if there\n"
          "are not any programs which forbid 3D acceleration\n(like e.g. NetMeeting, ....). If there is a "
          "such program please, close it.",
          "Fatal Error", papp::MB_OK);
      LogGeneral("No 3D acceleration available\n");
      FailStartup("no 3D acceleration available");
      return false;
    }
    // Cleared before the sheet so that an error found afterwards belongs to this round's writes.
    preg::ClearLastWriteError();
    int answer = sheet(renderer, reason);
    if (answer != papp::IDOK) {
      DestroyMainWindow();
      ShutdownHook();
      return false;
    }
    // Settings that cannot be stored (a full disk) would bring the sheet back at every start.
    const std::string unstored = preg::LastWriteError();
    if (!unstored.empty()) {
      LogGeneral("Setup: the settings cannot be stored (%s)\n", unstored.c_str());
      DestroyMainWindow();
      papp::MessageBox(("The settings cannot be stored:\n" + unstored).c_str(), "Fatal Error", papp::MB_OK);
      ShutdownHook();
      FailStartup("the settings cannot be stored: cannot write %s", unstored.c_str());
      return false;
    }
    if (renderer.HasD3DDevice()) {
      // After SetupOnly or Rejected the program ends here even though a device opened. Only
      // missing settings lead on into the game.
      if (reason != SetupReason::Missing) return false;
      break;
    }
    HideMainWindow();
    papp::MessageBox(
        "Chosen settings are not accepted by 3D card\nPlease correct them or use default values\n\n(for windowed "
        "modes your desktop color depth, render depth and z-buffer size must be the same)",
        "Fatal Error", papp::MB_OK);
    // The loop shows the sheet again with the same reason; it ends only with a device, a cancel or
    // a fatal error.
    LogGeneral("Selected bad mode, returning to dialog\n");
  }
  return true;
}
