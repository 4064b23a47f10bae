/*
 * Cuts a linked list of textured triangles against planes and fills such a list with a box-shaped
 * shell. The mesh-level clip hands every triangle to its own clip, which either puts it back whole
 * or deletes it after pushing the pieces in front of the plane. Cutting therefore replaces nodes,
 * and a triangle pointer held from before a cut may dangle. The box builder goes through
 * add_triangle, the one place that raises the running count.
 */
#include "render/ClipMesh.h"

int ClipTriangle::set_corner(int c, const Vec3* p, float cu, float cv) {
  x[c] = p->x;
  y[c] = p->y;
  z[c] = p->z;
  u[c] = cu;
  v[c] = cv;
  return c;
}

int ClipTriangle::clip(const Plane* plane, ClipMesh* mesh) {
  bool inside[3];
  int count = 0;
  for (int c = 0; c < 3; ++c) {
    Vec3 p = corner(c);
    inside[c] = plane->IsInFront(&p);
    count += inside[c] ? 1 : 0;
  }
  if (count == 3) {
    mesh->push_front(this);
    return 1;
  }
  if (count == 0) {
    delete this;
    return 0;
  }
  Vec3 pos[4];
  float pu[4], pv[4];
  int n = 0;
  for (int a = 0; a < 3; ++a) {
    int b = (a + 1) % 3;
    Vec3 pa = corner(a), pb = corner(b);
    if (inside[a]) {
      pos[n] = pa;
      pu[n] = u[a];
      pv[n] = v[a];
      ++n;
    }
    // Each edge that changes side adds its crossing point. t weights corner b because dir runs
    // from a to b: at t = 0.25, u is 0.25 of b's plus 0.75 of a's. Without a hit, corner a stands
    // in, so the outline still gets its point.
    if (inside[a] != inside[b] && n < 4) {
      Vec3 dir, hit;
      dir.Subtract(&pb, &pa);
      float t = 0.0f;
      if (plane->IntersectRay(&pa, &dir, &hit, &t)) {
        pos[n] = hit;
        pu[n] = t * u[b] + (1.0f - t) * u[a];
        pv[n] = t * v[b] + (1.0f - t) * v[a];
      } else {
        pos[n] = pa;
        pu[n] = u[a];
        pv[n] = v[a];
      }
      ++n;
    }
  }
  // One corner in front gives n = 3 and one triangle; two give n = 4 and the fan (0,1,2), (0,2,3),
  // which keeps the winding.
  for (int k = 0; k + 2 < n; ++k) {
    auto* t = new ClipTriangle;
    t->flags = flags;
    t->group = group;
    const int idx[3] = {0, k + 1, k + 2};
    for (int c = 0; c < 3; ++c) t->set_corner(c, &pos[idx[c]], pu[idx[c]], pv[idx[c]]);
    mesh->push_front(t);
  }
  delete this;
  return n - 2;
}

void ClipMesh::clear() {
  while (head_) {
    ClipTriangle* next = head_->next;
    delete head_;
    head_ = next;
  }
  count_ = 0;
}

ClipTriangle* ClipMesh::add_triangle() {
  auto* t = new ClipTriangle;
  push_front(t);
  ++count_;
  return t;
}

int ClipMesh::list_length() const {
  int n = 0;
  for (const ClipTriangle* t = head_; t; t = t->next) ++n;
  return n;
}

void ClipMesh::clip(const Plane* plane) {
  // The list is detached first because the pieces are pushed onto head_; otherwise the loop would
  // meet its own output. next is saved before the call, which may delete the triangle.
  ClipTriangle* list = head_;
  head_ = nullptr;
  while (list) {
    ClipTriangle* next = list->next;
    list->next = nullptr;
    list->clip(plane, this);
    list = next;
  }
}

void ClipMesh::build_box(const Vec3* C, const Vec3* H) {
  Vec3 p[16];
  // Point number = level x 4 + 1 for high x + 2 for high z, so 13 is top level, high x, low z.
  // H->y is the full height but H->x and H->z are half widths: H->y = 8 gives levels -4, 0, +1 and
  // +4 around the centre.
  const float level[4] = {C->y - H->y * 0.5f, C->y, C->y + H->y * 0.125f, C->y + H->y * 0.5f};
  for (int i = 0; i < 16; ++i)
    p[i].Set((i & 1) ? C->x + H->x : C->x - H->x, level[i / 4], (i & 2) ? C->z + H->z : C->z - H->z);
  auto tri = [&](int a, int b, int c, const float (*uv)[2], uint8_t group) {
    ClipTriangle* t = add_triangle();
    t->group = group;
    t->set_corner(0, &p[a], uv[0][0], uv[0][1]);
    t->set_corner(1, &p[b], uv[1][0], uv[1][1]);
    t->set_corner(2, &p[c], uv[2][0], uv[2][1]);
  };
  auto quad = [&](int a, int b, int c, int d, uint8_t group) {
    const float first[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    const float second[3][2] = {{0, 0}, {1, 1}, {1, 0}};
    tri(a, b, c, first, group);
    tri(a, c, d, second, group);
  };
  const float top1[3][2] = {{1, 0}, {0, 0}, {0, 1}}, top2[3][2] = {{1, 0}, {0, 1}, {1, 1}};
  tri(13, 12, 14, top1, 128);
  tri(13, 14, 15, top2, 128);
  const float bottom1[3][2] = {{0, 0}, {0, 1}, {1, 1}}, bottom2[3][2] = {{0, 0}, {1, 1}, {1, 0}};
  tri(0, 1, 3, bottom1, 64);
  tri(0, 3, 2, bottom2, 64);
  // Corners are given for the two lowest levels; adding 4 or 8 lifts them one or two levels.
  // Groups 32+k span centre to top, 16+k centre to one eighth up, 8+k bottom to centre, so the 16
  // band overlaps the 32 band.
  const int sides[4][4] = {{6, 2, 3, 7}, {4, 0, 2, 6}, {5, 1, 0, 4}, {7, 3, 1, 5}};
  for (int k = 0; k < 4; ++k) {
    const int* s = sides[k];
    quad(s[0] + 8, s[1] + 4, s[2] + 4, s[3] + 8, uint8_t(32 + k));
    quad(s[0] + 4, s[1] + 4, s[2] + 4, s[3] + 4, uint8_t(16 + k));
    quad(s[0], s[1], s[2], s[3], uint8_t(8 + k));
  }
}
