#pragma once
// STUB: a static mesh reduced to its triangles' positions, what picking reads; the mesh work
// replaces it with the mesh loaded from ".msh" files.
#include <vector>

#include "services/Vec3.h"

class ConstMesh {
 public:
  int triangle_count() const { return static_cast<int>(tris_.size() / 3); }
  // Position of corner c (0-2) of triangle t.
  const Vec3* tri_vertex(int t, int c) const { return &tris_[static_cast<size_t>(t * 3 + c)]; }
  void add_triangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    tris_.push_back(a);
    tris_.push_back(b);
    tris_.push_back(c);
  }

 private:
  std::vector<Vec3> tris_;
};
