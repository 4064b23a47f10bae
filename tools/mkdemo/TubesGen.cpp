#include "TubesGen.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "terrain/GridTypes.h"
#include "units/UnitProjection.h"

namespace {

constexpr const char* kMissionDir = "data\\scenarios\\demo\\m1";
constexpr const char* kSecondMissionDir = "data\\scenarios\\demo\\m2";
constexpr const char* kDuelDir = "data\\scenarios\\demo\\ai_duel";
constexpr const char* kDuelMirrorDir = "data\\scenarios\\demo\\ai_duel_mirror";

struct Placed {
  const char* dir;  // the template's directory below data\buildings: its footprint
  int x, z, direction;  // as its player file places it
};
struct Stretch {
  int x0, y0, x1, y1;
};
// Two buildings (indices) side by side, the first west of the second: a tube between their
// facing borders.
struct Join {
  size_t west, east;
};
// A tube from a building's border straight out to the tile of a world point beside it, along that
// tile's row or column.
struct Spur {
  size_t building;
  int x, z;
};

// Lays the stretches among the buildings, each with the area of its footprint as the game
// computes it, and writes the player's file.
bool WriteNet(int player, const std::vector<Placed>& buildings, std::vector<Stretch> stretches,
              const std::vector<Join>& joins = {}, const char* missionDir = kMissionDir,
              const std::vector<Spur>& spurs = {}) {
  std::deque<UnitTemplate> templates;
  std::deque<Entity> entities;
  PlayerRecord owner;  // only its index names the file
  owner.index = player;
  TubesNet net(&owner);
  for (const Placed& p : buildings) {
    UnitTemplate& t = templates.emplace_back();
    t.kind = TEMPLATE_BUILDING;
    t.flags = kTemplateFlagTubeNet;
    UnitProjection footprint;
    const std::string dir = std::string("data\\buildings\\") + p.dir;
    if (footprint.load(dir.c_str(), false) != 0) {
      std::fprintf(stderr, "mkdemo: no footprint in %s\n", dir.c_str());
      return false;
    }
    t.footprint.length = static_cast<int>(footprint.width);
    t.footprint.width = static_cast<int>(footprint.depth);
    Entity& e = entities.emplace_back();
    e.tmpl = &t;
    e.props.x = p.x;
    e.props.y = p.z;
    e.props.direction = p.direction;
    net.AddBuilding(&e);
  }
  auto areaOf = [&](size_t i) -> const BuildingArea* {
    for (const BuildingArea* a = net.areas; a; a = a->next)
      if (a->building == &entities[i]) return a;
    return nullptr;
  };
  for (const Join& j : joins) {
    const BuildingArea* w = areaOf(j.west);
    const BuildingArea* e = areaOf(j.east);
    const int row = w && e ? std::max(w->top, e->top) + 1 : 0;
    if (!w || !e || w->right >= e->left || row >= std::min(w->bottom, e->bottom)) {
      std::fprintf(stderr, "mkdemo: buildings %zu and %zu of player %d do not stand side by side\n", j.west, j.east,
                   player);
      return false;
    }
    stretches.push_back({w->right, row, e->left, row});
  }
  for (const Spur& s : spurs) {
    const BuildingArea* a = areaOf(s.building);
    const int tx = (s.x + kGridWorldHalf) >> 4, ty = (s.z + kGridWorldHalf) >> 4;
    const bool inRows = a && a->top < ty && ty < a->bottom, inColumns = a && a->left < tx && tx < a->right;
    if (inRows && tx < a->left)
      stretches.push_back({tx, ty, a->left, ty});
    else if (inRows && tx > a->right)
      stretches.push_back({a->right, ty, tx, ty});
    else if (inColumns && ty < a->top)
      stretches.push_back({tx, ty, tx, a->top});
    else if (inColumns && ty > a->bottom)
      stretches.push_back({tx, a->bottom, tx, ty});
    else {
      std::fprintf(stderr, "mkdemo: (%d, %d) lies off no border of building %zu of player %d\n", s.x, s.z, s.building,
                   player);
      return false;
    }
  }
  for (const Stretch& s : stretches) net.LaySegment(s.x0, s.y0, s.x1, s.y1, nullptr, nullptr);
  // Buildings hang on the nets by their tiles; the entities here go with this function.
  for (TubeGroup* g = net.main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next) n->building = nullptr;

  char name[32];
  std::snprintf(name, sizeof name, "eaipaths%d", player);
  TubesNet::SetOutputDirectory(missionDir);
  const int rc = net.SavePaths(0);
  TubesNet::SetOutputDirectory(nullptr);
  if (rc != 0) std::fprintf(stderr, "mkdemo: cannot write %s\n", name);
  return rc == 0;
}

}  // namespace

int GenerateDemoTubes() {
  // Player 0: a trunk from the headquarters' west side with spurs up into the factory row, a
  // second trunk above the upper row with spurs down into it, joined to the headquarters' top by
  // a tube between the two rows, and a tube east from the headquarters to the iron mine on the
  // field's west edge. Every tile of them is one that the tube rules lay a tube on: open flat land
  // off the deposits and the plateau's rim, or a building's area. The pump at the lake and the
  // buildings south of the mine stay without tubes, and the aldinium mine in the west on purpose.
  const std::vector<Placed> human = {
      {"economy\\EconomyHQ", 768, 512, 0},           {"economy\\PumpingStation", 832, 656, 4},
      {"economy\\IronOreMine", 984, 560, 0},          {"economy\\AldiniumMine", 400, 336, 0},
      {"economy\\PowerPlant", 576, 352, 0},           {"economy\\SpecialSteelWorks", 704, 352, 0},
      {"economy\\SteelWorks", 832, 352, 0},           {"factories\\AirplaneFactory", 960, 352, 0},
      {"factories\\LightWeaponFactory", 560, 416, 0}, {"factories\\MilitaryStructuresFactory", 624, 416, 0},
      {"military\\Academy", 688, 416, 0},             {"military\\BigAirport", 848, 432, 0},
      {"demo_factory", 1024, 672, 0},                   {"DummyBuilding", 944, 608, 0},
  };
  const std::vector<Stretch> humanTubes = {
      {4130, 4126, 4140, 4126},                                                       // the trunk
      {4130, 4126, 4130, 4123}, {4134, 4126, 4134, 4124}, {4138, 4126, 4138, 4124},   // the factory row
      {4131, 4114, 4155, 4114},                                                       // the upper trunk
      {4131, 4114, 4131, 4115}, {4139, 4114, 4139, 4115},                             // the upper row
      {4147, 4114, 4147, 4115}, {4155, 4114, 4155, 4115},
      {4143, 4114, 4143, 4124},                                                       // to the headquarters
      {4143, 4121, 4145, 4121},                                                       // the big airport
      {4146, 4129, 4155, 4129},                                                       // to the iron mine
  };
  // Player 1: the power plant and the weapon factory joined, and the power plant to the
  // headquarters round their east side (the headquarters' other borders meet the two buildings
  // and the neighbour's), so that the factory works; a row below the power plant's top, where the
  // land east of it is steep.
  const std::vector<Placed> computer = {
      {"economy\\EconomyHQ", 1344, 448, 0},
      {"economy\\PowerPlant", 1344, 368, 0},
      {"factories\\LightWeaponFactory", 1248, 368, 0},
  };
  const std::vector<Stretch> computerTubes = {
      {4176, 4118, 4177, 4118},                                                    // factory - power plant
      {4182, 4118, 4184, 4118}, {4184, 4118, 4184, 4123}, {4184, 4123, 4182, 4123},  // power plant - headquarters
  };
  // m2 is played on the same isle with the same buildings: the same nets.
  int written = 0;
  for (const char* dir : {kMissionDir, kSecondMissionDir}) {
    if (!WriteNet(0, human, humanTubes, {}, dir) || !WriteNet(1, computer, computerTubes, {}, dir)) return -1;
    written += 2;
  }
  return written;
}

int GenerateDuelTubes() {
  // Each player of the AI duel, as the isles' player files place its buildings: the headquarters
  // joined to the academy on its west and the light weapon factory on its east, and the pumping
  // station (south of the headquarters by the lake on the west isle, a tube from the one's border
  // to the other's; west of the academy on the east isle). On the west isle the iron mine is
  // joined too, from the factory's east border along the last column of open land before the iron
  // field to the corner of the mine's border (no tube is laid over the deposit). The harbours on
  // the strait are left to the economy to join.
  const std::vector<Placed> west = {
      {"economy\\EconomyHQ", 768, 512, 0},          {"military\\Academy", 648, 512, 0},
      {"factories\\LightWeaponFactory", 888, 512, 0}, {"economy\\PumpingStation", 816, 608, 4},
      {"economy\\IronOreMine", 983, 599, 0},
  };
  const std::vector<Stretch> westMine = {{4153, 4128, 4155, 4128}, {4155, 4128, 4155, 4131}};
  // The first column of tiles under the headquarters that the pumping station's border shares.
  const std::vector<Spur> westPump = {{0, 792, 568}};
  const std::vector<Placed> east = {
      {"economy\\EconomyHQ", 2560, 512, 0},          {"military\\Academy", 2440, 512, 0},
      {"factories\\LightWeaponFactory", 2680, 512, 0}, {"economy\\PumpingStation", 2200, 512, 4},
  };
  if (!WriteNet(0, west, westMine, {{1, 0}, {0, 2}}, kDuelDir, westPump)) return -1;
  if (!WriteNet(1, east, {}, {{1, 0}, {0, 2}, {3, 1}}, kDuelDir)) return -1;
  // The mirrored duel: the same nets, player 1's on the west isle and player 0's on the east.
  if (!WriteNet(1, west, westMine, {{1, 0}, {0, 2}}, kDuelMirrorDir, westPump)) return -1;
  return WriteNet(0, east, {}, {{1, 0}, {0, 2}, {3, 1}}, kDuelMirrorDir) ? 4 : -1;
}

int GenerateMultiTubes() {
  // Each place of the network maps: its headquarters and the steel works east of it, as the isles'
  // player files place them (a ring isle's works stand 104 east of its headquarters).
  struct Base {
    int hqX, hqZ, worksX, worksZ;
    std::vector<Spur> spurs;
  };
  struct Map {
    const char* dir;
    std::vector<Base> places;
  };
  auto ring = [](std::initializer_list<std::pair<int, int>> hqs) {
    std::vector<Base> out;
    for (const auto& [x, z] : hqs) out.push_back({x, z, x + 104, z, {}});
    return out;
  };
  const Map maps[] = {
      // Place 2's headquarters also has a tube west over open ground up to its tube station: to the
      // tile east of it (the station at x 584 in multi_south/player2).
      {"data\\scenarios\\multi\\skirmish",
       {{592, 352, 712, 344, {}}, {248, 560, 352, 544, {}}, {768, 560, 872, 536, {{0, 600, 536}}}, {1064, 696, 1168, 672, {}}}},
      {"data\\scenarios\\multi\\Demo Isles", ring({{3584, 1344}, {3584, 5440}, {5632, 3392}, {1536, 3392}})},
      {"data\\scenarios\\multi\\Eight Isles", ring({{6656, 3904}, {6144, 5952}, {4096, 6464}, {2048, 5952},
                                                   {1536, 3904}, {2048, 1856}, {4096, 1344}, {6144, 1856}})},
  };
  int written = 0;
  for (const Map& m : maps)
    for (size_t p = 0; p < m.places.size(); ++p) {
      const Base& b = m.places[p];
      const std::vector<Placed> base = {{"economy\\EconomyHQ", b.hqX, b.hqZ, 0}, {"economy\\SteelWorks", b.worksX, b.worksZ, 0}};
      if (!WriteNet(static_cast<int>(p), base, {}, {{0, 1}}, m.dir, b.spurs)) return -1;
      ++written;
    }
  return written;
}
