#pragma once
// What the application core asks of the render layer: device start-up, the frame's clear value,
// camera and fog, presenting, activation and the shut-down order. The game talks to the cr layer
// through this one object so that start-up and the frame driver can be tested with a recording
// renderer.
#include <cstdint>
#include <string>
#include <vector>

#include "services/Quat.h"
#include "services/Vec3.h"

// The device list of the render layer as start-up and the setup sheet match it.
struct ZFormatView {
  int zBits = 0;
  int stencilBits = 0;
};
struct DisplayModeView {
  int width = 0, height = 0;
  std::vector<int> depths;     // bits per pixel, in list order
  std::vector<int> refreshes;  // Hz, in list order
};
struct D3DDeviceView {
  std::string name;
  std::string description;
  std::vector<ZFormatView> zFormats;
  std::vector<DisplayModeView> modes;
  bool embm = false;           // bump-environment-map texture operation
  bool embmLuminance = false;  // the same with luminance
  int maxSimultaneousTextures = 1;
};
struct DriverView {
  std::string name;
  std::string description;
  std::vector<D3DDeviceView> devices;
};

class CoreRenderer {
 public:
  virtual ~CoreRenderer() = default;

  // Device start-up.
  virtual int Init(void* window, bool forceEnumeration) = 0;  // crInit
  virtual std::vector<DriverView> DeviceList() = 0;
  virtual int SelectDevice(int driverIndex, int deviceIndex) = 0;  // crSelectDevice
  virtual int SetMode(int width, int height, int bpp, int zBits, int stencilBits, int refresh, bool windowed) = 0;
  virtual bool HasD3DDevice() = 0;
  virtual void SetDetailTextureCaps(bool on) = 0;
  virtual void SetTextureDepth(int bits) = 0;
  // Vertex count 3000, a buffer of format 0x1C2 made current.
  virtual void CreateStartupVertexBuffer() = 0;
  virtual void RequestSurfaceCheck() = 0;  // restore/check surfaces before the next frame
  virtual void DisableRendering() = 0;

  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual bool IsWindowed() = 0;

  // Frames.
  virtual void SetClearValue(uint32_t value) = 0;
  virtual void PresentWindowed() = 0;  // crPresentWindowed
  // Camera of the world frame: full-screen viewport, projection, view rotation and translation,
  // camera vectors and frustum.
  virtual void SetupCamera(float fov, float aspect, float nearPlane, float farPlane, const Quat& view,
                           const Vec3& position) = 0;
  // The near plane of the camera last set up: screen point (u, v) in 0..1, v growing up the
  // screen, lies at corner + u x span + v y span. Picking casts its rays through it.
  virtual void GetViewPlane(Vec3* corner, Vec3* xSpan, Vec3* ySpan) = 0;
  virtual void SetupFog(float start, float end) = 0;

  // Shut-down, in the order the main window's close calls them.
  virtual void FreeAllFonts() = 0;        // crFontFreeAll
  virtual void FreeCurrentVertexBuffer() = 0;
  virtual void FreeAllTextures() = 0;     // crTFreeGroup(-1)
  virtual void Shutdown() = 0;            // crShutdown
};

// The part of SetupCamera that needs no device: projection, view rotation and translation, and the
// camera record. A recording renderer calls it too, so that picking sees the camera it was given.
void LoadCameraTransforms(float fov, float aspect, float nearPlane, float farPlane, const Quat& view,
                          const Vec3& position);

CoreRenderer& theCoreRenderer();
// Tests put a recording renderer in place; null restores the game's own.
void SetCoreRenderer(CoreRenderer* renderer);
