#pragma once
// The working parts of the power stations and the military headquarters that the game turns or
// lights by name: the power plant's beam posts, the solar plant's pole and panel, the
// headquarters' radar panel and beam.
#include <cstddef>

#include "ParticleGen.h"
#include "services/Vec3.h"

namespace mkdemo {

enum PowerNodeKind { POWER_NODE_EMPTY, POWER_NODE_BOX, POWER_NODE_EMITTER };

// Placed as the template models' named nodes are: in shares of the model's length, width and
// height from the centre (z up), on the named parent or the root; a box's half extents likewise.
struct PowerNode {
  const char* cls;
  const char* name;
  const char* parent;
  PowerNodeKind kind;
  Vec3 at, half;
  DemoEffect effect;
};

const PowerNode* PowerNodes(size_t* count);

}  // namespace mkdemo
