// Picking: the cells along a segment, the nearest object hit by a ray and the ray against a
// model's triangles.
#include <algorithm>
#include <vector>
#include <cfloat>
#include <cmath>

#include "core/PlayerTable.h"
#include "objects/Detection.h"
#include "objects/Entity.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/CrTransform.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {
// Size of the stack array for the cells of one pick; cells beyond it are logged and left out.
constexpr int kPickCells = 128;
}

void grs_write(GridCell* cell, GridCell** list, int* count, int maximum) {
  // Only an immediate repeat is dropped. A cell met again after another one is listed twice, which
  // cell_pick_candidates allows for.
  if (!cell || (*count > 0 && list[*count - 1] == cell)) return;
  if (*count >= maximum) {
    LogGeneral("grs_write: out of items\n");
    return;
  }
  list[(*count)++] = cell;
}

uint32_t ScaleColor(uint32_t color, float factor) {
  // Written as a negation so that NaN gives black too, along with zero and negative factors.
  if (!(factor > 0.0f)) return 0;
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    // Rounds to nearest and saturates at 255. 0x804020 times 1.5 gives 0xC06030; the top byte of
    // the result is always 0.
    float v = factor * static_cast<float>((color >> shift) & 255) + 0.5f;
    uint32_t c = v >= 255.0f ? 255u : static_cast<uint32_t>(v);
    out |= c << shift;
  }
  return out;
}

// Halves the segment, recursing into the first half and looping on the second, so cells are
// written in order from a to b. The budget bounds the number of halvings along any branch.
void Grid::subdivide_segment(float ax, float ay, float bx, float by, int budget, SegmentCells* out) const {
  for (int i = 0; i < budget; ++i) {
    int iax = GridCoord(ax), iay = GridCoord(ay), ibx = GridCoord(bx), iby = GridCoord(by);
    GridCell* a = get_cell(static_cast<unsigned>(iax), static_cast<unsigned>(iay));
    GridCell* b = get_cell(static_cast<unsigned>(ibx), static_cast<unsigned>(iby));
    // A cell is a square, so a segment with both ends in it cannot leave it.
    if (a == b) {
      out->write(a);
      return;
    }
    // Ends in two grid units that share a side: the segment crosses no third one, so the two cells
    // are complete.
    if ((iax == ibx && std::abs(iay - iby) == 1) || (iay == iby && std::abs(iax - ibx) == 1)) {
      out->write(a);
      out->write(b);
      return;
    }
    float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
    int imx = GridCoord(mx), imy = GridCoord(my);
    // A midpoint still in the first end's grid unit means the first half adds nothing new; the
    // second half starts in that same unit.
    if (imx != iax || imy != iay) subdivide_segment(ax, ay, mx, my, budget - i - 1, out);
    // The midpoint is already in the last end's grid unit, so the first half has covered the way
    // there.
    if (ibx == imx && iby == imy) return;
    ax = mx;
    ay = my;
  }
}

// Like grs_write, but once the list is full a cell met several times in a row is reported once.
void Grid::SegmentCells::write(GridCell* cell) {
  if (count >= maximum && cell && cell == dropped) return;
  if (count >= maximum) dropped = cell;
  grs_write(cell, list, &count, maximum);
}

int Grid::cells_on_segment(const Vec3* from, const Vec3* to, GridCell** list, int maximum) const {
  float ax, ay, bx, by;
  // Only x and z count; the height of the segment plays no part in which cells are listed.
  world_to_grid_float(from->x, from->z, &ax, &ay);
  world_to_grid_float(to->x, to->z, &bx, &by);
  SegmentCells out{list, 0, maximum, nullptr};
  // The grid is 16384 units wide, so 14 halvings bring even a segment along its full side down to
  // one unit; 16 leaves some room.
  subdivide_segment(ax, ay, bx, by, 16, &out);
  return out.count;
}

bool Grid::passes_pick_filter(const Entity* e) const {
  // In view mode 1 everything can be picked. Otherwise the entity has to be detected under the
  // local player's visibility mask, which is 0 when there is no local record.
  if (theGameStateStruct().viewMode == 1) return true;
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* local = players.get(players.local_player);
  uint32_t m = local ? static_cast<uint32_t>(local->visibility_mask) : 0;
  return IsDetectedBy(e, m);
}

// The ray parameter of the entity's model hit, FLT_MAX when the sphere or the model is missed.
float Grid::pick_entity(Entity* e, const Vec3* from, const Vec3* d) const {
  const float radius = e->tmpl ? static_cast<float>(e->tmpl->footprint.size) : 0.0f;
  Vec3 centre = e->props.anim_position;
  float t;
  // The sphere test comes first so that most of the work, the walk over the model's triangles, is
  // done only for entities near the ray.
  if (!crRaySphereHit(&centre, radius, from, d, &t)) return FLT_MAX;
  const ConstAnim* anim = e->props.mesh;
  if (!anim || e->props.frame >= static_cast<uint32_t>(anim->frame_count()) || anim->root_node() < 0) return FLT_MAX;
  // pick_mesh works relative to the current matrix, so the entity's placement is built there
  // first. The pop and the restored mode leave the caller's matrix state as it was.
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  crPushMatrix();
  crLoadIdentity();
  crTranslate(&centre);
  crRotate(&e->props.orientation);
  crApplyAxisSwap();
  int node;
  float r = pick_mesh(anim, e->props.pose, static_cast<int>(e->props.frame), anim->root_node(), from, d, &node);
  crPopMatrix();
  crMatrixMode(previous);
  return r;
}

// The objects of the cells along the segment that a pick may consider, each once: objects on a
// path, being destroyed, filtered out or excluded are marked visited first and so passed over.
std::vector<Entity*> Grid::cell_pick_candidates(const Vec3* from, const Vec3* to, Entity* const* exclude,
                                                int excludeCount) {
  auto excluded = [exclude, excludeCount](const Entity* e) {
    return exclude && std::find(exclude, exclude + std::max(excludeCount, 0), e) != exclude + std::max(excludeCount, 0);
  };
  GridCell* cells[kPickCells];
  int n = cells_on_segment(from, to, cells, kPickCells);
  // This pass must finish for all cells before any entity is collected. An object can be listed in
  // several cells, and clearing its flag after it was taken would let it in a second time.
  for (int i = 0; i < n; ++i)
    for (Entity* e : cells[i]->objects) {
      bool skip = e->IsMoving() || e->props.BeingDestroyed() || !passes_pick_filter(e) || excluded(e);
      if (skip)
        e->props.flags |= kEntityFlagPickVisited;
      else
        e->props.flags &= ~kEntityFlagPickVisited;
    }
  std::vector<Entity*> out;
  for (int i = 0; i < n; ++i)
    for (Entity* e : cells[i]->objects) {
      if (e->props.flags & kEntityFlagPickVisited) continue;
      e->props.flags |= kEntityFlagPickVisited;
      out.push_back(e);
    }
  return out;
}

// Returned distances are ray parameters in lengths of the segment, 1 being the point to. Without a
// hit the result is null and the distance 1e20.
Entity* Grid::pick_object(const Vec3* from, const Vec3* to, float* distance, int, Entity* const* exclude,
                          int excludeCount) {
  float best = 1e30f;
  Entity* bestEntity = nullptr;
  Vec3 d;
  d.Subtract(to, from);
  auto excluded = [exclude, excludeCount](const Entity* e) {
    return exclude && std::find(exclude, exclude + std::max(excludeCount, 0), e) != exclude + std::max(excludeCount, 0);
  };
  auto consider = [&](Entity* e) {
    float r = pick_entity(e, from, &d);
    // The limit of 1e9 turns away the FLT_MAX that pick_entity returns for a miss.
    if (r <= 1e9f && r < best) {
      best = r;
      bestEntity = e;
    }
  };
  for (Entity* e : moving_) {
    if (!passes_pick_filter(e) || excluded(e) || !e->IsBlocking()) continue;
    consider(e);
  }
  for (Entity* e : cell_pick_candidates(from, to, exclude, excludeCount)) consider(e);
  *distance = bestEntity ? best : 1e20f;
  return bestEntity;
}

// Tests bounding spheres only, never triangles; scale widens or narrows each radius. Distances are
// in the same units as in pick_object.
Entity* Grid::pick_object_by_sphere(const Vec3* from, const Vec3* to, float* distance, float scale,
                                    Entity* const* exclude, int excludeCount) {
  float best = 1e30f;
  Entity* bestEntity = nullptr;
  Vec3 d;
  d.Subtract(to, from);
  auto consider = [&](Entity* e) {
    const float radius = e->tmpl ? static_cast<float>(e->tmpl->footprint.size) : 0.0f;
    Vec3 centre = e->props.anim_position;
    float t;
    if (crRaySphereHit(&centre, radius * scale, from, &d, &t) && t < best) {
      best = t;
      bestEntity = e;
    }
  };
  for (Entity* e : moving_)
    if (passes_pick_filter(e)) consider(e);
  for (Entity* e : cell_pick_candidates(from, to, exclude, excludeCount)) consider(e);
  *distance = bestEntity ? best : 1e20f;
  return bestEntity;
}

namespace {

// State carried through the recursion: best is the smallest ray parameter so far and node the one
// that gave it. The transforms are kept on the matrix stack instead.
struct MeshPick {
  const ConstAnim* anim;
  const AnimPose* pose;
  int frame;
  const Vec3* from;
  const Vec3* direction;
  float best;
  int node;
};

void PickNode(MeshPick& p, int node) {
  // Popped only after the children are done, so they inherit this node's transform.
  crPushMatrix();
  if (const Matrix4* m = p.anim->node_matrix(node, p.frame)) crMultMatrix(m);
  if (p.pose)
    if (const Matrix4* m = p.pose->get_matrix(node)) crMultMatrix(m);
  if (const ConstMesh* mesh = p.anim->node_mesh(node)) {
    Vec3 end, s, e, d;
    end.Add(p.from, p.direction);
    // The ray is brought into the node's space, which costs two points instead of every vertex.
    // The extra push keeps the uninverted matrix for the children.
    crPushMatrix();
    crInvertAffine();
    crTransformPoint(p.from, &s);
    crTransformPoint(&end, &e);
    crPopMatrix();
    // Taken as the difference of the two transformed points and not normalised, so k means the
    // same in every node and best can be compared across them.
    d.Subtract(&e, &s);
    for (int t = 0; t < mesh->triangle_count(); ++t) {
      const Vec3 corner[3] = {mesh->tri_vertex(t, 0), mesh->tri_vertex(t, 1), mesh->tri_vertex(t, 2)};
      const Vec3 *a = &corner[0], *b = &corner[1], *c = &corner[2];
      Vec3 ab, ac, n, as;
      ab.Subtract(b, a);
      ac.Subtract(c, a);
      n.Cross(&ab, &ac);
      float nd = n.Dot(&d);
      // Skips rays parallel to the triangle's plane and triangles without area, both of which
      // would divide by nearly zero.
      if (std::fabs(nd) <= 0.00001f) continue;
      as.Subtract(a, &s);
      // With n = (0, 0, 1), a start at z = 10, d.z = -20 and the plane at z = 0, this is -10 / -20
      // = 0.5. The sign of nd is not tested, so both faces can be hit.
      float k = n.Dot(&as) / nd;
      if (!(k > 0.0f && k < p.best)) continue;
      Vec3 h = d;
      h.Scale(&d, k);
      h.AddAssign(&s);
      // All three edges run the same way round, so one sign test serves for each.
      const Vec3* edges[3][2] = {{c, a}, {a, b}, {b, c}};
      bool inside = true;
      for (auto& edge : edges) {
        Vec3 hp, qp, x;
        hp.Subtract(&h, edge[0]);
        qp.Subtract(edge[1], edge[0]);
        x.Cross(&hp, &qp);
        // The edge is the second factor of the cross product, so inside points give negative
        // values. The small tolerance accepts points lying on an edge.
        if (!(n.Dot(&x) < 0.00001f)) {
          inside = false;
          break;
        }
      }
      if (inside) {
        p.best = k;
        p.node = node;
      }
    }
  }
  for (int j = 0; j < p.anim->child_count(node); ++j) PickNode(p, p.anim->child(node, j));
  crPopMatrix();
}

}  // namespace

float Grid::pick_mesh(const ConstAnim* anim, const AnimPose* pose, int frame, int node, const Vec3* from,
                      const Vec3* direction, int* hitNode) const {
  MeshPick p{anim, pose, frame, from, direction, FLT_MAX, -1};
  // A null model or a node out of range leaves FLT_MAX and -1, the same answer as a miss.
  if (anim && node >= 0 && node < anim->node_count()) PickNode(p, node);
  if (hitNode) *hitNode = p.node;
  return p.best;
}
