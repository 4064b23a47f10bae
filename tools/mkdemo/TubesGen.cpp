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
      {4144, 4128}, {4146, 4126}, {4161, 4131},                              // headquarters, pump, iron mine
      {4131, 4122}, {4135, 4122}, {4139, 4122}, {4148, 4122},                // factories, academy, airport
      {4131, 4118}, {4135, 4118}, {4139, 4118}, {4148, 4118}, {4152, 4118},  // power, steel, windmill
      {4121, 4117},                                                          // aldinium mine: left out
  };
  const std::vector<Stretch> humanTubes = {
      {4127, 4125, 4161, 4125},  // the trunk
      {4143, 4125, 4143, 4126},  // the headquarters
      {4161, 4125, 4161, 4129},  // the iron mine
      {4131, 4125, 4131, 4124}, {4135, 4125, 4135, 4124}, {4139, 4125, 4139, 4124}, {4150, 4125, 4150, 4124},
      {4127, 4125, 4127, 4114},  // up the west side
      {4127, 4114, 4152, 4114},  // the upper trunk
      {4131, 4114, 4131, 4116}, {4135, 4114, 4135, 4116}, {4139, 4114, 4139, 4116}, {4148, 4114, 4148, 4116},
      {4152, 4114, 4152, 4116},
  };
  // Player 1: headquarters, power plant and weapon factory side by side.
  const std::vector<Placed> computer = {{4166, 4121}, {4166, 4116}, {4160, 4116}};
  const std::vector<Stretch> computerTubes = {{4166, 4119, 4166, 4118}, {4162, 4116, 4164, 4116}};
  if (!WriteNet(0, human, humanTubes) || !WriteNet(1, computer, computerTubes)) return -1;
  return 2;
}
