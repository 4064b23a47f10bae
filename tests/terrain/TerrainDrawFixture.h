/*
 * Lets a test check what the grid draws as recorded calls instead of pixels. SetUp starts a device
 * on the fake system; the test then makes the grid, fills clusters with Land and draws between
 * Begin and End. Draws and Vertices turn the recording back into typed data. Players, clock and
 * file mounts are global, so they are reset around each test.
 */
#pragma once
// A grid on the recording render device: draws are logged with their vertices and indices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/Cr2D.h"
#include "render/CrTexture.h"
#include "render/CrVertexBuffer.h"
#include "render/cr.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

// The frame clock that the drawing reads through the engine services.
inline void SetFrameTime(float t) {
  theFrameClock().realTime = t;
  theFrameClock().gameTime = t;
}

class TerrainDrawFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    theFileLibrary().UnmountAll();
    ClearPlayers();
    buffer = testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234));
    ASSERT_GE(buffer, 0);
    SetFrameTime(0.0f);
  }
  void TearDown() override {
    // The grid goes while the render layer still runs; textures and device follow.
    grid.reset();
    SetGridTextureLoader(nullptr);
    ClearPlayers();
    SetFrameTime(0.0f);
    crFreeVertexBuffer(buffer);
    crTFreeAll();
    crShutdown();
  }
  static void ClearPlayers() {
    PlayerTable& t = thePlayerTable();
    for (int i = 0; i < t.count; ++i) {
      t.records[i].Reset();
      t.records[i].visibility_mask = 0;
    }
    t.local_player = 0;
  }
  void Begin() {
    ASSERT_EQ(crBeginFrame(), 0);
    // Cleared after the frame has begun, so the log starts with the test's own calls.
    fake.ClearCalls();
  }
  void End() { crEndFrame(false); }
  void MakeGrid() { grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default"); }
  GridCluster* Land(int cx, int cy, int h) {
    grid->ensure_cluster(cx, cy);
    GridCluster* c = grid->get_cluster_at(cx, cy);
    c->create_cells();
    // 64 x 64 samples, two per tile along each axis; h must fit a byte. The bounds are updated
    // after the heights they depend on.
    for (int i = 0; i < 4096; ++i) c->heights[i] = static_cast<uint8_t>(h);
    c->update_bounds(true);
    return c;
  }
  // Indexed and plain draws since the last ClearCalls, in order.
  std::vector<const d3d7::Call*> Draws() const {
    // The pointers refer to the fake's own log, so use them before the next ClearCalls.
    std::vector<const d3d7::Call*> out;
    for (const d3d7::Call& c : fake.calls())
      if (c.method == "Device::DrawIndexedPrimitiveVB" || c.method == "Device::DrawPrimitiveVB") out.push_back(&c);
    return out;
  }
  static std::vector<StdVertex> Vertices(const d3d7::Call* c) {
    std::vector<StdVertex> v(c->vertices.size() / sizeof(StdVertex));
    if (!v.empty()) std::memcpy(v.data(), c->vertices.data(), v.size() * sizeof(StdVertex));
    return v;
  }

  testsupport::TempProgramDir dir;
  d3d7::RecordingSystem fake;
  // Declared after the fake, so it is destroyed before the system it points to.
  d3d7::ScopedSystem use{&fake};
  int buffer = -1;
  std::unique_ptr<Grid> grid;
};
