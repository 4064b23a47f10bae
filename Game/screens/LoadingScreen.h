#pragma once
// STUB: the loading screen and the menu setting the grid reads; the screens subsystem replaces
// them with the real screen and options.
#include <string>

void DrawLoadingScreen();
// The "view_distance" menu setting in world units.

// The loading bar: a fraction 0..1 and the text key of its caption (empty: none).
struct LoadingProgress {
  float value = 0.0f;
  std::string caption;
};
LoadingProgress& theLoadingProgress();
// Sets the bar and its caption (null keeps the caption) and draws the loading screen.
void SetLoadingProgress(float value, const char* captionKey);
void AddLoadingProgress(float delta);
