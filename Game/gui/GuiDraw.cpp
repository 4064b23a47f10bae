#include "gui/GuiDraw.h"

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
  crVertexPtr += sizeof v;
  crEndPrimitive(false);
}

namespace {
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
