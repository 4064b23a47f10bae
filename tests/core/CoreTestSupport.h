#pragma once
// A recording renderer and a fixture that puts the core's globals back to their start values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CoreRenderer.h"
#include "core/GameState.h"
#include "core/CallTrace.h"
#include "render/CrTransform.h"
#include "support/TestSupport.h"

class FakeCoreRenderer : public CoreRenderer {
 public:
  std::vector<std::string> calls;
  std::vector<DriverView> devices;
  bool deviceOpens = true;  // SetMode creates a device
  bool hasDevice = false;
  bool windowed = true;
  int width = 640, height = 480;
  uint32_t clearValue = 1;
  int lastSetMode[7] = {};

  int Init(void*, bool force) override {
    calls.push_back(force ? "Init force" : "Init");
    return 0;
  }
  std::vector<DriverView> DeviceList() override { return devices; }
  int SelectDevice(int a, int b) override {
    calls.push_back("SelectDevice " + std::to_string(a) + " " + std::to_string(b));
    return 0;
  }
  int SetMode(int w, int h, int bpp, int z, int s, int r, bool win) override {
    int v[7] = {w, h, bpp, z, s, r, win ? 1 : 0};
    std::copy(v, v + 7, lastSetMode);
    calls.push_back("SetMode");
    hasDevice = deviceOpens;
    if (deviceOpens) {
      width = w;
      height = h;
      windowed = win;
    }
    return deviceOpens ? 0 : -16;
  }
  bool HasD3DDevice() override { return hasDevice; }
  bool detailCaps = false;
  int textureDepth = 0;
  void SetDetailTextureCaps(bool on) override { detailCaps = on; }
  void SetTextureDepth(int bits) override { textureDepth = bits; }
  void CreateStartupVertexBuffer() override { calls.push_back("CreateStartupVertexBuffer"); }
  void RequestSurfaceCheck() override { calls.push_back("RequestSurfaceCheck"); }
  void DisableRendering() override { calls.push_back("DisableRendering"); }
  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  bool IsWindowed() override { return windowed; }
  void SetClearValue(uint32_t v) override { clearValue = v; }
  void PresentWindowed() override { calls.push_back("PresentWindowed"); }
  float lastNear = 0, lastFar = 0, lastFov = 0;
  void SetupCamera(float fov, float aspect, float n, float f, const Quat& view, const Vec3& position) override {
    lastFov = fov;
    lastNear = n;
    lastFar = f;
    LoadCameraTransforms(fov, aspect, n, f, view, position);
    CallTrace("SetupCamera");
  }
  void GetViewPlane(Vec3* corner, Vec3* xSpan, Vec3* ySpan) override { crGetViewPlane(corner, xSpan, ySpan); }
  void SetupFog(float, float) override { CallTrace("SetupFog"); }
  void FreeAllFonts() override { calls.push_back("FreeAllFonts"); }
  void FreeCurrentVertexBuffer() override { calls.push_back("FreeCurrentVertexBuffer"); }
  void FreeAllTextures() override { calls.push_back("FreeAllTextures"); }
  void Shutdown() override { calls.push_back("Shutdown"); }
};

// The standard device list: one driver with one device, two modes.
std::vector<DriverView> StandardDevices();

// Puts every global the core and its stand-ins keep back to its start value, switches the stub
// trace on and the fake renderer in.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The trace lines that start with one of the prefixes, in order.
  std::vector<std::string> Trace(std::initializer_list<const char*> prefixes = {}) const;
  FakeCoreRenderer renderer;
  // The autosaves of the turns and the first frame write here, not into the tree.
  testsupport::TempProgramDir programDir;
};
