#pragma once
// STUB: the game options record of the scenario subsystem, reduced to the menu options the
// terrain drawing and the view read; the options record with its menu callbacks replaces it.
struct GameOptions {
  int water_quality = 0;  // "wquality_cb": 0, 1 or 2
  int show_unit_ranges = 1;
  int unit_bars = 0;        // 2: bars only on the entity under the mouse (marker file save\config\unit_bars)
  bool sec_camera = false;  // the unit camera's second height (marker file save\config\sec_camera)
};

GameOptions& theGameOptions();
