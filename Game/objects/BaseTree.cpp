/*
 * Builds a tree's geometry anew for each draw: n upright fins around an axis and a cap of n
 * triangles. DrawTree turns the camera vector into an angle relative to the tree's facing and
 * writes three rings of n vertices and three axis points. DrawOrder then sorts the primitives from
 * far to near, and PutPrimitive writes their indices, relying on exactly that vertex layout. The
 * vertex and index pointers are shared and move on with each write, so they are used only between
 * the begin and end calls.
 */
#include "objects/BaseTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/EngineServices.h"
#include "objects/DirectionTables.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrVertexBuffer.h"
#include "render/MapEnvironment.h"
#include "render/TransparentObject.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr int kMinFins = 3, kMaxFins = 16;
constexpr uint32_t kSnowColour = 0xAAAAFFu;
// Bit i set: fin i takes the right half of the texture.
constexpr uint32_t kFinHalves = 0x5EA376BDu;

// A full turn is 1024 table steps, so a quarter turn gives 256.
int SinIndex(float angle) { return static_cast<int>(angle * 1024.0f / kTwoPi); }
float TableSin(int index) { return crSinTable[index & 1023]; }
// The cosine is the sine a quarter turn further on; the mask wraps any index into the table.
float TableCos(int index) { return crSinTable[(index + 256) & 1023]; }

void PutVertex(float x, float y, float z, uint32_t colour, uint32_t fog, float u, float v) {
  const StdVertex vertex = {x, y, z, colour, fog, u, v};
  std::memcpy(crVertexPtr, &vertex, sizeof vertex);
  crVertexPtr += sizeof vertex;
}

void PutTriangle(int a, int b, int c) {
  *crIndexPtr++ = static_cast<uint16_t>(a);
  *crIndexPtr++ = static_cast<uint16_t>(b);
  *crIndexPtr++ = static_cast<uint16_t>(c);
}

// Primitive k of a tree of n fins: a fin of two triangles, or a cap triangle.
void PutPrimitive(int k, int n) {
  // Vertices 0 to n-1 are the foot ring, n to 2n-1 the top ring, 2n to 3n-1 the cap ring; 3n is
  // the axis top, 3n+1 the axis foot and 3n+2 the cap centre. A change to the order of writing in
  // DrawTree must be made here too.
  const int j = k / 2;
  if (k % 2 == 0) {
    PutTriangle(3 * n, 3 * n + 1, j);
    PutTriangle(n + j, 3 * n, j);
  } else {
    // The modulo closes the cap: with 8 fins, triangle 7 joins ring points 7 and 0.
    PutTriangle(2 * n + j, 2 * n + (j + 1) % n, 3 * n + 2);
  }
}

}  // namespace

BaseTree::~BaseTree() = default;

uint32_t BaseTree::TreeColour() const {
  const TreeData& tree = tmpl->tree;
  const bool snow = theGrid && theGrid->get_snow_textures();
  uint32_t rgb = kSnowColour;
  if (tree.tint_count > 0 && !snow)
    rgb = tree.tint[(props.id * 11u) % static_cast<uint32_t>(std::min(tree.tint_count, kTemplateTints))];
  // Daylight -1 gives 0, an opaque black; 1 gives the full colour, and anything brighter stops at
  // 255 per channel.
  const float k = (theMapEnvironment().daylight + 1.0f) / 2.0f;
  uint32_t out = 0xFF000000u;
  if (k > 0.0f)
    for (int shift = 0; shift < 24; shift += 8) {
      const float part = static_cast<float>((rgb >> shift) & 0xFF) * k + 0.5f;
      out |= static_cast<uint32_t>(std::min(255.0f, part)) << shift;
    }
  return out;
}

int BaseTree::DrawOrder(float a, int n, int order[]) {
  const int m = 2 * n;
  // The circle has 2n steps, fins on the even and caps on the odd ones. Adding n starts opposite
  // the viewer. For n = 4 and a = 0 the order is 4, 5, 3, 6, 2, 7, 1, 0, then caps 7 and 1 again.
  const int first = (static_cast<int>(a * static_cast<float>(m) / kTwoPi + 0.5f) + n) % m;
  int count = 0;
  order[count++] = first;
  for (int b = 1; b <= n - 2; ++b) {
    order[count++] = (first + b) % m;
    order[count++] = (first + m - b) % m;
  }
  const int last[3] = {(first + n - 1) % m, (first + n + 1) % m, (first + n) % m};
  for (int k : last) order[count++] = k;
  // The caps among the last three again, over the fins drawn beside them.
  for (int k : last)
    if (k % 2 == 1) order[count++] = k;
  return count;
}

void BaseTree::DrawTree(const TransparentObject* record) {
  if (!tmpl || !record) return;
  const TreeData& tree = tmpl->tree;
  const int n = TruncToInt(tree.segments);  // the template file's number
  // The upper limit also keeps ring and order within their arrays.
  if (n < kMinFins || n > kMaxFins) return;

  float a = std::atan2(record->camera.z, record->camera.x);
  if (a < 0.0f) a += kTwoPi;
  // fmod keeps the sign of its argument, so a full turn is added before it.
  a = std::fmod(a - theDirectionAngles()[props.direction & 7] + kTwoPi, kTwoPi);

  const bool snow = theGrid && theGrid->get_snow_textures();
  crTBind(tree.textures[snow ? 1 : 0], 0);
  const uint32_t colour = TreeColour();
  // Bits 3 to 10 of the flags land in the top byte; the low three bits are dropped.
  const uint32_t fog = (record->flags & ~7u) << 21;

  crBeginIndexedPrimitive(3 * n + 3, d3d7::prim::TriangleList);
  if (!crVertexPtr || !crIndexPtr) return;

  const uint32_t id = props.id;
  // The id picks height and width separately, so they vary apart: id 5 takes factor_a[15] and
  // factor_b[3].
  const float V = tree.factor_a[(id * 3u) & 15u], W = tree.factor_b[(id * 7u) & 15u];
  const float H = V * tree.tree_height, Hc = V * tree.cap_centre_height, Hr = V * tree.cap_height;
  const float Rx = W * tree.fin_width_x / 2.0f, Rz = W * tree.fin_width_z / 2.0f;

  const float wind = theGameStateStruct().get_current_weather()->windStrength;
  const float A = tree.sway * wind * 0.1f;
  const int P = SwayPhase();
  const float phase = std::fmod(2.0f * theEngineServices().GetGameTime() + static_cast<float>(P), kTwoPi);

  struct Ring {
    float x, z, s, c, ws, wc;
  } ring[kMaxFins];
  for (int i = 0; i < n; ++i) {
    Ring& r = ring[i];
    const int t = SinIndex(static_cast<float>(i) * kTwoPi / static_cast<float>(n));
    r.s = TableSin(t);
    r.c = TableCos(t);
    // Neighbouring fins are one radian apart in the sway, so the ring does not shift as one block.
    const int w = SinIndex(static_cast<float>(i + P) + phase);
    r.ws = A * TableSin(w);
    r.wc = A * TableCos(w);
    r.x = Rx * r.c;
    r.z = Rz * r.s;
  }
  // The outer edge lies at u 0 or 0.5 and the axis at 0.25, so a fin shows one half of the picture
  // on the texture's left side. The cap lies around 0.75.
  auto halfU = [](int i) { return (kFinHalves >> i) & 1u ? 0.5f : 0.0f; };
  for (int i = 0; i < n; ++i)
    PutVertex(ring[i].x + ring[i].ws, 0.0f, ring[i].z + ring[i].wc, colour, fog, halfU(i), 1.0f);
  for (int i = 0; i < n; ++i)
    PutVertex(ring[i].x - ring[i].ws / 2.0f, H, ring[i].z - ring[i].wc / 2.0f, colour, fog, halfU(i), 0.0f);
  for (int i = 0; i < n; ++i)
    PutVertex(ring[i].x + 0.3f * ring[i].ws, Hr, ring[i].z + 0.3f * ring[i].wc, colour, fog,
              0.75f + ring[i].c / 4.0f, (ring[i].s + 1.0f) / 2.0f);
  // The axis points get no sway, so the fins bend around a fixed line.
  PutVertex(0.0f, H, 0.0f, colour, fog, 0.25f, 0.0f);
  PutVertex(0.0f, 0.0f, 0.0f, colour, fog, 0.25f, 1.0f);
  PutVertex(0.0f, Hc, 0.0f, colour, fog, 0.75f, 0.5f);

  // 2n primitives and at most two caps drawn again.
  int order[2 * kMaxFins + 2];
  const int count = DrawOrder(a, n, order);
  for (int k = 0; k < count; ++k) PutPrimitive(order[k], n);
  crEndPrimitive(false);
}
