#pragma once
// The working parts of the windmill and the steel works that the game turns or lights by name:
// the windmill's head turning after the wind and the rotor on it, the steel works' fires and
// smoke stacks. Same rows as the power stations' nodes.
#include <cstddef>

#include "PowerNodesGen.h"

namespace mkdemo {

const PowerNode* ProducerNodes(size_t* count);

}  // namespace mkdemo
