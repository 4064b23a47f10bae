#include "ProducerNodesGen.h"

#include <iterator>

namespace mkdemo {

namespace {

const PowerNode kNodes[] = {
    // The head on the tower's top turns about z after the wind; the rotor in front of it turns
    // about y, so its blades stand in the head's x-z plane.
    {"BWindmill", "Hlavica", nullptr, POWER_NODE_BOX, {0, 0, 1.1f}, {0.12f, 0.22f, 0.08f}, DEMO_SMOKE},
    {"BWindmill", "Vrtula", "Hlavica", POWER_NODE_BOX, {0, 0.3f, 0}, {0.45f, 0.02f, 0.06f}, DEMO_SMOKE},
    // Fires at the furnace doors and smoke from the two stacks.
    {"BSteelWorks", "fire01", nullptr, POWER_NODE_EMITTER, {0.45f, 0.2f, 0.25f}, {}, DEMO_SPARKS},
    {"BSteelWorks", "fire02", nullptr, POWER_NODE_EMITTER, {0.45f, -0.2f, 0.25f}, {}, DEMO_SPARKS},
    {"BSteelWorks", "smoke", nullptr, POWER_NODE_EMITTER, {-0.25f, 0.25f, 1.3f}, {}, DEMO_SMOKE},
    {"BSteelWorks", "smoke01", nullptr, POWER_NODE_EMITTER, {-0.25f, -0.25f, 1.3f}, {}, DEMO_SMOKE},
    // Six stacks in two rows on the special steel works.
    {"BSpecialSteelWorks", "smoke", nullptr, POWER_NODE_EMITTER, {-0.3f, 0.3f, 1.3f}, {}, DEMO_SMOKE},
    {"BSpecialSteelWorks", "smoke01", nullptr, POWER_NODE_EMITTER, {0, 0.3f, 1.3f}, {}, DEMO_SMOKE},
    {"BSpecialSteelWorks", "smoke02", nullptr, POWER_NODE_EMITTER, {0.3f, 0.3f, 1.3f}, {}, DEMO_SMOKE},
    {"BSpecialSteelWorks", "smoke03", nullptr, POWER_NODE_EMITTER, {-0.3f, -0.3f, 1.3f}, {}, DEMO_SMOKE},
    {"BSpecialSteelWorks", "smoke04", nullptr, POWER_NODE_EMITTER, {0, -0.3f, 1.3f}, {}, DEMO_SMOKE},
    {"BSpecialSteelWorks", "smoke05", nullptr, POWER_NODE_EMITTER, {0.3f, -0.3f, 1.3f}, {}, DEMO_SMOKE},
};

}  // namespace

const PowerNode* ProducerNodes(size_t* count) {
  *count = std::size(kNodes);
  return kNodes;
}

}  // namespace mkdemo
