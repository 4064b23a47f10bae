/*
 * Draws a square map of the world with isles, objects and the camera, and turns clicks on it into
 * camera moves or path points. The view is a centre and an extent in world units; SetView and
 * CenterOn change it, and the drawing and hit-testing code convert through it. The strip and arrow
 * buttons call back into the same functions with the minimap as their data. In mode 0 the mouse
 * moves the camera and drags the view, in mode 1 it edits pathPoints, which MinimapGroupWaypoints
 * exchanges with a group's order. World z grows upwards on the map while pixels grow downwards, so
 * each conversion flips that axis.
 */
#include "gui/GuiMinimap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "gui/GuiButton.h"
#include "gui/GuiCompass.h"
#include "gui/GuiDraw.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "objects/Detection.h"
#include "objects/DirectionTables.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "platform/d3d7/D3d7.h"
#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"
#include "terrain/GridTextures.h"
#include "units/GroupOrder.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitProjection.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr int kMapPlayers = 10;
constexpr int kClassUnitCreator = 10;
// Black at about a quarter opacity.
constexpr uint32_t kShadow = 0x40000000u;

// The bits are 1 up, 2 right, 4 down and 8 left; a diagonal is the sum of two, so 3 is up and
// right. An arrow's place in the table is its id less kFirstArrowId.
struct ArrowSpec {
  const char* tooltip;
  const char* sheet;
  int bits;
};
// Clockwise from up, in the order of their command ids.
constexpr ArrowSpec kArrows[8] = {
    {"ic2_arrow_u", "icons2", 1},  {"ic2_arrow_ru", "icons2", 3},  {"ic2_arrow_r", "icons2", 2},
    {"ic2_arrow_rd", "icons3", 6}, {"ic2_arrow_d", "icons3", 4},   {"ic2_arrow_ld", "icons3", 12},
    {"ic2_arrow_l", "icons3", 8},  {"ic2_arrow_lu", "icons3", 9},
};

// Left to right on the strip; the constructor pairs these entries by index with its list of
// callbacks.
struct StripSpec {
  int id;
  const char* tooltip;
};
constexpr StripSpec kStrip[4] = {{GuiMinimap::kZoomInId, "ic2_zoomin"},
                                 {GuiMinimap::kZoomOutId, "ic2_zoomout"},
                                 {GuiMinimap::kIsleZoomId, "ic2_islandzoom"},
                                 {GuiMinimap::kAllIslesId, "ic2_allislands"}};

// The pointer must be the minimap that was handed to SetClickCallback, as the cast is unchecked.
GuiMinimap* MinimapOf(void* data) { return static_cast<GuiMinimap*>(data); }

// Zoom in and out read their direction from the button: zoom out widens.
int ZoomButton(GuiWidget* button, void* data) {
  // A null button counts as zoom in.
  MinimapOf(data)->CenterOn(button && button->GetId() == GuiMinimap::kZoomOutId ? 1 : -1);
  return 1;
}
int IsleZoomButton(GuiWidget*, void* data) {
  MinimapOf(data)->CenterOn(GuiMinimap::kIsleUnderCamera);
  return 1;
}
int AllIslesButton(GuiWidget*, void* data) {
  MinimapOf(data)->CenterOn(GuiMinimap::kWholeMap);
  return 1;
}

// Takes its depth from cr2DDepth at the moment of the call, so the depth must be set before the
// vertices are built.
StdVertex MapVertex(float x, float y, uint32_t argb, float u = 0.0f, float v = 0.0f) {
  StdVertex out{};
  out.x = x;
  out.y = y;
  out.z = cr2DDepth;
  out.diffuse = argb;
  out.u = u;
  out.v = v;
  return out;
}

// The write pointer has to move past the vertices before the primitive is ended. Without vertex
// memory nothing is drawn.
void DrawVertices(const StdVertex* v, int count, uint32_t type) {
  crBeginPrimitive(count, type);
  if (!crVertexPtr) return;
  std::memcpy(crVertexPtr, v, sizeof(StdVertex) * static_cast<size_t>(count));
  crVertexPtr += sizeof(StdVertex) * static_cast<size_t>(count);
  crEndPrimitive(false);
}

// A moving entity turns freely and uses its real yaw; the others take one of eight table angles,
// with the mask keeping the index in 0..7.
float Heading(const Entity* e) {
  if (e->props.GridMode() == GRID_MODE_MOVING) return e->props.orientation.GetYaw();
  return theDirectionAngles()[e->props.direction & 7];
}

}  // namespace

// Loads the textures, starts with the whole map in view, then lays out the widget and its twelve
// buttons from the screen height.
GuiMinimap::GuiMinimap(Grid* grid) : grid(grid) {
  SetStyle(3);
  const char* skin = theGuiManager().GetSkinDir();
  frame = LoadGuiTexture(skin, "gamemap", 1);
  detail = LoadGuiTexture("data\\layout", "gm_detail", 1);
  stripEnd = LoadGuiTexture(skin, "gamemap_bg_1", 1);
  stripMiddle = LoadGuiTexture(skin, "gamemap_bg_2", 1);
  CenterOn(kWholeMap);

  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  // On 1024 x 768 the square is 576, so the widget spans 224..800 across and 96..704 down. The
  // square is centred, and the 32 pixels for the strip hang below it.
  const int c = static_cast<int>(0.75f * static_cast<float>(h));
  side = c;
  rect.left = w / 2 - c / 2;
  rect.top = h / 2 - c / 2;
  rect.right = rect.left + c;
  rect.bottom = rect.top + c + 32;

  const TextureSlot sheet2 = LoadGuiTexture(skin, "icons2", 0x80000000u);
  const TextureSlot sheet3 = LoadGuiTexture(skin, "icons3", 0x80000000u);
  TextDatabase& texts = theTextDatabase();
  const GuiCallback stripActions[4] = {ZoomButton, ZoomButton, IsleZoomButton, AllIslesButton};
  for (int i = 0; i < 4; ++i) {
    // Gives 8, 34, 60 and 86: buttons 24 wide with a gap of 2.
    const int x = 8 + 26 * i;
    auto* b = new GuiHudButton(GuiRect{x, c, x + 24, c + 24});
    b->SetId(kStrip[i].id);
    b->SetIconTexture(sheet2);
    b->SetTooltip(texts.GetText(kStrip[i].tooltip));
    b->SetClickCallback(stripActions[i], this);
    AddChild(b);
    // A second pointer for quick access; the child list owns the button.
    buttons[i] = b;
  }
  const int half = c / 2;
  // In the same clockwise order as kArrows. They are 32 pixel squares, 8 pixels in from the edges:
  // with c = 576 the up arrow covers (272, 8) to (304, 40).
  const GuiRect arrowRects[8] = {
      {half - 16, 8, half + 16, 40},         {c - 40, 8, c - 8, 40},         {c - 40, half - 16, c - 8, half + 16},
      {c - 40, c - 40, c - 8, c - 8},        {half - 16, c - 40, half + 16, c - 8}, {8, c - 40, 40, c - 8},
      {8, half - 16, 40, half + 16},         {8, 8, 40, 40},
  };
  for (int i = 0; i < 8; ++i) {
    auto* b = new GuiHudButton(arrowRects[i]);
    b->SetId(kFirstArrowId + i);
    // Compares the text, since equal string literals need not share an address.
    b->SetIconTexture(std::strcmp(kArrows[i].sheet, "icons2") == 0 ? sheet2 : sheet3);
    b->SetTooltip(texts.GetText(kArrows[i].tooltip));
    b->SetClickCallback(MinimapScrollArrow, this);
    // Hidden until OnMouseMove finds the pointer near an edge.
    b->Show(false);
    AddChild(b);
    buttons[kFirstArrow + i] = b;
  }
  dragFlags = 0;
}

// The textures are shared through the texture cache; the buttons go with the children.
GuiMinimap::~GuiMinimap() = default;

// Returns false without a grid and then leaves the outputs unset, so callers must check the
// result. Fractions are cut off.
bool GuiMinimap::WorldBounds(int* minX, int* maxX, int* minZ, int* maxZ) const {
  if (!grid) return false;
  float x0, x1, z0, z1;
  grid->get_world_bounds(&x0, &x1, &z0, &z1);
  *minX = static_cast<int>(x0);
  *maxX = static_cast<int>(x1);
  *minZ = static_cast<int>(z0);
  *maxZ = static_cast<int>(z1);
  return true;
}

// A step is a quarter of the current extent: 4000 becomes 5000 for +1 and 3000 for -1. Going out
// and back does not return exactly, as 5000 less a quarter is 3750. The world width is applied
// last, so in a small world it wins over the minimum.
int GuiMinimap::ZoomedExtent(int extent, int steps, int worldWidth) {
  extent += steps * (extent >> 2);
  extent = std::min(extent, kMaxExtent);
  extent = std::max(extent, kMinExtent);
  return std::min(extent, worldWidth);
}

// Keeps the view inside the world: with a world of 0..10000 and an extent of 4000, 500 becomes
// 2000 and 9000 becomes 8000. A world narrower than the view is centred instead, which also keeps
// the bounds of std::clamp in order.
int GuiMinimap::ClampCentre(int v, int worldMin, int worldMax, int extent) {
  const int half = extent / 2;
  if (worldMax - worldMin < extent) return (worldMin + worldMax) / 2;
  return std::clamp(v, worldMin + half, worldMax - half);
}

// An extent of 0 or less keeps the present one. The extent is stored first because the clamping
// depends on it. OnViewChanged is left to the caller.
void GuiMinimap::SetView(int x, int z, int newExtent) {
  if (newExtent > 0) extent = newExtent;
  int minX, maxX, minZ, maxZ;
  if (!WorldBounds(&minX, &maxX, &minZ, &maxZ)) {
    centreX = x;
    centreZ = z;
    return;
  }
  centreX = ClampCentre(x, minX, maxX, extent);
  centreZ = ClampCentre(z, minZ, maxZ, extent);
}

void GuiMinimap::CenterOn(int step) {
  float fx0 = 0, fx1 = 0, fz0 = 0, fz1 = 0;
  if (grid) grid->get_world_bounds(&fx0, &fx1, &fz0, &fz1);
  // The two special values are tested first, so they are not taken for zoom steps.
  if (step == kWholeMap) {
    if (grid) {
      // The longer side, so that the whole world fits in the square.
      extent = std::max(static_cast<int>(fz1 - fz0), static_cast<int>(fx1 - fx0));
      centreX = static_cast<int>(fx0 + fx1) >> 1;
      centreZ = static_cast<int>(fz0 + fz1) >> 1;
    }
  } else if (step == kIsleUnderCamera) {
    const GridIsle* found = nullptr;
    if (grid) {
      int gx = 0, gz = 0;
      grid->world_to_grid_round(crCameraPos.x, crCameraPos.z, &gx, &gz);
      // Isle bounds are counted in blocks of 64 grid cells, so the camera's cell is brought to
      // that unit. Both ends of the test are inclusive, and where isles touch the first in the
      // list wins.
      const int cx = gx / 64, cz = gz / 64;
      for (int i = 0; i < grid->get_isle_count() && !found; ++i) {
        const GridIsle* isle = grid->get_isle(i);
        if (isle && isle->min_x <= cx && cx <= isle->min_x + isle->width && isle->min_y <= cz &&
            cz <= isle->min_y + isle->height)
          found = isle;
      }
    }
    if (found) {
      // The middle of the isle in grid cells: min 3 and width 2 give 8 * 32 = 256, which is block
      // 4 times 64.
      grid->grid_to_world((found->width + 2 * found->min_x) * 32, (found->height + 2 * found->min_y) * 32, &centreX,
                          &centreZ);
      // 512 world units for each block of the longer side: a 4 x 3 isle gives 2048.
      extent = std::max(found->width, found->height) * 512;
    } else {
      // With no isle under the camera the centre stays and just the extent changes.
      extent = 2000;
    }
  } else {
    // Without a grid there is no world to stay within.
    const int worldWidth = grid ? static_cast<int>(fx1 - fx0) : kMaxExtent;
    extent = ZoomedExtent(extent, step, worldWidth);
    // The new centre is halfway between the camera and the old one: 3000 and 1000 give 2000, so
    // repeated zooming draws the view towards the camera.
    SetView(static_cast<int>(crCameraPos.x + static_cast<float>(centreX)) >> 1,
            static_cast<int>(crCameraPos.z + static_cast<float>(centreZ)) >> 1, -1);
  }
  OnViewChanged();
}

// u runs right and v down from the map's top-left corner, 0 to 1 across the square. With extent
// 1000 and centre (500, 500), u = v = 0.25 gives x 250 and z 750. Values outside 0..1 are not
// clamped.
void GuiMinimap::MapToWorld(float u, float v, float* x, float* z) const {
  const float e = static_cast<float>(extent);
  *x = e * u + (static_cast<float>(centreX) - e / 2.0f);
  *z = (static_cast<float>(centreZ) + e / 2.0f) - e * v;
}

// The inverse of MapToWorld, counted from the map square's corner without the 8 pixel border. With
// that view and a 560 pixel square, (250, 750) gives (140, 140). An extent of 0 counts as 1 to
// avoid a division by zero.
void GuiMinimap::WorldToMapPixels(float x, float z, int* px, int* py) const {
  const float e = static_cast<float>(extent > 0 ? extent : 1);
  const float size = static_cast<float>(rect.right - rect.left - 16);
  const float l = static_cast<float>(centreX) - e / 2.0f, b = static_cast<float>(centreZ) - e / 2.0f;
  *px = static_cast<int>(size * (x - l) / e);
  *py = static_cast<int>(size * (1.0f - (z - b) / e));
}

int GuiMinimap::ArrowBits(int buttonId) {
  const int i = buttonId - kFirstArrowId;
  return i >= 0 && i < 8 ? kArrows[i].bits : 0;
}

// With c = 576 the left zone ends at 31, the right one starts at 529, and from y 560 on there are
// no arrows. A corner sets two bits: (10, 10) gives 8 + 1 = 9.
int GuiMinimap::EdgeBits(int rx, int ry, int c) {
  if (ry >= c - 16) return 0;  // over the strip
  int bits = rx <= 31 ? 8 : rx > c - 48 ? 2 : 0;
  if (ry <= 31)
    bits |= 1;
  else if (ry > c - 48)
    bits |= 4;
  return bits;
}

// Gives the pass an entity is drawn in: 1 buildings, 2 ground units, 3 flyers, 0 not at all. Dead,
// carried or undetected entities give 0, and so does a building that counts as flying.
int GuiMinimap::DrawPass(const Entity* e) {
  if (!e || !e->tmpl || !e->props.alive || e->props.transp_id != -1) return 0;
  const PlayerRecord* local = thePlayerTable().get(thePlayerTable().local_player);
  if (!IsDetectedBy(e, local ? static_cast<uint32_t>(local->visibility_mask) : 0u)) return 0;
  const bool flying = e->tmpl->unit_type == UNIT_AIR || e->tmpl->type_id == kClassUnitCreator;
  const bool building = e->tmpl->kind == TEMPLATE_BUILDING;
  if (flying) return building ? 0 : 3;
  return building ? 1 : 2;
}

uint32_t GuiMinimap::ObjectColour(int player, bool building, float gameTime) {
  return ScaleRgb(GuiCompass::PlayerColour(player), building ? 0.75f : 0.75f + 0.25f * std::sin(5.0f * gameTime));
}

int GuiMinimap::OnMouseWheel(float delta) {
  // The delta counts as zoom steps: 2 widens by two quarters, -1 narrows by one.
  CenterOn(static_cast<int>(delta));
  return 1;
}

int GuiMinimap::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  const float size = static_cast<float>(MapSize() > 0 ? MapSize() : 1);
  // Takes off the 8 pixel border: in a 560 pixel square x = 148 gives u = 0.25.
  const float u = static_cast<float>(x - 8) / size, v = static_cast<float>(y - 8) / size;
  float wx = 0, wz = 0;
  if (mode == 0) {
    if (button == 1) {
      if (down) {
        dragFlags |= kDragging;
        // The start is kept because OnMouseMove works out the view from it anew, so rounding does
        // not add up during a drag.
        dragStartX = x;
        dragStartY = y;
        dragStartCentreX = centreX;
        dragStartCentreZ = centreZ;
      } else {
        dragFlags &= ~kDragging;
      }
    } else if (button == 0 && down) {
      MapToWorld(u, v, &wx, &wz);
      GameView& view = theGameView();
      view.SetCameraPosition(wx, wz, -1.0f);
      // Keeps a motion already under way from carrying the camera off the chosen spot.
      view.StopCameraMotion();
    }
  } else if (mode == 1 && down) {
    // Left adds a point while there is room. Right takes the last one back; the test for more than
    // 0 matters because the count is unsigned.
    if (button == 0 && pathPointCount < kMaxPathPoints) {
      MapToWorld(u, v, &wx, &wz);
      pathPoints[pathPointCount][0] = wx;
      pathPoints[pathPointCount][1] = wz;
      ++pathPointCount;
    } else if (button == 1 && pathPointCount > 0) {
      --pathPointCount;
    }
  }
  return 1;
}

int GuiMinimap::OnMouseMove(GuiPoint p) {
  if (dragFlags & kDragging) {
    // The release may have happened outside the widget, so the button's real state decides whether
    // the drag goes on.
    if (!theGameView().IsButtonHeld(1, 0.0f)) {
      dragFlags &= ~kDragging;
    } else {
      const int width = rect.right - rect.left;
      // Whole world units per pixel: 4000 over 576 gives 6.
      const int k = width > 0 ? extent / width : 0;
      // The map follows the pointer: at 6 units per pixel, 10 pixels right move the centre by -60
      // in x, while 10 pixels down add 60 to z.
      SetView(dragStartCentreX - k * (p.x - rect.left - dragStartX), dragStartCentreZ + k * (p.y - rect.top - dragStartY),
              -1);
    }
  }
  const int bits = EdgeBits(p.x - rect.left, p.y - rect.top, side);
  // An arrow appears when it shares a bit with the zone: at the top edge, bit 1, these are up and
  // both upper diagonals.
  for (int i = kFirstArrow; i < kButtons; ++i)
    if (buttons[i]) buttons[i]->Show((ArrowBits(buttons[i]->GetId()) & bits) != 0);
  return 1;
}

void GuiMinimap::DrawIsles(int mapLeft, int mapBottom, int size) const {
  if (!grid) return;
  const float e = static_cast<float>(extent), s = static_cast<float>(size);
  const float l = static_cast<float>(centreX) - e / 2.0f, b = static_cast<float>(centreZ) - e / 2.0f;
  for (int i = 0; i < grid->get_isle_count(); ++i) {
    const GridIsle* isle = grid->get_isle(i);
    if (!isle) continue;
    float west, south, east, north;
    grid->grid_to_world_float(static_cast<unsigned>(isle->min_x) * 64u, static_cast<unsigned>(isle->min_y) * 64u, &west,
                              &south);
    grid->grid_to_world_float(static_cast<unsigned>(isle->min_x + isle->width) * 64u,
                              static_cast<unsigned>(isle->min_y + isle->height) * 64u, &east, &north);
    // Places in the view as fractions, with v counted from the bottom.
    const float u0 = (west - l) / e, u1 = (east - l) / e, v0 = (south - b) / e, v1 = (north - b) / e;
    // Skips isles wholly outside the view. As the test is negated, a NaN also skips.
    if (!(0.0f <= v1 && v0 <= 1.0f && 0.0f <= u1 && u0 <= 1.0f)) continue;
    // An isle without a texture (too big for one, or its slot emptied) is drawn plain.
    const int t = GuiTextureWidth(isle->texture) / 32;
    // The texture has 32 texels per block and may be larger than the isle: 128 texels give t = 4,
    // so an isle 3 wide uses 0.75 of it.
    const float tu = t > 0 ? static_cast<float>(isle->width) / static_cast<float>(t) : 0.0f;
    const float tv = t > 0 ? static_cast<float>(isle->height) / static_cast<float>(t) : 0.0f;
    const float x0 = static_cast<float>(mapLeft) + u0 * s, x1 = static_cast<float>(mapLeft) + u1 * s;
    const float yTop = static_cast<float>(mapBottom) - v1 * s, yBottom = static_cast<float>(mapBottom) - v0 * s;
    crTBind(t > 0 ? isle->texture : -1, 0);
    const StdVertex quad[4] = {MapVertex(x0, yTop, 0xFFFFFFFFu, 0.0f, 0.0f), MapVertex(x1, yTop, 0xFFFFFFFFu, tu, 0.0f),
                               MapVertex(x1, yBottom, 0xFFFFFFFFu, tu, tv), MapVertex(x0, yBottom, 0xFFFFFFFFu, 0.0f, tv)};
    DrawVertices(quad, 4, d3d7::prim::TriangleFan);
  }
}

void GuiMinimap::DrawObjects(int mapLeft, int mapBottom, int size) const {
  crTBind(-1, 0);
  const float e = static_cast<float>(extent), s = static_cast<float>(size);
  const float l = static_cast<float>(centreX) - e / 2.0f, b = static_cast<float>(centreZ) - e / 2.0f;
  const float time = theEngineServices().GetGameTime();
  PlayerTable& players = thePlayerTable();
  // The passes form the outer loop, so no player's building can cover another player's unit, and
  // flyers lie on top.
  for (int pass = 1; pass <= 3; ++pass) {
    for (int p = 0; p < kMapPlayers; ++p) {
      const PlayerRecord* rec = players.get(p);
      if (!rec) continue;
      const uint32_t colour = ObjectColour(p, pass == 1, time);
      for (const Entity* ent = rec->first_entity; ent; ent = ent->next) {
        if (DrawPass(ent) != pass) continue;
        const UnitProjection* fp = ent->tmpl->projection.get();
        const float w = fp ? static_cast<float>(fp->width) : 0.0f, d = fp ? static_cast<float>(fp->depth) : 0.0f;
        // A margin of twice the longer side keeps objects whose centre is outside but whose body
        // still reaches in: 40 units in an extent of 1000 give 0.08.
        const float reach = 2.0f * std::max(w, d) / e;
        const float u = (ent->props.anim_position.x - l) / e, v = (ent->props.anim_position.z - b) / e;
        if (u < -reach || u > 1.0f + reach || v < -reach || v > 1.0f + reach) continue;
        const float x = static_cast<float>(mapLeft) + u * s, y = static_cast<float>(mapBottom) - v * s;
        // Half sizes in pixels: 40 units in an extent of 2000 on a 560 pixel map give 5.6. An
        // entity without a projection has size 0 and falls through to the short line below.
        const float hw = s * w / e / 2.0f, hd = s * d / e / 2.0f;
        if (hw >= 1.0f || hd >= 1.0f) {
          const float shift = (hw >= 12.0f || hd >= 12.0f) ? 2.0f : 1.0f;
          float corners[4][2];
          RotatedRectCorners(x, y, hw, hd, Heading(ent), corners);
          StdVertex fan[4];
          // The shadow goes first, shifted down and right, so the body covers most of it.
          for (int k = 0; k < 4; ++k) fan[k] = MapVertex(corners[k][0] + shift, corners[k][1] + shift, kShadow);
          DrawVertices(fan, 4, d3d7::prim::TriangleFan);
          for (int k = 0; k < 4; ++k) fan[k] = MapVertex(corners[k][0], corners[k][1], colour);
          DrawVertices(fan, 4, d3d7::prim::TriangleFan);
        } else {
          const StdVertex line[2] = {MapVertex(x, y, colour), MapVertex(x + 2.0f, y + 2.0f, colour)};
          DrawVertices(line, 2, d3d7::prim::LineStrip);
        }
      }
    }
  }
}

void GuiMinimap::DrawCameraWedge(int mapLeft, int mapTop, int size) const {
  const float e = static_cast<float>(extent > 0 ? extent : 1), s = static_cast<float>(size);
  const float l = static_cast<float>(centreX) - e / 2.0f;
  const int px = mapLeft + static_cast<int>(s * (crCameraPos.x - l) / e);
  const int py = mapTop + static_cast<int>(s * (static_cast<float>(centreZ) + e / 2.0f - crCameraPos.z) / e);
  Vec3 up, right, forward;
  crGetCameraAxes(&up, &right, &forward);
  float dx = forward.x, dz = forward.z;
  float length = std::sqrt(dx * dx + dz * dz);
  // Looking straight down leaves no direction on the ground, so the camera's up axis stands in. If
  // that fails too, the huge length shrinks the wedge to a point instead of dividing by almost
  // zero.
  if (length < 0.01f) {
    dx = up.x;
    dz = up.z;
    length = std::sqrt(dx * dx + dz * dz);
    if (length < 0.01f) length = 1e10f;
  }
  // 32 pixels long, with y negated for the screen.
  const int ax = static_cast<int>(32.0f / length * dx), ay = -static_cast<int>(32.0f / length * dz);
  const auto pt = [](int x, int y, uint32_t argb) {
    return MapVertex(static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, argb);
  };
  // The far corners lie half a length to either side: heading right, (32, 0) gives (32, -16) and
  // (32, 16). Red at the camera fades to transparent there.
  const StdVertex wedge[3] = {pt(px, py, 0xFFFF0000u), pt(px + ax + (ay >> 1), py + ay - (ax >> 1), 0),
                              pt(px + ax - (ay >> 1), py + ay + (ax >> 1), 0)};
  crTBind(-1, 0);
  DrawVertices(wedge, 3, d3d7::prim::TriangleFan);
}

void GuiMinimap::DrawStrip() const {
  const int l = rect.left, r = rect.right, top = rect.bottom - 32, bottom = rect.bottom - 8;
  GuiDrawQuadUV(l + 8, top, l + 32, bottom, stripEnd, 0xFFFFFFFFu, 0.0f, 0.0f, 1.0f, 1.0f);
  // The same end piece mirrored, by running u from 1 to 0.
  GuiDrawQuadUV(r - 32, top, r - 8, bottom, stripEnd, 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f, 1.0f);
  // The middle piece repeats every 24 pixels: a 576 wide widget leaves 512, or 21.3 repeats.
  const int middle = (r - 32) - (l + 32);
  if (middle > 0)
    GuiDrawQuadUV(l + 32, top, r - 32, bottom, stripMiddle, 0xFFFFFFFFu, 0.0f, 0.0f,
                  static_cast<float>(middle) / 24.0f, 1.0f);
  crTBind(-1, 0);
}

int GuiMinimap::Draw(const GuiPoint*) {
  if (!IsShown()) return 0;
  using namespace d3d7;
  const int left = rect.left, top = rect.top, c = side, size = MapSize();
  const int mapLeft = left + 8, mapTop = top + 8, mapBottom = top + c - 8;

  if (size > 0) {
    // The 2D mapping follows the viewport: map it afresh so that pixels stay where they are and
    // only the clip changes.
    crSetViewport(mapLeft, mapTop, size, size);
    crBegin2D();
    SetGuiLinearFilter(true);
    crSetTextureStageState(0, tss::MipFilter, mipfilter::None);

    GuiDrawQuad(mapLeft, mapTop, mapLeft + size, mapTop + size, -1, 0xFF000080u);
    // This blend gives twice source times destination, so mid grey changes nothing while lighter
    // and darker detail brighten or dim what lies beneath.
    crSetBlend(blend::DestColor, blend::SrcColor);
    GuiDrawQuadUV(mapLeft, mapTop, mapLeft + size, mapTop + size, detail, 0xFFFFFFFFu, 0.0f, 0.0f, 3.0f, 11.0f);
    crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
    DrawIsles(mapLeft, mapBottom, size);
    crSetBlend(blend::DestColor, blend::SrcColor);
    // Laid over sea and isles alike, but before the objects so that their colours stay untouched.
    GuiDrawQuadUV(mapLeft, mapTop, mapLeft + size, mapTop + size, detail, 0xFFFFFFFFu, 0.0f, 0.0f, 16.0f, 16.0f);
    crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
    DrawObjects(mapLeft, mapBottom, size);

    SetGuiLinearFilter(false);
    crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
    // The label and the wedge get their own depth; 0.5 is put back afterwards because later
    // vertices read the same global.
    cr2DDepth = 0.4f;
    if (mode == 1) {
      char label[64];
      std::snprintf(label, sizeof label, "Creating path: point %d", static_cast<int>(pathPointCount));
      crFontSelect(1);
      crFontSetScale(1.0f, 1.0f, 0.0f);
      crFontSetColor(0x80FFFFFFu);
      crFontPrint(left + 16, top + 16, label, -1);
    }
    DrawCameraWedge(mapLeft, mapTop, size);
    cr2DDepth = 0.5f;
    crEnd2D();
    // The frame and the strip reach outside the map square, so its clipping has to end first.
    crSetViewport(-1, -1, -1, -1);
  }

  GuiDrawGamemapFrame(frame, left, top, rect.right, rect.bottom, top + c - 8);
  DrawStrip();
  const GuiPoint origin{left, top};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&origin);
  return 1;
}

// The sine table has 1024 steps to a turn and the cosine is read 256 steps, a quarter turn,
// further on. The mask wraps negative angles too: -1 becomes 1023. The corners go round the
// rectangle in order, as a triangle fan needs; at angle 0 the first is (cx + hw, cy + hd).
void RotatedRectCorners(float cx, float cy, float hw, float hd, float angle, float corners[4][2]) {
  const int index = static_cast<int>(angle * 1024.0f / kTwoPi) & 1023;
  const float s = crSinTable[index], c = crSinTable[(index + 256) & 1023];
  corners[0][0] = cx + hw * c + hd * s;
  corners[0][1] = cy - hw * s + hd * c;
  corners[1][0] = cx - hw * c + hd * s;
  corners[1][1] = cy + hw * s + hd * c;
  corners[2][0] = cx - hw * c - hd * s;
  corners[2][1] = cy + hw * s - hd * c;
  corners[3][0] = cx + hw * c - hd * s;
  corners[3][1] = cy - hw * s - hd * c;
}

// With start 10 and range 10, a value of 15 gives t = 0.5, so 0 to 200 yields 100. t may leave
// 0..1, hence the clamp on the channels; a range of 0 gives the first colour.
void LerpColor(float value, const int from[3], const int to[3], float start, float range, uint8_t out[3]) {
  const float t = range != 0.0f ? (value - start) / range : 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float c = static_cast<float>(from[i]) + static_cast<float>(to[i] - from[i]) * t;
    out[i] = static_cast<uint8_t>(static_cast<int>(std::clamp(c, 0.0f, 255.0f)));
  }
}

// Red, green, blue, with the top byte dropped: 0xFF4080C0 gives 64, 128, 192.
void SplitColor(uint32_t rgb, int out[3]) {
  out[0] = static_cast<int>((rgb >> 16) & 0xFF);
  out[1] = static_cast<int>((rgb >> 8) & 0xFF);
  out[2] = static_cast<int>(rgb & 0xFF);
}

int MinimapScrollArrow(GuiWidget* button, void* data) {
  GuiMinimap* m = MinimapOf(data);
  if (!m || !button) return 0;
  const int bits = GuiMinimap::ArrowBits(button->GetId());
  // An eighth of the view per click: with extent 4000, up and right moves the centre by 500 on
  // both axes, within the limits of SetView.
  const int step = m->extent >> 3;
  const int dx = (bits & 2) ? step : (bits & 8) ? -step : 0;
  const int dz = (bits & 1) ? step : (bits & 4) ? -step : 0;
  m->SetView(m->centreX + dx, m->centreZ + dz, -1);
  m->OnViewChanged();
  return 1;
}

// The button's id is the group's id. In mode 0 a click hides the path shown or loads the group's
// own; in mode 1 it sends the edited points to the group as its order.
int MinimapGroupWaypoints(GuiWidget* button, void* data) {
  GuiMinimap* m = MinimapOf(data);
  if (!m || !button) return 0;
  const int groupId = button->GetId();
  const PlayerRecord* local = thePlayerTable().get(thePlayerTable().local_player);
  GroupOrder* order = local && local->group_orders ? local->group_orders->FindById(groupId) : nullptr;
  if (m->mode == 0) {
    if (m->pathPointCount > 0) {
      m->pathPointCount = 0;
      m->OnPathChanged(-1);
    } else if (order && m->grid) {
      const std::vector<int32_t>& points = order->BuildWaypointsWithStart();
      // The list is flat, a count followed by pairs of grid coordinates: {2, 5, 6, 7, 8} holds (5,
      // 6) and (7, 8). The count is cut to the room in pathPoints, and the loop also checks the
      // real length in case the list is shorter than its count.
      const int n = points.empty() ? 0 : std::min<int>(points[0], GuiMinimap::kMaxPathPoints);
      int i = 0;
      for (; i < n && static_cast<size_t>(2 + 2 * i) < points.size(); ++i)
        m->grid->grid_to_world_float(static_cast<unsigned>(points[static_cast<size_t>(1 + 2 * i)]),
                                     static_cast<unsigned>(points[static_cast<size_t>(2 + 2 * i)]),
                                     &m->pathPoints[i][0], &m->pathPoints[i][1]);
      m->pathPointCount = static_cast<uint32_t>(i);
      m->OnPathChanged(groupId);
    }
  } else if (m->mode == 1) {
    m->OnPathChanged(groupId);
    if (order && m->grid) {
      // Builds the same layout, count first; with no points it sends a single 0.
      std::vector<int32_t> points(1, static_cast<int32_t>(m->pathPointCount));
      for (uint32_t i = 0; i < m->pathPointCount; ++i) {
        int gx = 0, gz = 0;
        m->grid->world_to_grid_round(m->pathPoints[i][0], m->pathPoints[i][1], &gx, &gz);
        points.push_back(gx);
        points.push_back(gz);
      }
      order->SetWaypoints(points.data(), true, -1);
    }
  }
  return 1;
}
