/*
 * Runs the graphics setup dialog: it fills the controls from the renderer's device list and the
 * registry, and on OK hands the choices to the display options, the renderer and the registry. The
 * hardware lists form a chain of driver, device, mode with Z format, then depth with refresh rate,
 * and RefillLists rebuilds it from a given link downwards. List entries carry indexes into
 * devices_ as item data, so lists and devices_ must change together. OnInitDialog sets defaults
 * before it lays stored values over them, OnCommand refills after a change, and OnOK reads
 * everything back.
 */
#include "core/SetupGfxDlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/CGameApp.h"
#include "core/DisplaySettings.h"
#include "core/RegistryKey.h"
#include "services/CLogManager.h"

namespace {

using pui::ControlKind;

// Dialog 130, 258 x 213 dialog units.
const DialogItem kGraphicsDialog[] = {
    {-1, ControlKind::GroupBox, 7, 4, 244, 104, "Display options", true, true, 0},
    {-1, ControlKind::Static, 14, 18, 56, 10, "DD Device", true, true, 0},
    {IDC_GFX_DDDEVICE, ControlKind::ComboBox, 74, 16, 170, 80, nullptr, true, true, 0},
    {-1, ControlKind::Static, 14, 33, 56, 10, "D3D Device", true, true, 0},
    {IDC_GFX_D3DDEVICE, ControlKind::ComboBox, 74, 31, 170, 80, nullptr, true, true, 0},
    {-1, ControlKind::Static, 14, 48, 56, 10, "Mode", true, true, 0},
    {IDC_GFX_MODE, ControlKind::ComboBox, 74, 46, 62, 80, nullptr, true, true, 0},
    {IDC_GFX_REFRESH_LABEL, ControlKind::Static, 144, 48, 42, 10, "Refresh", true, true, 0},
    {IDC_GFX_REFRESH, ControlKind::ComboBox, 190, 46, 54, 80, nullptr, true, true, 0},
    {IDC_GFX_DEPTH_LABEL, ControlKind::Static, 14, 63, 56, 10, "Render depth", true, true, 0},
    {IDC_GFX_DEPTH, ControlKind::ComboBox, 74, 61, 62, 80, nullptr, true, true, 0},
    {IDC_GFX_ZBUFFER_LABEL, ControlKind::Static, 144, 63, 42, 10, "Z buffer", true, true, 0},
    {IDC_GFX_ZBUFFER, ControlKind::ComboBox, 190, 61, 54, 80, nullptr, true, true, 0},
    {IDC_GFX_WINDOWED, ControlKind::CheckBox, 14, 80, 80, 10, "run windowed", true, true, 0},
    {IDC_GFX_ADVANCED, ControlKind::CheckBox, 100, 80, 60, 10, "advanced", false, true, 0},
    {IDC_GFX_DEFAULTS, ControlKind::PushButton, 184, 78, 60, 13, "Set defaults", true, true, 0},
    {-1, ControlKind::GroupBox, 7, 110, 244, 58, "Engine options", true, true, 0},
    {-1, ControlKind::Static, 14, 124, 84, 10, "Object texture scale", true, true, 0},
    {IDC_GFX_OBJTEXSCALE, ControlKind::ComboBox, 102, 122, 74, 60, nullptr, true, true, 0},
    {-1, ControlKind::Static, 14, 139, 84, 10, "Texture quality", true, true, 0},
    {IDC_GFX_TEXQUALITY, ControlKind::ComboBox, 102, 137, 74, 60, nullptr, true, true, 0},
    {-1, ControlKind::Static, 182, 124, 60, 10, "Land shadows", false, true, 0},
    {IDC_GFX_LANDSHADOWS, ControlKind::ComboBox, 182, 137, 62, 60, nullptr, false, true, 0},
    {-1, ControlKind::Static, 14, 154, 84, 10, "Language", true, true, 0},
    {IDC_GFX_LANGUAGE, ControlKind::ComboBox, 102, 152, 74, 60, nullptr, true, true, 0},
    {-1, ControlKind::GroupBox, 7, 170, 118, 40, "Detail textures", true, true, 0},
    {IDC_GFX_DETAIL_NONE, ControlKind::RadioButton, 14, 182, 50, 10, "None", true, true, 1},
    {IDC_GFX_DETAIL_NORMAL, ControlKind::RadioButton, 66, 182, 50, 10, "Normal", true, true, 1},
    {IDC_GFX_DETAIL_EMBM, ControlKind::RadioButton, 14, 196, 50, 10, "EMBM", true, false, 1},
    {IDC_GFX_DETAIL_DOT3, ControlKind::RadioButton, 66, 196, 50, 10, "DOT3BM", false, false, 1},
    {-1, ControlKind::GroupBox, 131, 170, 120, 40, "Cursor", true, true, 0},
    {IDC_GFX_HWCURSOR, ControlKind::CheckBox, 138, 182, 108, 10, "use hardware cursors", true, true, 0},
    {IDC_GFX_COLORCURSOR, ControlKind::CheckBox, 138, 196, 108, 10, "use color cursors", true, true, 0},
};

// The text is also the key by which a stored driver is found again: OnOK saves the list text and
// OnInitDialog searches for it. A changed format makes saved choices miss.
std::string DriverText(const DriverView& d) { return d.name + " (" + d.description + ")"; }

// Accepts only a four-byte REG_DWORD. Anything else gives 0 with *found false, which lets callers
// tell a stored 0 from a missing value. found is written unconditionally, so it must not be null.
uint32_t Dword(RegistryKey& key, const char* name, bool* found) {
  uint32_t v = 0, type = 0;
  *found = key.ReadValue(name, &v, sizeof v, &type) == 4 && type == REG_DWORD;
  return *found ? v : 0;
}

void WriteDword(RegistryKey& key, const char* name, uint32_t v) { key.WriteDword(name, &v); }

}  // namespace

// Fills the four lists that do not depend on the hardware; RefillLists leaves them alone. The
// position of an entry is its stored value, so the order matters: "32-bit" is position 1 in the
// texture quality list, and OnOK tests for that 1.
SetupGfxDlg::SetupGfxDlg(CoreRenderer& renderer)
    : renderer_(renderer),
      controls_("Graphics", 258, 213, kGraphicsDialog, static_cast<int>(sizeof kGraphicsDialog / sizeof kGraphicsDialog[0])) {
  for (const char* s : {"Normal size", "Half size", "Quarter size"}) controls_.AddString(IDC_GFX_OBJTEXSCALE, s, 0);
  for (const char* s : {"16-bit", "32-bit"}) controls_.AddString(IDC_GFX_TEXQUALITY, s, 0);
  for (const char* s : {"None", "Fast", "Normal", "High"}) controls_.AddString(IDC_GFX_LANDSHADOWS, s, 0);
  for (const char* s : {"English", "German"}) controls_.AddString(IDC_GFX_LANGUAGE, s, 0);
}

// Goes from list position through item data to an index into devices_, and returns null if either
// index is out of range. The pointer points into devices_, so it must not be kept across
// RefillLists(0), which replaces that vector.
const D3DDeviceView* SetupGfxDlg::SelectedDevice() const {
  int drv = controls_.GetItemData(IDC_GFX_DDDEVICE, controls_.GetCurSel(IDC_GFX_DDDEVICE));
  int dev = controls_.GetItemData(IDC_GFX_D3DDEVICE, controls_.GetCurSel(IDC_GFX_D3DDEVICE));
  if (drv < 0 || drv >= static_cast<int>(devices_.size())) return nullptr;
  if (dev < 0 || dev >= static_cast<int>(devices_[drv].devices.size())) return nullptr;
  return &devices_[drv].devices[dev];
}

// Item data is needed here because the list leaves out small modes. With modes 320x240, 640x480
// and 800x600, the entry at position 0 carries index 1.
const DisplayModeView* SetupGfxDlg::SelectedMode() const {
  const D3DDeviceView* dev = SelectedDevice();
  int mode = controls_.GetItemData(IDC_GFX_MODE, controls_.GetCurSel(IDC_GFX_MODE));
  if (!dev || mode < 0 || mode >= static_cast<int>(dev->modes.size())) return nullptr;
  return &dev->modes[mode];
}

// Level 0 rebuilds everything from the driver list down, 1 starts at the devices, 2 at the modes
// and Z formats, 3 at the depths and refresh rates. Each block also runs for all lower level
// numbers and relies on the selection made by the block before it, so their order must stay.
// Rebuilt lists go back to their default picks, which is why stored values are applied after a
// refill.
void SetupGfxDlg::RefillLists(int level) {
  char text[64];
  if (level <= 0) {
    devices_ = renderer_.DeviceList();
    controls_.ResetContent(IDC_GFX_DDDEVICE);
    int pick = 0;
    for (size_t i = 0; i < devices_.size(); ++i) {
      int at = controls_.AddString(IDC_GFX_DDDEVICE, DriverText(devices_[i]), static_cast<int>(i));
      // There is no break, so the last driver with "Primary" in its description wins; without one
      // the first entry stays picked.
      if (devices_[i].description.find("Primary") != std::string::npos) pick = at;
    }
    controls_.SetCurSel(IDC_GFX_DDDEVICE, pick);
  }
  // Looked up only now, since the block above may have just replaced devices_ and the selection.
  int drvIndex = controls_.GetItemData(IDC_GFX_DDDEVICE, controls_.GetCurSel(IDC_GFX_DDDEVICE));
  const DriverView* drv =
      drvIndex >= 0 && drvIndex < static_cast<int>(devices_.size()) ? &devices_[drvIndex] : nullptr;
  bool hasDevices = drv && !drv->devices.empty();
  if (level <= 1) {
    controls_.ResetContent(IDC_GFX_D3DDEVICE);
    int pick = 0;
    if (drv) {
      for (size_t i = 0; i < drv->devices.size(); ++i) {
        int at = controls_.AddString(IDC_GFX_D3DDEVICE, drv->devices[i].name, static_cast<int>(i));
        if (drv->devices[i].name == "Direct3D HAL") pick = at;
      }
    }
    controls_.SetCurSel(IDC_GFX_D3DDEVICE, pick);
  }
  if (level <= 2) {
    // Both lists are cleared before the device is checked, so a driver without devices leaves them
    // empty instead of showing another driver's modes.
    controls_.ResetContent(IDC_GFX_MODE);
    controls_.ResetContent(IDC_GFX_ZBUFFER);
    const D3DDeviceView* dev = SelectedDevice();
    if (hasDevices && dev) {
      int pick = 0;
      for (size_t i = 0; i < dev->modes.size(); ++i) {
        const DisplayModeView& m = dev->modes[i];
        // Skipped modes still count in i, so the item data remains a valid index into dev->modes.
        if (m.width < 640 || m.height < 480) continue;
        std::snprintf(text, sizeof text, "%dx%d", m.width, m.height);
        int at = controls_.AddString(IDC_GFX_MODE, text, static_cast<int>(i));
        if (m.width == 640 && m.height == 480) pick = at;
      }
      controls_.SetCurSel(IDC_GFX_MODE, pick);
      pick = 0;
      bool found = false;
      for (size_t i = 0; i < dev->zFormats.size(); ++i) {
        const ZFormatView& z = dev->zFormats[i];
        // zBits is the total with stencil included: 32 bits with 8 of stencil shows as "24/32", 16
        // without stencil as "16/16".
        std::snprintf(text, sizeof text, "%d/%d", z.zBits - z.stencilBits, z.zBits);
        int at = controls_.AddString(IDC_GFX_ZBUFFER, text, static_cast<int>(i));
        // The found flag keeps the first 16-bit format without stencil; later equal ones do not
        // replace it.
        if (!found && z.zBits == 16 && z.stencilBits == 0) {
          pick = at;
          found = true;
        }
      }
      controls_.SetCurSel(IDC_GFX_ZBUFFER, pick);
    }
  }
  if (level <= 3) {
    if (hasDevices) {
      const D3DDeviceView& first = drv->devices.front();
      // The template starts the EMBM button disabled. It is enabled for bump mapping with
      // luminance and at least three textures in one pass, and OnInitDialog relies on that state
      // when it restores the stored detail mode.
      if (first.embm && first.embmLuminance && first.maxSimultaneousTextures >= 3)
        controls_.EnableWindow(IDC_GFX_DETAIL_EMBM, true);
    }
    controls_.ResetContent(IDC_GFX_DEPTH);
    controls_.ResetContent(IDC_GFX_REFRESH);
    const DisplayModeView* mode = hasDevices ? SelectedMode() : nullptr;
    if (mode) {
      int pick = 0;
      bool found = false;
      for (size_t i = 0; i < mode->depths.size(); ++i) {
        std::snprintf(text, sizeof text, "%d", mode->depths[i]);
        int at = controls_.AddString(IDC_GFX_DEPTH, text, static_cast<int>(i));
        if (!found && mode->depths[i] == 16) {
          pick = at;
          found = true;
        }
      }
      controls_.SetCurSel(IDC_GFX_DEPTH, pick);
      pick = 0;
      for (size_t i = 0; i < mode->refreshes.size(); ++i) {
        std::snprintf(text, sizeof text, "%d", mode->refreshes[i]);
        int at = controls_.AddString(IDC_GFX_REFRESH, text, static_cast<int>(i));
        // The last rate in list order that is 70 or less wins: 60, 70, 75, 85 picks 70. If all are
        // higher, the first entry stays picked.
        if (mode->refreshes[i] <= 70) pick = at;
      }
      controls_.SetCurSel(IDC_GFX_REFRESH, pick);
    }
  }
}

// The colour cursor box can be used only while hardware cursors are ticked. Its own tick is not
// touched here, and OnOK reads it even when the box is disabled.
void SetupGfxDlg::ApplyCursorRule() {
  controls_.EnableWindow(IDC_GFX_COLORCURSOR, controls_.IsDlgButtonChecked(IDC_GFX_HWCURSOR));
}

// Works in two passes: first the lists and defaults, then the registry values on top. If the key
// does not open, the defaults stand. The lists must be filled first, because stored texts and
// positions are checked against their contents.
void SetupGfxDlg::OnInitDialog() {
  RefillLists(0);
  controls_.SetCurSel(IDC_GFX_LANDSHADOWS, 1);
  controls_.SetCurSel(IDC_GFX_OBJTEXSCALE, 0);
  controls_.SetCurSel(IDC_GFX_TEXQUALITY, 0);
  controls_.SetCurSel(IDC_GFX_LANGUAGE, 0);
  controls_.CheckRadioButton(IDC_GFX_DETAIL_NONE, IDC_GFX_DETAIL_DOT3, IDC_GFX_DETAIL_NONE);
  controls_.CheckDlgButton(IDC_GFX_WINDOWED, runWindowed_);
  controls_.CheckDlgButton(IDC_GFX_HWCURSOR, useHwCursor_);
  controls_.CheckDlgButton(IDC_GFX_COLORCURSOR, useColorCursor_);

  RegistryKey key;
  if (key.Open(RegRoot::CurrentUser, kSettingsKey)) {
    bool found = false;
    // Only a nonzero value acts; a missing or zero one leaves the box as runWindowed_ set it.
    if (Dword(key, "RunWindowed", &found)) {
      controls_.CheckDlgButton(IDC_GFX_WINDOWED, true);
      runWindowed_ = true;
    }
    // Each preselection refills the lists below it, so that the device, modes and formats on show
    // belong to the driver and device that are selected.
    char text[256];
    // refill is the level just below the named list. Restoring a driver with level 0 would rebuild
    // the driver list too and lose the selection just made. The rows must run from driver to mode,
    // as each refill resets the lists that later rows set.
    const struct {
      const char* name;
      int id;
      int refill;
    } stored[] = {{"DirectDrawDevice", IDC_GFX_DDDEVICE, 1},
                  {"Direct3DDevice", IDC_GFX_D3DDEVICE, 2},
                  {"GraphicsMode", IDC_GFX_MODE, 3}};
    for (const auto& s : stored) {
      if (!key.ReadString(s.name, text, sizeof text)) continue;
      int at = controls_.FindString(s.id, -1, text);
      // A stored text that is no longer in the list, for example after a change of hardware,
      // leaves the default pick.
      if (at == CB_ERR) continue;
      if (at != controls_.GetCurSel(s.id)) {
        controls_.SetCurSel(s.id, at);
        RefillLists(s.refill);
      }
    }
    // These are stored as list positions and mean something only for the lists now on show, so
    // they follow the last refill, which would otherwise reset them.
    const struct {
      const char* name;
      int id;
    } indexes[] = {{"ZBuffer", IDC_GFX_ZBUFFER}, {"RenderDepth", IDC_GFX_DEPTH}, {"Refresh", IDC_GFX_REFRESH}};
    for (const auto& s : indexes) {
      uint32_t v = Dword(key, s.name, &found);
      // The unsigned comparison also rejects a stored -1, which reads back as 4294967295, and an
      // empty list accepts nothing.
      if (found && v < static_cast<uint32_t>(controls_.GetCount(s.id))) controls_.SetCurSel(s.id, static_cast<int>(v));
    }
    uint32_t detail = Dword(key, "DetailTextures", &found);
    // The stored number is an offset from the "None" button, so the four ids must be consecutive
    // in the order of DetailMode's results: 2 leads to EMBM.
    int button = IDC_GFX_DETAIL_NONE;
    // A value outside 0-3 names no button: "None" is the safe reading.
    if (found && detail <= 3) button = IDC_GFX_DETAIL_NONE + static_cast<int>(detail);
    // A disabled button is not selected; 0 is passed instead, and DetailMode reads a group with
    // nothing checked as 0, the same as "None".
    controls_.CheckRadioButton(IDC_GFX_DETAIL_NONE, IDC_GFX_DETAIL_DOT3,
                               controls_.IsWindowEnabled(button) ? button : 0);
    const struct {
      const char* name;
      int id;
    } options[] = {{"LandShadows", IDC_GFX_LANDSHADOWS}, {"ObjTexScale", IDC_GFX_OBJTEXSCALE}, {"TexQuality", IDC_GFX_TEXQUALITY}};
    for (const auto& s : options) {
      uint32_t v = Dword(key, s.name, &found);
      if (found && v < static_cast<uint32_t>(controls_.GetCount(s.id))) controls_.SetCurSel(s.id, static_cast<int>(v));
    }
    Dword(key, "Environment", &found);
    Dword(key, "TileTexScale", &found);
    uint32_t hw = Dword(key, "UseHwCursor", &found);
    // With nothing stored, hardware cursors default to on only when exactly one driver is listed.
    // A stored 0 counts as a choice and keeps them off.
    useHwCursor_ = found ? hw != 0 : devices_.size() == 1;
    controls_.CheckDlgButton(IDC_GFX_HWCURSOR, useHwCursor_);
    useColorCursor_ = Dword(key, "UseColorCursor", &found) != 0;
    controls_.CheckDlgButton(IDC_GFX_COLORCURSOR, useColorCursor_);
    Dword(key, "Language", &found);
    SetLanguageIndex(0);
    key.Close();
  }
  // Comes after the registry pass, so that the colour cursor box follows the final state of the
  // hardware cursor box, and also runs when the key did not open.
  ApplyCursorRule();
  // The language list stays locked on its first entry, "English".
  controls_.EnableWindow(IDC_GFX_LANGUAGE, false);
  controls_.SetCurSel(IDC_GFX_LANGUAGE, 0);
}

// A new selection refills only the lists below it, so the changed list keeps its choice.
void SetupGfxDlg::OnCommand(int id, int code) {
  if (code == CBN_SELCHANGE) {
    if (id == IDC_GFX_DDDEVICE) RefillLists(1);
    else if (id == IDC_GFX_D3DDEVICE) RefillLists(2);
    else if (id == IDC_GFX_MODE) RefillLists(3);
  } else if (code == BN_CLICKED) {
    // Reads the drivers again and resets the hardware lists only; engine options, detail textures,
    // window and cursor boxes keep their values.
    if (id == IDC_GFX_DEFAULTS) RefillLists(0);
    else if (id == IDC_GFX_HWCURSOR || id == IDC_GFX_COLORCURSOR) ApplyCursorRule();
  }
}

// Returns the number used in both DisplayOptions and the registry: 0 none, 1 normal, 2 EMBM, 3
// DOT3BM.
int SetupGfxDlg::DetailMode() const {
  if (controls_.IsDlgButtonChecked(IDC_GFX_DETAIL_EMBM)) return 2;
  if (controls_.IsDlgButtonChecked(IDC_GFX_DETAIL_DOT3)) return 3;
  if (controls_.IsDlgButtonChecked(IDC_GFX_DETAIL_NORMAL)) return 1;
  return 0;
}

// Copies the controls to the members and display options, then sets up the renderer if the device
// choice is complete, and saves last. An incomplete choice still updates the options and is still
// saved.
void SetupGfxDlg::OnOK() {
  runWindowed_ = controls_.IsDlgButtonChecked(IDC_GFX_WINDOWED);
  useHwCursor_ = controls_.IsDlgButtonChecked(IDC_GFX_HWCURSOR);
  useColorCursor_ = controls_.IsDlgButtonChecked(IDC_GFX_COLORCURSOR);

  // Not range-checked here: SelectedDevice makes the same lookups, so a non-null dev vouches for
  // both indexes.
  int drv = controls_.GetItemData(IDC_GFX_DDDEVICE, controls_.GetCurSel(IDC_GFX_DDDEVICE));
  int devIndex = controls_.GetItemData(IDC_GFX_D3DDEVICE, controls_.GetCurSel(IDC_GFX_D3DDEVICE));
  const D3DDeviceView* dev = SelectedDevice();
  const DisplayModeView* mode = SelectedMode();
  int z = controls_.GetItemData(IDC_GFX_ZBUFFER, controls_.GetCurSel(IDC_GFX_ZBUFFER));
  int depth = controls_.GetItemData(IDC_GFX_DEPTH, controls_.GetCurSel(IDC_GFX_DEPTH));
  int refresh = controls_.GetItemData(IDC_GFX_REFRESH, controls_.GetCurSel(IDC_GFX_REFRESH));

  DisplayOptions& o = theDisplayOptions();
  o.landShadows = static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_LANDSHADOWS));
  o.useColorCursor = useColorCursor_;
  o.useHwCursor = useHwCursor_;
  o.detailTextures = static_cast<uint32_t>(DetailMode());
  o.objTexScale = static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_OBJTEXSCALE));
  o.texQuality = static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_TEXQUALITY));
  o.windowed = runWindowed_;

  // A driver without devices leaves lists empty: no device is opened then, and start-up, seeing
  // none, shows the sheet again.
  bool complete = dev && mode && z >= 0 && z < static_cast<int>(dev->zFormats.size()) && depth >= 0 &&
                  depth < static_cast<int>(mode->depths.size());
  if (complete) {
    // A missing refresh rate does not make the choice incomplete; 0 is passed in its place.
    int rate = refresh >= 0 && refresh < static_cast<int>(mode->refreshes.size()) ? mode->refreshes[refresh] : 0;
    renderer_.SelectDevice(drv, devIndex);
    renderer_.SetMode(mode->width, mode->height, mode->depths[depth], dev->zFormats[z].zBits,
                      dev->zFormats[z].stencilBits, rate, runWindowed_);
    // The mode is settled against the chosen device, and this result, not the raw button, goes to
    // the renderer below and into the registry.
    o.detailTextures = ResolveDetailTextures(o.detailTextures, *dev);
  } else {
    LogGeneral("SetupGfxDlg::OnOK: no complete device choice, no device opened\n");
    // Without a device nothing can confirm EMBM, so it falls back to none; the other modes stay as
    // chosen.
    if (o.detailTextures == 2) o.detailTextures = 0;
  }
  // Must follow the branch above, which may still change detailTextures.
  renderer_.SetDetailTextureCaps(o.detailTextures == 2);
  renderer_.SetTextureDepth(o.texQuality == 1 ? 32 : 16);

  RegistryKey key;
  // By now the options and renderer are already set, so a key that does not open costs only the
  // saved copy.
  if (!key.Open(RegRoot::CurrentUser, kSettingsKey)) return;
  WriteDword(key, "RunWindowed", runWindowed_ ? 1 : 0);
  // Driver, device and mode are saved as text, so they are found again even if the enumeration
  // order changes. The lists below are saved as positions, matching how OnInitDialog reads each of
  // them.
  key.WriteString("DirectDrawDevice", controls_.GetLBText(IDC_GFX_DDDEVICE, controls_.GetCurSel(IDC_GFX_DDDEVICE)).c_str());
  key.WriteString("Direct3DDevice", controls_.GetLBText(IDC_GFX_D3DDEVICE, controls_.GetCurSel(IDC_GFX_D3DDEVICE)).c_str());
  key.WriteString("GraphicsMode", controls_.GetLBText(IDC_GFX_MODE, controls_.GetCurSel(IDC_GFX_MODE)).c_str());
  WriteDword(key, "ZBuffer", static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_ZBUFFER)));
  WriteDword(key, "RenderDepth", static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_DEPTH)));
  WriteDword(key, "DetailTextures", o.detailTextures);
  WriteDword(key, "Refresh", static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_REFRESH)));
  WriteDword(key, "LandShadows", static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_LANDSHADOWS)));
  WriteDword(key, "ObjTexScale", static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_OBJTEXSCALE)));
  WriteDword(key, "TexQuality", static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_TEXQUALITY)));
  WriteDword(key, "Language", static_cast<uint32_t>(controls_.GetCurSel(IDC_GFX_LANGUAGE)));
  WriteDword(key, "UseHwCursor", useHwCursor_ ? 1 : 0);
  WriteDword(key, "UseColorCursor", useColorCursor_ ? 1 : 0);
  key.Close();
}
