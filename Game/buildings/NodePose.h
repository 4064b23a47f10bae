#pragma once
// Turning and moving single model nodes of one building (rotors, panels, radar dishes): the
// transform goes into the entity's own pose, so other buildings of the same model stay as they are.
#include "objects/Entity.h"
#include "render/AnimPose.h"
#include "render/ObjectMeshRenderer.h"
#include "services/Matrix4.h"
#include "services/Quat.h"
#include "services/Vec3.h"

// A rotation by angle (radians) about the unit axis, then a move by offset.
inline Matrix4 NodeTransform(const Vec3& axis, float angle, const Vec3& offset = {0.0f, 0.0f, 0.0f}) {
  Quat q;
  q.FromAxisAngle(&axis, angle);
  Matrix4 m;
  q.ToMatrix(&m);
  m.m[12] = offset.x;
  m.m[13] = offset.y;
  m.m[14] = offset.z;
  m.m[15] = 1.0f;
  return m;
}

// Nodes of index -1 (absent from the model) and entities without a model are left alone.
inline void SetNodePose(Entity* e, int node, const Matrix4& m) {
  if (node < 0 || !e->props.mesh) return;
  if (e->props.pose) e->props.pose->set_matrix(node, &m);
  if (e->renderer) e->renderer->invalidate_light(node, 0);
}
