#pragma once
// The game options: filled at start-up, written by the main menu's option callbacks (named beside
// each field) and read by the view, the world and the interface.
#include <string>

struct GameOptions {
  int turnTimePreset = 0;  // "turn_time_cb": 1-5, else none
  int mpGameSpeed = 0;     // "MPGameSpeed_cb": the multiplayer game speed 0-2
  int MPUnitLimit = -1;    // "MPUnitLimit_cb": units a player may have in a network game, -1 none
  bool autoPause = false;  // "autopause_cb"
  // "lwaterm_cb", "hwaterm_cb": the store fills (%) below which a switched-off building goes on and
  // above which a running one goes off.
  float lowWaterMark = 60.0f, highWaterMark = 90.0f;
  int wheelup = 1;     // "wheelup_cb": the wheel also tilts the camera
  int speedUp = 0;     // the speed-up value
  int airmark = 2;     // "airmark_cb": air markers 0 off, 1 line, 2 line and ground quad
  bool unitMessages = true;  // "unitmsgs_cb": unit voice messages
  int difficulty = 0;  // "diff_cb": 1 favours human players, 2 computer players, 0 neither
  int water_quality = 0;  // "wquality_cb": 0, 1 or 2
  int video_size = 1;     // "video_size_cb": 1 stretches cutscenes over the screen
  float buildDelay = 0.0f;  // "bdelay_cb"
  int mover = 0;  // "mover_cb": mouse-over info level; non-zero gives short hover texts, 2 none
  int invertx = 0, inverty = 0;  // "invertx_cb", "inverty_cb"
  int camera_fx = 1;  // camera effects start only while it is set
  int unit_bars = 0;  // 2: bars only on the entity under the mouse (marker file save\config\unit_bars)
  int mouse_yax = 0;  // 1: the vertical mouse axis is inverted for right drags
  int cam_center = 0;  // 0: a single click centres the camera on the new selection; 1: a double click
  float mouse_sensitivity = 1.0f;
  int unitSpeed = 0;  // "unitspeed_cb": the local player's unit speed 0-3
  int cammode = 0;    // "cammode_cb": 0 a right drag pans the camera, 1 it rotates it
  int autoMove = 1;   // "uamove_cb"
  float cam_dyn = 1.0f;  // camera dynamics factor
  int show_unit_ranges = 1;  // "unitrange_cb"
  int stratcam = 1;  // "stratcam_cb": selecting a single entity switches the unit camera on
  int unitSelectionMode = 0;  // "unitsel_cb": 0-2

  int view_distance = 1500;  // "view_distance": the terrain's view distance, (index + 1) x 512
  // "uniticons_cb": the distance within which off-screen units get edge icons, and its square.
  float unitIconDistance = 4000.0f, unitIconDistance2 = 4000.0f * 4000.0f;
  int texture_filter = 0;  // "texture_filter": 0 point, else linear
  std::string skin;        // "select_skin": the chosen skin's directory name, empty the default
  std::string cursorSet;   // "select_cursors": the chosen cursor set's directory name

  bool sec_camera = false;  // the unit camera's second height (marker file save\config\sec_camera)
  // The next/previous unit buttons take only air units, or only water units.
  bool airUnitFilter = false, waterUnitFilter = false;
  bool soundCache = false;  // environment sounds come from the mission's snd_cache files
};

GameOptions& theGameOptions();
