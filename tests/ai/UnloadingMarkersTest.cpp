// The demo missions' unloading markers for water convoys ("dc_water" of player 10) are places the
// computer players can use: a transporter that keeps to deep water (the computer player's ship
// search) comes within a water convoy's arrival radius of the marker, and from the deep water
// nearest to it a Dogster (the largest land unit the computer ships) finds an exit onto ground of
// the marker's isle that it may drive on. A marker off a steep coast behind a band of shallower
// water keeps a convoy at sea for good. What was found goes to
// build/test-output/ai/markers/markers.txt, with the nearest place where a marker would pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "terrain/GridTypes.h"
#include "units/AttackInterface.h"

namespace {

using testsupport::Format;

constexpr int kMarkerPlayer = 10;
constexpr int kCell = 9;                 // a ship's range-map cell
constexpr int64_t kWaterRadius = 202500;  // a water convoy's arrival radius, squared

unsigned Tile(int w) { return static_cast<unsigned>(w + kGridWorldHalf) >> 4; }
int TerrainAt(int x, int z) { return theGrid->get_tile_terrain(Tile(x), Tile(z)); }
int IsleAt(int x, int z) {
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(x, z, &gx, &gy);
  const GridCluster* c = theGrid->get_cluster(gx, gy);
  return c ? c->isle_id : -1;
}

// The ship cells of a square around a point that a hull of the given half width can lie in while
// it keeps to deep water, flooded from the square's border (the open sea around it).
struct DeepWaterReach {
  int x0, z0, n;
  std::vector<char> reached;

  DeepWaterReach(int cx, int cz, int half, int hullHalf) : x0(cx - half), z0(cz - half), n(2 * half / kCell + 1) {
    std::vector<char> fits(size_t(n) * n, 0);
    const int r = (hullHalf + kCell - 1) / kCell;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        bool ok = true;
        for (int di = -r; ok && di <= r; ++di)
          for (int dj = -r; ok && dj <= r; ++dj) ok = TerrainAt(X(i + di), Z(j + dj)) == TK_DeepWater;
        fits[size_t(i) * n + j] = ok;
      }
    reached.assign(fits.size(), 0);
    std::vector<int> open;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if ((i == 0 || j == 0 || i == n - 1 || j == n - 1) && fits[size_t(i) * n + j]) {
          reached[size_t(i) * n + j] = 1;
          open.push_back(i * n + j);
        }
    while (!open.empty()) {
      const int c = open.back();
      open.pop_back();
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          const int i = c / n + di, j = c % n + dj;
          if (i < 0 || j < 0 || i >= n || j >= n) continue;
          const size_t k = size_t(i) * n + j;
          if (fits[k] && !reached[k]) reached[k] = 1, open.push_back(static_cast<int>(k));
        }
    }
  }
  int X(int i) const { return x0 + i * kCell; }
  int Z(int j) const { return z0 + j * kCell; }
  // The reached cell nearest to the point within the arrival radius; false when none is.
  bool Nearest(int x, int z, int* bx, int* bz, int64_t* d2) const {
    bool found = false;
    const int reach = static_cast<int>(std::sqrt(static_cast<double>(kWaterRadius))) / kCell + 1;
    const int ci = (x - x0) / kCell, cj = (z - z0) / kCell;
    for (int i = std::max(0, ci - reach); i < std::min(n, ci + reach + 1); ++i)
      for (int j = std::max(0, cj - reach); j < std::min(n, cj + reach + 1); ++j) {
        if (!reached[size_t(i) * n + j]) continue;
        const int64_t dx = X(i) - x, dz = Z(j) - z, d = dx * dx + dz * dz;
        if (!found || d < *d2) *bx = X(i), *bz = Z(j), *d2 = d, found = true;
      }
    return found;
  }
};

struct Verdict {
  bool shipNear = false, exits = false;
  int shipX = 0, shipZ = 0, exitX = 0, exitZ = 0;
  std::string Text() const {
    if (!shipNear) return "no deep water within the arrival radius";
    if (!exits) return Format("ship at %d,%d, no exit onto drivable ground of the isle", shipX, shipZ);
    return Format("ship at %d,%d, exit at %d,%d", shipX, shipZ, exitX, exitZ);
  }
};

Verdict Judge(const DeepWaterReach& sea, int x, int z, int isle, const UnitTemplate* unit) {
  Verdict v;
  int64_t d2 = 0;
  if (!sea.Nearest(x, z, &v.shipX, &v.shipZ, &d2) || d2 >= kWaterRadius) return v;
  v.shipNear = true;
  Vec3 point{static_cast<float>(v.shipX), 0.0f, static_cast<float>(v.shipZ)};
  point.y = theGrid->height_at(point.x, point.z);
  Vec3 place{};
  int direction = 0, bits = 0;
  if (!AttackInterface::FindExitDirection(&point, point.y, unit, &place, &direction, &bits)) return v;
  v.exitX = static_cast<int>(place.x), v.exitZ = static_cast<int>(place.z);
  v.exits = TerrainAt(v.exitX, v.exitZ) < TK_Water && IsleAt(v.exitX, v.exitZ) == isle;
  return v;
}

TEST(UnloadingMarkers, EveryWaterMarkerOfTheDemoMissionsLetsAShipComeNearAndADogsterAshore) {
  const std::string out = testsupport::TestOutputDir("ai/markers");
  std::string report;
  int markers = 0;
  for (const char* mission : {"m1", "m2", "ai_duel", "ai_duel_mirror"}) {
    SCOPED_TRACE(mission);
    testsupport::TempProgramDir dir;
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    testsupport::DemoMissionOptions options;
    options.mission = mission;
    testsupport::DemoMission game(options);
    ASSERT_TRUE(game.started);
    const UnitTemplate* dogster = GetUnitTemplate("dogster", false);
    ASSERT_NE(dogster, nullptr);
    int hullHalf = 0;
    for (const char* ship : {"spider_h2", "alligator"}) {
      const UnitTemplate* t = GetUnitTemplate(ship, false);
      ASSERT_NE(t, nullptr) << ship;
      hullHalf = std::max(hullHalf, t->footprint.width / 2);
    }
    for (Entity* e = thePlayerTable().records[kMarkerPlayer].first_entity; e; e = e->next) {
      if (!e->tmpl || e->tmpl->name != "dc_water") continue;
      ++markers;
      const int x = e->props.x, z = e->props.y, isle = IsleAt(x, z);
      const DeepWaterReach sea(x, z, 1400, hullHalf);
      const Verdict v = Judge(sea, x, z, isle, dogster);
      report += Format("%s: dc_water at %d,%d (isle %d): %s\n", mission, x, z, isle, v.Text().c_str());
      EXPECT_TRUE(v.shipNear && v.exits) << "dc_water at " << x << "," << z << ": " << v.Text();
      if (v.shipNear && v.exits) continue;
      // The nearest place on the same isle's water where the marker would pass.
      std::vector<std::pair<int64_t, std::pair<int, int>>> offsets;
      for (int dz = -800; dz <= 800; dz += 8)
        for (int dx = -800; dx <= 800; dx += 8)
          if (int64_t d2 = int64_t(dx) * dx + int64_t(dz) * dz; d2 <= 640000) offsets.push_back({d2, {dx, dz}});
      std::sort(offsets.begin(), offsets.end());
      std::string where = "none within 800";
      for (const auto& [d2, o] : offsets) {
        const int cx = x + o.first, cz = z + o.second;
        if (IsleAt(cx, cz) != isle || TerrainAt(cx, cz) < TK_Water) continue;
        const Verdict c = Judge(sea, cx, cz, isle, dogster);
        if (!c.shipNear || !c.exits) continue;
        where = Format("%d,%d: %s", cx, cz, c.Text().c_str());
        break;
      }
      report += "  nearest passing place: " + where + "\n";
    }
  }
  std::ofstream(out + "/markers.txt", std::ios::binary) << report;
  EXPECT_GT(markers, 0);
}

}  // namespace
