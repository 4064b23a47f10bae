// The water pass: inland water of the cells and the open sea at level 40, in up to three layers.
#include <algorithm>
#include <cmath>

#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"
#include "scenario/GameOptions.h"
#include "terrain/Grid.h"
#include "terrain/GridDraw.h"
#include "core/EngineServices.h"

using namespace d3d7;
using griddraw::PutIndex;
using griddraw::PutVertex;

namespace {

// Ground height above which the water carries no foam.
constexpr float kFoamTop = 35.0f;

// A water square of 64 by 64 world units. The distance fade is worked out at the four corners only
// and blended for the 25 vertices in between.
struct Square {
  float x0, z0;
  float fog[4];  // corners (0,0), (4,0), (0,4), (4,4)
  uint32_t fogAt(int i, int j) const {
    float fx = static_cast<float>(i) / 4.0f, fz = static_cast<float>(j) / 4.0f;
    // Blends along x on both edges and then along z: i = 2, j = 0 gives the mean of fog[0] and
    // fog[1]. The value lands in the top byte of the second vertex colour.
    float f = (1 - fz) * ((1 - fx) * fog[0] + fx * fog[1]) + fz * ((1 - fx) * fog[2] + fx * fog[3]);
    return static_cast<uint32_t>(f) << 24;
  }
};

Square MakeSquare(uint32_t entry, float level) {
  Square s;
  int column = static_cast<int>(entry & 0x7FF), row = static_cast<int>((entry >> 11) & 0x7FF);
  s.x0 = static_cast<float>(column * 64 - kGridWorldHalf);
  s.z0 = static_cast<float>(row * 64 - kGridWorldHalf);
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k selects the x side and bit 1 the z side, which is the corner order fogAt expects.
    Vec3 p = {s.x0 + 64.0f * static_cast<float>(k & 1), level, s.z0 + 64.0f * static_cast<float>(k >> 1)};
    Vec3 d;
    d.Subtract(&p, &crCameraPos);
    s.fog[k] = static_cast<float>(DistanceFade(d.Length()));
  }
  return s;
}

// One 25-vertex layer; vertex(i, j, &y, &diffuse, &u, &v) fills the per-vertex values.
template <typename F>
void DrawLayer(const Square& s, F vertex) {
  crBeginIndexedPrimitive(25, prim::TriangleList);
  // The primitive is closed even when no buffer was handed out, so begin and end stay paired.
  if (!crVertexPtr || !crIndexPtr) {
    crEndPrimitive(false);
    return;
  }
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) {
      float x = s.x0 + 16.0f * static_cast<float>(i), z = s.z0 + 16.0f * static_cast<float>(j);
      // Defaults for the callback: the texture spans the square once, from 0 to 1. A callback that
      // ignores u and v keeps them, but y and diffuse start at 0 and have to be set.
      float y = 0, u = 0.25f * static_cast<float>(i), v = 0.25f * static_cast<float>(j);
      uint32_t diffuse = 0;
      vertex(i, j, x, z, &y, &diffuse, &u, &v);
      PutVertex(x, y, z, diffuse, s.fogAt(i, j), u, v);
    }
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Vertices are numbered 5 * j + i, row by row; the wave heights use the same numbering. For
      // i = 1, j = 2 a is 11, and the two triangles are 11, 12, 17 and 11, 17, 16.
      int a = 5 * j + i;
      PutIndex(a);
      PutIndex(a + 1);
      PutIndex(a + 6);
      PutIndex(a);
      PutIndex(a + 6);
      PutIndex(a + 5);
    }
  crEndPrimitive(false);
}

void Blend(bool on, uint32_t source, uint32_t destination) {
  crSetRenderState(rs::AlphaBlendEnable, on ? 1 : 0);
  crSetBlend(source, destination);
}

}  // namespace

// Foam opacity by ground height: 0 at height 0 and below, 0 again at 35, and strongest at about
// two thirds of the way up. A height of 17.5 gives q = 0.5, e = 0 and a result of 127.
int WaterFoamAlpha(float h) {
  if (h > kFoamTop) return 0;
  if (h < 0) h = 0;
  float q = h / kFoamTop;
  float e = 2 * q - 1;
  return static_cast<int>(static_cast<float>(static_cast<int>(255 * q)) * (1 - e * e));
}

// The engine services hold the one wave formula (the table sine of both crossed terms).
float Grid::sea_height_at(float x, float z, float t) const {
  return static_cast<float>(kSeaLevel) + theEngineServices().GetWaveHeight(x, z, t);
}

Vec3 Grid::water_normal_at(float x, float z, float t) const {
  // The slopes of two crossed sine waves: w[0] and w[1] are the amplitudes, w[2] and w[3] the wave
  // numbers, w[4] and w[5] the speeds. The fixed 0.6 for y sets how far the waves tilt the normal
  // and keeps its length above zero.
  const float* w = wave_params_;
  float nx = w[0] * w[2] * std::cos(w[2] * x + w[4] * t) * std::sin(w[2] * z + w[4] * t) +
             w[1] * w[3] * std::cos(w[3] * x + w[5] * t) * std::sin(w[3] * z + w[5] * t);
  float nz = w[0] * w[2] * std::sin(w[2] * x + w[4] * t) * std::cos(w[2] * z + w[4] * t) +
             w[1] * w[3] * std::sin(w[3] * x + w[5] * t) * std::cos(w[3] * z + w[5] * t);
  Vec3 n = {nx, 0.6f, nz};
  n.Normalize();
  return n;
}

uint32_t Grid::water_glint_at(float x, float z, float y, float t, bool useWaves) const {
  if (!water_glint_) return 0;
  Vec3 n = useWaves ? water_normal_at(x, z, t) : Vec3{0, 1, 0};
  Vec3 p = {x, y, z}, d;
  d.Subtract(&p, &crCameraPos);
  d.Normalize();
  // Mirrors the view direction at the surface: d minus twice its part along the normal. The closer
  // the mirrored ray comes to the sun direction, the brighter the glint.
  float k = 2 * d.Dot(&n);
  Vec3 r = {d.x - k * n.x, d.y - k * n.y, d.z - k * n.z};
  const MapEnvironment& env = theMapEnvironment();
  float dot = r.Dot(&env.sun_dir);
  // Written as a negated comparison so that a NaN also ends here and does not reach the integer
  // casts.
  if (!(dot > 0)) return 0;
  float g = dot * dot * dot * dot * 0.65f;
  if (!(g > 0)) return 0;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    // Each colour channel of the sun is scaled and rounded on its own. With dot = 1 the factor is
    // 0.65, so a channel of 200 gives 130; with dot = 0.5 it falls to 8. The top byte of the
    // result stays 0.
    float ch = static_cast<float>((env.sun_argb >> (16 - 8 * c)) & 0xFF) * g + 0.5f;
    out |= static_cast<uint32_t>(std::min(255, static_cast<int>(ch))) << (16 - 8 * c);
  }
  return out;
}

void Grid::draw_water() {
  // Depth is tested but not written: terrain in front hides the water, while the layers of a
  // square, which share one surface, do not shut each other out.
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::FogEnable, 1);
  crTBind(-1, 0);
  crSetRenderState(rs::CullMode, cull::CW);
  crSetRenderMode(1);
  crSetTextureStageState(0, tss::TexCoordIndex, 0);
  griddraw::Filters(texfilter::Linear, texfilter::Linear, mipfilter::Linear);
  griddraw::Address(address::Wrap);
  crSetRenderState(rs::AlphaTestEnable, 0);
  griddraw::WorldIdentity();

  const MapEnvironment& env = theMapEnvironment();
  int quality = theGameOptions().water_quality;
  // Unknown settings fall back to 0, a single layer. 1 adds the moving second sea layer and the
  // foam; 2 also adds the reflection on inland water.
  if (quality < 0 || quality > 2) quality = 0;
  const bool animate = quality >= 1, reflect = quality == 2;
  const float t = theEngineServices().GetGameTime();
  // The sea texture jumps to a new offset every 1.25 seconds, and f counts the jumps.
  const int f = static_cast<int>(0.8f * t);
  float uc = 0, vc = 0, up = 0, vp = 0;
  uint32_t fadeAlpha = 0;
  if (animate) {
    // Sixteen offsets in four rows of four. At t = 8, 0.8 * t is 6.4 and f is 6, so the current
    // offset is 0.26, 0.3 and the previous one 0.13, 0.3. For f = 0 the masks turn -1 into the
    // last of the sixteen.
    uc = static_cast<float>(f & 3) * 0.13f;
    vc = static_cast<float>((f >> 2) & 3) * 0.3f;
    up = static_cast<float>((f - 1) & 3) * 0.13f;
    vp = static_cast<float>(((f - 1) >> 2) & 3) * 0.3f;
    // The previous offset is drawn over the current one and fades out, which hides the jump. w
    // falls from 1 to 0 within a step; at t = 8 it is 0.6, giving 255 * 0.6 * 1.4 = 214.
    float w = 1 - (0.8f * t - static_cast<float>(f));
    fadeAlpha = static_cast<uint32_t>(255.0f * (w * (2 - w)));
  }
  const int reflectAlpha = TruncToRange(env.daylight * 96.0f, 0, 96);
  const uint32_t far = env.far_rgb & 0xFFFFFF;
  // Each scroll covers one whole texture width in 5 seconds. Since the texture wraps, the restart
  // at the end cannot be seen.
  const float inlandScroll = std::fmod(t, 5.0f) * -0.2f, seaScroll = std::fmod(t, 5.0f) * 0.2f;

  // waves: the square's 25 wave heights, or null for flat water.
  auto foam = [&](const Square& s, float band, float scroll, const float* waves) {
    // u follows the ground height, so the foam lies along the lines of equal depth, and scroll
    // moves it across them. v is constant and selects the strip of the texture.
    crTBind(tex_sea_border_, 0);
    Blend(true, blend::SrcAlpha, blend::InvSrcAlpha);
    DrawLayer(s, [&](int i, int j, float x, float z, float* y, uint32_t* d, float* u, float* v) {
      float h = sample_height(static_cast<int>(x), static_cast<int>(z));
      if (waves) *y = waves[5 * j + i];
      *v = band;
      if (h > kFoamTop) {
        *d = 0x00FFFFFF;
        *u = 1 + scroll;
      } else {
        *d = static_cast<uint32_t>(WaterFoamAlpha(h)) << 24 | far;
        *u = std::max(h, 0.0f) / kFoamTop + scroll;
      }
    });
  };

  for (uint32_t entry : water_list_) {
    const int kind = static_cast<int>((entry >> 22) & 3);
    const float level = static_cast<float>(entry >> 24);
    Square s = MakeSquare(entry, level);
    auto flat = [level](float* y) { *y = level; };
    // With snow textures the inland water is one opaque layer, grey by daylight: 0.5 gives 128 +
    // 63 = 191. The continue skips reflection and foam.
    if (snow_textures_) {
      crTBind(tex_water_[4], 0);
      Blend(false, blend::One, blend::Zero);
      uint32_t g = 128u + static_cast<uint32_t>(TruncToRange(127.0f * env.daylight, 0, 127));
      uint32_t grey = 0xFF000000u | g << 16 | g << 8 | g;
      DrawLayer(s, [&](int, int, float, float, float* y, uint32_t* d, float*, float*) {
        flat(y);
        *d = grey;
      });
      continue;
    }
    crTBind(tex_water_[kind], 0);
    Blend(true, blend::SrcAlpha, blend::InvSrcAlpha);
    // Kind 3 is drawn denser, with an opacity of 160 against 128 for the others.
    uint32_t base = (kind == 3 ? 0xA0000000u : 0x80000000u) | far;
    DrawLayer(s, [&](int, int, float, float, float* y, uint32_t* d, float*, float*) {
      flat(y);
      *d = base;
    });
    if (reflect && reflectAlpha > 0) {
      crTBind(tex_sea_env_, 0);
      Blend(true, blend::SrcAlpha, blend::InvSrcAlpha);
      uint32_t c = static_cast<uint32_t>(reflectAlpha) << 24 | far;
      DrawLayer(s, [&](int, int, float x, float z, float* y, uint32_t* d, float* u, float* v) {
        flat(y);
        *d = c;
        // The reflection is looked up by the view direction alone. The components lie between -1
        // and 1, so u and v stay between 0.05 and 0.95, clear of the wrapped texture edge.
        Vec3 p = {x, level, z}, dir;
        dir.Subtract(&p, &crCameraPos);
        dir.Normalize();
        *u = 0.5f - 0.45f * dir.x;
        *v = 0.5f - 0.45f * dir.z;
      });
    }
    // Kinds 0 to 2 each have their own strip of the border texture, a quarter apart: kind 2 uses v
    // = 0.5. Kind 3 gets no foam.
    if (animate && kind <= 2) {
      const float band = static_cast<float>(kind) * 0.25f;
      crTBind(tex_sea_border_, 0);
      Blend(true, blend::SrcAlpha, blend::InvSrcAlpha);
      DrawLayer(s, [&](int, int, float x, float z, float* y, uint32_t* d, float* u, float* v) {
        flat(y);
        float h = sample_height(static_cast<int>(x), static_cast<int>(z));
        *v = band;
        if (h > kFoamTop) {
          *d = 0x00FFFFFF;
          *u = 1 + inlandScroll;
        } else {
          *d = static_cast<uint32_t>(WaterFoamAlpha(h)) << 24 | far;
          *u = std::max(h, 0.0f) / kFoamTop + inlandScroll;
        }
      });
    }
  }

  for (uint32_t entry : sea_list_) {
    Square s = MakeSquare(entry, static_cast<float>(kSeaLevel));
    // The wave heights once per square: every layer lies on the same surface.
    float waves[25];
    theEngineServices().GetWaveHeights(s.x0, s.z0, 16.0f, 5, t, waves);
    for (float& h : waves) h += static_cast<float>(kSeaLevel);
    auto wave = [&](int i, int j, float* y) { *y = waves[5 * j + i]; };
    crTBind(tex_water_[0], 0);
    // The first sea layer is opaque and replaces what lies behind it, so it has to come before the
    // fading layer and the foam.
    Blend(false, blend::One, blend::Zero);
    DrawLayer(s, [&](int i, int j, float, float, float* y, uint32_t* d, float* u, float* v) {
      wave(i, j, y);
      *d = 0xFF000000u | far;
      *u += uc;
      *v += vc;
    });
    if (!animate) continue;
    Blend(true, blend::SrcAlpha, blend::InvSrcAlpha);
    DrawLayer(s, [&](int i, int j, float, float, float* y, uint32_t* d, float* u, float* v) {
      wave(i, j, y);
      *d = fadeAlpha << 24 | far;
      *u += up;
      *v += vp;
    });
    // Foam only where the square has a cell whose ground rises above 0 somewhere.
    unsigned gx = (entry & 0x7FF) * 8, gy = ((entry >> 11) & 0x7FF) * 8;
    const GridCell* cell = get_cell(gx, gy);
    if (cell && !(cell->flags & kCellNoTerrain)) foam(s, 0.0f, seaScroll, waves);
  }

  crSetRenderState(rs::FogEnable, 0);
  crSetColorOp(top::Disable, 0, 0, 1);
  crSetAlphaOp(top::Disable, 0, 0, 1);
  // Depth writes are still off on return; a later pass that needs them has to switch them on.
  crSetRenderState(rs::ZWriteEnable, 0);
}
