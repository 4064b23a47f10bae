#pragma once
// The "Setup" property sheet with its pages "Graphics" and "Sounds".
#include "core/DisplaySettings.h"

// Modal; on OK it writes the settings and opens the device. IDOK or IDCANCEL.
int ShowSetupSheet(CoreRenderer& renderer, SetupReason reason);

// The choices the sheet preselects when nothing is stored: the first driver with a device, its
// first device, 640x480 (else the first mode), the first z-buffer format, 16 bits (else the first
// depth) and the last refresh rate of at most 70 Hz.
struct SetupDefaults {
  int driver = -1, device = -1, mode = -1, zFormat = -1, depth = -1, refresh = -1;
};
SetupDefaults ChooseSetupDefaults(const std::vector<DriverView>& devices);
// Writes the display values of the choice in the sheet's order; false when the Settings key
// cannot be opened.
bool WriteDisplaySettings(const std::vector<DriverView>& devices, const SetupDefaults& d, bool windowed);
