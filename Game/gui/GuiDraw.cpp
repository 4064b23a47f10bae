/*
 * Turns integer screen rectangles into textured quads, bevels and frames for the widgets. The quad
 * functions bind a texture, begin a four-vertex fan, copy the vertices to crVertexPtr, move it on
 * and end the primitive. GuiDrawGamemapFrame builds a whole frame from calls to DrawFramePiece,
 * which relies on the texture its caller has bound.
 */
#include "gui/GuiDraw.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d7/D3d7.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"

void GuiDrawBevel(int left, int top, int right, int bottom, int thickness, uint32_t face, uint32_t light,
                  uint32_t shade) {
  crTBind(-1, 0);
  crDrawBorder(static_cast<float>(left) - 0.5f, static_cast<float>(right) - 0.5f, static_cast<float>(top) - 0.5f,
               static_cast<float>(bottom) - 0.5f, static_cast<float>(thickness), face, light, shade);
}

void GuiDrawQuad(int left, int top, int right, int bottom, TextureSlot texture, uint32_t argb) {
  GuiDrawQuadUV(left, top, right, bottom, texture, argb, 0.0f, 0.0f, 1.0f, 1.0f);
}

void GuiDrawQuadUV(int left, int top, int right, int bottom, TextureSlot texture, uint32_t argb, float u0, float v0,
                   float u1, float v1) {
  crTBind(texture, 0);
  crBeginPrimitive(4, d3d7::prim::TriangleFan);
  if (!crVertexPtr) return;
  const float l = float(left) - 0.5f, r = float(right) - 0.5f, t = float(top) - 0.5f, b = float(bottom) - 0.5f;
  const StdVertex v[4] = {{l, t, cr2DDepth, argb, 0, u0, v0},
                          {r, t, cr2DDepth, argb, 0, u1, v0},
                          {r, b, cr2DDepth, argb, 0, u1, v1},
                          {l, b, cr2DDepth, argb, 0, u0, v1}};
  std::memcpy(crVertexPtr, v, sizeof v);
  // The pointer has to move by exactly the bytes written before the primitive ends. The vertex
  // order, clockwise from the top left, is what the fan needs to form a rectangle.
  crVertexPtr += sizeof v;
  crEndPrimitive(false);
}

namespace {
// The range is tested before the lookup, and an entry without a surface counts as empty, so the
// size functions give 0 for both.
const TextureEntry* Entry(TextureSlot slot) {
  const TextureEntry* e = slot >= 0 && slot < CR_TEXTURE_SLOTS ? crTGetEntry(slot) : nullptr;
  return e && e->surface ? e : nullptr;
}
}  // namespace

int GuiTextureWidth(TextureSlot slot) {
  const TextureEntry* e = Entry(slot);
  return e ? e->width : 0;
}

int GuiTextureHeight(TextureSlot slot) {
  const TextureEntry* e = Entry(slot);
  return e ? e->height : 0;
}

// Turning lets the one upright edge strip of the texture serve the horizontal edges too: its
// outside-to-inside direction then runs along y.
void DrawFramePiece(float x0, float x1, float y0, float y1, float u0, float u1, float v0, float v1, bool turned) {
  const float l = x0 - 0.5f, r = x1 - 0.5f, t = y0 - 0.5f, b = y1 - 0.5f;
  // Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1).
  const float uv[4][2] = {
      {turned ? u1 : u0, turned ? v0 : v0},
      {turned ? u1 : u1, turned ? v1 : v0},
      {turned ? u0 : u1, turned ? v1 : v1},
      {turned ? u0 : u0, turned ? v0 : v1},
  };
  const float xy[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  crBeginPrimitive(4, d3d7::prim::TriangleFan);
  if (!crVertexPtr) return;
  for (int i = 0; i < 4; ++i) {
    StdVertex v{};
    v.x = xy[i][0];
    v.y = xy[i][1];
    v.z = cr2DDepth;
    v.diffuse = 0xFFFFFFFFu;
    v.u = uv[i][0];
    v.v = uv[i][1];
    std::memcpy(crVertexPtr, &v, sizeof v);
    crVertexPtr += sizeof(StdVertex);
  }
  crEndPrimitive(false);
}

void GuiDrawGamemapFrame(TextureSlot texture, int left, int top, int right, int bottom, int separatorTop) {
  crTBind(texture, 0);
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right), b = static_cast<float>(bottom);
  // Repeats of the 64-pixel pattern between the two 8-pixel corners: a frame 400 wide gives (400 -
  // 16) / 64 = 6.
  const float across = (r - l - 16.0f) / 64.0f, down = (b - t - 16.0f) / 64.0f;
  DrawFramePiece(l + 8, r - 8, t, t + 8, 0.5f, 0.0f, 0.0f, across, true);  // top: outside at y0
  DrawFramePiece(l + 8, r - 8, b - 8, b, 0.0f, 0.5f, 0.0f, across, true);  // bottom: outside at y1
  if (separatorTop >= 0) {
    const float s = static_cast<float>(separatorTop);
    DrawFramePiece(l + 8, r - 8, s, s + 8, 0.0f, 0.5f, 0.0f, across, true);
  }
  DrawFramePiece(l, l + 8, t + 8, b - 8, 0.0f, 0.5f, 0.0f, down, false);
  // Swapped u values mirror the left edge, so that its outer side, u = 0, lies at the right.
  DrawFramePiece(r - 8, r, t + 8, b - 8, 0.5f, 0.0f, 0.0f, down, false);
  // The corner piece has its outer point at texture (0.5, 0); the others mirror it.
  DrawFramePiece(l, l + 8, t, t + 8, 0.5f, 1.0f, 0.0f, 0.5f, false);
  // Swapping u mirrors the corner left to right, swapping v top to bottom; the last corner swaps
  // both.
  DrawFramePiece(r - 8, r, t, t + 8, 1.0f, 0.5f, 0.0f, 0.5f, false);
  DrawFramePiece(l, l + 8, b - 8, b, 0.5f, 1.0f, 0.5f, 0.0f, false);
  DrawFramePiece(r - 8, r, b - 8, b, 1.0f, 0.5f, 0.5f, 0.0f, false);
  crTBind(-1, 0);
}

uint32_t ScaleRgb(uint32_t rgb, float factor) {
  // Written as a negation so that a NaN factor gives black as well.
  if (!(factor > 0.0f)) return 0xFF000000u;
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    // 0x804020 times 1.5 gives 192, 96 and 48, so 0xFFC06030. Times 2, the first channel would
    // reach 256 and spill into the alpha bits; the limit of 255 comes before the shift for that
    // reason.
    const float c = static_cast<float>((rgb >> shift) & 0xFF) * factor + 0.5f;
    out |= static_cast<uint32_t>(std::min(255.0f, c)) << shift;
  }
  return out;
}
