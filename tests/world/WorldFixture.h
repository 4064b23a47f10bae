#pragma once
// A grid of sea in a temporary program directory, the render layer on the recording fake and a
// camera, with the frame clocks and weather set by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/RunFrame.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/Cr2D.h"
#include "render/cr.h"
#include "support/DemoDevice.h"
#include "scenario/GameStateStruct.h"
#include "terrain/GridFixture.h"

class WorldFixture : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    ASSERT_GE(testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234)), 0);
    crBuildFogTable(4.0f);
    crFadeRange = 1500.0f;
    crFadeScale = 256.0f / 1500.0f;
    theGameStateStruct() = GameStateStruct();
    SetClock(0.0f, 0.0f);
    Look({0, 100, 0}, {0, 100, 100});
  }
  void TearDown() override {
    GridFixture::TearDown();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    theGameStateStruct() = GameStateStruct();
    theFrameClock() = FrameClock();
  }
  static void SetClock(float gameTime, float gameDelta, float realTime = 0.0f) {
    FrameClock& c = theFrameClock();
    c.gameTime = gameTime;
    c.gameDelta = gameDelta;
    c.realTime = realTime;
  }
  static void Look(Vec3 eye, Vec3 target) {
    testsupport::LookFromTo(eye, target, 1.2f, 1.0f, 5000.0f);
  }
  // The vertices of every draw since the last clear, as StdVertex.
  std::vector<StdVertex> Drawn() const {
    std::vector<StdVertex> out;
    for (const d3d7::Call& c : fake.calls()) {
      if (c.method.rfind("Device::Draw", 0) != 0) continue;
      const size_t n = c.vertices.size() / sizeof(StdVertex);
      for (size_t i = 0; i < n; ++i) {
        StdVertex v;
        std::memcpy(&v, c.vertices.data() + i * sizeof v, sizeof v);
        out.push_back(v);
      }
    }
    return out;
  }
  int Draws() const {
    int n = 0;
    for (const d3d7::Call& c : fake.calls()) n += c.method.rfind("Device::Draw", 0) == 0 ? 1 : 0;
    return n;
  }

  d3d7::RecordingSystem fake;
  d3d7::ScopedSystem use{&fake};
};
