#pragma once
// The loading progress that long loaders drive from inside their work, the screens of the waiting
// states (loading, waiting for players, connecting, handing over to the channel) and the two
// mission-end panels.
#include <cstdint>

#include "screens/ScreenServices.h"  // DrawLoadingScreen, SetLoadingProgress

// The loading bar: a fraction (0..1 as the loaders use it) and the text key of its caption.
struct LoadingProgress {
  float value = 0.0f;
  char caption[256] = {};
  uint64_t lastRedraw = 0;  // ms of the tick count
  int animationFrame = 0;
};
LoadingProgress& theLoadingProgress();
void AddLoadingProgress(float delta);
// As above; a null caption keeps the last.
void AddLoadingProgress(float delta, const char* captionKey);

// The tick count and the application step of a redraw; tests replace them (null: the real ones).
using LoadingTickFn = uint64_t (*)();
using LoadingStepFn = void (*)();
void SetLoadingHooks(LoadingTickFn tick, LoadingStepFn step);

// The tint of a mission-end panel t game seconds after the mission ended: from white it settles
// on the base colour (red when lost, green when accomplished) over 4 seconds.
uint32_t MissionEndTint(bool lost, float t);
void DrawMissionLostPanel();
void DrawMissionWonPanel();
