#pragma once
// The drawing state of one game object: its model's parts lit on the processor and cached per
// node, queued each frame as draw records (opaque parts, detail layers) or transparent objects.
#include <cstdint>
#include <vector>

#include "render/CrFrame.h"

class ConstAnim;
class Entity;
struct MeshMaterial;

class ObjectMeshRenderer {
 public:
  ObjectMeshRenderer() = default;
  ObjectMeshRenderer(const ObjectMeshRenderer&) = delete;
  ObjectMeshRenderer& operator=(const ObjectMeshRenderer&) = delete;

  void clear();
  // Takes the entity and its current model (none: stays empty); every part is lit at its first draw.
  void bind(Entity* e);
  void free();
  // The node and its descendants are relit within at most `frames` draws; a node outside the
  // model means the root.
  void invalidate_light(int node, int frames);
  void draw();
  void draw_node(int node, bool mirrored, bool force);
  // The owner-drawn entry of a type-78 object.
  void queue_transparent();

  const ConstAnim* anim() const { return anim_; }
  // The cached ARGB colours of a mesh node, null for other nodes.
  const uint32_t* node_colours(int node) const;
  uint32_t relight_counter(int node) const;

 private:
  void relight_node(int node);
  int node_count() const { return int(relight.size()); }

  const ConstAnim* anim_ = nullptr;
  // Per node the index of its first colour (0: no mesh), then the colours of every mesh node.
  std::vector<uint32_t> table_;

 public:
  Entity* entity = nullptr;
  std::vector<uint32_t> relight;  // per node: draws left before the node is lit again
};

// The alpha of the fade cycle (material animation flag bit 0) at game time t.
int MaterialFadeAlpha(const MeshMaterial& m, float t);

// The terrain's detail distance (Grid::get_detail_distance of theGrid), 0 without a grid.
float ObjectDetailDistance();
