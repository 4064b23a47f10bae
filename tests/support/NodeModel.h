#pragma once
// A model of empty nodes under one root "hull", each at its point (model coordinates, z up); the
// nodes named as emitters carry emitter data, so their node effects start.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "services/Matrix4.h"
#include "services/Vec3.h"
#include "support/EmitterRecord.h"

namespace testsupport {

struct NamedNodeModel {
  explicit NamedNodeModel(const std::vector<std::pair<std::string, Vec3>>& nodes,
                          const std::vector<std::string>& emitters = {}) {
    anim.reset(ConstAnim::create(1));
    Matrix4 id;
    id.SetIdentity();
    const int root = anim->add_node("hull", ANIM_NODE_EMPTY, nullptr);
    anim->set_root(root);
    anim->set_node_matrix(root, 0, &id);
    auto add = [&](const std::string& name, const Vec3& at, bool emitter) {
      const int i = anim->add_node(name.c_str(), emitter ? ANIM_NODE_EMITTER : ANIM_NODE_EMPTY, nullptr);
      anim->add_child(root, i);
      Matrix4 m = id;
      m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
      anim->set_node_matrix(i, 0, &m);
      if (emitter) GiveEmitterData(anim.get(), i);
    };
    for (const auto& [name, at] : nodes) add(name, at, false);
    for (const std::string& name : emitters) add(name, {0.0f, 0.0f, 1.0f}, true);
    anim->finish();
  }
  // Whether the node's effect runs on the entity.
  bool Running(const Entity* e, const char* node) const {
    const int n = anim->find_node(node);
    return n >= 0 && static_cast<size_t>(n) < e->props.node_effects.size() && e->props.node_effects[n] > 0;
  }
  std::unique_ptr<ConstAnim> anim;
};

}  // namespace testsupport
