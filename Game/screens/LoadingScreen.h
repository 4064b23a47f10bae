#pragma once
// STUB: the loading screen and the menu setting the grid reads; the screens subsystem replaces
// them with the real screen and options.
#include <string>

#include "screens/ScreenServices.h"  // DrawLoadingScreen, SetLoadingProgress

// The loading bar: a fraction 0..1 and the text key of its caption (empty: none).
struct LoadingProgress {
  float value = 0.0f;
  std::string caption;
};
LoadingProgress& theLoadingProgress();
void AddLoadingProgress(float delta);
