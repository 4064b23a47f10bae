// Device start-up: drivers, 3D devices, modes and formats (from "cr_cache.bin" or enumerated),
// opening the selected device in a window or full screen, and closing it.
#include <cmath>
#include <cstring>

#include "render/CrRenderer.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/CrWindow.h"
#include "services/CLogManager.h"

using namespace d3d7;

// Builds a linked list of display drivers with their hardware 3D devices, modes and formats, and
// opens or closes one device chosen from it. The state lives in the renderer object that crR()
// returns. crInit calls crEnumDevices, which takes the list from the cache or lets DirectDraw
// callbacks fill it; crSelectDevice stores a choice and crSetMode opens it through OpenDevice.
// That order matters: rebuilding the list clears the selection, and crSetMode fails without one.
float crSinTable[1024];

namespace {

const char* const kCacheFile = "cr_cache.bin";

// strncpy adds no terminator when the source fills the limit, so the last of the 256 bytes is set
// by hand; a null source gives an empty name.
void CopyName(char* out, const char* in) {
  std::strncpy(out, in ? in : "", 255);
  out[255] = '\0';
}

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Goes from dependants to their maker: the device before the surfaces it renders to, the
// DirectDraw object last. Null slots are skipped, so a half-opened device can be released here
// too.
void ReleaseDeviceObjects() {
  CrRenderer& r = crR();
  Release(r.device);
  Release(r.zBuffer);
  Release(r.backBuffer);
  Release(r.primary);
  Release(r.direct3D);
  Release(r.directDraw);
}

void FreeValues(ModeValue* v) {
  while (v) {
    ModeValue* next = v->next;
    delete v;
    v = next;
  }
}

void FreeFormats(PixelFormatInfo* p) {
  while (p) {
    PixelFormatInfo* next = p->next;
    delete p;
    p = next;
  }
}

void FreeDevices(D3DDeviceInfo* d) {
  while (d) {
    D3DDeviceInfo* next = d->next;
    FreeFormats(d->zFormats);
    FreeFormats(d->textureFormats);
    for (DisplayModeInfo* m = d->modes; m;) {
      DisplayModeInfo* nm = m->next;
      FreeValues(m->depths);
      FreeValues(m->rates);
      delete m;
      m = nm;
    }
    delete d;
    d = next;
  }
}

bool HasValue(const ModeValue* v, uint32_t value) {
  for (; v; v = v->next)
    if (v->value == value) return true;
  return false;
}

int crEnumDriverCallback(const Guid* guid, const char* description, const char* name, void*) {
  auto* drv = new DDDeviceInfo();
  // The GUID is copied because the callback's pointer need not outlive the call. guidPtr then
  // points into this same record, so records must not be copied by value. The primary driver has
  // no GUID.
  if (guid) {
    drv->guid = *guid;
    drv->guidPtr = &drv->guid;
  }
  CopyName(drv->name, name);
  CopyName(drv->description, description);
  drv->next = crR().deviceList;
  crR().deviceList = drv;
  return kEnumContinue;
}

// Merges modes by size. Depths and rates go into separate lists without duplicates, so pairings
// are lost: 800x600 reported as 16 bit at 60 Hz and 32 bit at 75 Hz leaves depths {32, 16} and
// rates {75, 60}, which does not show whether 16 bit at 75 Hz exists.
int crEnumModeCallback(const SurfaceDesc* mode, void* context) {
  auto* dev = static_cast<D3DDeviceInfo*>(context);
  uint32_t bpp = mode->pixelFormat.bitCount;
  uint32_t rate = (mode->flags & sd::RefreshRate) ? mode->refreshRate : 0;
  if (bpp == 8 || bpp == 24) return kEnumContinue;
  for (DisplayModeInfo* m = dev->modes; m; m = m->next) {
    if (m->width != mode->width || m->height != mode->height) continue;
    if (!HasValue(m->rates, rate)) m->rates = new ModeValue{rate, m->rates};
    if (!HasValue(m->depths, bpp)) m->depths = new ModeValue{bpp, m->depths};
    return kEnumContinue;
  }
  auto* m = new DisplayModeInfo();
  m->width = mode->width;
  m->height = mode->height;
  m->depths = new ModeValue{bpp, nullptr};
  m->rates = new ModeValue{rate, nullptr};
  m->owner = dev;
  m->next = dev->modes;
  dev->modes = m;
  return kEnumContinue;
}

// The context is the address of a list head, so z-buffer and texture enumeration can share this
// callback; prepending reverses the reported order.
int PrependFormat(const PixelFormat* format, void* context) {
  auto** list = static_cast<PixelFormatInfo**>(context);
  *list = new PixelFormatInfo{*format, *list};
  return kEnumContinue;
}

// Texture formats can only be asked of a live 3D device, so a temporary one is made on a 640x480
// surface. If both attempts fail, the list stays empty and the device record is still kept.
void ProbeTextureFormats(D3DDeviceInfo* dev) {
  CrRenderer& r = crR();
  DirectDraw* dd = r.enumDirectDraw;
  dd->SetCooperativeLevel(r.window, coop::FullScreen | coop::Exclusive);
  dd->SetDisplayMode(640, 480, 16, 0, 0);
  SurfaceDesc desc;
  desc.flags = sd::Caps | sd::Width | sd::Height;
  desc.width = 640;
  desc.height = 480;
  const uint32_t attempts[2] = {caps::Device3D | caps::OffscreenPlain,
                                caps::Device3D | caps::VideoMemory};
  for (uint32_t surfaceCaps : attempts) {
    desc.caps.caps = surfaceCaps;
    Surface* surface = nullptr;
    Device* device = nullptr;
    if (!Failed(dd->CreateSurface(desc, &surface)) && surface &&
        !Failed(r.enumDirect3D->CreateDevice(dev->desc.deviceGuid, surface, &device)) && device) {
      device->EnumTextureFormats(PrependFormat, &dev->textureFormats);
      Release(device);
      Release(surface);
      break;
    }
    Release(device);
    Release(surface);
  }
  dd->SetCooperativeLevel(r.window, coop::Normal);
}

int crEnumDeviceCallback(const char* description, const char* name, const DeviceDesc7* desc,
                       void* context) {
  auto* drv = static_cast<DDDeviceInfo*>(context);
  if (!(desc->devCaps & devcaps::HwRasterization)) return kEnumContinue;
  auto* dev = new D3DDeviceInfo();
  dev->owner = drv;
  CopyName(dev->name, name);
  CopyName(dev->description, description);
  dev->desc = *desc;
  dev->next = drv->devices;
  drv->devices = dev;
  CrRenderer& r = crR();
  r.enumDirectDraw->EnumDisplayModes(edm::RefreshRates, nullptr, crEnumModeCallback, dev);
  r.enumDirect3D->EnumZBufferFormats(desc->deviceGuid, PrependFormat, &dev->zFormats);
  ProbeTextureFormats(dev);
  return kEnumContinue;
}

}  // namespace

int crInit(WindowHandle window, bool force) {
  CrRenderer& r = crR();
  ReleaseDeviceObjects();
  r.enumDirectDraw = nullptr;
  r.enumDirect3D = nullptr;
  r.window = window;
  crEnumDevices(force);
  crTextInit();
  for (int i = 0; i < 1024; ++i) crSinTable[i] = float(std::sin(double(i) * 2.0 * M_PI / 1024.0));
  // The bound is inclusive: 1025 entries, from 0 up to sqrt(1024 x 478.515625) = sqrt(490000) =
  // 700.
  for (int i = 0; i <= 1024; ++i) r.sqrtTable[i] = float(std::sqrt(double(i) * 478.515625));
  return 0;
}

// Returns 0 whether or not a device was found or the cache could be written; an empty list is the
// only sign that there is no hardware device.
int crEnumDevices(bool force) {
  CrRenderer& r = crR();
  crFreeDeviceList();
  if (!force && crReadDeviceCache(kCacheFile) == 0) return 0;

  DirectDrawEnumerateEx(crEnumDriverCallback, nullptr, enumex::NonDisplayDevices);
  for (DDDeviceInfo* drv = r.deviceList; drv; drv = drv->next) {
    if (Failed(DirectDrawCreateEx(drv->guidPtr, &r.enumDirectDraw)) || !r.enumDirectDraw) {
      r.enumDirectDraw = nullptr;
      continue;
    }
    if (!Failed(r.enumDirectDraw->QueryDirect3D(&r.enumDirect3D)) && r.enumDirect3D)
      r.enumDirect3D->EnumDevices(crEnumDeviceCallback, drv);
    Release(r.enumDirect3D);
    Release(r.enumDirectDraw);
  }
  // Drivers without a hardware 3D device are of no use.
  for (DDDeviceInfo** link = &r.deviceList; *link;) {
    DDDeviceInfo* drv = *link;
    if (drv->devices) {
      link = &drv->next;
      continue;
    }
    *link = drv->next;
    delete drv;
  }
  // An empty list is written too, but crReadDeviceCache rejects a file with zero drivers, so the
  // next start enumerates again.
  crWriteDeviceCache(kCacheFile);
  return 0;
}

DDDeviceInfo* crGetDeviceList() { return crR().deviceList; }

void crFreeDeviceList() {
  CrRenderer& r = crR();
  for (DDDeviceInfo* drv = r.deviceList; drv;) {
    DDDeviceInfo* next = drv->next;
    FreeDevices(drv->devices);
    delete drv;
    drv = next;
  }
  r.deviceList = nullptr;
  r.selectedDriver = nullptr;
  r.selectedDevice = nullptr;
}

int crSelectDevice(DDDeviceInfo* driver, D3DDeviceInfo* device) {
  CrRenderer& r = crR();
  r.selectedDriver = driver;
  r.selectedDevice = device;
  crTFreeAll();
  crTInitFormats();
  crClearStateBlockTable();
  return 0;
}

// Takes formats within both limits and replaces the choice only by one at least as deep in both,
// so ties go to the later entry. For limits 24 and 8, the list 16/0, 24/8, 32/0 gives 24/8, as 32
// exceeds the limit; of 24/0 and 16/8, whichever comes first stays. The result points into the
// device's own list.
const PixelFormatInfo* crChooseZFormat(const D3DDeviceInfo* device, uint32_t zBits,
                                       uint32_t stencilBits) {
  const PixelFormatInfo* choice = nullptr;
  uint32_t bestZ = 0, bestStencil = 0;
  for (const PixelFormatInfo* p = device ? device->zFormats : nullptr; p; p = p->next) {
    uint32_t z = ZBufferBits(p->format), s = StencilBits(p->format);
    if (z <= zBits && s <= stencilBits && z >= bestZ && s >= bestStencil) {
      choice = p;
      bestZ = z;
      bestStencil = s;
    }
  }
  return choice;
}

namespace {

// Puts the interfaces it creates straight into the renderer and returns a negative code at the
// step that fails. It does not undo earlier steps; crSetMode releases whatever was left.
int OpenDevice(int width, int height, int bpp, int zBits, int stencilBits, int refreshRate,
               int windowed) {
  CrRenderer& r = crR();
  if (!r.selectedDriver || !r.selectedDevice) return -1;
  const PixelFormatInfo* zFormat =
      crChooseZFormat(r.selectedDevice, uint32_t(zBits), uint32_t(stencilBits));
  if (!zFormat) return -1;
  crResetDeferred();
  crPlaceWindow(width, height, windowed);

  // A new mode replaces whatever an earlier call left behind.
  ReleaseDeviceObjects();
  if (Failed(DirectDrawCreateEx(r.selectedDriver->guidPtr, &r.directDraw)) || !r.directDraw) {
    r.directDraw = nullptr;
    LogGeneral("crSetMode: DirectDraw object not created\n");
    return -2;
  }
  if (Failed(r.directDraw->QueryDirect3D(&r.direct3D)) || !r.direct3D) {
    r.direct3D = nullptr;
    LogGeneral("crSetMode: Direct3D interface not available\n");
    return -3;
  }
  r.selectedDriver->caps = DriverCaps();
  r.selectedDriver->caps.size = sizeof(DriverCaps);
  r.directDraw->GetCaps(&r.selectedDriver->caps, nullptr);

  // Normal or full screen and exclusive, each with FPU set-up.
  uint32_t level = windowed ? 0x808u : 0x811u;
  if (Failed(r.directDraw->SetCooperativeLevel(r.window, level))) return -4;

  // In a window the desktop's mode stays, so bpp and refreshRate are not used. The back buffer is
  // a separate off-screen surface, and the clipper keeps blits to the primary inside the window.
  if (windowed) {
    SurfaceDesc desc;
    desc.flags = sd::Caps;
    desc.caps.caps = caps::PrimarySurface;
    if (Failed(r.directDraw->CreateSurface(desc, &r.primary)) || !r.primary) return -5;
    desc.flags = sd::Caps | sd::Width | sd::Height;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.caps.caps = caps::Device3D | caps::OffscreenPlain;
    if (Failed(r.directDraw->CreateSurface(desc, &r.backBuffer)) || !r.backBuffer) return -6;
    Clipper* clipper = nullptr;
    if (Failed(r.directDraw->CreateClipper(0, &clipper)) || !clipper) return -7;
    int code = 0;
    if (Failed(clipper->SetWindow(0, r.window)))
      code = -8;
    else if (Failed(r.primary->SetClipper(clipper)))
      code = -9;
    // The primary holds its own reference once SetClipper succeeds, so the local one is dropped on
    // success and failure alike.
    clipper->Release();
    if (code) return code;
  } else {
    if (Failed(r.directDraw->SetDisplayMode(uint32_t(width), uint32_t(height), uint32_t(bpp),
                                            uint32_t(refreshRate), 0)))
      return -10;
    SurfaceDesc desc;
    desc.flags = sd::Caps | sd::BackBufferCount;
    desc.backBufferCount = 1;
    desc.caps.caps = caps::PrimarySurface | caps::Flip | caps::Complex | caps::Device3D |
                     caps::VideoMemory;
    if (Failed(r.directDraw->CreateSurface(desc, &r.primary)) || !r.primary) {
      // The second try no longer insists on video memory, in case the flip chain cannot be placed
      // there.
      r.primary = nullptr;
      desc.caps.caps &= ~caps::VideoMemory;
      if (Failed(r.directDraw->CreateSurface(desc, &r.primary)) || !r.primary) return -11;
    }
    SurfaceCaps back;
    back.caps = caps::BackBuffer;
    if (Failed(r.primary->GetAttachedSurface(back, &r.backBuffer)) || !r.backBuffer) return -12;
  }

  r.stencilBits = StencilBits(zFormat->format);
  SurfaceDesc zDesc;
  zDesc.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat;
  zDesc.width = uint32_t(width);
  zDesc.height = uint32_t(height);
  zDesc.pixelFormat = zFormat->format;
  zDesc.caps.caps = caps::ZBuffer | caps::VideoMemory;
  if (Failed(r.directDraw->CreateSurface(zDesc, &r.zBuffer)) || !r.zBuffer) return -14;
  // A copy, because crFreeDeviceList may delete the list entry while the device is in use; the
  // link is cut so that it cannot dangle.
  r.zFormat = *zFormat;
  r.zFormat.next = nullptr;
  // Direct3D 7 takes the depth buffer from the render target when the device is created, so it has
  // to be attached first.
  if (Failed(r.backBuffer->AddAttachedSurface(r.zBuffer))) return -15;

  if (Failed(r.direct3D->CreateDevice(r.selectedDevice->desc.deviceGuid, r.backBuffer,
                                      &r.device)) ||
      !r.device) {
    r.device = nullptr;
    return -16;
  }
  return 0;
}

void ColourFill(Surface* surface) {
  BltFx fx;
  fx.fillColor = 0;
  surface->Blt(nullptr, nullptr, nullptr, blt::ColorFill | blt::Wait, &fx);
}

}  // namespace

// The stored screen size and windowed flag change only on success. A failure also costs the
// previous device, even when the call stops before creating a new one.
int crSetMode(int width, int height, int bpp, int zBits, int stencilBits, int refreshRate,
              int windowed) {
  CrRenderer& r = crR();
  int code = OpenDevice(width, height, bpp, zBits, stencilBits, refreshRate, windowed);
  if (code != 0) {
    // Leave nothing half open: start-up tests the device to see success.
    ReleaseDeviceObjects();
    LogGeneral("crSetMode: %dx%dx%d %s failed with %d\n", width, height, bpp,
               windowed ? "windowed" : "full screen", code);
    return code;
  }
  r.screenWidth = width;
  r.screenHeight = height;
  r.windowed = windowed ? 1 : 0;
  crSetViewport(-1, -1, -1, -1);
  crSetClearColor(0xFF0000);

  crResetStateCaches();
  for (int stage = 0; stage < 8; ++stage) {
    r.boundSlot[stage] = -1;
    r.boundSurface[stage] = nullptr;
  }
  // Lighting is on by default in Direct3D 7; with it off, the colours stored in the vertices are
  // used directly.
  crSetRenderState(rs::Lighting, 0);
  crSetRenderState(rs::ColorVertex, 0);

  ColourFill(r.backBuffer);
  if (!windowed) ColourFill(r.primary);
  crSetJitter(0.3f);

  // The new device starts with identity transforms: send all of them again.
  crDirtyAllMatrices();
  Vec3 t = {100.0f, 100.0f, 100.0f};
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(float(M_PI) / 2.0f, 1.0f, 1.0f, 1000.0f);
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crTranslate(&t);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  return 0;
}

// The window returns to the normal level while the DirectDraw object still exists, and textures
// are unbound before they are freed because the device holds references to them.
int crShutdown() {
  CrRenderer& r = crR();
  if (r.directDraw) r.directDraw->SetCooperativeLevel(r.window, coop::Normal);
  if (r.device)
    for (uint32_t stage = 0; stage < 8; ++stage) r.device->SetTexture(stage, nullptr);
  for (int stage = 0; stage < 8; ++stage) {
    r.boundSlot[stage] = -1;
    r.boundSurface[stage] = nullptr;
  }
  crTFreeAll();
  crFreeAllVertexBuffers();
  ReleaseDeviceObjects();
  crFreeDeferred();
  crFreeDeviceList();
  crSurfacesValid = 0;
  crDeviceLost = 0;
  return 0;
}

int crIsWindowed() { return crR().windowed; }
// These pointers are borrowed, without an added reference, and must not be kept across the next
// crSetMode or crShutdown.
Surface* crGetPrimarySurface() { return crR().primary; }
Surface* crGetBackBuffer() { return crR().backBuffer; }
DirectDraw* crGetDirectDraw() { return crR().directDraw; }
Device* crGetDevice() { return crR().device; }
WindowHandle crGetWindow() { return crR().window; }
DDDeviceInfo* crGetSelectedDriver() { return crR().selectedDriver; }
D3DDeviceInfo* crGetSelectedDevice() { return crR().selectedDevice; }

void crGetScreenSize(int* width, int* height) {
  *width = crR().screenWidth;
  *height = crR().screenHeight;
}
