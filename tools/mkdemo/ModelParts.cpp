// The pieces of the demo models.
#include "ModelParts.h"

#include <cmath>

#include "render/ConstMesh.h"
#include "services/ChunkFileWriter.h"

namespace mkdemo {


// Both triangles get their own vertices and the one face normal, so neighbouring quads never share
// shading and edges stay hard. The texture's v runs downwards: corner a gets (0, sv) and c gets
// (su, 0).
void Quad(DynamicMesh& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float su, float sv,
          uint8_t group) {
  // Across the diagonals, so a quad with two equal corners (a triangle) still has its normal.
  Vec3 e1, e2, n;
  // For the unit square (0,0), (1,0), (1,1), (0,1) in the xy plane the diagonals are (1,1,0) and
  // (-1,1,0). Their cross product is (0,0,2), so the normal points to +z, the side from which the
  // corners run counter-clockwise.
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

// Needs lo below hi on each axis: swapping them on a single axis mirrors the corners and turns the
// normals inwards.
void Box(DynamicMesh& m, Vec3 lo, Vec3 hi, float tiling) {
  // Corners 0 to 3 go round the bottom and 4 to 7 stand above them in the same order, so c[i + 4]
  // is over c[i].
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  Quad(m, c[4], c[5], c[6], c[7], tiling, tiling);  // top
  Quad(m, c[3], c[2], c[1], c[0], tiling, tiling);  // bottom
  Quad(m, c[0], c[1], c[5], c[4], tiling, tiling);  // -y
  Quad(m, c[1], c[2], c[6], c[5], tiling, tiling);  // +x
  Quad(m, c[2], c[3], c[7], c[6], tiling, tiling);  // +y
  Quad(m, c[3], c[0], c[4], c[7], tiling, tiling);  // -x
}

// Each segment adds a flat side quad and a wedge of each cap. Eight segments give 48 triangles, or
// 32 for a cone, which has no top cap.
void Cylinder(DynamicMesh& m, Vec3 base, float r0, float r1, float height, int segments) {
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * kPi * float(s) / float(segments), a1 = 2 * kPi * float(s + 1) / float(segments);
    Vec3 b0 = {base.x + r0 * std::cos(a0), base.y + r0 * std::sin(a0), base.z};
    Vec3 b1 = {base.x + r0 * std::cos(a1), base.y + r0 * std::sin(a1), base.z};
    Vec3 t0 = {base.x + r1 * std::cos(a0), base.y + r1 * std::sin(a0), base.z + height};
    Vec3 t1 = {base.x + r1 * std::cos(a1), base.y + r1 * std::sin(a1), base.z + height};
    Quad(m, b0, b1, t1, t0, 1.0f / float(segments), 1);
    Vec3 top = {base.x, base.y, base.z + height}, bottom = base;
    // At r1 = 0 the wedge shrinks to a point, and its normal would be a zero vector to normalise.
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

// Empties m after the save, so the caller can build the next mesh in the same object. A failure
// only sets w.failed; later saves still run, and the caller has to look at the flag.
void SaveMesh(ModelWriter& w, DynamicMesh& m, const char* node) {
  ConstMesh* mesh = m.get_const();
  std::string file = std::string(node) + ".msh";
  if (mesh->save(w.dir.c_str(), file.c_str()) == 0)
    ++w.files;
  else
    w.failed = true;
  delete mesh;
  m.clear();
}

void SaveEmitter(ModelWriter& w, const char* node, DemoEffect effect) {
  if (WriteDemoEmitterNode(w.dir.c_str(), node, effect))
    ++w.files;
  else
    w.failed = true;
}

void SaveEmpty(ModelWriter& w, const char* node) {
  ChunkFileWriter file(w.dir.c_str(), (std::string(node) + ".msh").c_str());
  file.SetType(ANIM_NODE_EMPTY);
  file.SetVersion(ConstMesh::kFileVersion);
  if (file.Finish() == 0)
    ++w.files;
  else
    w.failed = true;
}

// Takes over a and deletes it whether or not the save works, so the caller must not use it
// afterwards. Unlike SaveMesh, it adds no extension to the name.
void SaveAnim(ModelWriter& w, ConstAnim* a, const char* name) {
  if (a->save(w.dir.c_str(), name) == 0)
    ++w.files;
  else
    w.failed = true;
  delete a;
}

Matrix4 At(float x, float y, float z) {
  Matrix4 m;
  m.Translation(x, y, z);
  return m;
}

// The frame count must be set before this call, since the matrix goes into the frames that exist
// now. Parents have to be added before their children, because parent is an index returned by an
// earlier call.
int Node(ConstAnim* a, const char* name, int type, const Matrix4& m, int parent) {
  int i = a->add_node(name, type, nullptr);
  for (int f = 0; f < a->frame_count(); ++f) a->set_node_matrix(i, f, &m);
  if (parent >= 0) a->add_child(parent, i);
  return i;
}

}  // namespace mkdemo
