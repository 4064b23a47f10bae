/*
 * Stores one optional matrix per model node, with a flag array beside the matrices telling which
 * are set, so init must size both before set_matrix accepts an index.
 */
#include "render/AnimPose.h"

#include "render/ConstAnim.h"

void AnimPose::init(const ConstAnim* anim) {
  count_ = anim ? anim->node_count() : 0;
  matrices_.assign(size_t(count_), Matrix4{});
  set_.assign(size_t(count_), 0);
}

void AnimPose::free() {
  matrices_.clear();
  matrices_.shrink_to_fit();
  set_.clear();
  set_.shrink_to_fit();
  count_ = 0;
}

int AnimPose::set_matrix(int i, const Matrix4* m) {
  if (i < 0 || i >= count_ || !m) return -1;
  matrices_[size_t(i)] = *m;
  set_[size_t(i)] = 1;
  return 0;
}

const Matrix4* AnimPose::get_matrix(int i) const {
  if (i < 0 || i >= count_ || !set_[size_t(i)]) return nullptr;
  return &matrices_[size_t(i)];
}

int AnimPose::unset(int i) {
  if (i < 0 || i >= count_) return -1;
  set_[size_t(i)] = 0;
  return 0;
}

// Drops only the flags; the matrices stay allocated, and the result is the node count, not a
// status.
int AnimPose::clear() {
  for (uint8_t& s : set_) s = 0;
  return count_;
}
