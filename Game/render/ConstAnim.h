#pragma once
// STUB: an animated node hierarchy reduced to what picking reads (frames, node matrices, meshes,
// children); the animation work replaces it with the hierarchy loaded from ".ani" files.
#include <vector>

#include "render/ConstMesh.h"
#include "services/Matrix4.h"

class ConstAnim {
 public:
  explicit ConstAnim(int frames) : frames_(frames) {}
  int frame_count() const { return frames_; }
  int node_count() const { return static_cast<int>(nodes_.size()); }
  int root_node() const { return root_; }
  const ConstMesh* node_mesh(int i) const { return nodes_[static_cast<size_t>(i)].mesh; }
  // The node's transform relative to its parent; null out of range.
  const Matrix4* node_matrix(int i, int f) const {
    if (i < 0 || i >= node_count() || f < 0 || f >= frames_) return nullptr;
    const Node& n = nodes_[static_cast<size_t>(i)];
    return f < static_cast<int>(n.matrices.size()) ? &n.matrices[static_cast<size_t>(f)] : nullptr;
  }
  int child_count(int i) const { return static_cast<int>(nodes_[static_cast<size_t>(i)].children.size()); }
  int child(int i, int j) const { return nodes_[static_cast<size_t>(i)].children[static_cast<size_t>(j)]; }

  // Builder: a node with one matrix per frame; the first node becomes the root.
  int add_node(const ConstMesh* mesh, const std::vector<Matrix4>& matrices, int parent) {
    nodes_.push_back({mesh, matrices, {}});
    int index = node_count() - 1;
    if (parent >= 0) nodes_[static_cast<size_t>(parent)].children.push_back(index);
    if (root_ < 0) root_ = index;
    return index;
  }

 private:
  struct Node {
    const ConstMesh* mesh;
    std::vector<Matrix4> matrices;
    std::vector<int> children;
  };
  int frames_;
  int root_ = -1;
  std::vector<Node> nodes_;
};

class AnimPose {
 public:
  // The pose's matrix of a node, null when the pose does not move it.
  const Matrix4* get_matrix(int) const { return nullptr; }
};
