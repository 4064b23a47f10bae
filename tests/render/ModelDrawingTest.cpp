// Hierarchy drawing on the recording device: the blended style's batches and colours, hidden
// subtrees, logo parts, mirrored winding and the per-vertex style's colour function.
#include <cmath>
#include <cstring>
#include <vector>

#include "CrFakeFixture.h"
#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/DynamicMesh.h"
#include "render/Cr2D.h"
#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// n triangles facing +z (model up), material alpha from the ambient colour.
ConstMesh* Strip(int n, uint32_t ambient = 0xFF404040u) {
  DynamicMesh d;
  MeshMaterial mat;
  mat.ambient = ambient;
  d.set_material(mat);
  for (int k = 0; k < n; ++k) {
    DynamicTriangle* t = d.add_triangle();
    for (int c = 0; c < 3; ++c) {
      t->position[c] = {float(k + (c == 1)), float(c == 2), 0};
      t->normal[c] = {0, 0, 1};
    }
  }
  return d.get_const();
}

struct Drawing : CrFake {
  std::vector<ConstMesh*> owned;
  void SetUp() override {
    OpenWithBuffer();
    ASSERT_EQ(crBeginFrame(), 0);
    crBuildFogTable(4.0f);
    crFadeRange = 4096.0f;
    crFadeScale = 256.0f / 4096.0f;
    crCameraPos = {0, 0, -50};
    MapEnvironment& env = theMapEnvironment();
    env.set_defaults();
    env.times_to_seconds();
    env.sun_shift = 0.0f;
    env.update_daytime(3000.0f);  // noon, sun straight up
  }
  void TearDown() override {
    crResetDeferred();
    for (ConstMesh* m : owned) delete m;
    ConstMesh::release_mission();
    CrFake::TearDown();
  }
  ConstMesh* Own(ConstMesh* m) {
    owned.push_back(m);
    return m;
  }
  // Vertices the device drew since the calls were cleared.
  std::vector<StdVertex> Drawn() {
    std::vector<StdVertex> out;
    for (const char* method : {"Device::DrawPrimitiveVB", "Device::DrawIndexedPrimitiveVB"})
      for (const Call* c : fake.Find(method)) {
        size_t n = c->vertices.size() / sizeof(StdVertex);
        size_t at = out.size();
        out.resize(at + n);
        std::memcpy(&out[at], c->vertices.data(), n * sizeof(StdVertex));
      }
    return out;
  }
};

Matrix4 Identity() {
  Matrix4 m;
  m.SetIdentity();
  return m;
}

TEST_F(Drawing, BlendedStyleSplitsLargeMeshesAndLightsEachTriangle) {
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id = Identity();
  a->set_root(a->add_node("big", ANIM_NODE_MESH, Own(Strip(1000))));
  a->set_node_matrix(0, 0, &id);
  a->finish();

  Vec3 at = {0, 0, 0};
  Quat q = {0, 0, 0, 1};
  int depth = crGetMatrixStackDepth();
  DrawConstAnimAt(a, 0, &at, &q, 0);
  EXPECT_EQ(crGetDeferredCount(), 0);  // alpha 0: nothing at all
  DrawConstAnimAt(a, 0, &at, &q, 200);
  EXPECT_EQ(crGetMatrixStackDepth(), depth);
  EXPECT_EQ(crGetDeferredCount(), 2);  // 780 + 220 triangles
  fake.ClearCalls();
  crFlushDeferred();
  std::vector<StdVertex> v = Drawn();
  ASSERT_EQ(v.size(), 3000u);
  // Noon: the sun is straight above the model's z: ambient 0x40 + (255 x 128) >> 8.
  EXPECT_EQ(v[0].diffuse, 0xC8BFBFBFu);
  EXPECT_EQ(v[2999].specular, 0u);

  // Beyond the fade range the triangles are queued with opacity 0.
  crCameraPos = {crFadeRange + 10.0f, 0, 0};
  DrawConstAnimAt(a, 0, &at, &q, 255);
  EXPECT_EQ(crGetDeferredCount(), 2);
  fake.ClearCalls();
  crFlushDeferred();
  v = Drawn();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].diffuse >> 24, 0u);
  EXPECT_EQ(DistanceFade(crFadeRange), crFadeTable[255]);  // the last entry, not one past it
  EXPECT_EQ(DistanceFade(crFadeRange + 0.5f), 0);
  EXPECT_EQ(DistanceFade(std::nanf("")), crFadeTable[0]);  // an object at a broken position
  delete a;
}

TEST_F(Drawing, HiddenSubtreesAndLogoParts) {
  // root -> hidden (no matrix) -> under; root -> logo -> child.
  ConstMesh* plain = Own(Strip(1));
  ConstMesh* saved = Strip(1);
  ASSERT_TRUE(pfs::MakeDir("m"));
  ASSERT_EQ(saved->save("m", "LoGo_part.msh"), 0);
  delete saved;
  ConstMesh* logo = ConstMesh::get_mission("m", "LoGo_part.msh");
  ASSERT_NE(logo, nullptr);
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id = Identity();
  int root = a->add_node("root", ANIM_NODE_MESH, plain);
  int hidden = a->add_node("hidden", ANIM_NODE_MESH, plain);
  int under = a->add_node("under", ANIM_NODE_MESH, plain);
  int lg = a->add_node("logo", ANIM_NODE_MESH, logo);
  int child = a->add_node("child", ANIM_NODE_MESH, plain);
  a->set_root(root);
  a->add_child(root, hidden);
  a->add_child(hidden, under);
  a->add_child(root, lg);
  a->add_child(lg, child);
  for (int n : {root, under, lg, child}) a->set_node_matrix(n, 0, &id);
  a->finish();
  Vec3 at = {0, 0, 0};
  Quat q = {0, 0, 0, 1};
  DrawConstAnimAt(a, 0, &at, &q, 255);
  EXPECT_EQ(crGetDeferredCount(), 2);  // root and child
  delete a;
}

// Writes the vertex index as its colour; counts calls.
void IndexColour(const MeshVertex* v, const Vec3* light, void* context, uint32_t* colour,
                 uint32_t* second) {
  auto* seen = static_cast<std::vector<float>*>(context);
  seen->push_back(light->Length());
  *colour = 0xFF000000u | uint32_t(v->x);
  *second = 0x7F000000u;
}

TEST_F(Drawing, PerVertexStyleWindsMirroredNodesTheOtherWay) {
  // a -> mirrored b -> mirrored c: b winds (0, 2, 1), c (0, 1, 2) again.
  ConstMesh* one = Own(Strip(1));
  ConstAnim* an = ConstAnim::create(1);
  Matrix4 id = Identity(), flip;
  flip.Scaling(1, 1, -2);
  int na = an->add_node("a", ANIM_NODE_MESH, one);
  int nb = an->add_node("b", ANIM_NODE_MESH, one);
  int nc = an->add_node("c", ANIM_NODE_MESH, one);
  an->set_root(na);
  an->add_child(na, nb);
  an->add_child(nb, nc);
  an->set_node_matrix(na, 0, &id);
  an->set_node_matrix(nb, 0, &flip);
  an->set_node_matrix(nc, 0, &flip);
  an->finish();
  ASSERT_TRUE(an->is_mirrored(nb));
  std::vector<float> seen;
  Vec3 light = {0, 3, 0};
  fake.ClearCalls();
  int depth = crGetMatrixStackDepth();
  DrawConstAnim(an, 0, &light, &IndexColour, &seen, DRAW_UNTEXTURED);
  EXPECT_EQ(crGetMatrixStackDepth(), depth);
  auto draws = fake.Find("Device::DrawIndexedPrimitiveVB");
  ASSERT_EQ(draws.size(), 3u);
  const std::vector<uint16_t> straight = {0, 1, 2}, mirrored = {0, 2, 1};
  EXPECT_EQ(draws[0]->indices, straight);
  EXPECT_EQ(draws[1]->indices, mirrored);
  EXPECT_EQ(draws[2]->indices, straight);
  ASSERT_EQ(seen.size(), 9u);
  for (float len : seen) EXPECT_NEAR(len, 1.0f, 1e-5f);  // unit length in model space
  StdVertex v;
  std::memcpy(&v, draws[0]->vertices.data() + sizeof(StdVertex), sizeof v);
  EXPECT_EQ(v.diffuse, 0xFF000001u);
  EXPECT_EQ(v.specular, 0x7F000000u);
  delete an;
}

}  // namespace
