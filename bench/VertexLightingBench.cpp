// CPU vertex lighting of a 2,000-vertex model under the sun and 8 point lights, as the object
// drawing relights its parts; and the blended style's per-triangle colour.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"
#include "render/VertexLighting.h"

namespace {

// Times two ways of colouring vertices over a generated ball of points: full lighting with the sun
// and a varying number of point lights, and a blend of two colours by the sun's angle. The model's
// constructor also sets the shared map environment to a fixed time of day, so the sun direction is
// read only after the model is built.
struct Model {
  std::vector<Vec3> normals, positions;
  std::vector<uint32_t> colours;
  std::vector<PointLight> lights;
  std::vector<const PointLight*> pointers;
  Model(int vertices, int lightCount) {
    MapEnvironment& env = theMapEnvironment();
    env.set_defaults();
    env.times_to_seconds();
    env.update_daytime(3000.0f);
    for (int i = 0; i < vertices; ++i) {
      float a = float(i) * 0.37f, b = float(i) * 0.11f;
      // The normal has length 1 for any a and b, as the squares add up to cos²b + sin²b. Scaled by
      // 20 and raised by 10, it gives a point on a sphere around (0, 10, 0).
      Vec3 n = {std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)};
      normals.push_back(n);
      positions.push_back({20.0f * n.x, 20.0f * n.y + 10.0f, 20.0f * n.z});
    }
    colours.resize(size_t(vertices));
    // Sized once, before the addresses are taken below: growing the vector later would leave the
    // pointers dangling.
    lights.resize(size_t(lightCount));
    for (int k = 0; k < lightCount; ++k) {
      PointLight& l = lights[size_t(k)];
      // Rows of four lights: k = 5 is column 1 of row 1, which gives x = -6 and z = 10.
      l.position = {float(k % 4) * 12.0f - 18.0f, 15.0f, float(k / 4) * 20.0f - 10.0f};
      l.set_radii(8.0f, 30.0f);
      l.colour[0] = 0.8f;
      l.colour[1] = 0.5f;
      l.colour[2] = 0.2f;
      pointers.push_back(&l);
    }
  }
};

void BM_LightVertexPointsObject(benchmark::State& state) {
  Model m(int(state.range(0)), int(state.range(1)));
  const float ambient[3] = {0.25f, 0.25f, 0.25f}, diffuse[3] = {0.6f, 0.6f, 0.5f};
  Vec3 light = theMapEnvironment().sun_dir;
  for (auto _ : state) {
    for (size_t i = 0; i < m.normals.size(); ++i)
      LightVertexPointsObject(&m.normals[i], &light, &m.positions[i], &m.colours[i],
                              m.pointers.data(), int(m.pointers.size()), ambient, diffuse);
    benchmark::DoNotOptimize(m.colours.data());
    // Makes the compiler treat the colours as read, so the stores of each pass stay.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.normals.size()));
}
// The arguments are vertices and lights; the run with 0 lights shows the cost of the sun alone.
BENCHMARK(BM_LightVertexPointsObject)->Args({2000, 8})->Args({2000, 0})->Args({2000, 16});

void BM_BlendedTriangleColour(benchmark::State& state) {
  Model m(2000, 0);
  Vec3 sun = theMapEnvironment().sun_dir;
  for (auto _ : state) {
    for (size_t i = 0; i < m.normals.size(); ++i)
      m.colours[i] = BlendedTriangleColour(sun.Dot(&m.normals[i]), 0xFF404040u, 0xFF9AA070u);
    benchmark::DoNotOptimize(m.colours.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.normals.size()));
}
BENCHMARK(BM_BlendedTriangleColour);

}  // namespace
