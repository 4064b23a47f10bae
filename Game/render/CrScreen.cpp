// Back-buffer pixel access and render-to-texture.
#include <cstring>

#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "render/CrRenderer.h"
#include "render/CrTexture.h"

using namespace d3d7;

namespace {

// Describes the locked back buffer. pixels may be used only between crLockScreen and
// crUnlockScreen.
struct ScreenLock {
  int bytesPerPixel = 0;  // 0: not locked
  uint32_t masks[3] = {};
  int shifts[3] = {};
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
};

ScreenLock& L() {
  static ScreenLock l;
  return l;
}

}  // namespace

// Returns -1 when already locked and -2 when the lock fails; the state then still reads as
// unlocked. Each successful call needs a crUnlockScreen before the next.
int crLockScreen() {
  ScreenLock& l = L();
  if (l.bytesPerPixel != 0) return -1;
  Surface* back = crGetBackBuffer();
  SurfaceDesc d;
  if (!back || Failed(back->Lock(nullptr, &d, lock::NoSysLock | lock::Wait))) return -2;
  const PixelFormat& p = d.pixelFormat;
  l.bytesPerPixel = int(p.bitCount / 8);
  l.masks[0] = p.rMask;
  l.masks[1] = p.gMask;
  l.masks[2] = p.bMask;
  for (int i = 0; i < 3; ++i) l.shifts[i] = crTChannelShift(l.masks[i]);
  l.pixels = static_cast<uint8_t*>(d.surface);
  l.pitch = d.pitch;
  l.width = int(d.width);
  l.height = int(d.height);
  if (l.bytesPerPixel == 0) l.bytesPerPixel = -1;  // locked, but no pixels we can read
  return 0;
}

// Gives pure red while the screen isn't locked, and black outside the picture or when pixels
// aren't 2 or 4 bytes wide.
void crGetScreenPixel(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
  const ScreenLock& l = L();
  if (l.bytesPerPixel == 0) {
    *r = 255;
    *g = 0;
    *b = 0;
    return;
  }
  *r = *g = *b = 0;
  if (x < 0 || y < 0 || x >= l.width || y >= l.height) return;
  if (l.bytesPerPixel != 2 && l.bytesPerPixel != 4) return;
  uint32_t v = 0;
  // Rows are pitch bytes apart, which may be more than the visible width takes.
  std::memcpy(&v, l.pixels + size_t(y) * size_t(l.pitch) + size_t(x) * size_t(l.bytesPerPixel),
              size_t(l.bytesPerPixel));
  uint8_t* out[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    // The shift brings the channel to the top of a byte. With mask F800 and shift 8, full red
    // reads as F8, as the low bits aren't filled in. A negative shift moves left.
    const uint32_t c = v & l.masks[i];
    *out[i] = uint8_t(l.shifts[i] >= 0 ? c >> l.shifts[i] : c << -l.shifts[i]);
  }
}

void crPutScreenPixel(int x, int y, uint32_t colour) {
  const ScreenLock& l = L();
  if (l.bytesPerPixel != 2 && l.bytesPerPixel != 4) return;
  if (x < 0 || y < 0 || x >= l.width || y >= l.height) return;
  const uint32_t ch[3] = {colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF};
  uint32_t v = 0;
  // The reverse of the reading; the mask cuts off bits the format can't hold, so they don't spill
  // into the neighbouring channel.
  for (int i = 0; i < 3; ++i)
    v |= (l.shifts[i] >= 0 ? ch[i] << l.shifts[i] : ch[i] >> -l.shifts[i]) & l.masks[i];
  std::memcpy(l.pixels + size_t(y) * size_t(l.pitch) + size_t(x) * size_t(l.bytesPerPixel), &v,
              size_t(l.bytesPerPixel));
}

int crUnlockScreen() {
  ScreenLock& l = L();
  if (l.bytesPerPixel == 0) return -1;
  // Cleared before the Unlock call, so even if that fails the old pixel pointer is no longer used
  // and a new lock can be tried.
  l = ScreenLock();
  Surface* back = crGetBackBuffer();
  if (!back || Failed(back->Unlock(nullptr))) return -2;
  return 0;
}

Surface* crCreateRenderDepth(int width, int height) {
  DirectDraw* dd = crGetDirectDraw();
  const CrRenderer& r = crR();
  if (!dd || width <= 0 || height <= 0) return nullptr;
  SurfaceDesc d;
  d.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat;
  d.caps.caps = caps::ZBuffer | caps::VideoMemory;
  d.width = uint32_t(width);
  d.height = uint32_t(height);
  // Uses the depth format kept in the renderer state. The new surface is handed to the caller, and
  // nothing here keeps a reference.
  d.pixelFormat = r.zFormat.format;
  Surface* s = nullptr;
  if (Failed(dd->CreateSurface(d, &s))) return nullptr;
  return s;
}

// Direct3D 7 finds the depth buffer among the surfaces attached to the render target, so attach it
// before crSetRenderTexture selects the texture.
bool crTAttachSurface(TextureSlot slot, Surface* surface) {
  Surface* tex = crTGetSurface(slot);
  return tex && surface && !Failed(tex->AddAttachedSurface(surface));
}

bool crTDetachSurface(TextureSlot slot, Surface* surface) {
  Surface* tex = crTGetSurface(slot);
  return tex && surface && !Failed(tex->DeleteAttachedSurface(0, surface));
}

// Slot -1 returns drawing to the back buffer.
bool crSetRenderTexture(TextureSlot slot) {
  Device* dev = crGetDevice();
  if (!dev) return false;
  Surface* target = slot == -1 ? crGetBackBuffer() : crTGetSurface(slot);
  return target && !Failed(dev->SetRenderTarget(target, 0));
}
