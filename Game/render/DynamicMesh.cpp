/*
 * Converts between a linked list of free-standing triangles, which is easy to edit, and the
 * indexed arrays of ConstMesh. The list owns its nodes until clear. New triangles go in at the
 * front and get_const walks from the front, so the triangle added last comes out first, and a trip
 * through to_dynamic and back reverses the order.
 */
#include "render/DynamicMesh.h"

#include <cmath>

#include "render/ConstMesh.h"
#include "services/CLogManager.h"

DynamicTriangle* DynamicMesh::add_triangle() {
  auto* t = new DynamicTriangle;
  t->next = head_;
  head_ = t;
  ++count_;
  return t;
}

void DynamicMesh::clear() {
  while (head_) {
    DynamicTriangle* next = head_->next;
    delete head_;
    head_ = next;
  }
  count_ = 0;
}

namespace {

// Strict and false for NaN, so a corner with a NaN component never merges.
bool Near(float a, float b) { return std::fabs(a - b) < 0.001f; }

bool Matches(const MeshVertex& a, const MeshVertex& b) {
  return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.u, b.u) && Near(a.v, b.v) &&
         Near(a.nx, b.nx) && Near(a.ny, b.ny) && Near(a.nz, b.nz);
}

}  // namespace

ConstMesh* DynamicMesh::get_const() const {
  auto* mesh = new ConstMesh;
  mesh->material_ = material_;
  mesh->vertices_.reserve(size_t(count_) * 3);
  mesh->triangles_.resize(size_t(count_));
  mesh->groups_.resize(size_t(count_));
  int i = 0;
  for (const DynamicTriangle* t = head_; t && i < count_; t = t->next, ++i) {
    MeshTriangle& out = mesh->triangles_[size_t(i)];
    out.flags = t->flags;
    mesh->groups_[size_t(i)] = t->group;
    for (int c = 0; c < 3; ++c) {
      MeshVertex v = {t->position[c].x, t->position[c].y, t->position[c].z, t->uv[c][0],
                      t->uv[c][1],      t->normal[c].x,   t->normal[c].y,   t->normal[c].z};
      // The first stored vertex within tolerance wins. Two triangles sharing an edge with equal
      // normals and uv give 6 corners but 4 vertices.
      size_t k = 0;
      while (k < mesh->vertices_.size() && !Matches(mesh->vertices_[k], v)) ++k;
      if (k == mesh->vertices_.size()) mesh->vertices_.push_back(v);
      out.index[c] = uint32_t(k);
    }
  }
  // The link, header vector, centroid and group count of a built mesh stay zero.
  LogGeneral("DynamicMesh::get_const: %d -> %d\n", count_ * 3, mesh->vertex_count());
  return mesh;
}

DynamicMesh* ConstMesh::to_dynamic() const {
  auto* d = new DynamicMesh;
  d->set_material(material_);
  for (int t = 0; t < triangle_count(); ++t) {
    DynamicTriangle* out = d->add_triangle();
    out->group = groups_[size_t(t)];
    out->flags = triangles_[size_t(t)].flags;
    for (int c = 0; c < 3; ++c) {
      // Shared vertices are copied out per corner, so editing one triangle leaves its neighbours
      // alone.
      const MeshVertex& v = tri_corner(t, c);
      out->position[c] = {v.x, v.y, v.z};
      out->normal[c] = {v.nx, v.ny, v.nz};
      out->uv[c][0] = v.u;
      out->uv[c][1] = v.v;
    }
  }
  return d;
}
