/*
 * Queues one entity's model for drawing and keeps its vertex colours from frame to frame. bind
 * sizes one table for the model; draw drops objects too small on screen, sets the world matrix and
 * walks the nodes. A node's colours are worked out again only when its countdown reaches 0, and
 * invalidate_light brings that moment forward. Opaque meshes become draw records and others
 * transparent objects, both pointing into the colour table, so the renderer must not be rebound or
 * freed before they are drawn. Fog and detail of the current object sit in one static shared by
 * all renderers, so draws cannot overlap.
 */
#include "render/ObjectMeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "platform/d3d7/D3d7Types.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTransform.h"
#include "render/DrawRecords.h"
#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"
#include "render/Particle.h"
#include "render/TransparentObject.h"
#include "render/VertexLighting.h"
#include "scenario/PlayerLogos.h"
#include "scenario/UnitTemplate.h"
#include "render/AnimPose.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

constexpr int kTreeType = 78;
// Also the size of relight_node's array, which GatherEntityLights fills without being told its
// length.
constexpr int kMaxLights = 16;
constexpr float kMinPixels = 6.0f;

// The object being drawn: its fog level and detail intensity.
struct DrawState {
  uint32_t fog = 0;
  float detail = 0.0f;
};

DrawState& S() {
  static DrawState s;
  return s;
}

float GameTime() { return theFrameClock().gameTime; }

// The point lights of the grid cells under the entity's cell rectangle, row by row, each once.
int GatherEntityLights(const Entity* e, const PointLight** out) {
  if (!theGrid) return 0;
  const int last = int(kGridCells) - 1;
  // Clipped to the grid, so the unsigned conversions below see no negative index; a rectangle
  // wholly outside gives an empty loop.
  const int x0 = std::max(e->props.cell_x0, 0), x1 = std::min(e->props.cell_x1, last);
  const int y0 = std::max(e->props.cell_y0, 0), y1 = std::min(e->props.cell_y1, last);
  int n = 0;
  for (int r = y0; r <= y1; ++r)
    for (int c = x0; c <= x1; ++c) {
      const GridCell* cell = theGrid->get_cell(unsigned(c) * 8, unsigned(r) * 8);
      if (!cell) continue;
      for (const Particle* l : cell->lights) {
        // A light listed in several of the cells would otherwise be added to the vertex colours
        // more than once.
        if (std::find(out, out + n, l) != out + n) continue;
        out[n++] = l;
        // Once full, the remaining cells are ignored: row order decides which lights count, not
        // distance or strength.
        if (n >= kMaxLights) return n;
      }
    }
  return n;
}

void ColourTriple(uint32_t c, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = float((c >> (16 - 8 * k)) & 0xFF) / 255.0f;
}

// Whether t lies in the interval from x to y, which wraps past the period when y < x.
bool InInterval(float t, float x, float y) { return y >= x ? (t >= x && t < y) : (t >= x || t < y); }

// How far t has come from x to y, also across the end of the period. With period 10, x = 8 and y =
// 2 the length is 4: t = 9 gives 0.25 and t = 1 gives (1 - 8 + 10) / 4 = 0.75.
float IntervalFraction(float t, float x, float y, float period) {
  if (y > x) return (t - x) / (y - x);
  const float length = period - x + y;
  if (length <= 0.0f) return 1.0f;
  return t >= x ? (t - x) / length : (t - x + period) / length;
}

}  // namespace

// Without a grid the distance is 0, which draw takes as no detail texture at all.
float ObjectDetailDistance() { return theGrid ? float(theGrid->get_detail_distance()) : 0.0f; }

// The material's opacity at time t of a repeating cycle. With opacity 200, period 10 and times 1,
// 3, 6, 8, t = 12 is 2 s into the cycle, halfway through the fade-in: 200 x 0.5 + 0.5 is cut to
// 100.
int MaterialFadeAlpha(const MeshMaterial& m, float t) {
  const float P = m.fade[0], A = m.fade[1], B = m.fade[2], C = m.fade[3], E = m.fade[4];
  const int alpha = int(m.ambient >> 24);
  // Without a period there is no cycle to run.
  if (!(P > 0.0f)) return alpha;
  // fmod keeps the sign of t, so a negative time is moved up by one period.
  const float tp = std::fmod(t, P) < 0.0f ? std::fmod(t, P) + P : std::fmod(t, P);
  // When the end lies before the start, the visible stretch runs across the end of the cycle.
  const bool visible = E >= A ? (A < tp && tp <= E) : (tp < E || tp >= A);
  if (!visible) return 0;
  // Fade times from the file need not lie in order: the fraction may leave 0..1.
  if (InInterval(tp, A, B)) return TruncToRange(float(alpha) * IntervalFraction(tp, A, B, P) + 0.5f, 0, 255);
  if (InInterval(tp, B, C)) return alpha;
  if (InInterval(tp, C, E)) return TruncToRange(float(alpha) * (1.0f - IntervalFraction(tp, C, E, P)) + 0.5f, 0, 255);
  return 255;
}

// Forgets the entity but lets the vectors keep their memory, whereas free releases the memory and
// keeps the entity.
void ObjectMeshRenderer::clear() {
  entity = nullptr;
  anim_ = nullptr;
  table_.clear();
  relight.clear();
}

void ObjectMeshRenderer::free() {
  std::vector<uint32_t>().swap(table_);
  std::vector<uint32_t>().swap(relight);
  anim_ = nullptr;
}

// The table starts with one offset per node, followed by the colours. Three nodes with 4, 0 and 5
// vertices give the offsets 3, 0 and 7 in 12 entries. An offset of 0 can mean "no colours" because
// the first slots always hold offsets.
void ObjectMeshRenderer::bind(Entity* e) {
  // Releases the old table, so records still pointing into it become invalid here.
  free();
  entity = e;
  anim_ = e ? e->props.mesh : nullptr;
  if (!anim_) return;
  const int nodes = anim_->node_count();
  size_t entries = size_t(nodes);
  for (int i = 0; i < nodes; ++i)
    if (const ConstMesh* mesh = anim_->node_mesh(i)) entries += size_t(mesh->vertex_count());
  table_.assign(entries, 0xFFFFFFFFu);
  uint32_t at = uint32_t(nodes);
  for (int i = 0; i < nodes; ++i) {
    const ConstMesh* mesh = anim_->node_mesh(i);
    table_[size_t(i)] = mesh && mesh->vertex_count() > 0 ? at : 0;
    if (mesh) at += uint32_t(mesh->vertex_count());
  }
  // Counters of 0 make the first draw light every node that has vertices.
  relight.assign(size_t(nodes), 0);
}

// The pointer lasts only until the next bind, clear or free.
const uint32_t* ObjectMeshRenderer::node_colours(int node) const {
  if (node < 0 || node >= node_count() || table_[size_t(node)] == 0) return nullptr;
  return &table_[table_[size_t(node)]];
}

uint32_t ObjectMeshRenderer::relight_counter(int node) const {
  return node >= 0 && node < node_count() ? relight[size_t(node)] : 0;
}

// Brings relighting forward for a node and everything below it. Counters are lowered, never
// raised, so a node due sooner keeps its turn. As draw_node counts down before it tests, frames of
// 0 or 1 relight at the next draw and 3 at the third.
void ObjectMeshRenderer::invalidate_light(int node, int frames) {
  // The model the entity has now: a renderer not rebound after a model change only gets its
  // own nodes lowered.
  const ConstAnim* anim = entity ? entity->props.mesh : nullptr;
  if (!anim || relight.empty()) return;
  const int nodes = std::min(anim->node_count(), node_count());
  // A node number out of range stands for the whole model.
  if (node < 0 || node >= anim->node_count()) node = anim->root_node();
  if (node < 0 || node >= nodes) return;
  const uint32_t limit = uint32_t(std::max(frames, 0));
  std::vector<int> stack = {node};
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (n < 0 || n >= nodes) continue;
    relight[size_t(n)] = std::min(relight[size_t(n)], limit);
    for (int j = 0; j < anim->child_count(n); ++j) stack.push_back(anim->child(n, j));
  }
}

void ObjectMeshRenderer::draw() {
  if (!entity || !anim_) return;
  const EntityProps& p = entity->props;
  DrawState& s = S();
  Vec3 pos = p.anim_position, toCamera;
  toCamera.Subtract(&pos, &crCameraPos);
  const float d = toCamera.Length();
  s.fog = uint32_t(DistanceFade(d));

  // Without a template the radius is 0, and the size test below then rejects the object at every
  // distance above 0.
  const float radius = entity->tmpl ? float(entity->tmpl->footprint.size) : 0.0f;
  if (d > 0.0f) {
    int vx, vy, vw, vh;
    crGetViewport(&vx, &vy, &vw, &vh);
    int previous = crMatrixMode(CR_MATRIX_PROJECTION);
    // width / (2 x near half width) x near = width x m00 / 2.
    const float scale = float(vw) * std::fabs(crGetMatrix()->m[0]) * 0.5f;
    crMatrixMode(previous);
    // Rough size on screen: with a viewport 1024 wide and m[0] = 1 the scale is 512, so a radius
    // of 2 measures 6.8 pixels at distance 150 and is drawn, but 5.1 at 200 and is skipped.
    if (scale * radius / d < kMinPixels) return;
  }

  const int previous = crMatrixMode(0);
  // Overwrites the matrix without a push; only the matrix mode is restored on the way out.
  crLoadIdentity();
  crTranslate(&pos);
  crRotate(&p.orientation);
  // This type skips the node walk and is queued whole. It leaves before the axis swap, so its
  // matrix holds just the move and the turn.
  if (entity->tmpl && entity->tmpl->type_id == kTreeType) {
    queue_transparent();
    crMatrixMode(previous);
    return;
  }
  // Detail falls in a straight line to 0 at distance D, measured from half a radius in front of
  // the centre. For d = 22, radius 4 and D = 40, sd is 20 and the detail 0.5, which draw_node
  // turns into an intensity of 127.
  const float sd = d - radius * 0.5f, D = ObjectDetailDistance();
  if (D <= 0.0f)
    s.detail = 0.0f;
  else if (sd < 0.0f)
    s.detail = 1.0f;
  else if (sd <= D)
    s.detail = 1.0f - sd / D;
  else
    s.detail = 0.0f;
  crApplyAxisSwap();
  draw_node(anim_->root_node(), false, false);
  crMatrixMode(previous);
}

// Needs the node's full matrix to be current and its table offset to be non-zero; draw_node sees
// to both.
void ObjectMeshRenderer::relight_node(int node) {
  const ConstMesh* mesh = anim_->node_mesh(node);
  uint32_t* out = &table_[table_[size_t(node)]];
  const Vec3 light = ToModelSpace(&theMapEnvironment().sun_dir);
  const PointLight* lights[kMaxLights];
  const int count = GatherEntityLights(entity, lights);
  const MeshMaterial& mat = mesh->material();
  float ambient[3], diffuse[3];
  ColourTriple(mat.ambient, ambient);
  ColourTriple(mat.diffuse, diffuse);
  const Matrix4* m = crGetMatrix();
  for (int i = 0; i < mesh->vertex_count(); ++i) {
    const MeshVertex& v = mesh->vertex(i);
    Vec3 n = {v.nx, v.ny, v.nz}, local = {v.x, v.y, v.z}, world;
    // Point lights are measured in world space, while the normal and the sun direction stay in
    // model space.
    crMatrixTransformPoint(m, &local, &world);
    uint32_t c;
    LightVertexPointsObject(&n, &light, &world, &c, lights, count, ambient, diffuse);
    // Alpha is always full here, since the opacity travels separately in the transparent object's
    // flags.
    out[i] = c | 0xFF000000u;
  }
}

// Draws a node and its subtree with the parent's matrix current. force zeroes the counters all the
// way down, so every mesh there is relit at once.
void ObjectMeshRenderer::draw_node(int node, bool mirrored, bool force) {
  if (node < 0 || node >= node_count()) return;
  if (anim_->is_mirrored(node)) mirrored = !mirrored;
  const Matrix4* m = anim_->node_matrix(node, int(entity->props.frame));
  if (!m) return;
  crPushMatrix();
  crMultMatrix(m);
  // Multiplied in after the animation's matrix, so the pose acts within the node's own space and
  // carries over to its children.
  if (const AnimPose* pose = entity->props.pose)
    if (node < pose->node_count())
      if (const Matrix4* pm = pose->get_matrix(node)) crMultMatrix(pm);

  uint32_t& counter = relight[size_t(node)];
  if (force)
    counter = 0;
  else if (counter > 0)
    --counter;

  const ConstMesh* mesh = anim_->node_mesh(node);
  if (mesh && table_[size_t(node)] != 0) {
    if (counter == 0) {
      relight_node(node);
      // The random part spreads the relighting of different nodes over many frames. At 60 frames
      // per second the next one comes after 61 to 92 draws; the cap is 100.
      counter = std::min<uint32_t>(100, uint32_t(korv::rand_render() & 31) + uint32_t(std::max(crGetFps(), 0)) + 1);
    }
    const MeshMaterial& mat = mesh->material();
    const DrawState& s = S();
    TextureSlot texture = mat.base_texture;
    uint32_t src = mat.src_blend[MESH_BLEND_MAIN], dst = mat.dst_blend[MESH_BLEND_MAIN];
    if (strncasecmp(anim_->node_name(node), "logo", 4) == 0) {
      // Owners outside the logo table get no texture.
      texture = GetPlayerLogoTexture(entity->props.owner);
      // Forces alpha blending, so a logo takes the transparent branch whatever its material says.
      src = blend::SrcAlpha;
      dst = blend::InvSrcAlpha;
    }
    uint32_t flags = mat.animation_flags;
    // Scrolling needs the entity's flag as well as the material's; the fade depends on the
    // material alone.
    if (!(entity->props.flags & kEntityFlagAnimates)) flags &= ~uint32_t(MESH_ANIM_SCROLL);
    const float t = flags ? GameTime() : 0.0f;
    int alpha = int(mat.ambient >> 24);
    if (flags & MESH_ANIM_FADE) alpha = MaterialFadeAlpha(mat, t);
    float uo = 0.0f, vo = 0.0f;
    const bool scroll = (flags & MESH_ANIM_SCROLL) != 0;
    if (scroll) {
      // Wrapping keeps the offset small however long the game runs: speed 0.1 at t = 25 with wrap
      // 1 gives 0.5. A wrap of 0 means no movement on that axis and keeps fmod from returning NaN.
      uo = mat.scroll[2] != 0.0f ? std::fmod(t * mat.scroll[0], mat.scroll[2]) : 0.0f;
      vo = mat.scroll[3] != 0.0f ? std::fmod(t * mat.scroll[1], mat.scroll[3]) : 0.0f;
    }
    const uint32_t* colours = &table_[table_[size_t(node)]];
    const Matrix4* world = crGetMatrix();
    const uint32_t mirrorBit = mirrored ? DRAW_RECORD_MIRRORED : 0;
    // Opaque records take no alpha, so a material's fade shows only in the transparent branch.
    if (src == blend::One && dst == blend::Zero) {
      if (DrawRecord* r = AllocDrawRecord(texture)) {
        r->mesh = mesh;
        r->world = *world;
        r->colours = colours;
        // Keeps the link bits the record came with and replaces everything else in the word.
        r->state = (r->state & DRAW_RECORD_LINK_MASK) | mirrorBit | s.fog << DRAW_RECORD_FOG_SHIFT;
        r->pass = scroll ? DRAW_RECORD_SCROLL : 0;
        r->u_offset = uo;
        r->v_offset = vo;
        r->u_scale = r->v_scale = 1.0f;
      }
      // A detail below 1/255 is cut to 0 and saves the second record.
      const uint32_t intensity = uint32_t(s.detail * 255.0f);
      if (intensity != 0 && mat.detail_texture != -1)
        if (DrawRecord* r = AllocDetailRecord(mat.detail_texture)) {
          // The same mesh and matrix once more, without vertex colours and with the texture
          // repeated detail_tiling times.
          r->mesh = mesh;
          r->world = *world;
          r->colours = nullptr;
          r->state = (r->state & DRAW_RECORD_LINK_MASK) | mirrorBit | 255u << DRAW_RECORD_FOG_SHIFT;
          r->pass = intensity | (scroll ? DRAW_RECORD_SCROLL : 0);
          r->u_offset = uo;
          r->v_offset = vo;
          r->u_scale = r->v_scale = float(mat.detail_tiling);
        }
    } else if (TransparentObject* o = AddTransparentObject()) {
      std::memset(static_cast<void*>(o), 0, sizeof *o);
      o->texture = texture;
      o->mesh = mesh;
      o->material = &mat;
      // Two-sided wins over mirroring, because with both sides drawn the winding no longer
      // matters.
      const int mode = mat.two_sided ? TRANSP_TRI_BOTH : mirrored ? TRANSP_TRI_REVERSED : TRANSP_TRI_STORED;
      o->world = *world;
      o->colours = colours;
      Vec3 centre = {mesh->centroid().x + world->m[12], mesh->centroid().y + world->m[13],
                     mesh->centroid().z + world->m[14]};
      o->camera.Subtract(&crCameraPos, &centre);
      // The square of the distance: it orders objects the same way without a root.
      o->distance = o->camera.LengthSquared();
      o->flags = uint32_t(mode) << TRANSP_TRI_SHIFT | uint32_t(std::clamp(alpha, 0, 255)) << TRANSP_LEVEL_SHIFT |
                 s.fog << TRANSP_FOG_SHIFT;
      if (scroll) {
        o->flags |= TRANSP_SCROLL;
        o->offset[0] = uo;
        o->offset[1] = vo;
      }
      // Mesh entries carry no owner; queue_transparent does the opposite, setting the owner and no
      // mesh.
      o->owner = nullptr;
    }
  }
  for (int j = 0; j < anim_->child_count(node); ++j) draw_node(anim_->child(node, j), mirrored, force);
  crPopMatrix();
}

// Queues the entity as a single entry with no mesh, texture or colours of its own. Expects draw to
// have set the world matrix and the fog. When no entry is to be had, the object is left out for
// this frame.
void ObjectMeshRenderer::queue_transparent() {
  TransparentObject* o = AddTransparentObject();
  if (!o) return;
  std::memset(static_cast<void*>(o), 0, sizeof *o);
  o->texture = -1;
  // The distance fade goes into the level field, where mesh entries put their opacity; the fog
  // field stays 0.
  o->flags = uint32_t(TRANSP_TRI_BOTH) << TRANSP_TRI_SHIFT | S().fog << TRANSP_LEVEL_SHIFT;
  const Matrix4* world = crGetMatrix();
  o->world = *world;
  Vec3 at = {world->m[12], world->m[13], world->m[14]};
  o->camera.Subtract(&crCameraPos, &at);
  o->distance = o->camera.LengthSquared();
  o->owner = entity;
}
