#pragma once
// STUB: the game options record of the scenario subsystem, reduced to the menu options the
// terrain drawing reads; the options record with its menu callbacks replaces it.
struct GameOptions {
  int water_quality = 0;  // "wquality_cb": 0, 1 or 2
  int show_unit_ranges = 1;
};

GameOptions& theGameOptions();
