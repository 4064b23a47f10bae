/*
 * Loads mesh files into arrays of vertices, triangles and per-triangle group bytes, and lends out
 * plain pointers to the cached instances. A request goes through get, which looks in the chosen
 * list, reads from disk on a miss and keeps the result until release deletes that list as a whole.
 * The texture directories and the bump capability are shared by the class and consulted while a
 * mesh loads, so they must be set beforehand. Callers must drop their pointers before the list is
 * released.
 */
#pragma once
// A rigid textured triangle mesh from a ".msh" chunk file, shared through two cache lists: list 0
// lives for a mission, list 1 until the game data is released.
#include <cstdint>
#include <string>
#include <vector>

#include "render/MeshMaterial.h"
#include "services/Vec3.h"

class DynamicMesh;

enum { MESH_LIST_MISSION = 0, MESH_LIST_PERMANENT = 1 };

class ConstMesh {
 public:
  static constexpr uint32_t kFileType = 256;
  static constexpr uint32_t kFileVersion = 0x10001;
  enum Chunk : uint32_t {
    kChunkHeader = 512,
    kChunkVertices = 513,
    kChunkOldMaterial = 514,
    kChunkTriangles = 515,
    kChunkGroups = 516,
    kChunkMaterial = 517,
  };
  // The fields end at byte 108, and save writes the bytes from 109 to 135 as zeros.
  static constexpr uint32_t kMaterialSize = 136;

  ConstMesh(const char* dir, const char* name, bool permanent);
  ~ConstMesh() = default;
  // Cached meshes are shared by address and chained through next_, and a copy would carry the link
  // of the original.
  ConstMesh(const ConstMesh&) = delete;
  ConstMesh& operator=(const ConstMesh&) = delete;

  // Cache.
  static ConstMesh* get(const char* dir, const char* name, int list);
  static ConstMesh* get_mission(const char* dir, const char* name) { return get(dir, name, 0); }
  static ConstMesh* get_permanent(const char* dir, const char* name) { return get(dir, name, 1); }
  static ConstMesh* find_permanent(const char* dir, const char* name);
  static int release(int list);
  static int release_mission() { return release(0); }
  static int release_permanent() { return release(1); }
  static void set_detail_dir(const char* text);
  static void set_envmap_dir(const char* text);
  static const char* detail_dir();
  static const char* envmap_dir();
  // The renderer's detail-texture capability: start-up sets it when detail-texture mode 2
  // (environment bump) stays selected; detail textures then load as "_embm" bump maps.
  static void set_detail_bump_capable(bool on);
  static bool detail_bump_capable();

  // A file that reads without error but contains no triangles also counts as not loaded, and get
  // then rejects it.
  bool is_loaded() const { return triangle_count() != 0; }

  const char* dir() const { return dir_.c_str(); }
  const char* name() const { return name_.c_str(); }
  const MeshMaterial& material() const { return material_; }
  const Vec3& centroid() const { return centroid_; }
  int vertex_count() const { return int(vertices_.size()); }
  // The element accessors do no range check: the index must lie between 0 and the matching count
  // minus one.
  const MeshVertex& vertex(int i) const { return vertices_[size_t(i)]; }
  const MeshVertex* vertices() const { return vertices_.data(); }
  int triangle_count() const { return int(triangles_.size()); }
  const MeshTriangle& triangle(int t) const { return triangles_[size_t(t)]; }
  uint32_t tri_index(int t, int c) const { return triangles_[size_t(t)].index[c]; }
  // The vertex index needs no check here, because load refuses a file with an index beyond its
  // vertices.
  const MeshVertex& tri_corner(int t, int c) const { return vertices_[tri_index(t, c)]; }
  Vec3 tri_vertex(int t, int c) const {
    const MeshVertex& v = tri_corner(t, c);
    return {v.x, v.y, v.z};
  }
  void tri_uv(int t, int c, float* u, float* v) const {
    *u = tri_corner(t, c).u;
    *v = tri_corner(t, c).v;
  }
  Vec3 tri_normal(int t, int c) const {
    const MeshVertex& v = tri_corner(t, c);
    return {v.nx, v.ny, v.nz};
  }
  uint32_t tri_flags(int t) const { return triangles_[size_t(t)].flags; }
  int tri_group(int t) const { return groups_[size_t(t)]; }
  int group_count() const { return group_count_; }
  void header_vector(uint32_t out[3]) const;
  void set_header_vector(const uint32_t values[3]);
  bool tri_visible(int) const { return true; }

  // 0 written, -1 the file could not be created or written.
  int save(const char* dir, const char* name) const;
  DynamicMesh* to_dynamic() const;

 private:
  friend class DynamicMesh;
  // Gives an empty mesh without reading a file, for use by the class itself and its friend
  // DynamicMesh.
  ConstMesh() = default;
  void load(bool permanent);
  void read_material(const uint8_t* data, uint32_t size);
  void read_old_material(const uint8_t* data, uint32_t size);
  void bind_textures(bool permanent);
  void finish_counts();

  std::string dir_;
  std::string name_;
  // The next mesh in the same cache list, null at the end. It is set by get and followed by
  // release.
  ConstMesh* next_ = nullptr;
  MeshMaterial material_;
  uint32_t header_[3] = {};
  std::vector<MeshVertex> vertices_;
  Vec3 centroid_ = {0.0f, 0.0f, 0.0f};
  std::vector<MeshTriangle> triangles_;
  // One byte per triangle: load sizes it to match triangles_, and tri_group relies on that.
  std::vector<uint8_t> groups_;
  int group_count_ = 0;
};
