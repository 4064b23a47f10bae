#include "screens/LoadingScreen.h"

#include <algorithm>

// STUB: nothing is drawn until the loading screen exists.
void DrawLoadingScreen() {}

LoadingProgress& theLoadingProgress() {
  static LoadingProgress p;
  return p;
}

void SetLoadingProgress(float value, const char* captionKey) {
  LoadingProgress& p = theLoadingProgress();
  p.value = std::clamp(value, 0.0f, 1.0f);
  if (captionKey) p.caption = captionKey;
  DrawLoadingScreen();
}

void AddLoadingProgress(float delta) {
  LoadingProgress& p = theLoadingProgress();
  p.value = std::clamp(p.value + delta, 0.0f, 1.0f);
  DrawLoadingScreen();
}
