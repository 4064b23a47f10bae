#pragma once
// STUB: the per-entity mesh drawing state, reduced to its binding and the relight counters that
// entity code lowers; the object drawing replaces it with the full renderer.
#include <cstdint>
#include <vector>

class Entity;

class ObjectMeshRenderer {
 public:
  void clear();
  // Takes the entity and its current model; every node is lit at its first draw.
  void bind(Entity* entity);
  void free();
  // Lowers the relight counter of the node and its descendants to at most frames; a node at or
  // beyond the node count means the root.
  void invalidate_light(int node, int frames);

  Entity* entity = nullptr;
  std::vector<uint32_t> relight;  // per node: draws left before the node is lit again
};
