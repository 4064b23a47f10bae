#pragma once
// The pieces the demo models are made of: box and cylinder meshes, materials, node files,
// textures and the animation tree, written with the game's own writers.
#include <cstdint>
#include <string>

#include "ParticleGen.h"
#include "TgaWriter.h"
#include "render/ConstAnim.h"
#include "render/DynamicMesh.h"
#include "render/MeshMaterial.h"
#include "services/Matrix4.h"

namespace mkdemo {

constexpr float kPi = 3.14159265f;

// Where the files of one model go, how many were written and whether one failed.
struct ModelWriter {
  std::string dir;
  int files = 0;
  bool failed = false;
};

// One face: corners in order around the outward normal (counter-clockwise seen from outside).
void Quad(DynamicMesh& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float su = 1,
          float sv = 1, uint8_t group = 0);
void Box(DynamicMesh& m, Vec3 lo, Vec3 hi, float tiling = 1);
// Radius r0 at the bottom, r1 at the top (0: a cone), along +z from base.
void Cylinder(DynamicMesh& m, Vec3 base, float r0, float r1, float height, int segments);
MeshMaterial Material(uint32_t diffuse, uint32_t ambient, const char* texture);

void SaveMesh(ModelWriter& w, DynamicMesh& m, const char* node);
void SaveEmitter(ModelWriter& w, const char* node, DemoEffect effect);
// The node file of an empty node: a chunk file of type 258 and nothing in it.
void SaveEmpty(ModelWriter& w, const char* node);
void SaveAnim(ModelWriter& w, ConstAnim* a, const char* name);

// A 32 x 32 picture; pixel(x, y) gives 0xAARRGGBB.
template <typename F>
void SaveTexture(ModelWriter& w, const char* name, int bits, F pixel) {
  if (WriteTga(w.dir + "\\" + name, 32, 32, bits, pixel))
    ++w.files;
  else
    w.failed = true;
}

Matrix4 At(float x, float y, float z);
// Adds a node with the same matrix in every frame under parent (-1: none); its index.
int Node(ConstAnim* a, const char* name, int type, const Matrix4& m, int parent);

}  // namespace mkdemo
