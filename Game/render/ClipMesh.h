#pragma once
// An editable list of textured triangles without normals: cut against a plane, or built as a
// box-shaped shell with every band in its own group.
#include <cstdint>

#include "render/MeshMaterial.h"
#include "services/Plane.h"
#include "services/Vec3.h"

class ClipMesh;

struct ClipTriangle {
  ClipTriangle* next = nullptr;
  float x[3] = {}, y[3] = {}, z[3] = {};
  float u[3] = {}, v[3] = {};
  uint32_t flags = 0;
  uint8_t group = 0;

  int set_corner(int c, const Vec3* position, float cu, float cv);
  Vec3 corner(int c) const { return {x[c], y[c], z[c]}; }
  // Puts the part in front of the plane back into the mesh: 0, 1 or 2 triangles. The triangle
  // itself is put back unchanged when it is wholly in front, else deleted.
  int clip(const Plane* plane, ClipMesh* mesh);
};

class ClipMesh {
 public:
  ClipMesh() = default;
  ~ClipMesh() { clear(); }
  ClipMesh(const ClipMesh&) = delete;
  ClipMesh& operator=(const ClipMesh&) = delete;

  void clear();
  void set_material(const MeshMaterial& material) { material_ = material; }
  const MeshMaterial& material() const { return material_; }
  ClipTriangle* add_triangle();
  void clip(const Plane* plane);
  void build_box(const Vec3* centre, const Vec3* half);
  int query() const { return 0; }

  ClipTriangle* first() const { return head_; }
  int triangle_count() const { return count_; }
  // Triangles in the list now (the count above counts every add).
  int list_length() const;

 private:
  friend struct ClipTriangle;
  void push_front(ClipTriangle* t) {
    t->next = head_;
    head_ = t;
  }
  ClipTriangle* head_ = nullptr;
  MeshMaterial material_;
  int count_ = 0;
};
