#include "ProducerModelsGen.h"

#include <cstdio>
#include <string>

#include "ModelParts.h"
#include "platform/fs/Fs.h"

namespace {

using namespace mkdemo;

constexpr const char* kShipyardDir = "data\\buildings\\factories\\Shipyard";
// The dock runs along x from -50 to 20, the quay and its hall from 20 to 50; the basin is 60 wide.
constexpr float kDockStart = -50.0f, kQuay = 20.0f, kEnd = 50.0f, kHalfWidth = 30.0f, kWall = 4.0f, kHeight = 30.0f;
// The basin walls and the gate stand out of the water; the buoys float a little above the ground.
constexpr float kWallHeight = 18.0f, kFloat = 8.0f;
constexpr int kLaunchFrames = 25;
// The launch animations of the demo's ship templates (by the shipyard's table of ship names).
const char* const kLaunchFiles[] = {"A_Shipyard_spider.ani", "A_Shipyard_wrecker.ani"};

// The shipyard model of frames frames; with more than one the gate at the dock's mouth sinks over
// them (frame 0 closed, the last open). Its node files go into w.dir.
bool WriteShipyard(ModelWriter& w, const char* file, int frames) {
  const MeshMaterial hall = Material(0xFF9C8E7Au, 0xFF463F36u, "shipyard.tga");
  const MeshMaterial stone = Material(0xFF7A7A80u, 0xFF35353Au, "shipyard.tga");
  const MeshMaterial buoy = Material(0xFFE04020u, 0xFF601808u, "shipyard.tga");
  SaveTexture(w, "shipyard.tga", 24, [](int x, int y) { return ((x / 8 + y / 8) % 2) ? 0xFF9C8E7Au : 0xFF6E6456u; });
  ConstAnim* a = ConstAnim::create(frames);
  Matrix4 id;
  id.SetIdentity();
  auto part = [&](const char* name, const MeshMaterial& m, Vec3 lo, Vec3 hi, int parent, const Matrix4& at) {
    DynamicMesh mesh;
    mesh.set_material(m);
    Box(mesh, lo, hi);
    SaveMesh(w, mesh, name);
    return Node(a, name, ANIM_NODE_MESH, at, parent);
  };
  auto empty = [&](const char* name, const Matrix4& at, int parent) {
    SaveEmpty(w, name);
    return Node(a, name, ANIM_NODE_EMPTY, at, parent);
  };
  const int root = part("hall", hall, {kQuay, -kHalfWidth, 0}, {kEnd, kHalfWidth, kHeight}, -1, id);
  a->set_root(root);
  part("wall_l", stone, {kDockStart, kHalfWidth - kWall, 0}, {kQuay, kHalfWidth, kWallHeight}, root, id);
  part("wall_r", stone, {kDockStart, -kHalfWidth, 0}, {kQuay, -kHalfWidth + kWall, kWallHeight}, root, id);
  const int gate = part("gate", stone, {-2, -kHalfWidth + kWall, 0}, {2, kHalfWidth - kWall, kWallHeight}, root,
                        At(kDockStart, 0, 0));
  for (int f = 0; f < frames && frames > 1; ++f) {
    const Matrix4 m = At(kDockStart, 0, -kWallHeight * float(f) / float(frames - 1));
    a->set_node_matrix(gate, f, &m);
  }
  empty("Center", At((kDockStart + kQuay) / 2, 0, 0), root);
  empty("Target", At((kQuay + kEnd) / 2, 0, kHeight * 0.5f), root);
  const int group = empty("bojkynebojtesa", At(kDockStart - 12, 0, kFloat), root);
  const float buoys[4] = {-kHalfWidth - 10, -kHalfWidth + 12, kHalfWidth - 12, kHalfWidth + 10};
  for (int i = 0; i < 4; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "boja%02d", i + 1);
    part(name, buoy, {-2, -2, -1}, {2, 2, 3}, group, At(0, buoys[i], 0));
  }
  a->finish();
  SaveAnim(w, a, file);
  return !w.failed;
}

}  // namespace

int GenerateProducerModels() {
  ModelWriter w;
  if (!pfs::Exists((std::string(kShipyardDir) + "\\def").c_str())) return 0;
  w.dir = kShipyardDir;
  if (!WriteShipyard(w, "shipyard.ani", 1)) return -1;
  w.dir = std::string(kShipyardDir) + "\\create";
  if (!pfs::MakeDir(w.dir.c_str())) return -1;
  for (const char* file : kLaunchFiles)
    if (!WriteShipyard(w, file, kLaunchFrames)) return -1;
  return w.failed ? -1 : w.files;
}
