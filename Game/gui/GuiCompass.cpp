/*
 * Draws the corner radar window and handles clicks on it. A draw call derives a heading from the
 * camera axes, builds one world-to-radar mapping from it, then paints background, terrain isles,
 * unit dots and compass rose through a shared clipping path, with the frame and the position text
 * on top. The rose and the map use the same sine and cosine, so they turn together. Folding moves
 * the window rectangle mostly off screen and skips the radar picture, while the frame is still
 * drawn.
 */
#include "gui/GuiCompass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/CGameApp.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "objects/Detection.h"
#include "objects/Entity.h"
#include "platform/d3d7/D3d7.h"
#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "scenario/UnitTemplate.h"
#include "screens/ScreenServices.h"
#include "terrain/Grid.h"
#include "terrain/GridTextures.h"
#include "units/UnitProjection.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr int kRadarPlayers = 10;

struct FanVertex {
  float x, y, u, v;
};

// Corners are in screen pixels and must go round the outline in order, since the first one is
// shared by the fan's triangles. Fewer than three corners, as after clipping everything away,
// draws nothing. The half pixel shift lines texels up with pixels in Direct3D 7.
void DrawFan(const FanVertex* corners, int count, uint32_t argb) {
  if (count < 3) return;
  crBeginPrimitive(count, d3d7::prim::TriangleFan);
  if (!crVertexPtr) return;
  for (int i = 0; i < count; ++i) {
    StdVertex v{};
    v.x = corners[i].x - 0.5f;
    v.y = corners[i].y - 0.5f;
    v.z = cr2DDepth;
    v.diffuse = argb;
    v.u = corners[i].u;
    v.v = corners[i].v;
    std::memcpy(crVertexPtr, &v, sizeof v);
    crVertexPtr += sizeof(StdVertex);
  }
  crEndPrimitive(false);
}

// The radar's clip square, applied to the fans themselves: the 2D mapping follows the viewport,
// so narrowing the viewport would shrink the picture instead of cutting it.
struct ClipBox {
  float left, top, right, bottom;
};

// One side of the box: the edge test and the crossing point, with the texture co-ordinates along.
// Each side adds at most one corner; the radar draws thousands of fans a frame, so they stay on
// the stack.
constexpr int kFanCorners = 4, kClippedCorners = kFanCorners + 4;

// Cuts a convex outline against one side, walking its edges and writing a crossing point wherever
// an edge changes sides. `cross` is the signed distance to the side; with the left side at 13, an
// edge from x 10 to x 20 gives -3 and 7, so t = 0.3 and the new corner lies at 13. The two
// distances differ whenever the ends are on different sides, so the division is sound. `out` must
// not be the same array as `in`.
template <class Inside, class Cross>
int ClipSide(const FanVertex* in, int n, FanVertex* out, Inside inside, Cross cross) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const FanVertex& a = in[i];
    const FanVertex& b = in[(i + 1) % n];
    const float ta = cross(a), tb = cross(b);
    if (inside(a)) out[m++] = a;
    if (inside(a) != inside(b)) {
      const float t = ta / (ta - tb);
      out[m++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
    }
  }
  return m;
}

// The four passes swap between two buffers, because a pass cannot write over its own input; the
// result ends in `b`. An outline with more than four corners is dropped, as the buffers are sized
// for four plus one per side.
void DrawClippedFan(const FanVertex* corners, int count, uint32_t argb, const ClipBox& box) {
  if (count > kFanCorners) return;
  FanVertex a[kClippedCorners], b[kClippedCorners];
  int n = ClipSide(corners, count, a, [&](const FanVertex& v) { return v.x >= box.left; }, [&](const FanVertex& v) { return v.x - box.left; });
  n = ClipSide(a, n, b, [&](const FanVertex& v) { return v.x <= box.right; }, [&](const FanVertex& v) { return v.x - box.right; });
  n = ClipSide(b, n, a, [&](const FanVertex& v) { return v.y >= box.top; }, [&](const FanVertex& v) { return v.y - box.top; });
  n = ClipSide(a, n, b, [&](const FanVertex& v) { return v.y <= box.bottom; }, [&](const FanVertex& v) { return v.y - box.bottom; });
  DrawFan(b, n, argb);
}

void DrawClippedRect(float left, float top, float right, float bottom, uint32_t argb, const ClipBox& box) {
  const FanVertex quad[4] = {{left, top, 0, 0}, {right, top, 1, 0}, {right, bottom, 1, 1}, {left, bottom, 0, 1}};
  DrawClippedFan(quad, 4, argb, box);
}

// Maps world points onto the radar: turned by the view and scaled by the extent.
struct RadarMapping {
  // The camera maps to 0.5, 0.5 and `extent` is the world distance across the full side. With no
  // turn, extent 2048 and side 128, a point 512 units along x gives u = 0.75, which is 96 pixels
  // from the left.
  float camX, camZ, c, s, extent;
  int left, bottom, side;
  void Map(float x, float z, float* u, float* v) const {
    const float dx = x - camX, dz = z - camZ;
    *u = (dx * c + dz * s) / extent + 0.5f;
    *v = (dz * c - dx * s) / extent + 0.5f;
  }
  float ScreenX(float u) const { return static_cast<float>(left) + static_cast<float>(side) * u; }
  // v grows upwards while screen y grows downwards, so it is measured from the bottom edge.
  float ScreenY(float v) const { return static_cast<float>(bottom) - static_cast<float>(side) * v; }
};

}  // namespace

GuiCompass::GuiCompass() {
  SetStyle(3);
  LoadGraphics();
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  // Set before OpenRect, which multiplies by it.
  scale = w < 1280 ? 1 : 2;
  rect = OpenRect();
  SetExtent(2048);
}

void GuiCompass::LoadGraphics() {
  const char* skin = theGuiManager().GetSkinDir();
  frame = LoadGuiTexture(skin, "compass", 1);
  rose = LoadGuiTexture(skin, GetLanguageIndex() == 1 ? "compass2_ger" : "compass2_eng", 1);
}

GuiRect GuiCompass::OpenRect() const {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  return GuiRect{w - 128 * scale, 0, w, 128 * scale};
}

// Same size as the open window, but pushed right and up so that only its lower left corner, 20 by
// 16 pixels at scale 1, stays on screen. That corner holds the fold button, which therefore
// remains clickable.
GuiRect GuiCompass::FoldedRect() const {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  return GuiRect{w - 20 * scale, -112 * scale, w + 108 * scale, 16 * scale};
}

int GuiCompass::OnMouseButton(int button, int down, int x, int y) {
  if (button != 0 || !down) return 0;
  const int s = scale;
  // Coordinates are relative to the window, so the same test serves both the open and the folded
  // position. A press of button 0 elsewhere in the window opens the menu.
  if (x > 2 * s && x < 16 * s && y > 112 * s && y < 124 * s) {
    state ^= kFolded;
    rect = IsFolded() ? FoldedRect() : OpenRect();
  } else {
    OpenInGameMenu();
  }
  return 1;
}

// Looking straight up or down leaves the forward vector without a usable horizontal part, so the
// up vector gives the heading instead. Looking down, it points to what is ahead; looking up, it
// points backwards and is negated.
float GuiCompass::ViewHeading(float fx, float fy, float fz, float ux, float uz) {
  if (std::fabs(fx) >= 0.001f || std::fabs(fz) >= 0.001f) return std::atan2(fx, fz);
  return fy > 0.0f ? std::atan2(-ux, -uz) : std::atan2(ux, uz);
}

// Buildings, dead units and units the local player has not detected are left out. Without a local
// player record the visibility mask is 0.
bool GuiCompass::ShowsEntity(const Entity* e) {
  if (!e || !e->tmpl || e->tmpl->kind == TEMPLATE_BUILDING || !e->props.alive) return false;
  // Like the minimap: a unit inside a carrier is not on the map.
  if (e->props.transp_id != -1) return false;
  const PlayerRecord* local = thePlayerTable().get(thePlayerTable().local_player);
  return IsDetectedBy(e, local ? static_cast<uint32_t>(local->visibility_mask) : 0u);
}

// Green for the local player, blue for the same alliance, red for the rest, including when either
// record is missing.
uint32_t GuiCompass::PlayerColour(int player) {
  PlayerTable& players = thePlayerTable();
  if (player == players.local_player) return 0x00FF00u;
  const PlayerRecord* local = players.get(players.local_player);
  const PlayerRecord* other = players.get(player);
  if (local && other && local->alliance == other->alliance) return 0x0000FFu;
  return 0xFF0000u;
}

int GuiCompass::Draw(const GuiPoint*) {
  if (!IsShown()) return 0;
  const int s = scale;
  const int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  const float camX = std::trunc(crCameraPos.x + 0.5f), camZ = std::trunc(crCameraPos.z + 0.5f);
  Vec3 up, sideways, forward;
  crGetCameraAxes(&up, &sideways, &forward);
  const float r = -ViewHeading(forward.x, forward.y, forward.z, up.x, up.z);
  // Turns the angle into one of 1024 table steps; the mask also wraps negative angles, so -256
  // becomes 768. Adding 256, a quarter turn, reads the cosine from the sine table.
  const int index = static_cast<int>(r * 1024.0f / kTwoPi) & 1023;
  const float sn = crSinTable[index], cs = crSinTable[(index + 256) & 1023];
  const RadarMapping map{camX, camZ, cs, sn, static_cast<float>(extent > 0 ? extent : 1), left, bottom, 128 * s};

  if (!IsFolded()) {
    // The visible square is 103 units wide while the mapping spans 128, so with extent 2048 about
    // 1648 world units show across it.
    const ClipBox box{static_cast<float>(left + 13 * s), static_cast<float>(top + 18 * s),
                      static_cast<float>(left + 116 * s), static_cast<float>(top + 121 * s)};
    SetGuiLinearFilter(true);
    crTBind(-1, 0);
    DrawClippedRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                    static_cast<float>(bottom), 0xFF000080u, box);

    if (theGrid) {
      for (int i = 0; i < theGrid->get_isle_count(); ++i) {
        const GridIsle* isle = theGrid->get_isle(i);
        if (!isle) continue;
        const unsigned gx[4] = {unsigned(isle->min_x), unsigned(isle->min_x + isle->width),
                                unsigned(isle->min_x + isle->width), unsigned(isle->min_x)};
        const unsigned gy[4] = {unsigned(isle->min_y), unsigned(isle->min_y),
                                unsigned(isle->min_y + isle->height), unsigned(isle->min_y + isle->height)};
        // An empty texture slot has no width: the isle is drawn untextured.
        const int t = GuiTextureWidth(isle->texture) / 32;
        // One texture repeat covers `t` isle units: a 128 pixel texture gives t = 4, so an isle 8
        // wide repeats it twice. Textures narrower than 32 pixels also give 0 and are drawn
        // untextured.
        const float tu = t > 0 ? static_cast<float>(isle->width) / t : 0.0f;
        const float tv = t > 0 ? static_cast<float>(isle->height) / t : 0.0f;
        const float uvs[4][2] = {{0, 0}, {tu, 0}, {tu, tv}, {0, tv}};
        FanVertex fan[4];
        // An isle is skipped only when its four corners lie beyond the same edge. One that
        // surrounds the radar has corners on both sides and is still drawn.
        bool uLow = false, uHigh = false, vLow = false, vHigh = false;
        for (int k = 0; k < 4; ++k) {
          float wx = 0, wz = 0, u = 0, v = 0;
          theGrid->grid_to_world_float(gx[k] * 64u, gy[k] * 64u, &wx, &wz);
          map.Map(wx, wz, &u, &v);
          uLow |= u >= 0.0f, uHigh |= u <= 1.0f, vLow |= v >= 0.0f, vHigh |= v <= 1.0f;
          fan[k] = {map.ScreenX(u), map.ScreenY(v), uvs[k][0], uvs[k][1]};
        }
        if (!(uLow && uHigh && vLow && vHigh)) continue;
        crTBind(t > 0 ? isle->texture : -1, 0);
        DrawClippedFan(fan, 4, 0xFFFFFFFFu, box);
      }
    }

    crTBind(-1, 0);
    // Swings the dot brightness between 0.5 and 1.0.
    const float pulse = 0.75f + 0.25f * std::sin(5.0f * theEngineServices().GetGameTime());
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < kRadarPlayers; ++p) {
      const PlayerRecord* rec = players.get(p);
      if (!rec) continue;
      const uint32_t colour = ScaleRgb(PlayerColour(p), pulse);
      for (Entity* e = rec->first_entity; e; e = e->next) {
        if (!ShowsEntity(e)) continue;
        const UnitProjection* fp = e->tmpl->projection.get();
        const float m = fp ? static_cast<float>(std::max({fp->width, fp->depth, fp->height})) : 1.0f;
        // Margin for the early rejection, from the unit's largest dimension: 16 at extent 2048
        // gives about 0.016. The clip box still makes the final cut.
        const float R = 2.0f * m / map.extent;
        float u = 0, v = 0;
        map.Map(e->props.anim_position.x, e->props.anim_position.z, &u, &v);
        if (u < -R || u > 1.0f + R || v < -R || v > 1.0f + R) continue;
        // Whole pixel positions keep the dot at two by two pixels; its size does not follow the
        // window scale.
        const float x = std::trunc(map.ScreenX(u)), y = std::trunc(map.ScreenY(v));
        DrawClippedRect(x, y, x + 2.0f, y + 2.0f, colour, box);
      }
    }

    if (rose >= 0 && GuiTextureWidth(rose) > 0) {
      // At scale 1 the centre lies 65 pixels right of and 70 below the window's corner. The turned
      // corners reach about 72 pixels out, past the radar square, hence the clipping.
      const float cx = static_cast<float>(((129 * s + 2 * left) >> 1) + s);
      const float cy = static_cast<float>(((139 * s + 2 * top) >> 1) + s);
      const float h = 51.0f * s;
      const float offsets[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
      const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      FanVertex fan[4];
      // Screen y runs south, so the rose turns the same way as the world under it.
      for (int k = 0; k < 4; ++k) {
        const float ox = offsets[k][0], oy = offsets[k][1];
        fan[k] = {std::trunc(cx + ox * cs - oy * sn), std::trunc(cy + ox * sn + oy * cs), uvs[k][0], uvs[k][1]};
      }
      crTBind(rose, 0);
      DrawClippedFan(fan, 4, 0xFFFFFFFFu, box);
    }
    SetGuiLinearFilter(false);
  }

  crTBind(frame, 0);
  DrawGuiQuad(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
              static_cast<float>(bottom), 0xFFFFFFFFu);
  crTBind(-1, 0);

  char text[64];
  // Shifts the camera position by 65536 and divides by 1000, so world 0 reads 65.5.
  std::snprintf(text, sizeof text, "%3.1f : %3.1f", (camX + 65536.0f) * 0.001f, (camZ + 65536.0f) * 0.001f);
  crFontSelect(1);
  crFontSetScale(static_cast<float>(s), static_cast<float>(s), 0.0f);
  crFontSetColor(0x80FFFFFFu);
  // In the folded position this starts beyond the right screen edge, so the text does not show.
  crFontPrint(left + 34 * s, top + s, text, -1);
  // The font scale is shared state, so it is put back for whatever prints next.
  crFontSetScale(1.0f, 1.0f, 0.0f);
  return 1;
}
