#pragma once
// STUB: the game options record of the scenario subsystem, reduced to the options the terrain
// drawing, the view and the core read; the options record with its menu callbacks replaces it.
struct GameOptions {
  int water_quality = 0;  // "wquality_cb": 0, 1 or 2
  int show_unit_ranges = 1;
  int unit_bars = 0;        // 2: bars only on the entity under the mouse (marker file save\config\unit_bars)
  bool sec_camera = false;  // the unit camera's second height (marker file save\config\sec_camera)
  bool unitMessages = true;  // "unitmsgs_cb"
  int turnTimePreset = 0;    // 1-5, else none
  bool autoPause = false;
  int camCenter = 0;  // "cam_center": 0 a single click centres the camera on the new selection
  int mpGameSpeed = 0;  // "MPGameSpeed_cb": the multiplayer game speed 0-2
  int mpUnitLimit = -1;  // "MPUnitLimit": units a player may have in a network game, -1 none
  bool mover = false;  // "mover_cb": short hover texts, without the types' descriptions
  int difficulty = 0;  // "diff_cb": 1 favours human players, 2 computer players, 0 neither
  bool followUnit = false;
  // "lwaterm_cb", "hwaterm_cb": the store fills (%) below which a switched-off building goes on and
  // above which a running one goes off.
  float lowWaterMark = 60.0f, highWaterMark = 90.0f;
  // The next/previous unit buttons take only air units, or only water units.
  bool airUnitFilter = false, waterUnitFilter = false;
  int video_size = 1;  // "video_size_cb": 1 stretches cutscenes over the screen
  bool soundCache = false;  // environment sounds come from the mission's snd_cache files  // the camera follows the only selected unit to the end of its move
};

GameOptions& theGameOptions();
