// Draw-record buckets and their batches, the fade cycle, the object renderer's routing of parts,
// and the transparent objects' colours and order, on the recording device.
#include <cmath>
#include <cstring>
#include <vector>

#include "CrFakeFixture.h"
#include "objects/Entity.h"
#include "platform/d3d7/D3d7Types.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/DrawRecords.h"
#include "render/DynamicMesh.h"
#include "render/MapEnvironment.h"
#include "render/ObjectMeshRenderer.h"
#include "render/TransparentObject.h"
#include "scenario/PlayerLogos.h"
#include "scenario/UnitTemplate.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// n separate triangles (3 n vertices).
ConstMesh* Tris(int n, MeshMaterial mat = MeshMaterial()) {
  DynamicMesh d;
  d.set_material(mat);
  for (int k = 0; k < n; ++k) {
    DynamicTriangle* t = d.add_triangle();
    for (int c = 0; c < 3; ++c) {
      t->position[c] = {float(k * 3 + c), float(c == 2), float(k)};
      t->normal[c] = {0, 0, 1};
    }
  }
  return d.get_const();
}

Matrix4 Identity() {
  Matrix4 m;
  m.SetIdentity();
  return m;
}

struct ObjectDrawing : CrFake {
  std::vector<ConstMesh*> owned;
  std::vector<uint32_t> white = std::vector<uint32_t>(5000, 0xFFFFFFFFu);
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
    env.update_daytime(3000.0f);
    FlushDrawRecords();
    FlushDrawRecordsEnv();
    ResetDrawRecords();
    ClearTransparentObjects();
  }
  void TearDown() override {
    FreeDrawRecords();
    ClearTransparentObjects();
    for (ConstMesh* m : owned) delete m;
    CrFake::TearDown();
  }
  ConstMesh* Own(ConstMesh* m) {
    owned.push_back(m);
    return m;
  }
  DrawRecord* Queue(TextureSlot slot, const ConstMesh* mesh, bool mirrored = false) {
    DrawRecord* r = AllocDrawRecord(slot);
    EXPECT_NE(r, nullptr);
    r->mesh = mesh;
    r->world = Identity();
    r->colours = white.data();
    r->state |= (mirrored ? DRAW_RECORD_MIRRORED : 0) | 200u << DRAW_RECORD_FOG_SHIFT;
    r->u_scale = r->v_scale = 1.0f;
    return r;
  }
  std::vector<const Call*> Draws() {
    std::vector<const Call*> out;
    for (const Call& c : fake.calls())
      if (c.method == "Device::DrawIndexedPrimitiveVB" || c.method == "Device::DrawPrimitiveVB") out.push_back(&c);
    return out;
  }
};

TEST_F(ObjectDrawing, BucketsBatchBy64RecordsAnd3000Vertices) {
  ConstMesh* small = Own(Tris(2));     // 6 vertices
  ConstMesh* big = Own(Tris(400));     // 1200 vertices
  for (int i = 0; i < 70; ++i) Queue(5, small);
  for (int i = 0; i < 3; ++i) Queue(7, big);
  EXPECT_EQ(AllocDrawRecord(1024), nullptr);
  EXPECT_EQ(AllocDrawRecord(-1), nullptr);
  EXPECT_EQ(ResetDrawRecords(), 75);  // refused requests count too
  fake.ClearCalls();
  FlushDrawRecords();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0]->vertices.size() / sizeof(StdVertex), 64u * 6);
  EXPECT_EQ(draws[1]->vertices.size() / sizeof(StdVertex), 6u * 6);
  EXPECT_EQ(draws[2]->vertices.size() / sizeof(StdVertex), 2400u);  // a third would pass 3000
  EXPECT_EQ(draws[3]->vertices.size() / sizeof(StdVertex), 1200u);
  // Second record of a batch: indices offset by the first record's vertices; fog in the specular.
  EXPECT_EQ(draws[0]->indices[6], 6u);
  StdVertex v;
  std::memcpy(&v, draws[0]->vertices.data(), sizeof v);
  EXPECT_EQ(v.specular, 200u << 24);
  EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(GetDrawRecordCount(), 0);
  EXPECT_EQ(GetDrawRecordHead(5, false), DRAW_RECORD_END);
}

TEST_F(ObjectDrawing, WindingsAndTheEmptiedSlotZero) {
  MeshMaterial two;
  two.two_sided = 1;
  ConstMesh* plain = Own(Tris(1));
  ConstMesh* both = Own(Tris(1, two));
  Queue(0, plain);
  fake.ClearCalls();
  FlushDrawRecords();
  ASSERT_EQ(Draws().size(), 1u);
  fake.ClearCalls();
  FlushDrawRecords();  // nothing queued in the last frame is drawn again
  EXPECT_TRUE(Draws().empty());

  Queue(3, both, true);  // a two-sided part under a mirrored node keeps both windings
  Queue(2, plain, true);
  Queue(1, plain);
  fake.ClearCalls();
  FlushDrawRecords();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(draws[1]->indices, (std::vector<uint16_t>{0, 2, 1}));
  EXPECT_EQ(draws[2]->indices, (std::vector<uint16_t>{0, 2, 1, 0, 1, 2}));
}

// A part drawn frame after frame gets its vertices again only while nothing they come from
// changed; two records on one colour array in a batch keep their own windings.
TEST_F(ObjectDrawing, RepeatedPartsFollowTheirMatrixColoursAndFog) {
  ConstMesh* plain = Own(Tris(1));
  MeshMaterial two;
  two.two_sided = 1;
  ConstMesh* both = Own(Tris(1, two));
  std::vector<uint32_t> colours = {0xFF102030u, 0xFF405060u, 0xFF708090u};
  auto frame = [&](const Matrix4& world, uint32_t fog) {
    DrawRecord* r = Queue(4, plain);
    r->colours = colours.data();
    r->world = world;
    r->state = (r->state & DRAW_RECORD_LINK_MASK) | fog << DRAW_RECORD_FOG_SHIFT;
    fake.ClearCalls();
    FlushDrawRecords();
    auto draws = Draws();
    EXPECT_EQ(draws.size(), 1u);
    std::vector<StdVertex> v(3);
    if (draws.size() == 1 && draws[0]->vertices.size() == sizeof(StdVertex) * 3)
      std::memcpy(v.data(), draws[0]->vertices.data(), sizeof(StdVertex) * 3);
    return v;
  };
  auto bytes = [](const std::vector<StdVertex>& v) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v.data()),
                                reinterpret_cast<const uint8_t*>(v.data() + v.size()));
  };
  Matrix4 moved = Identity();
  moved.m[12] = 10.0f;
  const auto first = frame(moved, 200);
  EXPECT_EQ(bytes(frame(moved, 200)), bytes(first));
  EXPECT_EQ(first[1].x, plain->vertex(1).x + 10.0f);
  colours[1] = 0xFFAABBCCu;  // relit in place
  EXPECT_EQ(frame(moved, 200)[1].diffuse, 0xFFAABBCCu);
  EXPECT_EQ(frame(Identity(), 200)[1].x, plain->vertex(1).x);
  EXPECT_EQ(frame(Identity(), 90)[1].specular, 90u << 24);

  for (int pass = 0; pass < 2; ++pass) {
    Queue(6, plain, true)->colours = colours.data();
    Queue(6, both)->colours = colours.data();  // linked first, drawn first
    fake.ClearCalls();
    FlushDrawRecords();
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{0, 2, 1, 0, 1, 2, 3, 5, 4})) << "pass " << pass;
  }
}

TEST_F(ObjectDrawing, APartLargerThanABatchIsDrawnAloneInPieces) {
  ConstMesh* huge = Own(Tris(1500));  // 4500 vertices
  ConstMesh* small = Own(Tris(1));
  Queue(4, small);
  Queue(4, huge);
  Queue(4, small);
  fake.ClearCalls();
  FlushDrawRecords();
  auto draws = Draws();
  size_t split = 0, vertices = 0;
  for (const Call* c : draws) {
    vertices += c->vertices.size() / sizeof(StdVertex);
    if (c->method == "Device::DrawPrimitiveVB") ++split;
  }
  EXPECT_EQ(split, 2u);  // 3000 + 1500 corners
  EXPECT_EQ(vertices, 4500u + 6u);
}

TEST_F(ObjectDrawing, DetailRecordsCarryTheirIntensity) {
  ConstMesh* mesh = Own(Tris(1));
  DrawRecord* r = AllocDetailRecord(9);
  r->mesh = mesh;
  r->world = Identity();
  r->state |= 255u << DRAW_RECORD_FOG_SHIFT;
  r->pass = 0x40;
  r->u_scale = r->v_scale = 4.0f;
  fake.ClearCalls();
  FlushDrawRecordsEnv();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  StdVertex v[3];
  std::memcpy(v, draws[0]->vertices.data(), sizeof v);
  EXPECT_EQ(v[1].diffuse, 0x40808080u);
  EXPECT_FLOAT_EQ(v[1].u, mesh->vertex(1).u * 4.0f);
}

TEST(FadeCycle, WrappedFadeInPlateauAndOutside) {
  MeshMaterial m;
  m.ambient = 0xC8808080u;  // material alpha 200
  const float cycle[5] = {10, 8, 2, 4, 6};
  std::memcpy(m.fade, cycle, sizeof cycle);
  EXPECT_EQ(MaterialFadeAlpha(m, 9.0f), int(200 * 0.25f + 0.5f));  // wrapped fade-in
  EXPECT_EQ(MaterialFadeAlpha(m, 29.0f), 50);                      // any period
  EXPECT_EQ(MaterialFadeAlpha(m, 1.0f), int(200 * 0.75f + 0.5f));  // fade-in after the wrap
  EXPECT_EQ(MaterialFadeAlpha(m, 3.0f), 200);
  EXPECT_EQ(MaterialFadeAlpha(m, 5.0f), 100);                      // half the fade-out
  EXPECT_EQ(MaterialFadeAlpha(m, 7.0f), 0);
  const float plain[5] = {10, 1, 3, 5, 7};
  std::memcpy(m.fade, plain, sizeof plain);
  EXPECT_EQ(MaterialFadeAlpha(m, 2.0f), 100);
  EXPECT_EQ(MaterialFadeAlpha(m, 0.5f), 0);
  EXPECT_EQ(MaterialFadeAlpha(m, 8.0f), 0);
  m.fade[0] = 0.0f;  // no period: no cycle
  EXPECT_EQ(MaterialFadeAlpha(m, 8.0f), 200);
  // Fade times out of order or not numbers (a damaged mesh) still give an alpha of 0..255.
  const float wild[5] = {10, 8, -1.99f, 4, 6};
  std::memcpy(m.fade, wild, sizeof wild);
  EXPECT_EQ(MaterialFadeAlpha(m, 9.0f), 255);
  const float broken[5] = {10, 1, std::nanf(""), 5, 7};
  std::memcpy(m.fade, broken, sizeof broken);
  EXPECT_EQ(MaterialFadeAlpha(m, 2.0f), 0);
}

// An entity with a three-part model: an opaque hull, a see-through glass and a logo.
struct RendererScene : ObjectDrawing {
  ConstAnim* anim = nullptr;
  UnitTemplate tmpl;
  Entity entity;
  ObjectMeshRenderer renderer;
  void SetUp() override {
    ObjectDrawing::SetUp();
    MeshMaterial glass;
    glass.src_blend[0] = blend::SrcAlpha;
    glass.dst_blend[0] = blend::InvSrcAlpha;
    glass.ambient = 0x80404040u;
    glass.base_texture = 12;
    MeshMaterial hull;
    hull.base_texture = 11;
    anim = ConstAnim::create(1);
    Matrix4 id = Identity();
    int root = anim->add_node("hull", ANIM_NODE_MESH, Own(Tris(2, hull)));
    int g = anim->add_node("glass", ANIM_NODE_MESH, Own(Tris(1, glass)));
    int logo = anim->add_node("Logo01", ANIM_NODE_MESH, Own(Tris(1, hull)));
    anim->set_root(root);
    anim->add_child(root, g);
    anim->add_child(root, logo);
    for (int n : {root, g, logo}) anim->set_node_matrix(n, 0, &id);
    anim->finish();
    tmpl.footprint.size = 30;
    entity.tmpl = &tmpl;
    entity.props.mesh = anim;
    entity.props.owner = 3;
    entity.props.anim_position.x = 10;
    SetPlayerLogoTexture(3, 21);
  }
  void TearDown() override {
    SetPlayerLogoTexture(3, -1);
    renderer.free();
    delete anim;
    ObjectDrawing::TearDown();
  }
};

TEST_F(RendererScene, PartsGoToBucketsOrTheTransparentList) {
  renderer.clear();
  renderer.bind(&entity);
  EXPECT_EQ(renderer.relight_counter(0), 0u);
  ASSERT_NE(renderer.node_colours(0), nullptr);
  renderer.draw();
  EXPECT_EQ(GetDrawRecordCount(), 1);
  EXPECT_NE(GetDrawRecordHead(11, false), DRAW_RECORD_END);
  ASSERT_EQ(GetTransparentObjectCount(), 2);
  const TransparentObject* glass = GetTransparentObject(0);
  EXPECT_EQ(glass->texture, 12);
  EXPECT_EQ(glass->level(), 0x80u);
  EXPECT_EQ(glass->triangle_mode(), TRANSP_TRI_STORED);
  EXPECT_EQ(glass->owner, nullptr);
  EXPECT_EQ(GetTransparentObject(1)->texture, 21);  // the owner's logo
  // Lit at the first draw; the counter then runs for at least the frame rate plus one draws.
  EXPECT_GE(renderer.relight_counter(0), 1u);
  EXPECT_EQ(renderer.node_colours(0)[0] >> 24, 0xFFu);
  renderer.invalidate_light(99, 0);  // beyond the nodes: the root and all below
  EXPECT_EQ(renderer.relight_counter(0), 0u);
  EXPECT_EQ(renderer.relight_counter(2), 0u);

  // An owner outside the logo table: no texture.
  entity.props.owner = 11;
  ClearTransparentObjects();
  renderer.draw();
  EXPECT_EQ(GetTransparentObject(1)->texture, -1);
}

TEST_F(RendererScene, SmallFarTreesAndModellessObjects) {
  renderer.bind(&entity);
  entity.props.anim_position.x = 6000;  // 30 units of radius far away are below 6 pixels
  renderer.draw();
  EXPECT_EQ(GetDrawRecordCount() + GetTransparentObjectCount(), 0);
  entity.props.anim_position.x = 10;
  tmpl.type_id = 78;
  renderer.draw();
  ASSERT_EQ(GetTransparentObjectCount(), 1);
  EXPECT_EQ(GetTransparentObject(0)->owner, &entity);
  EXPECT_EQ(GetTransparentObject(0)->triangle_mode(), TRANSP_TRI_BOTH);
  EXPECT_EQ(GetDrawRecordCount(), 0);

  Entity bare;
  ObjectMeshRenderer none;
  none.bind(&bare);
  none.draw();
  none.invalidate_light(0, 0);
  EXPECT_EQ(GetDrawRecordCount(), 0);
  EXPECT_EQ(GetTransparentObjectCount(), 1);
}

TEST(TransparentColours, AdditiveBrightnessAndAlphaLevels) {
  MeshMaterial add, alpha;
  add.src_blend[0] = add.dst_blend[0] = blend::One;
  alpha.src_blend[0] = blend::SrcAlpha;
  alpha.dst_blend[0] = blend::InvSrcAlpha;
  const uint32_t colours[1] = {0x00FF8040u};
  TransparentObject t = {};
  t.material = &add;
  t.flags = 128u << TRANSP_LEVEL_SHIFT | 77u << TRANSP_FOG_SHIFT;
  uint32_t d, s;
  TransparentVertexColours(&t, 0, &d, &s);
  EXPECT_EQ(d, 0xFF808080u);
  EXPECT_EQ(s, 0xFF000000u);
  t.colours = colours;
  TransparentVertexColours(&t, 0, &d, &s);
  EXPECT_EQ(d, 0xFF804020u);
  t.flags &= ~(0xFFu << TRANSP_LEVEL_SHIFT);  // level 0 adds nothing
  TransparentVertexColours(&t, 0, &d, &s);
  EXPECT_EQ(d, 0xFF000000u);
  t.material = &alpha;
  t.flags |= 90u << TRANSP_LEVEL_SHIFT;
  TransparentVertexColours(&t, 0, &d, &s);
  EXPECT_EQ(d, 0x5AFF8040u);
  EXPECT_EQ(s, 77u << 24);
  t.colours = nullptr;
  TransparentVertexColours(&t, 0, &d, &s);
  EXPECT_EQ(d, 0x5AFFFFFFu);
}

TEST_F(ObjectDrawing, TransparentObjectsDrawFarthestFirst) {
  ConstMesh* mesh = Own(Tris(1));
  const float distances[5] = {50, 400, 10, 400, 90};
  for (int i = 0; i < 100; ++i) {  // past the first 64: the arrays grow
    TransparentObject* t = AddTransparentObject();
    ASSERT_NE(t, nullptr);
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->mesh = mesh;
    t->world = Identity();
    t->texture = -1;
    t->distance = distances[i % 5] + float(i) * 0.001f;
    t->flags = uint32_t(i == 0 ? TRANSP_TRI_NONE : TRANSP_TRI_STORED) << TRANSP_TRI_SHIFT | 200u << TRANSP_LEVEL_SHIFT;
  }
  EXPECT_EQ(GetTransparentObjectCount(), 100);
  fake.ClearCalls();
  DrawTransparentObjects();
  const int* order = GetTransparentObjectOrder();
  for (int k = 1; k < 100; ++k)
    EXPECT_GE(GetTransparentObject(order[k - 1])->distance, GetTransparentObject(order[k])->distance);
  EXPECT_EQ(order[0], 98);  // 400.098
  auto draws = Draws();
  EXPECT_EQ(draws.size(), 99u);  // triangle mode 0 draws no triangles
  StdVertex v;
  std::memcpy(&v, draws[0]->vertices.data(), sizeof v);
  EXPECT_EQ(v.diffuse, 0xC8FFFFFFu);
  ClearTransparentObjects();
  EXPECT_EQ(GetTransparentObjectCount(), 0);
}

}  // namespace
