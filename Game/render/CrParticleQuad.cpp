// The textured quads of the particle system: faded with camera distance and queued as deferred
// batches, each turned its own way towards the camera.
#include <cmath>
#include <cstring>

#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "services/NumberUtils.h"
#include "services/Quat.h"

using namespace d3d7;

// Quads farther away than crFadeRange fade out completely; crFadeScale turns a distance into an
// index of crFadeTable.
float crFadeRange = 0.0f;
float crFadeScale = 0.0f;

namespace {

// u and v are half the quad's edges, so the first corner is v - u and the third u - v. Corners are
// relative to the centre, and the world matrix supplies position and spin. That matrix stays
// changed afterwards.
void Emit(const Vec3* pos, const Vec3& u, const Vec3& v, TextureSlot texture, uint32_t colour,
          uint32_t srcBlend, uint32_t destBlend, uint32_t cullMode, const Quat* spin) {
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crTranslate(pos);
  if (spin) crRotate(spin);
  crBeginDeferred(srcBlend, destBlend, prim::TriangleFan, texture, cullMode);
  if (!crVertexPtr) return;
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    StdVertex s;
    s.x = corners[i][0] * u.x + corners[i][1] * v.x;
    s.y = corners[i][0] * u.y + corners[i][1] * v.y;
    s.z = corners[i][0] * u.z + corners[i][1] * v.z;
    s.diffuse = colour;
    s.specular = 0xFF000000u;
    s.u = uv[i][0];
    s.v = uv[i][1];
    std::memcpy(crVertexPtr, &s, sizeof s);
    crVertexPtr += sizeof s;
  }
  crEndDeferred();
}

// The faded-out quad along the forward axis is not drawn.
bool AlongForward(const Vec3* dir, const Vec3& forward) {
  Vec3 d = *dir;
  d.Normalize();
  // True within about 2.6 degrees of the axis, in either direction. There the cross products with
  // the forward axis nearly vanish and give no usable width.
  return std::fabs(d.Dot(&forward)) > 0.999f;
}

}  // namespace

// Returns the faded colour, or 0 when nothing would be visible, which the callers take as the sign
// to skip the quad.
uint32_t crFadeQuadColor(const Vec3* pos, uint32_t argb, uint32_t srcBlend) {
  Vec3 d;
  d.Subtract(pos, &crCameraPos);
  const float dist = d.Length();
  uint32_t f = 0;
  if (dist <= crFadeRange) {
    // With a range of 64 and a scale of 4, distance 10 reads entry 40, and distance 64 gives 256,
    // which is clamped to 255.
    int index = int(dist * crFadeScale);
    if (index < 0) index = 0;
    if (index > 255) index = 255;
    f = crFadeTable[index];
  }
  // With source-alpha blending the fade caps the alpha instead of multiplying it: at a fade of
  // 120, alpha 200 becomes 120 and alpha 80 stays. Other blends darken the colour channels and
  // keep the alpha.
  if (srcBlend == blend::SrcAlpha) {
    uint32_t a = argb >> 24;
    if (f < a) a = f;
    return a == 0 ? 0 : (argb & 0xFFFFFFu) | a << 24;
  }
  const uint32_t r = ((argb >> 16 & 0xFF) * f) >> 8, g = ((argb >> 8 & 0xFF) * f) >> 8,
                 b = ((argb & 0xFF) * f) >> 8;
  if ((r | g | b) == 0) return 0;
  return (argb & 0xFF000000u) | r << 16 | g << 8 | b;
}

// Spans the quad with two axes perpendicular to dir, so it faces along dir. It is drawn without
// culling and shows from both sides.
void crDrawQuadAcross(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                      const Vec3* dir, uint32_t srcBlend, uint32_t destBlend) {
  const uint32_t colour = crFadeQuadColor(pos, argb, srcBlend);
  if (!colour) return;
  Vec3 d = *dir;
  d.Normalize();
  Vec3 s;
  // For a nearly vertical direction the horizontal perpendicular (-z, 0, x) all but vanishes, so
  // the X axis stands in.
  if (std::fabs(d.x) < 0.1f && std::fabs(d.z) < 0.1f)
    s.Set(1, 0, 0);
  else
    s.Set(-d.z, 0, d.x);
  Vec3 u, v;
  u.Scale(&s, a * 0.5f);
  v.Cross(&s, &d)->Scale(&v, b * 0.5f);
  Emit(pos, u, v, texture, colour, srcBlend, destBlend, cull::None, nullptr);
}

void crDrawQuadAlong(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                     const Vec3* dir, uint32_t srcBlend, uint32_t destBlend) {
  Vec3 up, right, forward;
  crGetCameraAxes(&up, &right, &forward);
  if (AlongForward(dir, forward)) return;
  const uint32_t colour = crFadeQuadColor(pos, argb, srcBlend);
  if (!colour) return;
  Vec3 d = *dir;
  d.Normalize();
  Vec3 u, v;
  u.Scale(&d, a * 0.5f);
  // The cross product isn't normalised. With a unit forward axis, the width shrinks as dir turns
  // towards the view: at 30 degrees it is half of b.
  v.Cross(&forward, &d)->Scale(&v, b * 0.5f);
  Emit(pos, u, v, texture, colour, srcBlend, destBlend, cull::CCW, nullptr);
}

void crDrawQuadAlongScreen(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                           const Vec3* dir, uint32_t srcBlend, uint32_t destBlend) {
  Vec3 up, right, forward;
  crGetCameraAxes(&up, &right, &forward);
  if (AlongForward(dir, forward)) return;
  const uint32_t colour = crFadeQuadColor(pos, argb, srcBlend);
  if (!colour) return;
  Vec3 d = *dir, along;
  along.Scale(&forward, d.Dot(&forward));
  // Removing the part along the forward axis flattens dir onto the screen plane, and normalising
  // restores the full length. With forward (0, 0, 1), direction (0.6, 0, 0.8) becomes (1, 0, 0).
  // The AlongForward test above keeps the remainder from being near zero.
  d.Subtract(&d, &along)->Normalize();
  Vec3 u, v;
  u.Scale(&d, a * 0.5f);
  v.Cross(&d, &forward)->Scale(&v, b * 0.5f);
  Emit(pos, u, v, texture, colour, srcBlend, destBlend, cull::CCW, nullptr);
}

void crDrawQuadUpright(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                       uint32_t srcBlend, uint32_t destBlend) {
  const uint32_t colour = crFadeQuadColor(pos, argb, srcBlend);
  if (!colour) return;
  const Vec3 yAxis = {0, 1, 0};
  Vec3 toQuad, side;
  toQuad.Subtract(pos, &crCameraPos);
  side.Cross(&yAxis, &toQuad);
  // The length equals the horizontal distance to the camera. Straight above or below it there is
  // no sideways direction, so the camera's right axis is used.
  if (side.Length() < 0.01f) {
    Vec3 up, forward;
    crGetCameraAxes(&up, &side, &forward);
  } else {
    side.Normalize();
  }
  Vec3 u, v;
  u.Scale(&yAxis, a * 0.5f);
  v.Scale(&side, b * 0.5f);
  Emit(pos, u, v, texture, colour, srcBlend, destBlend, cull::CCW, nullptr);
}

void crDrawQuadFacing(const Vec3* pos, float a, float b, TextureSlot texture, uint32_t argb,
                      float angle, uint32_t srcBlend, uint32_t destBlend) {
  const uint32_t colour = crFadeQuadColor(pos, argb, srcBlend);
  if (!colour) return;
  Vec3 up, right, forward;
  crGetCameraAxes(&up, &right, &forward);
  // A quaternion takes half the rotation angle, hence the final 0.5. An angle of 1.6 gives index
  // 130, and the cosine is read a quarter of the table further on, at 386. The mask wraps negative
  // and large angles.
  const int index = TruncWrap(angle * 1024.0f / (2.0f * float(M_PI)) * 0.5f);
  const float s = crSinTable[index & 1023], c = crSinTable[(index + 256) & 1023];
  Quat spin;
  spin.SetScaledAxis(&forward, s, c);
  Vec3 u, v;
  u.Scale(&up, a * 0.5f);
  v.Scale(&right, b * 0.5f);
  Emit(pos, u, v, texture, colour, srcBlend, destBlend, cull::None, &spin);
}
