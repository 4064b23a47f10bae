#pragma once
// The model of every object: a tree of named nodes with one matrix per frame, from a ".ani"
// chunk file, shared through two cache lists like the meshes. Nodes are mesh parts, empty
// pivots or particle emitters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/Matrix4.h"
#include "services/Quat.h"
#include "services/Vec3.h"

class AnimPose;
class ConstMesh;

enum { ANIM_NODE_MESH = 256, ANIM_NODE_EMPTY = 258, ANIM_NODE_EMITTER = 259 };

// Object of an emitter node. The particle emitter gives the bytes their meaning.
struct EmitterNodeRecord {
  static constexpr uint32_t kParamsSize = 280;
  static constexpr uint32_t kEntrySize = 8;
  static constexpr uint32_t kKeySize = 12;
  uint8_t params[kParamsSize] = {};
  std::vector<uint8_t> entries;  // entry_count x 8 bytes
  int entry_count = 0;
  std::vector<uint8_t> keys;  // key_count x 12 bytes
  int key_count = 0;
};

class ConstAnim {
 public:
  static constexpr uint32_t kFileType = 257;
  static constexpr uint32_t kFileVersion = 0x10001;
  static constexpr uint32_t kChunkCounts = 256;
  static constexpr uint32_t kChunkPool = 257;
  static constexpr uint32_t kChunkTrack = 258;     // + node x 65536
  static constexpr uint32_t kChunkChildren = 259;  // + node x 65536
  static constexpr uint32_t kChunkEmitterParams = 1536;
  static constexpr uint32_t kChunkEmitterEntries = 1537;
  static constexpr uint32_t kChunkEmitterKeys = 1538;
  // Bounds of a file's counts. The depth keeps every walk within the 64-entry matrix stack.
  static constexpr uint32_t kMaxNodes = 4096;
  static constexpr uint32_t kMaxFrames = 65536;
  static constexpr uint64_t kMaxTrackEntries = 4u << 20;
  static constexpr int kMaxDepth = 48;

  // A null or empty name takes dir as a full path, split at its last backslash.
  ConstAnim(const char* dir, const char* name, bool permanent);
  ~ConstAnim();
  ConstAnim(const ConstAnim&) = delete;
  ConstAnim& operator=(const ConstAnim&) = delete;

  static ConstAnim* get(const char* dir, const char* name, int list);
  static ConstAnim* get_mission(const char* dir, const char* name) { return get(dir, name, 0); }
  static ConstAnim* get_permanent(const char* dir, const char* name) { return get(dir, name, 1); }
  static ConstAnim* find_permanent(const char* dir, const char* name);
  static int release(int list);
  static int release_mission() { return release(0); }
  static int release_permanent() { return release(1); }

  const char* dir() const { return dir_.c_str(); }
  const char* name() const { return name_.c_str(); }
  bool is_loaded() const { return loaded_; }
  int frame_count() const { return int(frame_count_); }
  int node_count() const { return int(node_count_); }
  int root_node() const { return root_; }

  const char* node_name(int i) const;
  int node_type(int i) const { return InRange(i) ? types_[size_t(i)] : 0; }
  const void* node_object(int i) const;
  ConstMesh* node_mesh(int i) const;
  const EmitterNodeRecord* node_emitter(int i) const;
  int matrix_index(int i, int f) const;
  const Matrix4* node_matrix(int i, int f) const;
  int child_count(int i) const { return int(children_[size_t(i)].size()); }
  int child(int i, int j) const { return int(children_[size_t(i)][size_t(j)]); }
  int find_node(const char* name) const;
  bool is_mirrored(int i) const;
  Vec3 rest_axis(int i, int a) const;
  // Position of node i's origin at frame f relative to the object's origin, in world axes.
  Vec3* node_position(Vec3* out, const Quat* orientation, int i, int f, const AnimPose* pose) const;

  // Editing.
  void set_root(int i) { root_ = i; }
  void add_child(int i, int c);
  void transform_root(const Matrix4* m);
  int save(const char* dir, const char* name) const;

  // Building an animation in memory (tools and tests): nodes with their names, types and
  // meshes, and one matrix per frame (null: none at that frame).
  static ConstAnim* create(int frames);
  int add_node(const char* name, int type, ConstMesh* mesh);
  void set_node_matrix(int i, int f, const Matrix4* m);
  // Mirrored set and rest axes from the frame-0 matrices; marks the animation loaded.
  void finish();

 private:
  ConstAnim() = default;
  bool InRange(int i) const { return i >= 0 && uint32_t(i) < node_count_; }
  void load(bool permanent);
  bool load_node(int i, bool permanent);
  bool check_hierarchy();
  void compute_mirrored();
  void compute_rest_axes();
  void rest_walk(int node, const Matrix4& parent, int depth);
  bool position_walk(int node, const Matrix4& parent, int target, int f, const AnimPose* pose,
                     int depth, Vec3* out) const;

  std::string dir_;
  std::string name_;
  uint32_t frame_count_ = 0;
  uint32_t node_count_ = 0;
  std::vector<std::string> names_;
  int root_ = -1;
  std::vector<std::vector<uint32_t>> children_;
  std::vector<Matrix4> pool_;
  std::vector<std::vector<int32_t>> tracks_;
  std::vector<ConstMesh*> meshes_;
  std::vector<std::unique_ptr<EmitterNodeRecord>> emitters_;
  std::vector<int32_t> types_;
  ConstAnim* next_ = nullptr;
  std::vector<uint32_t> mirrored_;
  bool loaded_ = false;
  std::vector<Vec3> rest_[3];
};
