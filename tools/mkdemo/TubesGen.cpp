#include "TubesGen.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "terrain/GridTypes.h"

namespace {

constexpr const char* kMissionDir = "data\\scenarios\\demo\\m1";

struct Placed {
  int x, y;  // the building's tile, as its player file places it
};
struct Stretch {
  int x0, y0, x1, y1;
};

// Lays the stretches among the buildings (taken as 3 x 3 tiles) and writes the player's file.
bool WriteNet(int player, const std::vector<Placed>& buildings, const std::vector<Stretch>& stretches) {
  UnitTemplate t;
  t.kind = TEMPLATE_BUILDING;
  t.flags = kTemplateFlagTubeNet;
  t.footprint.length = t.footprint.width = 48;
  std::deque<Entity> entities;
  PlayerRecord owner;  // only its index names the file
  owner.index = player;
  TubesNet net(&owner);
  for (const Placed& p : buildings) {
    Entity& e = entities.emplace_back();
    e.tmpl = &t;
    e.props.x = p.x * 16 - kGridWorldHalf + 8;
    e.props.y = p.y * 16 - kGridWorldHalf + 8;
    net.AddBuilding(&e);
  }
  for (const Stretch& s : stretches) net.LaySegment(s.x0, s.y0, s.x1, s.y1, nullptr, nullptr);
  // Buildings hang on the nets by their tiles; the entities here go with this function.
  for (TubeGroup* g = net.main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next) n->building = nullptr;

  char name[32];
  std::snprintf(name, sizeof name, "eaipaths%d", player);
  TubesNet::SetOutputDirectory(kMissionDir);
  const int rc = net.SavePaths(0);
  TubesNet::SetOutputDirectory(nullptr);
  if (rc != 0) std::fprintf(stderr, "mkdemo: cannot write %s\n", name);
  return rc == 0;
}

}  // namespace

int GenerateDemoTubes() {
  // Player 0: a trunk north of the headquarters with spurs into the buildings of the two rows
  // above it, a second trunk beyond the upper row, and the iron mine in the east.
  const std::vector<Placed> human = {
      {2608, 2592}, {2610, 2590}, {2625, 2595},                              // headquarters, pump, iron mine
      {2595, 2586}, {2599, 2586}, {2603, 2586}, {2612, 2586},                // factories, academy, airport
      {2595, 2582}, {2599, 2582}, {2603, 2582}, {2612, 2582}, {2616, 2582},  // power, steel, windmill
      {2585, 2581},                                                          // aldinium mine: left out
  };
  const std::vector<Stretch> humanTubes = {
      {2591, 2589, 2625, 2589},  // the trunk
      {2607, 2589, 2607, 2590},  // the headquarters
      {2625, 2589, 2625, 2593},  // the iron mine
      {2595, 2589, 2595, 2588}, {2599, 2589, 2599, 2588}, {2603, 2589, 2603, 2588}, {2614, 2589, 2614, 2588},
      {2591, 2589, 2591, 2578},  // up the west side
      {2591, 2578, 2616, 2578},  // the upper trunk
      {2595, 2578, 2595, 2580}, {2599, 2578, 2599, 2580}, {2603, 2578, 2603, 2580}, {2612, 2578, 2612, 2580},
      {2616, 2578, 2616, 2580},
  };
  // Player 1: headquarters, power plant and weapon factory side by side.
  const std::vector<Placed> computer = {{2630, 2585}, {2630, 2580}, {2624, 2580}};
  const std::vector<Stretch> computerTubes = {{2630, 2583, 2630, 2582}, {2626, 2580, 2628, 2580}};
  if (!WriteNet(0, human, humanTubes) || !WriteNet(1, computer, computerTubes)) return -1;
  return 2;
}
