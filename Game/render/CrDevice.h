#pragma once
// Drivers, 3D devices, display modes and pixel formats of the machine, the device cache
// "cr_cache.bin", and opening and closing the render device.
#include <cstdint>

#include "platform/d3d7/D3d7.h"

struct DDDeviceInfo;
struct D3DDeviceInfo;

// One pixel format (z-buffer or texture).
struct PixelFormatInfo {
  d3d7::PixelFormat format;
  PixelFormatInfo* next;
};

// One value of a mode's bit-depth or refresh-rate list.
struct ModeValue {
  uint32_t value;
  ModeValue* next;
};

// One width x height pair with every bit depth and refresh rate seen for it.
struct DisplayModeInfo {
  uint32_t width;
  uint32_t height;
  ModeValue* depths;
  ModeValue* rates;
  DisplayModeInfo* next;
  D3DDeviceInfo* owner;
};

// One hardware 3D device of a driver.
struct D3DDeviceInfo {
  PixelFormatInfo* zFormats;
  PixelFormatInfo* textureFormats;
  DisplayModeInfo* modes;
  d3d7::DeviceDesc7 desc;
  D3DDeviceInfo* next;
  DDDeviceInfo* owner;
  char name[256];
  char description[256];
};

// One DirectDraw driver.
struct DDDeviceInfo {
  D3DDeviceInfo* devices;
  DDDeviceInfo* next;
  d3d7::Guid guid;
  d3d7::Guid* guidPtr;  // null for the primary display driver, else &guid
  d3d7::DriverCaps caps;
  char name[256];
  char description[256];
};

// Byte sizes of the records as the cache file stores them.
constexpr int kCacheVersion = 0x10000;
constexpr int kDriverImageSize = 920;
constexpr int kDeviceImageSize = 768;
constexpr int kPixelFormatImageSize = 36;
constexpr int kModeImageSize = 24;
constexpr int kIdentifierSize = 1072;

int crInit(d3d7::WindowHandle window, bool force);
int crEnumDevices(bool force);
DDDeviceInfo* crGetDeviceList();
void crFreeDeviceList();
int crSelectDevice(DDDeviceInfo* driver, D3DDeviceInfo* device);
int crSetMode(int width, int height, int bpp, int zBits, int stencilBits, int refreshRate,
              int windowed);
int crShutdown();
int crIsWindowed();
d3d7::Surface* crGetPrimarySurface();
d3d7::Surface* crGetBackBuffer();
d3d7::DirectDraw* crGetDirectDraw();
d3d7::Device* crGetDevice();
void crGetScreenSize(int* width, int* height);
d3d7::WindowHandle crGetWindow();
DDDeviceInfo* crGetSelectedDriver();
D3DDeviceInfo* crGetSelectedDevice();

// The z-buffer format crSetMode takes for the wanted depths, or null.
const PixelFormatInfo* crChooseZFormat(const D3DDeviceInfo* device, uint32_t zBits,
                                       uint32_t stencilBits);

// The cache file: 0 when read and current; a negative code when missing, stale, truncated or
// implausible (the list is then empty).
int crReadDeviceCache(const char* path);
int crWriteDeviceCache(const char* path);

// 1024 entries, entry i = sin(i x 2 pi / 1024).
extern float crSinTable[1024];
