#pragma once
// A box of half size h around the origin, in one node with an identity matrix: a model that the
// grid's object pick can hit.
#include <memory>

#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/DynamicMesh.h"
#include "services/Matrix4.h"

namespace testsupport {

struct BoxModel {
  explicit BoxModel(float h) {
    const Vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                       {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    const int quads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    DynamicMesh shape;
    for (const auto& q : quads) {
      const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
      for (const auto& tri : tris) {
        DynamicTriangle* t = shape.add_triangle();
        for (int c = 0; c < 3; ++c) t->position[c] = p[tri[c]];
      }
    }
    mesh.reset(shape.get_const());
    anim.reset(ConstAnim::create(1));
    int node = anim->add_node("box", ANIM_NODE_MESH, mesh.get());
    anim->set_root(node);
    Matrix4 id;
    id.SetIdentity();
    anim->set_node_matrix(node, 0, &id);
    anim->finish();
  }
  std::unique_ptr<ConstMesh> mesh;
  std::unique_ptr<ConstAnim> anim;
};

}  // namespace testsupport
