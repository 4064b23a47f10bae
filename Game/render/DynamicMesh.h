#pragma once
// An editable triangle-list form of a mesh that converts to and from ConstMesh.
#include <cstdint>

#include "render/MeshMaterial.h"
#include "services/Vec3.h"

class ConstMesh;

struct DynamicTriangle {
  DynamicTriangle* next = nullptr;
  Vec3 position[3] = {};
  Vec3 normal[3] = {};
  float uv[3][2] = {};
  uint32_t flags = 0;
  uint8_t group = 0;
};

class DynamicMesh {
 public:
  DynamicMesh() = default;
  ~DynamicMesh() { clear(); }
  DynamicMesh(const DynamicMesh&) = delete;
  DynamicMesh& operator=(const DynamicMesh&) = delete;

  void set_material(const MeshMaterial& material) { material_ = material; }
  const MeshMaterial& material() const { return material_; }
  // A new triangle at the front of the list, for the caller to fill.
  DynamicTriangle* add_triangle();
  void clear();
  int triangle_count() const { return count_; }
  DynamicTriangle* first() const { return head_; }
  // A new mesh with corners that agree within 0.001 merged into one vertex; the caller owns it.
  ConstMesh* get_const() const;

 private:
  DynamicTriangle* head_ = nullptr;
  MeshMaterial material_;
  int count_ = 0;
};
