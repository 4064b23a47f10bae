#pragma once
// Shared set-up of the drawing tests: the demo archive of `make build`, the device, the back buffer.
#include <cstdint>
#include <vector>

#include "platform/d3d7/D3d7.h"
#include "render/cr.h"

namespace testsupport {

// Unmounts everything and mounts build/run/data/system.fs; false when it is missing.
bool MountDemoArchive();

// With a device system in use (headless GL or the recording fake): crInit on the window, the
// first device, a windowed 32-bit mode of width x height with a 24/8 depth buffer, and a selected
// StdVertex buffer of 3000 vertices, whose slot it returns (-1 on failure). The surfaces are
// checked on the first frame, as start-up asks.
// Header-only so that benchmarks use it too.
inline int StartDevice(int width, int height, d3d7::WindowHandle window = nullptr) {
  if (crInit(window, false) != 0) return -1;
  DDDeviceInfo* drv = crGetDeviceList();
  if (!drv || !drv->devices) return -1;
  crSelectDevice(drv, drv->devices);
  if (crSetMode(width, height, 32, 24, 8, 0, 1) != 0) return -1;
  crSetVertexBufferSize(3000);
  const int buffer = crCreateVertexBuffer(0x1C2, 3000);
  if (crSelectVertexBuffer(buffer) < 0) return -1;
  crDeviceLost = 1;
  return buffer;
}

// The camera of a world picture: the view from eye to target, a projection of the field of view
// with the device's aspect, an identity world matrix and the camera record (the frustum is the
// caller's: some tests keep their own).
inline void LookFromTo(Vec3 eye, Vec3 target, float fov, float nearPlane, float farPlane) {
  Vec3 up = {0, 1, 0};
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crLookAt(&eye, &target, &up);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(fov, -1.0f, nearPlane, farPlane);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crUpdateCamera();
}

// The back buffer's width x height pixels, rows top-down, alpha forced opaque for pictures;
// all black (and a line on stderr) when it cannot be locked or is not 32-bit.
std::vector<uint32_t> ReadBackBuffer(int width, int height);

// The pixel of a world point under the current view and projection matrices on a width x height
// picture; false when it lies behind the camera or off the picture.
bool ScreenPoint(const Vec3& p, int width, int height, int* sx, int* sy);

}  // namespace testsupport
