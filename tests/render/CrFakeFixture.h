#pragma once
// A render layer brought up on the recording fake in a temporary program directory.
#include <gtest/gtest.h>

#include "platform/d3d7/RecordingSystem.h"
#include "render/cr.h"
#include "support/TestSupport.h"

namespace crtest {

// Any non-null value stands for a window on the fake.
inline d3d7::WindowHandle FakeWindow() { return reinterpret_cast<d3d7::WindowHandle>(0x1234); }

struct CrFake : ::testing::Test {
  testsupport::TempProgramDir dir;
  d3d7::RecordingSystem fake;
  d3d7::ScopedSystem use{&fake};

  // crInit, crSelectDevice of the first driver and device, crSetMode.
  int Open(int width = 640, int height = 480, int windowed = 1, int zBits = 24,
           int stencilBits = 8) {
    crInit(FakeWindow(), false);
    DDDeviceInfo* drv = crGetDeviceList();
    if (!drv || !drv->devices) return -100;
    crSelectDevice(drv, drv->devices);
    return crSetMode(width, height, 32, zBits, stencilBits, 0, windowed);
  }
  // Open plus the start-up vertex buffer and a first frame's flags.
  void OpenWithBuffer() {
    ASSERT_EQ(Open(), 0);
    crSetVertexBufferSize(3000);
    int slot = crCreateVertexBuffer(0x1C2, 3000);
    ASSERT_EQ(slot, 0);
    crSelectVertexBuffer(slot);
    crDeviceLost = 1;
  }
  void TearDown() override {
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    EXPECT_EQ(fake.liveObjects(), 0) << fake.Dump();
  }
};

}  // namespace crtest
