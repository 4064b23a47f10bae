/*
 * Works out the main window's rectangle for a display mode, records it in the renderer and passes
 * the client area to an installed callback, which does the actual moving. The rectangle is
 * recorded even when no callback is set.
 */
#include "render/CrWindow.h"

#include "platform/app/App.h"
#include "render/CrRenderer.h"

namespace {
CrWindowPlacer& Placer() {
  static CrWindowPlacer placer = nullptr;
  return placer;
}

// The work area of the desktop; without a running video system (tests on the recording device) a
// 1280 x 1024 desktop stands in.
void FullScreenArea(int* width, int* height) {
  int w = 1280, h = 1024;
  papp::GetDesktopSize(&w, &h);
  *width = w;
  *height = h - CR_SM_CYCAPTION;
}
}  // namespace

void crSetWindowPlacer(CrWindowPlacer placer) { Placer() = placer; }

void crPlaceWindow(int width, int height, int windowed) {
  CrRenderer& r = crR();
  int areaW, areaH;
  FullScreenArea(&areaW, &areaH);
  if (windowed) {
    // The outer size is what gets centred. The callback wants the client corner instead, so the
    // left frame, and the caption plus top frame, are added to x and y for it.
    int w = width + 2 * CR_SM_CXDLGFRAME;
    int h = height + CR_SM_CYCAPTION + 2 * CR_SM_CYDLGFRAME;
    int x = areaW / 2 - w / 2;
    int y = areaH / 2 - h / 2;
    r.windowRect[0] = x;
    r.windowRect[1] = y;
    r.windowRect[2] = x + w;
    r.windowRect[3] = y + h;
    if (Placer())
      Placer()(r.window, x + CR_SM_CXDLGFRAME, y + CR_SM_CYCAPTION + CR_SM_CYDLGFRAME, width, height);
  } else {
    r.windowRect[0] = 0;
    r.windowRect[1] = 0;
    r.windowRect[2] = width;
    r.windowRect[3] = height;
    if (Placer()) Placer()(r.window, 0, 0, width, height);
  }
}

void crGetWindowRect(int rect[4]) {
  for (int i = 0; i < 4; ++i) rect[i] = crR().windowRect[i];
}
