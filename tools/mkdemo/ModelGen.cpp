// Small procedural models (boxes and cylinders) for the demo data set.
#include "ModelGen.h"
#include "TgaWriter.h"

#include "ParticleGen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/DynamicMesh.h"
#include "services/ChunkFileWriter.h"
#include "services/TgaImage.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Writer {
  std::string dir;
  int files = 0;
  bool failed = false;
};

// One face: corners in order around the outward normal (counter-clockwise seen from outside).
void Quad(DynamicMesh& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float su = 1,
          float sv = 1, uint8_t group = 0) {
  // Across the diagonals, so a quad with two equal corners (a triangle) still has its normal.
  Vec3 e1, e2, n;
  e1.Subtract(&c, &a);
  e2.Subtract(&d, &b);
  n.Cross(&e1, &e2)->Normalize();
  const Vec3 p[4] = {a, b, c, d};
  const float uv[4][2] = {{0, sv}, {su, sv}, {su, 0}, {0, 0}};
  const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& tri : tris) {
    DynamicTriangle* t = m.add_triangle();
    t->group = group;
    for (int c2 = 0; c2 < 3; ++c2) {
      int k = tri[c2];
      t->position[c2] = p[k];
      t->normal[c2] = n;
      t->uv[c2][0] = uv[k][0];
      t->uv[c2][1] = uv[k][1];
    }
  }
}

void Box(DynamicMesh& m, Vec3 lo, Vec3 hi, float tiling = 1) {
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  Quad(m, c[4], c[5], c[6], c[7], tiling, tiling);  // top
  Quad(m, c[3], c[2], c[1], c[0], tiling, tiling);  // bottom
  Quad(m, c[0], c[1], c[5], c[4], tiling, tiling);  // -y
  Quad(m, c[1], c[2], c[6], c[5], tiling, tiling);  // +x
  Quad(m, c[2], c[3], c[7], c[6], tiling, tiling);  // +y
  Quad(m, c[3], c[0], c[4], c[7], tiling, tiling);  // -x
}

// Radius r0 at the bottom, r1 at the top (0: a cone), along +z from base.
void Cylinder(DynamicMesh& m, Vec3 base, float r0, float r1, float height, int segments) {
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * kPi * float(s) / float(segments), a1 = 2 * kPi * float(s + 1) / float(segments);
    Vec3 b0 = {base.x + r0 * std::cos(a0), base.y + r0 * std::sin(a0), base.z};
    Vec3 b1 = {base.x + r0 * std::cos(a1), base.y + r0 * std::sin(a1), base.z};
    Vec3 t0 = {base.x + r1 * std::cos(a0), base.y + r1 * std::sin(a0), base.z + height};
    Vec3 t1 = {base.x + r1 * std::cos(a1), base.y + r1 * std::sin(a1), base.z + height};
    Quad(m, b0, b1, t1, t0, 1.0f / float(segments), 1);
    Vec3 top = {base.x, base.y, base.z + height}, bottom = base;
    if (r1 > 0) Quad(m, top, top, t0, t1);
    Quad(m, bottom, bottom, b1, b0);
  }
}

MeshMaterial Material(uint32_t diffuse, uint32_t ambient, const char* texture) {
  MeshMaterial mat;
  mat.diffuse = diffuse;
  mat.ambient = ambient;
  MeshSetName(mat.base_name, texture);
  return mat;
}

void SaveMesh(Writer& w, DynamicMesh& m, const char* node) {
  ConstMesh* mesh = m.get_const();
  std::string file = std::string(node) + ".msh";
  if (mesh->save(w.dir.c_str(), file.c_str()) == 0)
    ++w.files;
  else
    w.failed = true;
  delete mesh;
  m.clear();
}

void SaveEmitter(Writer& w, const char* node, DemoEffect effect) {
  if (WriteDemoEmitterNode(w.dir.c_str(), node, effect))
    ++w.files;
  else
    w.failed = true;
}

// The node file of an empty node: a chunk file of type 258 and nothing in it.
void SaveEmpty(Writer& w, const char* node) {
  ChunkFileWriter file(w.dir.c_str(), (std::string(node) + ".msh").c_str());
  file.SetType(ANIM_NODE_EMPTY);
  file.SetVersion(ConstMesh::kFileVersion);
  if (file.Finish() == 0)
    ++w.files;
  else
    w.failed = true;
}

void SaveAnim(Writer& w, ConstAnim* a, const char* name) {
  if (a->save(w.dir.c_str(), name) == 0)
    ++w.files;
  else
    w.failed = true;
  delete a;
}

// A 32 x 32 picture; pixel(x, y) gives 0xAARRGGBB.
template <typename F>
void SaveTexture(Writer& w, const char* name, int bits, F pixel) {
  if (mkdemo::WriteTga(w.dir + "\\" + name, 32, 32, bits, pixel))
    ++w.files;
  else
    w.failed = true;
}

Matrix4 At(float x, float y, float z) {
  Matrix4 m;
  m.Translation(x, y, z);
  return m;
}

int Node(ConstAnim* a, const char* name, int type, const Matrix4& m, int parent) {
  int i = a->add_node(name, type, nullptr);
  for (int f = 0; f < a->frame_count(); ++f) a->set_node_matrix(i, f, &m);
  if (parent >= 0) a->add_child(parent, i);
  return i;
}

void Vehicle(Writer& w) {
  w.dir = "data\\units\\demo_tank";
  pfs::MakeDir(w.dir.c_str());
  SaveTexture(w, "demo_tank.tga", 24, [](int x, int y) {
    bool patch = ((x / 8) + (y / 8) + (x * y) / 97) % 3 == 0;
    return patch ? 0xFF5A6438u : 0xFF8A9456u;
  });
  DynamicMesh m;
  m.set_material(Material(0xFF9AA070u, 0xFF404435u, "demo_tank.tga"));
  Box(m, {-24, -12, 6}, {24, 12, 16});
  Box(m, {18, -10, 4}, {28, 10, 12});
  SaveMesh(w, m, "hull");
  m.set_material(Material(0xFF606060u, 0xFF282828u, "demo_tank.tga"));
  Box(m, {-26, 10, 0}, {26, 16, 8}, 3);
  SaveMesh(w, m, "track_l");
  Box(m, {-26, 10, 0}, {26, 16, 8}, 3);
  SaveMesh(w, m, "track_r");
  m.set_material(Material(0xFFA0A878u, 0xFF404435u, "demo_tank.tga"));
  Cylinder(m, {0, 0, 0}, 11, 9, 8, 12);
  SaveMesh(w, m, "turret");
  Box(m, {0, -1.5f, -1.5f}, {26, 1.5f, 1.5f});
  SaveMesh(w, m, "barrel");
  m.set_material(Material(0xFFFFFFFFu, 0xFF606060u, "demo_tank.tga"));
  Quad(m, {-8, -12.1f, 8}, {4, -12.1f, 8}, {4, -12.1f, 14}, {-8, -12.1f, 14});
  SaveMesh(w, m, "logo01");
  SaveEmpty(w, "_shot01");
  SaveEmpty(w, "Target");
  SaveEmitter(w, "smoke_exhaust", DEMO_SMOKE);
  SaveEmitter(w, "fire_engine", DEMO_FIRE);

  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  int hull = Node(a, "hull", ANIM_NODE_MESH, id, -1);
  a->set_root(hull);
  Node(a, "track_l", ANIM_NODE_MESH, id, hull);
  Matrix4 mirror;
  mirror.Scaling(1, -1, 1);
  Node(a, "track_r", ANIM_NODE_MESH, mirror, hull);
  int turret = Node(a, "turret", ANIM_NODE_MESH, At(-2, 0, 16), hull);
  int barrel = Node(a, "barrel", ANIM_NODE_MESH, At(8, 0, 4), turret);
  Node(a, "_shot01", ANIM_NODE_EMPTY, At(26, 0, 0), barrel);
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, 10), hull);
  Node(a, "logo01", ANIM_NODE_MESH, id, hull);
  Node(a, "smoke_exhaust", ANIM_NODE_EMITTER, At(-22, 7, 16), hull);
  Node(a, "fire_engine", ANIM_NODE_EMITTER, At(-15, -5, 16), hull);
  SaveAnim(w, a, "demo_tank.ani");
}

void Building(Writer& w) {
  w.dir = "data\\buildings\\demo_factory";
  pfs::MakeDir("data\\buildings");
  pfs::MakeDir(w.dir.c_str());
  SaveTexture(w, "demo_factory.tga", 24, [](int x, int y) {
    bool mortar = y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0;
    return mortar ? 0xFFB0A898u : 0xFF9A5040u;
  });
  DynamicMesh m;
  m.set_material(Material(0xFFC0B0A0u, 0xFF484038u, "demo_factory.tga"));
  Box(m, {-32, -32, 0}, {32, 32, 24}, 2);
  SaveMesh(w, m, "base");
  Cylinder(m, {0, 0, 0}, 8, 6, 40, 12);
  SaveMesh(w, m, "tower");
  m.set_material(Material(0xFF808890u, 0xFF303438u, "demo_factory.tga"));
  Box(m, {-14, -1.5f, -1}, {14, 1.5f, 1});
  Box(m, {-1.5f, -14, -1}, {1.5f, 14, 1});
  SaveMesh(w, m, "fan");
  SaveEmpty(w, "Target");
  SaveEmitter(w, "smoke_chimney", DEMO_SMOKE);
  SaveEmitter(w, "sparks_forge", DEMO_SPARKS);

  const int frames = 8;
  ConstAnim* a = ConstAnim::create(frames);
  Matrix4 id;
  id.SetIdentity();
  int base = Node(a, "base", ANIM_NODE_MESH, id, -1);
  a->set_root(base);
  int tower = Node(a, "tower", ANIM_NODE_MESH, At(16, 16, 24), base);
  int fan = a->add_node("fan", ANIM_NODE_MESH, nullptr);
  a->add_child(tower, fan);
  for (int f = 0; f < frames; ++f) {
    // A quarter turn over the loop: the cross looks the same again after it.
    Matrix4 turn, m2;
    turn.RotationZ(kPi / 2 * float(f) / float(frames));
    Matrix4 up = At(0, 0, 42);
    Matrix4::Multiply(&m2, &up, &turn);
    a->set_node_matrix(fan, f, &m2);
  }
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, 12), base);
  Node(a, "smoke_chimney", ANIM_NODE_EMITTER, At(0, 0, 44), tower);
  Node(a, "sparks_forge", ANIM_NODE_EMITTER, At(-24, -33, 8), base);
  SaveAnim(w, a, "demo_factory.ani");
}

void Tree(Writer& w) {
  w.dir = "data\\objects\\tree01";
  pfs::MakeDir("data\\objects");
  pfs::MakeDir(w.dir.c_str());
  SaveTexture(w, "tree01.tga", 24, [](int x, int y) {
    return ((x * 7 + y * 13) % 11 < 4) ? 0xFF2E6A2Au : 0xFF3F8A38u;
  });
  DynamicMesh m;
  m.set_material(Material(0xFF8A6A48u, 0xFF35281Cu, "tree01.tga"));
  Cylinder(m, {0, 0, 0}, 2.5f, 2, 14, 8);
  SaveMesh(w, m, "trunk");
  m.set_material(Material(0xFF80C070u, 0xFF304828u, "tree01.tga"));
  Cylinder(m, {0, 0, 0}, 11, 0, 26, 10);
  SaveMesh(w, m, "crown");
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  int trunk = Node(a, "trunk", ANIM_NODE_MESH, id, -1);
  a->set_root(trunk);
  Node(a, "crown", ANIM_NODE_MESH, At(0, 0, 10), trunk);
  SaveAnim(w, a, "tree01.ani");
}

void Marker(Writer& w) {
  w.dir = "data\\objects\\marker";
  pfs::MakeDir(w.dir.c_str());
  SaveTexture(w, "marker.tga", 32, [](int x, int y) {
    return ((x + y) / 4 % 2 ? 0xC0FFD020u : 0x80FF9000u);
  });
  DynamicMesh m;
  // See-through, two-sided, with a scrolling texture.
  MeshMaterial mat = Material(0xFFFFFFFFu, 0xA07F7F7Fu, "marker.tga");
  mat.two_sided = 1;
  mat.src_blend[MESH_BLEND_MAIN] = 5;
  mat.dst_blend[MESH_BLEND_MAIN] = 6;
  mat.animation_flags = MESH_ANIM_SCROLL;
  mat.scroll[0] = 0.5f;
  mat.scroll[1] = 0.0f;
  mat.scroll[2] = 1.0f;
  mat.scroll[3] = 1.0f;
  m.set_material(mat);
  for (int k = 0; k < 4; ++k) {
    float a0 = kPi / 2 * float(k), a1 = a0 + kPi / 2;
    Vec3 c = {0, 0, 2}, p0 = {8 * std::cos(a0), 8 * std::sin(a0), 2}, p1 = {8 * std::cos(a1), 8 * std::sin(a1), 2};
    Vec3 tip = {0, 0, 14};
    Quad(m, p0, p1, tip, tip);
    Quad(m, p1, p0, c, c);
  }
  SaveMesh(w, m, "marker");
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  a->set_root(Node(a, "marker", ANIM_NODE_MESH, id, -1));
  SaveAnim(w, a, "marker.ani");
}

}  // namespace

int GenerateModels() {
  Writer w;
  if (!pfs::MakeDir("data\\units") || !pfs::MakeDir("data\\objects")) return -1;
  Vehicle(w);
  Building(w);
  Tree(w);
  Marker(w);
  if (w.failed) {
    std::fprintf(stderr, "mkdemo: writing the demo models failed\n");
    return -1;
  }
  return w.files;
}
