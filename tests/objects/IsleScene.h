#pragma once
// The demo isle on headless OpenGL for the pictures of the object tests: the demo archive, the
// device, the players (player 0 local, on the isle) and the grid; frames drawn the way the game
// draws its world (terrain, then every visible entity, water and the see-through objects).
// Everything the test leaves in the players' lists is deleted afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "services/Vec3.h"
#include "support/TestSupport.h"

class Entity;
class Grid;
class UnitBase;
namespace d3d7 {
class ScopedSystem;
}

namespace objecttest {

constexpr int kSceneW = 480, kSceneH = 360;

// Red + green + blue of a picture pixel.
inline int Brightness(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }
// Pixels whose colours differ.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
// The same within the box x0..x1, y0..y1 (ends excluded) of two scene-sized pictures.
int DifferingIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1, int y1);
// Pixels in the fire colours of the effect objects: bright red, some green, little blue.
int FirePixels(const std::vector<uint32_t>& pic);

class IsleScene : public ::testing::Test {
 protected:
  IsleScene();
  ~IsleScene() override;
  void SetUp() override;
  void TearDown() override;
  // The back buffer of a frame at the game time, lit by the noon light.
  std::vector<uint32_t> Draw(const Vec3& eye, const Vec3& target, bool entities, float gameTime);
  // The same frame with the unit selected and its move-range overlay (as DrawMoveRange paints it)
  // laid over the terrain.
  std::vector<uint32_t> DrawWithRange(UnitBase* unit, const Vec3& eye, const Vec3& target, float gameTime);
  // An entity of the template for the player, standing on the ground at (x, y) and placed as a
  // mission places it; null (and a failure) when the template is missing.
  Entity* PlaceOnIsle(const char* name, int player, int x, int y, int direction);
  // SetUp, then two sides, the object classes and those registerClasses adds, and the demo's
  // definitions; false when the scene could not be made.
  bool SetUpWithDemoClasses(const std::function<void()>& registerClasses);
  // Player 0 (human) and player 1 (computer) in alliances of their own.
  static void TwoSides();
  // The weapons, then the unit and object templates of the demo data (templates look their
  // weapons up as they load).
  static void LoadDemoDefinitions();
  // World coordinates of a point of the demo isle, in grid units from its corner.
  static int IsleX(int gx);
  static int IsleY(int gy);

  testsupport::TempProgramDir dir;  // the logs go here
  std::unique_ptr<d3d7::ScopedSystem> system;
  std::unique_ptr<Grid> grid;
  int buffer = -1;
  bool range_overlay = false;  // Draw lays the grid's move-range overlay over the terrain
  bool rays = false;           // Draw adds the grid's beams
};

}  // namespace objecttest
