// Small procedural models (boxes and cylinders) for the demo data set.
#include "ModelGen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ModelParts.h"
#include "platform/fs/Fs.h"

namespace {

using namespace mkdemo;
using Writer = ModelWriter;

// A mesh node under parent that turns a quarter round the z (or x) axis over the loop of frames,
// at the point at of the parent: four-fold blades look the same again after it.
void QuarterTurnNode(ConstAnim* a, const char* name, int parent, const Matrix4& at, bool aboutX, int frames) {
  const int node = a->add_node(name, ANIM_NODE_MESH, nullptr);
  a->add_child(parent, node);
  for (int f = 0; f < frames; ++f) {
    Matrix4 turn, placed;
    // Dividing by frames, not frames - 1, leaves out the closing quarter: with 8 frames the last
    // one stands at 78.75 degrees, and the wrap to 0 looks like the step to 90.
    const float angle = kPi / 2 * float(f) / float(frames);
    if (aboutX)
      turn.RotationX(angle);
    else
      turn.RotationZ(angle);
    // The turn is about the node's own origin, which is then placed at the given point, so the
    // blades spin on the spot and do not circle the parent.
    Matrix4::Multiply(&placed, &at, &turn);
    a->set_node_matrix(node, f, &placed);
  }
}

// A model of one mesh node with its "Target" node above it.
void SaveOneMeshModel(Writer& w, const char* mesh, const char* anim, float targetHeight) {
  // The caller must have saved the mesh under the same name before, because only the empty and the
  // animation are written here.
  SaveEmpty(w, "Target");
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  const int root = Node(a, mesh, ANIM_NODE_MESH, id, -1);
  a->set_root(root);
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, targetHeight), root);
  SaveAnim(w, a, anim);
}

// Saves the parts first and then joins them into a tree under the hull. Each moving part is
// modelled around its own pivot, and its node's matrix puts that pivot in place on the parent.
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
  // The right track uses the same box as the left, at y 10 to 16; its node's mirror matrix moves
  // it to -16 to -10.
  Box(m, {-26, 10, 0}, {26, 16, 8}, 3);
  SaveMesh(w, m, "track_r");
  m.set_material(Material(0xFFA0A878u, 0xFF404435u, "demo_tank.tga"));
  Cylinder(m, {0, 0, 0}, 11, 9, 8, 12);
  SaveMesh(w, m, "tower");
  // The barrel starts at its pivot and reaches x = 26, where the "_shot01" node sits, so a change
  // of length has to be made in both places.
  Box(m, {0, -1.5f, -1.5f}, {26, 1.5f, 1.5f});
  SaveMesh(w, m, "barrel");
  m.set_material(Material(0xFFFFFFFFu, 0xFF606060u, "demo_tank.tga"));
  // The logo lies 0.1 outside the hull's side at y = -12, so that the two surfaces do not flicker
  // through each other.
  Quad(m, {-8, -12.1f, 8}, {4, -12.1f, 8}, {4, -12.1f, 14}, {-8, -12.1f, 14});
  SaveMesh(w, m, "logo01");
  for (const char* empty : {"_shot01", "Target", "_smoke01", "_MoveSmoke01", "_StartSmoke01"}) SaveEmpty(w, empty);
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
  int turret = Node(a, "tower", ANIM_NODE_MESH, At(-2, 0, 16), hull);
  // The barrel hangs on the turret and the shot point on the barrel, so both follow the turret's
  // turning. At rest the muzzle is at x = -2 + 8 + 26 = 32 and z = 16 + 4 = 20.
  int barrel = Node(a, "barrel", ANIM_NODE_MESH, At(8, 0, 4), turret);
  Node(a, "_shot01", ANIM_NODE_EMPTY, At(26, 0, 0), barrel);
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, 10), hull);
  Node(a, "_smoke01", ANIM_NODE_EMPTY, At(-14, 0, 16), hull);
  Node(a, "_MoveSmoke01", ANIM_NODE_EMPTY, At(-26, 7, 8), hull);
  Node(a, "_StartSmoke01", ANIM_NODE_EMPTY, At(-26, -7, 8), hull);
  Node(a, "logo01", ANIM_NODE_MESH, id, hull);
  Node(a, "smoke_exhaust", ANIM_NODE_EMITTER, At(-22, 7, 16), hull);
  Node(a, "fire_engine", ANIM_NODE_EMITTER, At(-15, -5, 16), hull);
  SaveAnim(w, a, "demo_tank.ani");
}

// The demo factory in w.dir: the normal model (level 0), the construction animation (rising out
// of the ground over its frames) or an upgrade model (level 1-3: a brighter brick and a chimney
// ring per level).
void FactoryModel(Writer& w, bool rising, int level) {
  // The caller sets w.dir first; the file names are the same for each variant, so two variants in
  // one directory would overwrite each other.
  pfs::MakeDir(w.dir.c_str());
  const uint32_t brick = level == 0 ? 0xFF9A5040u : level == 1 ? 0xFFA86048u : level == 2 ? 0xFFB87050u : 0xFFC88058u;
  SaveTexture(w, "factory.tga", 24, [brick](int x, int y) {
    // Bricks are 16 wide and 8 high, and each second course is shifted by half a brick: the
    // upright joints are at x = 0 and 16 in the first course, at 8 and 24 in the next.
    bool mortar = y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0;
    return mortar ? 0xFFB0A898u : brick;
  });
  DynamicMesh m;
  m.set_material(Material(0xFFC0B0A0u, 0xFF484038u, "factory.tga"));
  Box(m, {-32, -32, 0}, {32, 32, 24}, 2);
  SaveMesh(w, m, "base");
  Cylinder(m, {0, 0, 0}, 8, 6, 40, 12);
  SaveMesh(w, m, "tower");
  m.set_material(Material(0xFF808890u, 0xFF303438u, "factory.tga"));
  // Two crossed bars of equal length give the fan four equal arms, which the quarter turn of its
  // node relies on.
  Box(m, {-14, -1.5f, -1}, {14, 1.5f, 1});
  Box(m, {-1.5f, -14, -1}, {1.5f, 14, 1});
  SaveMesh(w, m, "fan");
  if (level > 0) {
    Cylinder(m, {0, 0, 0}, 10, 10, 3, 12);
    SaveMesh(w, m, "ring");
  }
  for (const char* empty : {"Target", "_UnitPos", "_UnitPos01", "_UnitPos02", "_UnitPos03"}) SaveEmpty(w, empty);
  SaveEmitter(w, "smoke_chimney", DEMO_SMOKE);
  SaveEmitter(w, "sparks_forge", DEMO_SPARKS);
  for (const char* smoke : {"sm_01", "sm_02", "sm_03", "sm_04"}) SaveEmitter(w, smoke, DEMO_SMOKE);
  SaveEmitter(w, "NLight", DEMO_BLINK);
  SaveEmitter(w, "Korona1", DEMO_BLINK);

  const int frames = rising ? 50 : 8;
  ConstAnim* a = ConstAnim::create(frames);
  Matrix4 id;
  id.SetIdentity();
  int base = Node(a, "base", ANIM_NODE_MESH, id, -1);
  a->set_root(base);
  if (rising)
    for (int f = 0; f < frames; ++f) {
      // Only the base is moved, and the other parts ride along as its children. Frame 0 is 40
      // below the ground and frame 49 exactly at 0. The chimney ends 64 above the base's foot, so
      // its top 24 units show from the start.
      const Matrix4 sunk = At(0, 0, -40.0f * (1.0f - float(f) / float(frames - 1)));
      a->set_node_matrix(base, f, &sunk);
    }
  int tower = Node(a, "tower", ANIM_NODE_MESH, At(16, 16, 24), base);
  // While the factory rises the fan stands still; the finished models turn it over their 8 frames.
  if (rising)
    Node(a, "fan", ANIM_NODE_MESH, At(0, 0, 42), tower);
  else
    QuarterTurnNode(a, "fan", tower, At(0, 0, 42), false, frames);
  // One ring mesh serves up to three nodes of the same name: level 3 puts rings at heights 8, 18
  // and 28 of the 40 high chimney, level 0 none.
  for (int r = 0; r < level; ++r) Node(a, "ring", ANIM_NODE_MESH, At(0, 0, 8.0f + 10.0f * float(r)), tower);
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, 12), base);
  // Where finished units come out.
  Node(a, "_UnitPos", ANIM_NODE_EMPTY, At(0, -44, 0), base);
  // The exits lie 12 outside the walls, one on each side of the factory.
  Node(a, "_UnitPos01", ANIM_NODE_EMPTY, At(44, 0, 0), base);
  Node(a, "_UnitPos02", ANIM_NODE_EMPTY, At(-44, 0, 0), base);
  Node(a, "_UnitPos03", ANIM_NODE_EMPTY, At(0, 44, 0), base);
  Node(a, "smoke_chimney", ANIM_NODE_EMITTER, At(0, 0, 44), tower);
  Node(a, "sparks_forge", ANIM_NODE_EMITTER, At(-24, -33, 8), base);
  // Damage smoke from the roof's corners, the lamp over the gate, the beacon on the chimney.
  Node(a, "sm_01", ANIM_NODE_EMITTER, At(-24, -24, 26), base);
  Node(a, "sm_02", ANIM_NODE_EMITTER, At(24, -24, 26), base);
  Node(a, "sm_03", ANIM_NODE_EMITTER, At(-24, 24, 26), base);
  // The fourth smoke point sits further in, because the chimney at (16, 16) with radius 8 takes up
  // that corner of the roof.
  Node(a, "sm_04", ANIM_NODE_EMITTER, At(-8, 8, 26), base);
  Node(a, "NLight", ANIM_NODE_EMITTER, At(0, -33, 18), base);
  Node(a, "Korona1", ANIM_NODE_EMITTER, At(0, 0, 46), tower);
  SaveAnim(w, a, "demo_factory.ani");
}

// The construction model uses level 0, so its last frame has the walls and colours of the normal
// model. Each of the five directories gets its own full set of files.
void Building(Writer& w) {
  pfs::MakeDir("data\\buildings");
  const std::string dir = "data\\buildings\\demo_factory";
  w.dir = dir;
  FactoryModel(w, false, 0);
  w.dir = dir + "\\build";
  FactoryModel(w, true, 0);
  for (int level = 1; level <= 3; ++level) {
    w.dir = dir + "\\upgd" + std::to_string(level);
    FactoryModel(w, false, level);
  }
  w.dir = dir;
}

// The tree model: both tree templates use it (their look is drawn from their values).
void Tree(Writer& w, const char* dir) {
  // The files are called tree01 in whichever directory is given, so both templates hold the same
  // names and content.
  w.dir = dir;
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
  // The upper radius of 0 makes the crown a cone. Its node stands at height 10 while the trunk is
  // 14 high, so the trunk ends inside the crown and no gap shows.
  Cylinder(m, {0, 0, 0}, 11, 0, 26, 10);
  SaveMesh(w, m, "crown");
  SaveEmpty(w, "Target");
  ConstAnim* a = ConstAnim::create(1);
  Matrix4 id;
  id.SetIdentity();
  int trunk = Node(a, "trunk", ANIM_NODE_MESH, id, -1);
  a->set_root(trunk);
  Node(a, "crown", ANIM_NODE_MESH, At(0, 0, 10), trunk);
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, 18), trunk);
  SaveAnim(w, a, "tree01.ani");
}

// A windmill: a tapering tower with a cap and four sails that turn once every 32 frames about the
// hub's axis.
void Windmill(Writer& w) {
  w.dir = "data\\objects\\windmill01";
  pfs::MakeDir(w.dir.c_str());
  SaveTexture(w, "windmill01.tga", 24, [](int x, int y) {
    const bool plank = y % 4 == 0 || (x + (y / 4 % 2) * 4) % 8 == 0;
    return plank ? 0xFF7A6A58u : 0xFFD8CCB0u;
  });
  DynamicMesh m;
  m.set_material(Material(0xFFE0D4BCu, 0xFF585040u, "windmill01.tga"));
  Cylinder(m, {0, 0, 0}, 9, 6, 34, 12);
  SaveMesh(w, m, "tower");
  m.set_material(Material(0xFF8A4A38u, 0xFF3A2018u, "windmill01.tga"));
  // The cap's radius of 7.5 overhangs the tower's upper radius of 6.
  Cylinder(m, {0, 0, 0}, 7.5f, 0, 8, 12);
  SaveMesh(w, m, "cap");
  m.set_material(Material(0xFF6A5A48u, 0xFF282018u, "windmill01.tga"));
  Box(m, {0, -1.5f, -1.5f}, {5, 1.5f, 1.5f});
  // The material changes within one mesh, so the dark hub and the light sails are saved together
  // and turn as one node.
  m.set_material(Material(0xFFF4F0E8u, 0xFF605C58u, "windmill01.tga"));
  for (int k = 0; k < 4; ++k) {
    // One sail along its arm in the y-z plane, a little in front of the hub.
    const float a = kPi / 2 * float(k), c = std::cos(a), sn = std::sin(a);
    const float along0 = 3, along1 = 26, half = 5.5f;
    // Turns a point of the sail by the arm's angle: for k = 0 the arm runs along y, for k = 1
    // along z. x = 5.5 is half a unit in front of the hub's end.
    auto at = [&](float along, float across) { return Vec3{5.5f, along * c - across * sn, along * sn + across * c}; };
    Quad(m, at(along0, -half), at(along1, -half), at(along1, half), at(along0, half));
    // The same four corners in reverse order give the sail a back, so it can be seen from behind
    // without a two-sided material.
    Quad(m, at(along0, half), at(along1, half), at(along1, -half), at(along0, -half));
  }
  SaveMesh(w, m, "sails");
  SaveEmpty(w, "Target");

  const int frames = 32;
  ConstAnim* a = ConstAnim::create(frames);
  Matrix4 id;
  id.SetIdentity();
  const int tower = Node(a, "tower", ANIM_NODE_MESH, id, -1);
  a->set_root(tower);
  Node(a, "cap", ANIM_NODE_MESH, At(0, 0, 34), tower);
  // One loop of 32 frames is a quarter turn, so a given sail needs four loops to come round. The
  // hub is at height 30 and the sails reach out 26, which keeps them above the ground.
  QuarterTurnNode(a, "sails", tower, At(7, 0, 30), true, frames);
  Node(a, "Target", ANIM_NODE_EMPTY, At(0, 0, 18), tower);
  SaveAnim(w, a, "windmill01.ani");
}

// A stack of supply crates that weapons can hit.
void Crates(Writer& w) {
  w.dir = "data\\objects\\crates01";
  pfs::MakeDir(w.dir.c_str());
  SaveTexture(w, "crates01.tga", 24, [](int x, int y) {
    // The limits 2 and 29 give a rim two pixels wide on a picture of 32 x 32; the last test adds
    // the diagonal brace.
    const bool edge = x < 2 || x > 29 || y < 2 || y > 29 || std::abs(x - y) < 2;
    return edge ? 0xFF6A4C2Cu : 0xFFB08650u;
  });
  DynamicMesh m;
  m.set_material(Material(0xFFC8A070u, 0xFF4A3824u, "crates01.tga"));
  Box(m, {-10, -10, 0}, {0, 0, 10});
  Box(m, {0, -8, 0}, {10, 2, 10});
  Box(m, {-9, 0, 0}, {1, 10, 10});
  // The fourth crate rests on top, across the three below it. The stack is 20 high, and its target
  // point is set at half of that.
  Box(m, {-5, -5, 10}, {5, 5, 20});
  SaveMesh(w, m, "crates");
  SaveOneMeshModel(w, "crates", "crates01.ani", 10);
}

void Marker(Writer& w) {
  w.dir = "data\\objects\\marker";
  pfs::MakeDir(w.dir.c_str());
  // 32 bits are needed here because the two stripe colours differ in alpha as well.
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
    // Repeating a corner turns the quad into a triangle. Each pass adds one side from the ring at
    // z = 2 up to the tip at z = 14, and below it a quarter of the floor.
    Quad(m, p0, p1, tip, tip);
    Quad(m, p1, p0, c, c);
  }
  SaveMesh(w, m, "marker");
  SaveOneMeshModel(w, "marker", "marker.ani", 8);
}

// The interception marker: a red arrow pointing down at the enemy below it.
void InterceptCursor(Writer& w) {
  w.dir = "data\\objects\\cursor";
  pfs::MakeDir(w.dir.c_str());
  SaveTexture(w, "cursor.tga", 24, [](int x, int y) { return (x + y) / 4 % 2 ? 0xFFFF3020u : 0xFFC01010u; });
  DynamicMesh m;
  MeshMaterial mat = Material(0xFFFF4030u, 0xFF802010u, "cursor.tga");
  mat.two_sided = 1;
  m.set_material(mat);
  // The tip is the model's origin, so wherever the marker is placed, that point is what the arrow
  // touches. The wide end is at z = 12.
  const Vec3 tip = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const float a0 = kPi / 2 * float(k), a1 = a0 + kPi / 2;
    const Vec3 p0 = {6 * std::cos(a0), 6 * std::sin(a0), 12}, p1 = {6 * std::cos(a1), 6 * std::sin(a1), 12};
    Quad(m, tip, p0, p1, tip);
    Quad(m, p1, p0, {0, 0, 12}, {0, 0, 12});
  }
  SaveMesh(w, m, "cursor");
  SaveOneMeshModel(w, "cursor", "cursor.ani", 6);
}

}  // namespace

// One writer goes through all the builders, each of which sets its own directory. A failed write
// does not stop the later models; it stays in w.failed and turns the result into -1 at the end,
// even if other files were written.
int GenerateModels() {
  Writer w;
  if (!pfs::MakeDir("data\\units") || !pfs::MakeDir("data\\objects")) return -1;
  Vehicle(w);
  Building(w);
  Tree(w, "data\\objects\\tree01");
  Tree(w, "data\\objects\\tree02");
  Windmill(w);
  Crates(w);
  Marker(w);
  InterceptCursor(w);
  if (w.failed) {
    std::fprintf(stderr, "mkdemo: writing the demo models failed\n");
    return -1;
  }
  return w.files;
}
