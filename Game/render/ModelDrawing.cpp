/*
 * Walks a model's node tree and draws its meshes with colours worked out on the processor.
 * DrawConstAnimAt builds its own world matrix and restores the caller's, while DrawConstAnim works
 * on the matrix its caller left current and does not undo its axis swap or cull mode. Both walks
 * push the matrix, multiply in the node's matrix for the frame, draw and recurse, so children
 * inherit transform and mirroring. Blended triangles and alpha textures go into deferred batches,
 * the rest through the vertex buffer at once. The blended style reads theMapEnvironment's tables,
 * so update_daytime must have run before it.
 */
#include "render/ModelDrawing.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/d3d7/D3d7Types.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/Cr2D.h"
#include "render/CrTexture.h"
#include "render/MapEnvironment.h"
#include "services/NumberUtils.h"

using namespace d3d7;

namespace {

// Compares four letters without regard to case, so "Logo_left" counts too. Both walks leave such
// meshes out but still visit the node's children.
bool IsLogo(const ConstMesh* mesh) { return strncasecmp(mesh->name(), "logo", 4) == 0; }

// Advances the shared write pointer with no bounds check: the caller must have begun a batch with
// room for every vertex it puts.
void PutVertex(const MeshVertex& v, uint32_t colour, uint32_t second) {
  StdVertex out = {v.x, v.y, v.z, colour, second, v.u, v.v};
  std::memcpy(crVertexPtr, &out, sizeof out);
  crVertexPtr += sizeof out;
}

// Whole triangles of one deferred batch: at most 2340 vertices and what the storage has room for.
int BlendedBatchTriangles() {
  int room = crGetDeferredRoom() / int(sizeof(StdVertex));
  // Division drops an incomplete triangle: room for 100 vertices gives 33 triangles, a full batch
  // 780. With room for fewer than three the result is 0, and the callers test for that because a
  // step of 0 would loop forever.
  return std::min(int(DRAW_BLENDED_BATCH), room) / 3;
}

}  // namespace

// The world direction in the current matrix's model space (not normalised).
Vec3 ToModelSpace(const Vec3* world) {
  // Inverts a pushed copy, so the matrix being drawn with is back in place on return.
  crPushMatrix();
  crInvertRotation();
  Vec3 out;
  crTransformPoint(world, &out);
  crPopMatrix();
  return out;
}

int DistanceFade(float d) {
  if (d > crFadeRange) return 0;
  // d equal to the range would index one past the table.
  return crFadeTable[TruncToRange(d * crFadeScale, 0, 255)];
}

// Ambient plus sunlight per channel, with the alpha byte left 0 for the caller to fill. If the
// tables change nothing, 0x808080 for both colours and d = 0.5 give m = 127, (127 x 128) >> 8 = 63
// and 128 + 63 = 191 in each channel.
uint32_t BlendedTriangleColour(float d, uint32_t ambient, uint32_t diffuse) {
  const MapEnvironment& env = theMapEnvironment();
  const int amb[3] = {env.object_ambient_table[(ambient >> 16) & 0xFF],
                      env.object_ambient_table[(ambient >> 8) & 0xFF],
                      env.night_ambient_table[ambient & 0xFF]};
  // Facing away from the sun leaves ambient alone; written as a negation so that a NaN ends here
  // too.
  if (!(d > 0.0f)) return uint32_t(amb[0]) << 16 | uint32_t(amb[1]) << 8 | uint32_t(amb[2]);
  const int dif[3] = {env.light_table[(diffuse >> 16) & 0xFF][0],
                      env.light_table[(diffuse >> 8) & 0xFF][1],
                      env.light_table[diffuse & 0xFF][2]};
  // d is not normalised: the product is bounded before the shift.
  const int m = int(std::min(d * 255.0f, 65536.0f));
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= uint32_t(std::min(255, amb[c] + ((m * dif[c]) >> 8))) << (16 - 8 * c);
  return out;
}

void DrawConstAnimAt(const ConstAnim* anim, int frame, const Vec3* position,
                     const Quat* orientation, int alpha) {
  // Only the low byte of alpha counts, so 256 draws nothing just as 0 does.
  if (!anim || (alpha & 0xFF) == 0) return;
  Vec3 d;
  d.Subtract(position, &crCameraPos);
  int fade = DistanceFade(d.Length());
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  crPushMatrix();
  crLoadIdentity();
  crTranslate(position);
  crRotate(orientation);
  // Multiplied in last, so it acts on a vertex first: model axes are swapped before the object is
  // turned and moved.
  crApplyAxisSwap();
  // The lower of the two wins rather than their product: a fade of 200 with alpha 128 gives 128.
  uint32_t a = uint32_t(std::min(fade, alpha & 0xFF));
  DrawConstAnimBlended(anim, anim->root_node(), false, frame, a << 24);
  crPopMatrix();
  crMatrixMode(previous);
}

void DrawConstAnimBlended(const ConstAnim* anim, int node, bool mirrored, int frame, uint32_t alpha) {
  if (node < 0 || node >= anim->node_count()) return;
  // A toggle, since a mirrored node below a mirrored parent has its normal winding again.
  if (anim->is_mirrored(node)) mirrored = !mirrored;
  const Matrix4* m = anim->node_matrix(node, frame);
  // A node without a matrix for this frame takes its whole subtree with it.
  if (!m) return;
  crPushMatrix();
  crMultMatrix(m);
  const ConstMesh* mesh = anim->node_mesh(node);
  if (mesh && !IsLogo(mesh)) {
    const MeshMaterial& mat = mesh->material();
    Vec3 sun = ToModelSpace(&theMapEnvironment().sun_dir);
    uint32_t opacity = std::min(mat.ambient >> 24, alpha >> 24);
    const int perBatch = BlendedBatchTriangles();
    const int triangles = mesh->triangle_count();
    for (int first = 0; first < triangles && perBatch > 0; first += perBatch) {
      int last = std::min(triangles, first + perBatch);
      // Mirroring reverses the winding on screen, so the opposite faces have to be culled.
      crBeginDeferred(blend::SrcAlpha, blend::InvSrcAlpha, prim::TriangleList, mat.base_texture,
                      mirrored ? cull::CCW : cull::CW);
      // Leaves the loop rather than the function, so that the children are visited and the matrix
      // is popped.
      if (!crVertexPtr) break;
      for (int t = first; t < last; ++t) {
        // The first corner's normal stands for the whole triangle, which is why all three corners
        // get one colour.
        Vec3 n = mesh->tri_normal(t, 0);
        uint32_t colour = opacity << 24 | BlendedTriangleColour(sun.Dot(&n), mat.ambient, mat.diffuse);
        for (int c = 0; c < 3; ++c) PutVertex(mesh->tri_corner(t, c), colour, 0);
      }
      crEndDeferred();
    }
  }
  for (int j = 0; j < anim->child_count(node); ++j)
    DrawConstAnimBlended(anim, anim->child(node, j), mirrored, frame, alpha);
  crPopMatrix();
}

void DrawConstAnim(const ConstAnim* anim, int frame, const Vec3* light, VertexColourFn colour,
                   void* context, uint32_t flags) {
  if (!anim) return;
  crApplyAxisSwap();
  // Set once for the whole walk; DrawLitMesh answers mirroring by swapping corners instead of
  // changing this state.
  crSetRenderState(rs::CullMode, cull::CW);
  DrawConstAnimNode(anim, anim->root_node(), false, frame, light, colour, context, flags);
}

namespace {

// The per-vertex style of one mesh: indexed when the mesh fits one batch, else in pieces of
// whole triangles with the corners written out.
void DrawLitMesh(const ConstMesh* mesh, bool mirrored, const Vec3* light, VertexColourFn colourFn,
                 void* context) {
  const int vertices = mesh->vertex_count();
  // Two entries per vertex, colour then second colour; both stay white when there is no colour
  // function.
  std::vector<uint32_t> colours(size_t(vertices) * 2, 0xFFFFFFFFu);
  for (int i = 0; i < vertices; ++i)
    if (colourFn) colourFn(&mesh->vertex(i), light, context, &colours[size_t(i) * 2], &colours[size_t(i) * 2 + 1]);
  const int capacity = crGetVertexBufferCapacity(crGetVertexBuffer());
  const int triangles = mesh->triangle_count();
  const int order[2][3] = {{0, 1, 2}, {0, 2, 1}};
  // Swapping the last two corners turns the winding back, so mirrored meshes pass the fixed cull
  // mode.
  const int* o = order[mirrored ? 1 : 0];
  // Indices are written as 16 bits, so the highest vertex number may be 65535.
  if (vertices <= capacity && vertices <= 65536 && triangles * 3 <= CR_INDEX_CAPACITY) {
    crBeginIndexedPrimitive(vertices, prim::TriangleList);
    if (!crVertexPtr) return;
    for (int i = 0; i < vertices; ++i)
      PutVertex(mesh->vertex(i), colours[size_t(i) * 2], colours[size_t(i) * 2 + 1]);
    for (int t = 0; t < triangles && crIndexPtr; ++t)
      for (int c = 0; c < 3; ++c) *crIndexPtr++ = uint16_t(mesh->tri_index(t, o[c]));
    crEndPrimitive(false);
    return;
  }
  // A capacity of 1000 gives pieces of 333 triangles, or 999 vertices, so no triangle is split.
  const int perBatch = capacity / 3;
  for (int first = 0; first < triangles && perBatch > 0; first += perBatch) {
    int last = std::min(triangles, first + perBatch);
    crBeginPrimitive((last - first) * 3, prim::TriangleList);
    if (!crVertexPtr) return;
    for (int t = first; t < last; ++t)
      for (int c = 0; c < 3; ++c) {
        // A corner shared by several triangles is written again for each, but its colour was
        // worked out only once above.
        uint32_t k = mesh->tri_index(t, o[c]);
        PutVertex(mesh->vertex(int(k)), colours[k * 2], colours[k * 2 + 1]);
      }
    crEndPrimitive(false);
  }
}

}  // namespace

void DrawConstAnimNode(const ConstAnim* anim, int node, bool mirrored, int frame, const Vec3* light,
                       VertexColourFn colour, void* context, uint32_t flags) {
  if (node < 0 || node >= anim->node_count()) return;
  const Matrix4* m = anim->node_matrix(node, frame);
  if (!m) return;
  if (anim->is_mirrored(node)) mirrored = !mirrored;
  crPushMatrix();
  crMultMatrix(m);
  // Worked out for each node from the caller's direction; the recursion passes light on, not
  // local, because each child has its own space.
  Vec3 local = ToModelSpace(light);
  local.Normalize();
  const ConstMesh* mesh = anim->node_mesh(node);
  if (mesh && !IsLogo(mesh)) {
    TextureSlot texture = (flags & DRAW_UNTEXTURED) ? -1 : mesh->material().base_texture;
    const TextureEntry* entry = crTGetEntry(texture);
    // A texture without an entry gets -1 and so takes the lit path.
    int kind = entry ? (entry->kind & 0xFF) : -1;
    if (kind == 1 || kind == 2) {
      // Textures with alpha go see-through, half-transparent white, without the colour function.
      const int perBatch = BlendedBatchTriangles();
      for (int first = 0; first < mesh->triangle_count() && perBatch > 0; first += perBatch) {
        int last = std::min(mesh->triangle_count(), first + perBatch);
        // Culling is off here, so the corners can go in stored order even for a mirrored node.
        crBeginDeferred(blend::SrcAlpha, blend::InvSrcAlpha, prim::TriangleList, texture, cull::None);
        if (!crVertexPtr) break;
        for (int t = first; t < last; ++t)
          for (int c = 0; c < 3; ++c) PutVertex(mesh->tri_corner(t, c), 0x80FFFFFFu, 0);
        crEndDeferred();
      }
    } else {
      crTBind(texture, 0);
      DrawLitMesh(mesh, mirrored, &local, colour, context);
    }
  }
  for (int j = 0; j < anim->child_count(node); ++j)
    DrawConstAnimNode(anim, anim->child(node, j), mirrored, frame, light, colour, context, flags);
  crPopMatrix();
}
