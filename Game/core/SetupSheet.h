#pragma once
// Start-up's door to the "Setup" property sheet.
#include "core/DisplaySettings.h"

// Modal; on OK the pages write the settings and the Graphics page opens the device. IDOK or
// IDCANCEL. Where no one can see the sheet (no display, or message boxes answered by default)
// it answers Cancel; with KORVANE_SETUP_DEFAULTS=1 it answers OK at once on the preselections,
// windowed, the first time in a run.
int ShowSetupSheet(CoreRenderer& renderer, SetupReason reason);
