#pragma once
// Per-object overrides of single node matrices (turrets, rotors), applied in the node's own frame.
#include <cstdint>
#include <vector>

#include "services/Matrix4.h"

class ConstAnim;

class AnimPose {
 public:
  void init(const ConstAnim* anim);
  void free();
  int set_matrix(int i, const Matrix4* m);
  const Matrix4* get_matrix(int i) const;
  int unset(int i);
  int clear();
  int node_count() const { return count_; }

 private:
  std::vector<Matrix4> matrices_;
  int count_ = 0;
  std::vector<uint8_t> set_;
};
