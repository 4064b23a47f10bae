// Frame begin and end, the frame rate, lost-device recovery and the windowed present.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "render/CrRenderer.h"
#include "render/CrTexture.h"
#include "render/CrVertexBuffer.h"
#include "services/CLogManager.h"

using namespace d3d7;

int crSurfacesValid = 0;
int crDeviceLost = 0;

CrRenderer& crR() {
  static CrRenderer renderer;
  return renderer;
}

void crSetTickSource(CrTickSource source) { crR().tickSource = source; }

// The value wraps at 32 bits. Callers subtract two readings as unsigned numbers, which stays right
// across a wrap.
uint32_t crTicks() {
  if (crR().tickSource) return crR().tickSource();
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Clearing the first flag stops drawing, and setting the second sends the next crBeginFrame into
// recovery.
void crMarkLost() {
  crSurfacesValid = 0;
  crDeviceLost = 1;
}

static void TextureHighWater(int* count, int* bytes) {
  CrTextureStats s = crTGetStats();
  *count = s.highestCount;
  *bytes = s.highestMemory;
}

int crBeginFrame() {
  CrRenderer& r = crR();
  uint32_t now = crTicks();
  uint32_t elapsed = now - r.fpsWindowStart;
  // The rate is averaged over windows of just over a second: 60 counted frames in 1200 ms give 50.
  // This runs before the device checks, so calls with a lost device count too.
  if (elapsed > 1000) {
    r.fps = float(r.fpsFrames) / (float(elapsed) * 0.001f);
    r.fpsRounded = int(r.fps + 0.5f);
    r.fpsWindowStart = now;
    r.fpsFrames = 0;
  } else {
    ++r.fpsFrames;
  }

  if (!r.device || !r.directDraw) return -1;
  // Both flags change only after every step has succeeded, so a failure here leads to another
  // attempt at the next frame. The vertex buffers are recreated after the surfaces are restored.
  if (crDeviceLost) {
    if (Failed(r.directDraw->TestCooperativeLevel())) return -2;
    if (Failed(r.directDraw->RestoreAllSurfaces())) {
      LogGeneral("crBeginFrame: no render surface available\n");
      return -1;
    }
    crRecreateVertexBuffers();
    crSurfacesValid = 1;
    crDeviceLost = 0;
  } else if (!crSurfacesValid) {
    // Surfaces that are invalid without a lost device have nothing to restore here, so the frame
    // is refused.
    return -1;
  }

  uint32_t flags = clear::ZBuffer;
  // Direct3D rejects a stencil clear when the depth surface has no stencil bits.
  if (r.stencilBits != 0) flags |= clear::Stencil;
  if (r.clearTarget) flags |= clear::Target;
  if (Failed(r.device->Clear(0, nullptr, flags, r.clearColor, 1.0f, 0))) {
    crMarkLost();
    return -3;
  }
  if (now - r.lastTexStatsTime > 30000) {
    int count, bytes;
    TextureHighWater(&count, &bytes);
    LogGeneral("crBeginFrame: used %d textures (%d kB)\n", count, bytes >> 10);
    r.lastTexStatsTime = now;
  }
  if (Failed(r.device->BeginScene())) {
    crMarkLost();
    return -5;
  }
  crResetDeferred();
  crDiscardVertexBuffers();
  return 0;
}

static void FormatStats() {
  CrRenderer& r = crR();
  // Emptied first, so that switched-off statistics or a failed query leave no old text behind.
  r.statsText[0] = '\0';
  if (!r.showStats || !r.device) return;
  TextureManagerInfo tm;
  TexturingInfo tx;
  if (Failed(r.device->GetInfo(devinfo::TextureManager, &tm, sizeof(tm)))) return;
  if (Failed(r.device->GetInfo(devinfo::Texturing, &tx, sizeof(tx)))) return;
  std::snprintf(r.statsText, sizeof(r.statsText),
                "NumEvicts:%d\nNumVidCreates:%d\nNumTexturesUsed:%d\nNumUsedTexInVid:%d\n"
                "WorkingSet:%d\nWorkingSetKBytes:%d\nTotalManaged:%d\nTotalBytes:%d\n\n"
                "NumLoads:%d\nApproxKBytesLoaded:%d\nNumPreLoads:%d\nNumSet:%d\nNumCreates:%d\n"
                "NumDestroys:%d\nNumLocks:%d\n",
                int(tm.numEvicts), int(tm.numVidCreates), int(tm.numTexturesUsed),
                int(tm.numUsedTexInVid), int(tm.workingSet), int(tm.workingSetBytes >> 10),
                int(tm.totalManaged), int(tm.totalBytes), int(tx.numLoads),
                int(tx.approxBytesLoaded >> 10), int(tx.numPreLoads), int(tx.numSet),
                int(tx.numCreates), int(tx.numDestroys), int(tx.numLocks));
}

// Returns 0 without doing anything when the surfaces are invalid. With present false the scene is
// finished but not shown.
int crEndFrame(bool present) {
  CrRenderer& r = crR();
  if (!crSurfacesValid || !r.device) return 0;
  FormatStats();
  // The queued batches draw here, so this has to come before EndScene; drawing is only allowed
  // inside a scene.
  crFlushDeferred();
  HResult hr = r.device->EndScene();
  if (Failed(hr)) {
    crMarkLost();
    return hr;
  }
  crResetFrameCounters();
  if (!present) return 0;
  if (r.windowed) return crPresentWindowed();
  hr = r.primary ? r.primary->Flip(nullptr, flip::Wait) : kErrNoDevice;
  if (Failed(hr)) {
    crMarkLost();
    return hr;
  }
  return 0;
}

int crPresentWindowed() {
  CrRenderer& r = crR();
  if (!r.windowed) return 0;
  if (!r.primary || !r.backBuffer) return kErrNoDevice;
  // The client area: the window rectangle without the dialog frame and the caption.
  Rect dest;
  // A window from (100, 100) to (746, 605) gives a client area from (103, 122) to (743, 602),
  // which is 640 by 480.
  dest.left = r.windowRect[0] + CR_SM_CXDLGFRAME;
  dest.right = r.windowRect[2] - CR_SM_CXDLGFRAME;
  dest.top = r.windowRect[1] + CR_SM_CYCAPTION + CR_SM_CYDLGFRAME;
  dest.bottom = r.windowRect[3] - CR_SM_CYDLGFRAME;
  // The clipper keeps the copy on the visible desktop.
  SurfaceDesc screen;
  if (!Failed(r.primary->GetSurfaceDesc(&screen))) {
    dest.left = std::max(dest.left, 0);
    dest.top = std::max(dest.top, 0);
    dest.right = std::min(dest.right, int32_t(screen.width));
    dest.bottom = std::min(dest.bottom, int32_t(screen.height));
    // A window wholly off the desktop leaves an empty rectangle. That counts as success, since a
    // failing copy would mark the device lost.
    if (dest.right <= dest.left || dest.bottom <= dest.top) return 0;
  }
  HResult hr = r.primary->Blt(&dest, r.backBuffer, nullptr, blt::Wait, nullptr);
  if (Failed(hr)) {
    crMarkLost();
    return hr;
  }
  return 0;
}

int crGetFps() { return crR().fpsRounded; }

float crGetFpsExact() { return crR().fps; }

void crShowTextureStats(int on) { crR().showStats = on; }

const char* crGetStatsText() { return crR().statsText; }
