/*
 * Queues blended meshes and self-drawing owners in one shared list and draws them in order of
 * distance. Callers add an entry and fill it in; drawing sorts an array of positions, so the
 * entries themselves stay where they were queued. Each mesh is then sent through the shared vertex
 * and index pointers, with colours computed per vertex from the entry's level and fog bits.
 * Drawing does not empty the list: it keeps its entries until it is cleared.
 */
#include "render/TransparentObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "objects/BaseTree.h"
#include "objects/Entity.h"
#include "platform/d3d7/D3d7Types.h"
#include "render/ConstMesh.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"

using namespace d3d7;

namespace {

struct TransparentList {
  // Plain blocks that grow by 64: an entry pointer handed out stays valid only until the next add.
  TransparentObject* entries = nullptr;
  int* order = nullptr;
  int count = 0;
  int capacity = 0;
  int orderCapacity = 0;
  ~TransparentList() {
    std::free(entries);
    std::free(order);
  }
};

TransparentList& L() {
  static TransparentList l;
  return l;
}

// Adds 64 zeroed elements by copying into a new block. On failure the old block and capacity stay
// untouched, so the list remains usable. The raw memory copy means T must be trivially copyable.
template <typename T>
bool Grow(T** block, int* capacity) {
  int next = *capacity + 64;
  T* fresh = static_cast<T*>(std::malloc(sizeof(T) * size_t(next)));
  if (!fresh) return false;
  if (*block) std::memcpy(static_cast<void*>(fresh), *block, sizeof(T) * size_t(*capacity));
  std::memset(static_cast<void*>(fresh + *capacity), 0, sizeof(T) * 64);
  std::free(*block);
  *block = fresh;
  *capacity = next;
  return true;
}

// ONE/ONE blending ignores source alpha, so such materials have to be faded through their colour
// instead. An entry without a material does not count as additive.
bool IsAdditive(const MeshMaterial* m) {
  return m && m->src_blend[MESH_BLEND_MAIN] == blend::One && m->dst_blend[MESH_BLEND_MAIN] == blend::One;
}

// The corners of triangle t in the entry's triangle mode: one or two index triples.
int Corners(int mode, const MeshTriangle& tri, uint32_t out[6]) {
  const uint32_t a = tri.index[0], b = tri.index[1], c = tri.index[2];
  switch (mode) {
    case TRANSP_TRI_BOTH:
      // The second triple swaps b and c, which reverses the winding, so one of the two copies
      // survives culling from either side.
      out[0] = a, out[1] = b, out[2] = c, out[3] = a, out[4] = c, out[5] = b;
      return 6;
    case TRANSP_TRI_STORED:
      out[0] = a, out[1] = b, out[2] = c;
      return 3;
    case TRANSP_TRI_REVERSED:
      out[0] = a, out[1] = c, out[2] = b;
      return 3;
    default:
      return 0;
  }
}

void PutVertex(const TransparentObject* t, int i) {
  const MeshVertex& mv = t->mesh->vertex(i);
  StdVertex v;
  v.x = mv.x;
  v.y = mv.y;
  v.z = mv.z;
  TransparentVertexColours(t, i, &v.diffuse, &v.specular);
  v.u = mv.u;
  v.v = mv.v;
  if (t->flags & TRANSP_SCROLL) {
    v.u += t->offset[0];
    v.v += t->offset[1];
  }
  std::memcpy(crVertexPtr, &v, sizeof v);
  crVertexPtr += sizeof v;
}

// Indexed when the mesh fits the buffer and the index array, else in pieces of whole triangles.
void DrawEntryMesh(const TransparentObject* t) {
  const ConstMesh* mesh = t->mesh;
  const int mode = t->triangle_mode();
  const int vertices = mesh->vertex_count(), triangles = mesh->triangle_count();
  const int perTriangle = mode == TRANSP_TRI_BOTH ? 6 : mode == TRANSP_TRI_NONE ? 0 : 3;
  // At most 3000 vertices go into one batch, even when the buffer holds more; this also keeps
  // every index within 16 bits.
  const int capacity = std::min(3000, crGetVertexBufferCapacity(crGetVertexBuffer()));
  if (capacity <= 0 || vertices == 0 || perTriangle == 0) return;
  uint32_t corners[6];
  if (vertices <= capacity && triangles * perTriangle <= CR_INDEX_CAPACITY) {
    crBeginIndexedPrimitive(vertices, prim::TriangleList);
    if (!crVertexPtr) return;
    for (int i = 0; i < vertices; ++i) PutVertex(t, i);
    for (int k = 0; k < triangles && crIndexPtr; ++k) {
      int n = Corners(mode, mesh->triangle(k), corners);
      for (int c = 0; c < n; ++c) *crIndexPtr++ = uint16_t(corners[c]);
    }
    crEndPrimitive(false);
    return;
  }
  // Without indices each corner is a full vertex: a capacity of 3000 gives 1000 triangles per
  // batch, or 500 when both sides are drawn.
  const int perBatch = capacity / perTriangle;
  for (int first = 0; first < triangles && perBatch > 0; first += perBatch) {
    const int last = std::min(triangles, first + perBatch);
    crBeginPrimitive((last - first) * perTriangle, prim::TriangleList);
    if (!crVertexPtr) return;
    for (int k = first; k < last; ++k) {
      int n = Corners(mode, mesh->triangle(k), corners);
      for (int c = 0; c < n; ++c) PutVertex(t, int(corners[c]));
    }
    crEndPrimitive(false);
  }
}

}  // namespace

TransparentObject* AddTransparentObject() {
  TransparentList& l = L();
  if (l.count >= l.capacity && !Grow(&l.entries, &l.capacity)) return nullptr;
  if (l.count >= l.orderCapacity && !Grow(&l.order, &l.orderCapacity)) return nullptr;
  // The first count elements of order must remain a permutation of 0 to count - 1; appending the
  // new position keeps that true even after an earlier sort.
  l.order[l.count] = l.count;
  return &l.entries[l.count++];
}

// Keeps both blocks and their contents for reuse, which is why a new entry can still hold the
// fields of an earlier one.
void ClearTransparentObjects() { L().count = 0; }

int GetTransparentObjectCount() { return L().count; }

TransparentObject* GetTransparentObject(int i) {
  TransparentList& l = L();
  return i >= 0 && i < l.count ? &l.entries[i] : nullptr;
}

const int* GetTransparentObjectOrder() { return L().order; }

void TransparentVertexColours(const TransparentObject* t, int i, uint32_t* diffuse, uint32_t* specular) {
  const uint32_t level = t->level();
  if (IsAdditive(t->material)) {
    // Brightness replaces alpha here: level 128 without vertex colours gives 0xFF808080, and a
    // vertex colour of 0x00FF8000 becomes 0xFF804000.
    const float f = float(level) / 255.0f;
    if (!t->colours) {
      uint32_t g = f > 0.0f ? uint32_t(std::lround(255.0f * f)) : 0u;
      *diffuse = 0xFF000000u | g << 16 | g << 8 | g;
    } else {
      uint32_t c = t->colours[i], out = 0xFF000000u;
      for (int s = 0; s < 24; s += 8) {
        long v = std::lround(float((c >> s) & 0xFF) * f);
        out |= uint32_t(std::clamp(v, 0L, 255L)) << s;
      }
      *diffuse = out;
    }
    *specular = 0xFF000000u;
    return;
  }
  // Here the level becomes the diffuse alpha and the vertex colour stays unscaled: level 128
  // without vertex colours gives 0x80FFFFFF.
  const uint32_t rgb = t->colours ? (t->colours[i] & 0xFFFFFFu) : 0xFFFFFFu;
  *diffuse = level << 24 | rgb;
  *specular = t->fog() << 24;
}

void DrawTransparentObjects() {
  TransparentList& l = L();
  if (l.count == 0) return;
  // This pointer is used for the whole pass, so nothing drawn below may queue another entry:
  // growing the list would free the block under it.
  TransparentObject* entries = l.entries;
  // Compares squared distances, which order the same way as real ones. Entries at equal distance
  // come out in no fixed order, as std::sort is not stable.
  std::sort(l.order, l.order + l.count,
            [entries](int a, int b) { return entries[a].distance > entries[b].distance; });

  Matrix4 projection;
  // The projection matrix held here is loaded back after the loop, so the depth offset does not
  // reach later drawing.
  crSetDepthOffset(0.01f, &projection);
  crSetRenderMode(1);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::FogEnable, 1);
  crSetRenderState(rs::CullMode, cull::CW);
  const int previous = crMatrixMode(CR_MATRIX_WORLD);
  crSetAlphaTest(cmp::Greater, 32);

  for (int k = 0; k < l.count; ++k) {
    TransparentObject* t = &entries[l.order[k]];
    if (t->owner) {
      crSetTexAddress(address::Clamp, address::Clamp, 0);
      crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
      crSetRenderState(rs::CullMode, cull::None);
      crLoadMatrix(&t->world);
      // Only trees queue themselves.
      if (auto* tree = dynamic_cast<BaseTree*>(t->owner)) tree->DrawTree(t);
      // The mesh branch sets its own texture addressing and blending but not culling, so the value
      // set before the loop has to be put back here.
      crSetRenderState(rs::CullMode, cull::CW);
      continue;
    }
    if (!t->mesh) continue;
    crSetTexAddress(address::Wrap, address::Wrap, 0);
    crLoadMatrix(&t->world);
    const MeshMaterial* m = t->material;
    const uint32_t src = m ? m->src_blend[MESH_BLEND_MAIN] : blend::One;
    const uint32_t dst = m ? m->dst_blend[MESH_BLEND_MAIN] : blend::Zero;
    crSetBlend(src, dst);  // source 0 or (ONE, ZERO): blending off
    // The entry's own texture wins over the material's; with neither, -1 is bound.
    crTBind(t->texture != -1 ? t->texture : (m ? m->base_texture : -1), 0);
    DrawEntryMesh(t);
  }

  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&projection);
  crMatrixMode(previous);
  crSetRenderState(rs::FogEnable, 0);
}
