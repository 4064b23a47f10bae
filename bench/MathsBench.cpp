// Hot paths of the maths types: matrix products and point transforms run per node and per
// vertex, slerp per animated node per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "services/Aabb.h"
#include "services/Matrix4.h"
#include "services/PackedNormal.h"
#include "services/Quat.h"

namespace {
void BM_Matrix4Multiply(benchmark::State& state) {
  Matrix4 a, b, out;
  a.RotationY(0.3f);
  b.Translation(1, 2, 3);
  for (auto _ : state) {
    Matrix4::Multiply(&out, &a, &b);
    // Marks the product as used, and the clobber makes the compiler assume memory was read and
    // changed, so the store is not dropped.
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Matrix4Multiply);

void BM_QuatSlerp(benchmark::State& state) {
  Vec3 axis{0, 1, 0};
  Quat a, b, out;
  a.FromAxisAngle(&axis, 0.2f);
  b.FromAxisAngle(&axis, 1.7f);
  float t = 0;
  for (auto _ : state) {
    // Moves t through 0 to 1 in about a thousand steps and then starts again, so the passes do not
    // all repeat one blend.
    t += 0.001f;
    if (t > 1) t = 0;
    benchmark::DoNotOptimize(a.Slerp(&b, t, &out));
  }
}
BENCHMARK(BM_QuatSlerp);

// One mesh worth of points through a node matrix.
void BM_TransformPoints(benchmark::State& state) {
  Matrix4 m, r, t;
  r.RotationX(0.4f);
  t.Translation(5, 6, 7);
  // Combined once, outside the loop; only the point transforms are timed.
  Matrix4::Multiply(&m, &t, &r);
  std::vector<Vec3> in(static_cast<size_t>(state.range(0))), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i].Set(float(i), float(i) * 0.5f, -float(i));
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) Matrix4::TransformPoint(&m, &in[i], &out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformPoints)->Arg(1024);

void BM_AabbRayEntry(benchmark::State& state) {
  Aabb box;
  // The ray starts outside the cube and drifts little: at x = -0.5 it is at y = 0.345 and z =
  // 0.29, so it strikes the box whether 1 is the edge or half of it.
  Vec3 c{0, 0, 0}, o{-5, 0.3f, 0.2f}, dir{1, 0.01f, 0.02f};
  box.SetCube(&c, 1);
  float t;
  for (auto _ : state) benchmark::DoNotOptimize(box.RayEntryDistance(&o, &dir, &t));
}
BENCHMARK(BM_AabbRayEntry);

void BM_PackedNormalDot(benchmark::State& state) {
  // Both vectors have length 1 (0.36 + 0.64), and their exact dot product is -0.8 * 0.6 = -0.48.
  Vec3 a{0.6f, -0.8f, 0}, b{0, 0.6f, 0.8f};
  int32_t pa = PackedNormal::Pack(&a), pb = PackedNormal::Pack(&b);
  for (auto _ : state) {
    // Makes the compiler treat pa as possibly changed, so it cannot work out the dot product once
    // and reuse it.
    benchmark::DoNotOptimize(pa);
    benchmark::DoNotOptimize(PackedNormal::Dot(pa, pb));
  }
}
BENCHMARK(BM_PackedNormalDot);
}  // namespace
