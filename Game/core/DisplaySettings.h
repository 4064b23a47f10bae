#pragma once
// The display settings stored under the Settings key, matched against the render layer's device
// list, and the set-up loop that runs the "Setup" sheet until a device opens or the user cancels.
#include <cstdint>
#include <string>
#include <vector>

#include "core/CoreRenderer.h"

struct StoredDisplaySettings {
  uint32_t runWindowed = 0;
  bool hasDriver = false, hasDevice = false, hasMode = false;
  std::string driver;   // "%s (%s)" of name and description
  std::string device;
  std::string mode;     // "%dx%d"
  bool hasZBuffer = false, hasRenderDepth = false, hasRefresh = false;
  uint32_t zBuffer = 0, renderDepth = 0, refresh = 0;
  uint32_t detailTextures = 0, landShadows = 0, objTexScale = 0, texQuality = 0;
  bool useHwCursor = false, useColorCursor = false;
};

// Reads the display block of the Settings key; false when the key cannot be opened.
bool ReadDisplaySettings(StoredDisplaySettings* out);

struct DisplayMatch {
  int driver = -1, device = -1, mode = -1, zFormat = -1, depth = -1, refreshIndex = -1;
  int width = 0, height = 0, bpp = 0, zBits = 0, stencilBits = 0, refresh = 0;
  bool complete = false;  // driver, device, mode, z format and colour depth found
};

// Every text compares without case; each lookup runs only when the one before found something. A
// refresh index past the end of its list leaves the rate 0.
DisplayMatch MatchDisplaySettings(const std::vector<DriverView>& devices, const StoredDisplaySettings& s);

// Mode 2 needs both bump-environment-map operations and three simultaneous textures; otherwise 0.
uint32_t ResolveDetailTextures(uint32_t mode, const D3DDeviceView& device);

// The settings that start-up keeps for the rest of the program.
struct DisplayOptions {
  uint32_t detailTextures = 0, landShadows = 0, objTexScale = 0, texQuality = 0;
  bool useHwCursor = false, useColorCursor = false, windowed = false;
};
DisplayOptions& theDisplayOptions();

// Why the sheet is shown: OK with a device goes on only after missing settings.
enum class SetupReason { SetupOnly, Missing, Rejected };

// The sheet: shows itself modally, on OK writes its values and opens the device; IDOK or IDCANCEL.
using SetupSheetFn = int (*)(CoreRenderer& renderer, SetupReason reason);

// Stored settings first (skipped when setupOnly), then the sheet until a device opens. True to go
// on with start-up; false to end the program (the window is already hidden or destroyed).
bool StartDisplay(CoreRenderer& renderer, bool setupOnly, SetupSheetFn sheet);

// Applies complete stored settings to the renderer; true when a Direct3D device came up.
bool OpenStoredDevice(CoreRenderer& renderer, const std::vector<DriverView>& devices,
                      const StoredDisplaySettings& s, bool* complete);
