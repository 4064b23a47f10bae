#pragma once
// The application object: start-up, the idle-time run loop and exit.
#include <cstdint>

#include "core/COutputWindow.h"
#include "sound/SoundTypes.h"

class CGameApp {
 public:
  // Runs once; false ends the program without entering the loop.
  bool InitInstance(int argc, const char* const* argv);
  // Handles pending messages; runs one frame whenever none is pending. Returns ExitInstance's code.
  int Run();
  // One idle pass of the run loop: the pending messages, then one frame. False once the quit
  // message arrived (Run then ends with ExitInstance).
  bool RunPass();
  int ExitInstance();
  // After InitInstance returned false: releases the render device (the setup sheet or a step that
  // failed later may have opened one) before the platform closes the display, as the main window's
  // close does; returns the exit status.
  int EndWithoutRun();
  // For long loading work: every pending message, then one frame.
  bool PumpMessagesAndRunFrame();

  COutputWindow& Window() { return window_; }

 private:
  // One message; false for the quit message.
  bool PumpMessage();
  COutputWindow window_;
};

CGameApp& theApp();

extern bool theD3DReady;
extern bool theExitPageShown;
extern bool theFramePumpActive;
extern int theCrashCount;

void HideMainWindow();
void DestroyMainWindow();
// Empty; called on the start-up failure paths and by the main window's close.
void ShutdownHook();

// The language index: start-up reads "Language" but always runs with index 0.
int GetLanguageIndex();
void SetLanguageIndex(int index);

// Start-up pieces with rules of their own.
struct ChannelSplit {
  int effects, environmentLoops, entityLoops;
};
ChannelSplit SoundChannelSplit(uint32_t numberOfChannels);
// The sound output asked for at start-up: 44100 Hz for "SoundQuality" 2, else 22050; stereo 16-bit.
SoundRequest SoundRequestFor(uint32_t soundQuality, uint32_t numberOfChannels);
// 70 when "save\\config\\music_volume" cannot be read or holds no finite number; its number,
// held to 0-100, otherwise.
float ReadMusicVolume();

// A start-up that fails says why on stderr, in one line (the first reason only), and the program
// ends with a non-zero status. Ending after the setup sheet, or on Cancel, is no failure.
void FailStartup(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The program's exit status when InitInstance returned false: 0, or 1 after FailStartup.
int StartupExitCode();
void ClearStartupFailure();  // tests
// Font names of slots 3 and 4 by the screen width.
void StartupFontNames(int screenWidth, const char** normal, const char** bold);
void CreateSaveDirectories();
