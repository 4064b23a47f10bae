#include "PowerNodesGen.h"

#include <iterator>

namespace mkdemo {

namespace {

const PowerNode kNodes[] = {
    // Four posts at the roof's corners and a mast in the middle: the beams run from the mast's top
    // to each post.
    {"BPowerPlant", "beam_center", nullptr, POWER_NODE_BOX, {0, 0, 1.25f}, {0.03f, 0.03f, 0.25f}, DEMO_SMOKE},
    {"BPowerPlant", "beam_00", nullptr, POWER_NODE_BOX, {0.36f, 0.36f, 1.08f}, {0.03f, 0.03f, 0.08f}, DEMO_SMOKE},
    {"BPowerPlant", "beam_01", nullptr, POWER_NODE_BOX, {-0.36f, 0.36f, 1.08f}, {0.03f, 0.03f, 0.08f}, DEMO_SMOKE},
    {"BPowerPlant", "beam_02", nullptr, POWER_NODE_BOX, {-0.36f, -0.36f, 1.08f}, {0.03f, 0.03f, 0.08f}, DEMO_SMOKE},
    {"BPowerPlant", "beam_03", nullptr, POWER_NODE_BOX, {0.36f, -0.36f, 1.08f}, {0.03f, 0.03f, 0.08f}, DEMO_SMOKE},
    // The pole turns about z after the sun; the panel on its top tilts about x toward noon.
    {"BSolarPowerPlant", "Stlp", nullptr, POWER_NODE_BOX, {0, 0, 1.2f}, {0.05f, 0.05f, 0.25f}, DEMO_SMOKE},
    {"BSolarPowerPlant", "Panel", "Stlp", POWER_NODE_BOX, {0, 0, 0.3f}, {0.3f, 0.42f, 0.04f}, DEMO_SMOKE},
    // The radar dish turning on the roof and the beam over it.
    {"BHQMilitary", "panel", nullptr, POWER_NODE_BOX, {0.2f, 0.2f, 1.15f}, {0.02f, 0.16f, 0.12f}, DEMO_SMOKE},
    {"BHQMilitary", "beam", nullptr, POWER_NODE_EMITTER, {0.2f, 0.2f, 1.4f}, {}, DEMO_SPARKS},
};

}  // namespace

const PowerNode* PowerNodes(size_t* count) {
  *count = std::size(kNodes);
  return kNodes;
}

}  // namespace mkdemo
