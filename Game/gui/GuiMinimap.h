#pragma once
// The map window: a large square centred on the screen with the isles, the objects of players 0-9
// in their colours and the camera's wedge, zoom and isle buttons in a strip below, scroll arrows
// that appear at the edges, a right-button drag and a left click that moves the camera.
#include <cstdint>

#include "gui/GuiWidget.h"

class Entity;
class Grid;
class GuiHudButton;

class GuiMinimap : public GuiWidget {
 public:
  static constexpr int kMaxPathPoints = 64;
  static constexpr int kWholeMap = 10000, kIsleUnderCamera = 10001;
  static constexpr int kMinExtent = 800, kMaxExtent = 20000;
  static constexpr uint32_t kDragging = 0x1;
  // Buttons: 0 zoom in, 1 zoom out, 2 isle zoom, 3 all isles, 4-11 the scroll arrows clockwise
  // from up.
  static constexpr int kButtons = 12, kFirstArrow = 4;
  static constexpr int kZoomInId = 0x20000AA, kZoomOutId = 0x20000A9, kIsleZoomId = 0x20000AB,
                       kAllIslesId = 0x20000AC, kFirstArrowId = 0x20000AD;

  // The grid is not owned; null shows sea only.
  explicit GuiMinimap(Grid* grid);
  ~GuiMinimap() override;
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  int OnMouseMove(GuiPoint p) override;
  // The children stand at window-relative positions.
  void GetBorder(int* x, int* y) const override { *x = *y = 0; }

  // kWholeMap, kIsleUnderCamera, or that many zoom steps (positive zooms out).
  void CenterOn(int step);
  // The centre clamped to the world; the extent only when above 0.
  void SetView(int x, int z, int extent);
  // (u, v) across and down the map square, 0..1.
  void MapToWorld(float u, float v, float* x, float* z) const;
  void WorldToMapPixels(float x, float z, int* px, int* py) const;
  void OnViewChanged() {}
  void OnPathChanged(int /*id*/) {}

  // The extent after a zoom of steps quarters: within 800..20000, then no wider than the world.
  static int ZoomedExtent(int extent, int steps, int worldWidth);
  // One axis of the view centre: the middle of a world narrower than the extent, else within it.
  static int ClampCentre(int v, int worldMin, int worldMax, int extent);
  // The direction bits of a scroll arrow's command id (1 north, 2 east, 4 south, 8 west); 0 for
  // any other id.
  static int ArrowBits(int buttonId);
  // The arrows to show for the mouse at (rx, ry) relative to the window of side c.
  static int EdgeBits(int rx, int ry, int c);
  // The object pass that draws the entity for the local player: 1 buildings, 2 other ground
  // objects, 3 flying units; 0 when it is not on the map.
  static int DrawPass(const Entity* e);
  // A player's colour; buildings dimmed, everything else pulsing with the game time.
  static uint32_t ObjectColour(int player, bool building, float gameTime);

  int Side() const { return side; }
  int MapSize() const { return side - 16; }
  GuiHudButton* GetButton(int i) const { return i >= 0 && i < kButtons ? buttons[i] : nullptr; }

  TextureSlot frame = -1;        // "gamemap"
  TextureSlot detail = -1;       // "gm_detail"
  TextureSlot stripEnd = -1;     // "gamemap_bg_1"
  TextureSlot stripMiddle = -1;  // "gamemap_bg_2"
  Grid* grid = nullptr;
  int mode = 0;  // 0 normal, 1 path-point capture
  float pathPoints[kMaxPathPoints][2] = {};
  uint32_t pathPointCount = 0;
  GuiHudButton* buttons[kButtons] = {};
  uint32_t dragFlags = 0;
  int dragStartX = 0, dragStartY = 0;
  int dragStartCentreX = 0, dragStartCentreZ = 0;
  int centreX = 0, centreZ = 0;
  int extent = kMaxExtent;

 private:
  bool WorldBounds(int* minX, int* maxX, int* minZ, int* maxZ) const;
  void DrawIsles(int mapLeft, int mapBottom, int size) const;
  void DrawObjects(int mapLeft, int mapBottom, int size) const;
  void DrawCameraWedge(int mapLeft, int mapTop, int size) const;
  void DrawStrip() const;

  int side = 0;  // c: 0.75 of the screen height
};

// The four corners of a rectangle of half sizes (hw, hd) about (cx, cy) turned by angle, with the
// renderer's sine table; screen y runs down.
void RotatedRectCorners(float cx, float cy, float hw, float hd, float angle, float corners[4][2]);
// The channels of from mixed towards to by (value - start) / range, truncated to bytes.
void LerpColor(float value, const int from[3], const int to[3], float start, float range, uint8_t out[3]);
// 0xRRGGBB into red, green and blue.
void SplitColor(uint32_t rgb, int out[3]);

// The scroll arrows' click action: one eighth of the extent in the arrow's directions.
int MinimapScrollArrow(GuiWidget* button, void* minimap);
// Between a group order's waypoints and the minimap's captured points; the button's id is the
// group order's id. No button of the game is bound to it.
int MinimapGroupWaypoints(GuiWidget* button, void* minimap);
