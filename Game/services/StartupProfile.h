#pragma once
// Where start-up's time goes, up to the first frame of the main menu: the wall and processor time
// of each step, told in one line of the general log once that frame is presented. The start-up
// benchmark reads the line; a player's log shows where a slow start went.
#include <string>

// The steps in start-up order; each lap gives the time since the last one to its step.
enum class StartupStep {
  Archive,      // program directory, command line, registry, the archive mounted
  Definitions,  // game constants, logs, crash filter, DirectX check
  Device,       // the window and the Direct3D device
  Texts,        // sound settings and the text database
  Sound,        // the sound system
  Fonts,        // the fonts, the start-up logos and the first precaching frame
  Music,        // music volume, voice and music lists, the menu music
  Prepare,      // templates and the animation preload
  GraphInit,    // the screen layouts
  Menu,         // save directories and the main menu built and opened
  FirstFrame,   // up to the end of the first menu frame
  Count
};
// Parts of the steps above, measured where they happen.
enum class StartupShare {
  Precaching,    // the precaching frames, drawn and presented
  ConfigWrites,  // the option files of save\config written
  Count
};

// Starts the clock: the start of start-up.
void StartupProfileBegin();
void StartupProfileLap(StartupStep step);
// Ends the last step and logs the line; once per run, later calls do nothing.
void StartupProfileEnd();
bool StartupProfileRunning();
// The line as logged (without its line feed); empty before the end.
const std::string& StartupProfileLine();

// Adds the time of its life to a share while the profile runs.
class StartupShareScope {
 public:
  explicit StartupShareScope(StartupShare share);
  ~StartupShareScope();
  StartupShareScope(const StartupShareScope&) = delete;
  StartupShareScope& operator=(const StartupShareScope&) = delete;

 private:
  StartupShare share_;
  bool on_;
  double wall_ = 0.0, cpu_ = 0.0;
};
