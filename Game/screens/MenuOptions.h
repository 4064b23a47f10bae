#pragma once
// STUB: the main-menu options the core reads; the screens subsystem's menu callbacks replace it.
struct MenuOptions {
  bool unitMessages = true;  // "unitmsgs_cb"
  int turnTimePreset = 0;    // 1-5, else none
  bool autoPause = false;
  int camCenter = 0;  // "cam_center": 0 a single click centres the camera on the new selection
  int mpGameSpeed = 0;  // "MPGameSpeed_cb": the multiplayer game speed 0-2
  bool mover = false;  // "mover_cb": short hover texts, without the types' descriptions
  int difficulty = 0;  // "diff_cb": 1 favours human players, 2 computer players, 0 neither
  bool followUnit = false;  // the camera follows the only selected unit to the end of its move
};
MenuOptions& theMenuOptions();
