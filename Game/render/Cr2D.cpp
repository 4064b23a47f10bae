// Rectangles, outlines and bevelled frames: x, y, z and the diffuse colour of each vertex.
#include "render/Cr2D.h"

#include <cstring>

#include "render/CrVertexBuffer.h"

using namespace d3d7;

// Read as each corner is written, so a change affects shapes drawn afterwards.
float cr2DDepth = 0.0f;

namespace {

struct Corner {
  float x, y;
  uint32_t colour;
};

// Sets position and diffuse colour only; the remaining StdVertex fields keep whatever the buffer
// held. Moving the pointer on makes room for the next corner.
void Put(const Corner& c) {
  auto* v = reinterpret_cast<StdVertex*>(crVertexPtr);
  std::memcpy(&v->x, &c.x, 4);
  std::memcpy(&v->y, &c.y, 4);
  std::memcpy(&v->z, &cr2DDepth, 4);
  std::memcpy(&v->diffuse, &c.colour, 4);
  crVertexPtr += sizeof(StdVertex);
}

void Draw(uint32_t type, const Corner* corners, int count) {
  crBeginPrimitive(count, type);
  // With no room to write to, the shape is skipped and the primitive is not ended.
  if (!crVertexPtr) return;
  for (int i = 0; i < count; ++i) Put(corners[i]);
  crEndPrimitive(false);
}

}  // namespace

void crFillRect(float left, float right, float top, float bottom, uint32_t argb) {
  const Corner c[4] = {{left, top, argb}, {right, top, argb}, {right, bottom, argb},
                       {left, bottom, argb}};
  Draw(prim::TriangleFan, c, 4);
}

void crDrawRectOutline(float left, float right, float top, float bottom, uint32_t argb,
                       float gap) {
  // Half the width makes both ends of the line meet in the middle of the top edge: from 0 to 100,
  // the gap is 50 and both end at x = 50.
  if (gap < 0.0f) gap = (right - left) * 0.5f;
  const Corner c[6] = {{right - gap, top, argb}, {right, top, argb}, {right, bottom, argb},
                       {left, bottom, argb},     {left, top, argb},  {left + gap, top, argb}};
  Draw(prim::LineStrip, c, 6);
}

void crDrawBorder(float left, float right, float top, float bottom, float thickness,
                  uint32_t face, uint32_t light, uint32_t shade) {
  const float l = left + thickness, r = right - thickness;
  const float t = top + thickness, b = bottom - thickness;
  // The inner face comes first, then the top, right, bottom and left strips. With thickness 2, a
  // frame from 0 to 100 has its face from 2 to 98.
  const Corner fans[5][4] = {
      {{l, t, face}, {r, t, face}, {r, b, face}, {l, b, face}},
      {{left, top, shade}, {right, top, shade}, {r, t, face}, {l, t, face}},
      {{right, top, light}, {right, bottom, light}, {r, b, face}, {r, t, face}},
      {{right, bottom, light}, {left, bottom, light}, {l, b, face}, {r, b, face}},
      {{left, top, shade}, {l, t, face}, {l, b, face}, {left, bottom, shade}},
  };
  for (const auto& fan : fans) Draw(prim::TriangleFan, fan, 4);
}
