#include "render/ObjectMeshRenderer.h"

#include "objects/Entity.h"
#include "render/ConstAnim.h"

// STUB: the object drawing replaces these.
void ObjectMeshRenderer::clear() {
  entity = nullptr;
  relight.clear();
}

void ObjectMeshRenderer::bind(Entity* e) {
  free();
  entity = e;
  const ConstAnim* anim = e ? e->props.model : nullptr;
  if (anim) relight.assign(static_cast<size_t>(anim->node_count()), 0u);
}

void ObjectMeshRenderer::free() { relight.clear(); }

void ObjectMeshRenderer::invalidate_light(int node, int frames) {
  const ConstAnim* anim = entity ? entity->props.model : nullptr;
  if (!anim || relight.empty()) return;
  int n = anim->node_count();
  if (node < 0 || node >= n) node = anim->root_node();
  if (node < 0 || node >= n || static_cast<size_t>(n) != relight.size()) return;
  uint32_t limit = frames < 0 ? 0u : static_cast<uint32_t>(frames);
  std::vector<int> stack{node};
  std::vector<bool> seen(relight.size(), false);
  while (!stack.empty()) {
    int i = stack.back();
    stack.pop_back();
    if (seen[size_t(i)]) continue;
    seen[size_t(i)] = true;
    if (relight[size_t(i)] > limit) relight[size_t(i)] = limit;
    for (int c = 0; c < anim->child_count(i); ++c) {
      int child = anim->child(i, c);
      if (child >= 0 && child < n) stack.push_back(child);
    }
  }
}
