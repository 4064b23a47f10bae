/*
 * Fixture for tests that need real terrain: SetUp fills the global archive, texture loader, player
 * record and grid pointer, and TearDown takes down the grid before the loader and archive.
 */
#pragma once
// The demo archive mounted and the demo isle loaded as the current grid, without textures.
#include <gtest/gtest.h>

#include <memory>

#include "objects/EntityWorldFixture.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

class DemoIsleWorld : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // A failed mount leaves SetUp here and skips the test body, but TearDown still runs, with grid
    // null.
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    SetGridTextureLoader(&NoTexture);
    thePlayerTable().records[0].isle_directory = kDemoIsleDir;
    grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    theGrid = grid.get();
  }
  void TearDown() override {
    EntityWorld::TearDown();
    grid.reset();
    SetGridTextureLoader(nullptr);
    theFileLibrary().UnmountAll();
  }
  static int NoTexture(const char*, const char*, int) { return -1; }

  // Owns the grid; theGrid only borrows it.
  std::unique_ptr<Grid> grid;
};
