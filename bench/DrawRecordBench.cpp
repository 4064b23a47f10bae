// Draw records batched per second: 500 objects of the same four-part model queued through their
// renderers and flushed in texture buckets on the recording device, one frame per iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchCrSession.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/DrawRecords.h"
#include "render/DynamicMesh.h"
#include "render/MapEnvironment.h"
#include "render/ObjectMeshRenderer.h"
#include "render/TransparentObject.h"
#include "scenario/UnitTemplate.h"

namespace {

// Builds a small scene once, then times only queueing and flushing it. Part makes the four meshes,
// which a single animation joins as a root with three children, and all 500 entities share that
// animation. Each entity has its own renderer, whose draw calls fill the shared record list that
// the flush then works through.
ConstMesh* Part(int triangles, TextureSlot texture) {
  DynamicMesh d;
  MeshMaterial mat;
  mat.base_texture = texture;
  d.set_material(mat);
  for (int k = 0; k < triangles; ++k) {
    DynamicTriangle* t = d.add_triangle();
    for (int c = 0; c < 3; ++c) {
      // Triangles stand in rows of seven: k = 9 has corners at x 2, 3 and 4 with z 1, and only the
      // last corner is raised to y 1.
      t->position[c] = {float(k % 7 + c), float(c == 2), float(k / 7)};
      t->normal[c] = {0, 0, 1};
    }
  }
  return d.get_const();
}

void BM_DrawRecords500Objects(benchmark::State& state) {
  BenchCrSession s;
  if (!s.ok) {
    state.SkipWithError("no render layer");
    return;
  }
  MapEnvironment& env = theMapEnvironment();
  env.set_defaults();
  env.times_to_seconds();
  env.update_daytime(3000.0f);
  crCameraPos = {0, 300, -800};
  std::vector<std::unique_ptr<ConstMesh>> meshes;
  ConstAnim* anim = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  for (int i = 0; i < 4; ++i) {
    // Each part gets its own texture slot, 10 to 13, so one object spreads over four textures.
    meshes.emplace_back(Part(40, 10 + i));
    int n = anim->add_node(i == 0 ? "hull" : "part", ANIM_NODE_MESH, meshes.back().get());
    anim->set_node_matrix(n, 0, &id);
    // The hull is added first and becomes the root; the other parts are attached to node 0, so
    // this order matters.
    if (i == 0)
      anim->set_root(n);
    else
      anim->add_child(0, n);
  }
  anim->finish();
  UnitTemplate tmpl;
  tmpl.footprint.size = 40;
  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<std::unique_ptr<ObjectMeshRenderer>> renderers;
  for (int i = 0; i < 500; ++i) {
    auto e = std::make_unique<Entity>();
    e->tmpl = &tmpl;
    e->props.mesh = anim;
    // Objects stand 40 units apart in 20 rows of 25, from x -500, z 0 to x 460, z 760.
    e->props.anim_position.x = float(i % 25) * 40.0f - 500.0f;
    e->props.anim_position.z = float(i / 25) * 40.0f;
    auto r = std::make_unique<ObjectMeshRenderer>();
    r->bind(e.get());
    entities.push_back(std::move(e));
    renderers.push_back(std::move(r));
  }
  int records = 0;
  for (auto _ : state) {
    ClearTransparentObjects();
    for (auto& r : renderers) r->draw();
    // Read between queueing and flushing, while the frame's records are still pending.
    records = GetDrawRecordCount();
    FlushDrawRecords();
    s.fake.ClearCalls();
  }
  state.counters["records"] = records;
  // The scene does not change between frames, so the last frame's count stands for every
  // iteration.
  state.SetItemsProcessed(state.iterations() * records);
  // The renderers go first, while the entities they are bound to and the shared animation still
  // exist.
  renderers.clear();
  FreeDrawRecords();
  delete anim;
}
BENCHMARK(BM_DrawRecords500Objects)->Unit(benchmark::kMillisecond);

}  // namespace
