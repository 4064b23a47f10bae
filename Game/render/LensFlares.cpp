/*
 * Measures how freely the sun can be seen and draws a line of glowing sprites across the view from
 * it. LoadLensFlares fills one shared record with five textures and a sprite table parsed from
 * text; until it has run, the count is 0 and nothing is drawn. DrawLensFlares casts rays toward
 * the sun, multiplies the terrain, object and sun cover factors, and passes the product to
 * DrawLensFlare, which places, sizes and colours each sprite.
 */
#include "render/LensFlares.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/CrTextureCache.h"
#include "render/MapEnvironment.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

struct LensFlares {
  TextureSlot textures[5] = {-1, -1, -1, -1, -1};
  LensFlareElement table[kLensFlareMax] = {};
  int count = 0;
  int enabled = 1;
};

LensFlares& LF() {
  static LensFlares f;
  return f;
}

// Appends one vertex and moves the shared write pointer on, so it may run only between
// crBeginPrimitive and crEndPrimitive, with crVertexPtr not null.
void Put(const Vec3& p, uint32_t diffuse, float u, float v) {
  StdVertex s{p.x, p.y, p.z, diffuse, 0xFF000000u, u, v};
  std::memcpy(crVertexPtr, &s, sizeof s);
  crVertexPtr += sizeof s;
}

}  // namespace

void UnpackRGB(uint32_t colour, int out[3]) {
  out[0] = int((colour >> 16) & 0xFF);
  out[1] = int((colour >> 8) & 0xFF);
  out[2] = int(colour & 0xFF);
}

// Takes one element per line and skips lines that don't start with four integers. The line "2 50
// 20 100" gives texture 2, position 0.5, size 0.2 and full white.
int ParseLensFlareText(const char* text, LensFlareElement* table, int count) {
  if (!text) return count;
  const char* p = text;
  while (*p && count < kLensFlareMax) {
    const char* end = std::strchr(p, '\n');
    std::string line = end ? std::string(p, size_t(end - p)) : std::string(p);
    p = end ? end + 1 : p + line.size();
    int tex, pos, size, bright;
    if (std::sscanf(line.c_str(), "%d %d %d %d", &tex, &pos, &size, &bright) != 4) continue;
    // A negative index would read before the five textures: it selects the first.
    tex = std::clamp(tex, 0, 4);
    LensFlareElement& e = table[count++];
    e.texture = uint8_t(tex);
    e.position = float(pos) / 100.0f;
    e.size = float(size) / 100.0f;
    uint32_t g = 0;
    // Rounds percent to a byte: 50 gives 128, so the colour is 0xFF808080. Zero or less gives
    // black, which DrawLensFlare skips.
    if (bright > 0) g = uint32_t(std::min(255.0, std::trunc(255.0 * bright / 100.0 + 0.5)));
    e.colour = 0xFF000000u | g << 16 | g << 8 | g;
  }
  return count;
}

void LoadLensFlares() {
  LensFlares& f = LF();
  static const char* const kNames[5] = {"autosec", "mansec", "glow", "rays", "halfring"};
  for (int i = 0; i < 5; ++i) f.textures[i] = crTGet("data\\textures\\lensflare", kNames[i], 1);
  // Cleared before the read, so a missing definition leaves no flares instead of the earlier ones.
  f.count = 0;
  std::vector<uint8_t> data;
  if (!theFileLibrary().ReadWholeFile("data\\textures\\lensflare\\def", &data)) return;
  std::string text(data.begin(), data.end());
  f.count = ParseLensFlareText(text.c_str(), f.table, 0);
}

void ReleaseLensFlares() {}

void SetLensFlaresEnabled(int flag) { LF().enabled = flag; }

int GetLensFlareCount() { return LF().count; }

const LensFlareElement* GetLensFlareTable() { return LF().table; }

// The centre and two outer hits give 1 - 6 / 12 = 0.5; nine hits give 0.
float LensFlareCover(const bool hits[9]) {
  int n = 0;
  for (int i = 0; i < 8; ++i) n += hits[i] ? 1 : 0;
  n += hits[8] ? 4 : 0;
  return 1.0f - float(n) / 12.0f;
}

void DrawLensFlares() {
  if (!LF().enabled) return;
  const MapEnvironment& env = theMapEnvironment();
  Vec3 up, right, forward;
  crGetCameraAxes(&up, &right, &forward);
  const Vec3 C = {crCameraPos.x, crCameraPos.y + 1.0f, crCameraPos.z};
  Vec3 S, U, R;
  S.Scale(&env.sun_dir, 100.0f);
  U.Scale(&up, 3.0f);
  R.Scale(&right, 3.0f);
  // About 1 / sqrt(2), which puts the diagonal samples on the same circle of radius 3 as the other
  // four.
  const float h = 0.7071f;
  const Vec3 offsets[9] = {U,
                           R,
                           {-U.x, -U.y, -U.z},
                           {-R.x, -R.y, -R.z},
                           {h * (U.x + R.x), h * (U.y + R.y), h * (U.z + R.z)},
                           {h * (R.x - U.x), h * (R.y - U.y), h * (R.z - U.z)},
                           {-h * (U.x + R.x), -h * (U.y + R.y), -h * (U.z + R.z)},
                           {h * (U.x - R.x), h * (U.y - R.y), h * (U.z - R.z)},
                           {0, 0, 0}};
  // Without a grid these stay at 1, and the flare is drawn at full strength.
  float t = 1.0f, o = 1.0f, c = 1.0f;
  if (theGrid) {
    bool terrain[9], objects[9];
    GameStateStruct& gs = theGameStateStruct();
    const int viewMode = gs.viewMode;
    gs.viewMode = 1;  // every object covers the sun, seen or not
    for (int i = 0; i < 9; ++i) {
      Vec3 from, to, hit;
      from.Add(&C, &offsets[i]);
      to.Add(&from, &S);
      terrain[i] = theGrid->intersect_segment(&from, &to, &hit, 1.0f, nullptr) != 0;
      float dist;
      objects[i] = theGrid->pick_object(&from, &to, &dist, 0, nullptr, 0) != nullptr;
    }
    // The view mode is shared game state, so any new way out of the loop must put it back too.
    gs.viewMode = viewMode;
    t = LensFlareCover(terrain);
    o = LensFlareCover(objects);
    const float w = theGrid->get_sun_cover();
    c = w > 1.0f ? 0.0f : 1.0f - w;
  }
  DrawLensFlare(&env.sun_dir, c * o * t);
}

void DrawLensFlare(const Vec3* sunDir, float intensity) {
  LensFlares& f = LF();
  if (f.count == 0 || sunDir->y < 0.0f) return;
  Vec3 up, right, F;
  crGetCameraAxes(&up, &right, &F);
  const float facing = F.Dot(sunDir);
  float s = facing * intensity;
  // The sun beside or behind the camera has no point on the plane in front of it.
  if (s < 0.0f || facing <= 0.0f) return;
  s = std::min(s, 3.0f);
  const Vec3 C = crCameraPos;
  Vec3 A, B, X, n, m, tmp;
  A.Add(&C, tmp.Scale(&F, 4.0f));
  // Dividing by facing puts B on the plane 4 units ahead of the camera: at facing 0.5 the sun
  // direction is stretched to 8, of which 4 lie along F.
  B.Add(&C, tmp.Scale(sunDir, 4.0f / facing));
  X.Subtract(&A, &B);
  // Doubled so that position 0.5 lands on A, the view centre, and 1 on the sun's point mirrored
  // through it.
  X.Scale(&X, 2.0f);
  // Looking straight into the sun leaves no axis: the right axis stands in.
  if (X.Length() > 1e-6f)
    n.Divide(&X, X.Length());
  else
    n = right;
  m.Cross(&n, &F);

  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::ZEnable, zbuf::False);
  crSetBlend(blend::One, blend::One);
  // Fades the flare toward the horizon. It comes after the cap, so at a height of 0.5 s is at most
  // 1.5.
  s *= sunDir->y;

  for (int i = 0; i < f.count; ++i) {
    const LensFlareElement& e = f.table[i];
    float size = e.size;
    // The last element also grows with brightness: at s = 0.5 it is 1.5 times its table size.
    if (i == f.count - 1) size *= 3.0f * s;
    Vec3 a, b, P;
    a.Scale(&n, size);
    b.Scale(&m, size);
    P.Add(&B, tmp.Scale(&X, e.position));
    int rgb[3];
    UnpackRGB(e.colour, rgb);
    uint32_t colour = 0xFF000000u;
    for (int k = 0; k < 3; ++k)
      colour |= uint32_t(std::min(255.0f, std::floor(float(rgb[k]) * s + 0.5f))) << (16 - 8 * k);
    // With additive blending black adds nothing, so the draw is saved.
    if ((colour & 0xFFFFFFu) == 0) continue;
    crTBind(f.textures[std::min<int>(e.texture, 4)], 0);
    crBeginPrimitive(4, prim::TriangleFan);
    if (crVertexPtr) {
      Vec3 v;
      Put(*v.Add(&P, &a)->AddAssign(&b), colour, 0, 0);
      Put(*v.Subtract(&P, &a)->AddAssign(&b), colour, 1, 0);
      Put(*v.Subtract(&P, &a)->Subtract(&v, &b), colour, 1, 1);
      Put(*v.Add(&P, &a)->Subtract(&v, &b), colour, 0, 1);
    }
    crEndPrimitive(false);
  }
}
