/*
 * Gives each test a clean start, with no mounted file libraries, cleared player records and no
 * texture loader. The grid is built only when a test calls MakeGrid, and Land needs that grid to
 * exist. TearDown drops the grid before it clears the player table.
 */
#pragma once
// A temporary program directory, cleared player isle directories and helpers that build land
// clusters in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/PlayerTable.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "services/LogCapture.h"

class GridFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    theFileLibrary().UnmountAll();
    ClearPlayers();
    SetGridTextureLoader(nullptr);
  }
  void TearDown() override {
    grid.reset();
    ClearPlayers();
    SetGridTextureLoader(nullptr);
  }
  static void ClearPlayers() {
    PlayerTable& t = thePlayerTable();
    for (int i = 0; i < t.count; ++i) {
      t.records[i].Reset();
      t.records[i].visibility_mask = 0;
    }
    t.local_player = 0;
  }
  // Creates every directory of a game path.
  static void MakeDirs(const std::string& path) {
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == '\\') {
        // Runs at each separator and once more at the end: data\maps makes data, then data\maps.
        // Calls that share a parent need MakeDir to succeed on an existing directory.
        ASSERT_TRUE(pfs::MakeDir(part.c_str())) << part;
      }
      if (i < path.size()) part += path[i];
    }
  }
  void MakeGrid(const char* mission = "data\\maps\\m", const char* effective = nullptr) {
    // Assignment alone would build the new grid before destroying the old one, though one sets
    // theGrid and the other clears it.
    grid.reset();
    grid = std::make_unique<Grid>(mission, effective ? effective : mission, "default");
  }
  // A land cluster of height h everywhere, cells refreshed.
  GridCluster* Land(int cx, int cy, int h = 0) {
    grid->ensure_cluster(cx, cy);
    GridCluster* c = grid->get_cluster_at(cx, cy);
    c->create_cells();
    for (int i = 0; i < 4096; ++i) c->heights[i] = static_cast<uint8_t>(h);
    c->update_bounds(true);
    return c;
  }
  // Heights are stored x first, so (2, 3) is index 131. The cells are not refreshed here.
  static void SetHeight(GridCluster* c, int lx, int ly, int h) { c->heights[lx * 64 + ly] = static_cast<uint8_t>(h); }

  testsupport::TempProgramDir dir;
  std::unique_ptr<Grid> grid;
};
