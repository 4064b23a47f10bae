// The isle survey: the isles' clusters into the AI's records, squares and clusters classified as
// water, coast or land, the zones around the own headquarters, the per-square terrain summaries
// that the path searches read, and where the own relay posts' energy reaches.
#include <algorithm>
#include <cmath>

#include "ai/AIT.h"
#include "ai/TAIGroupPath.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/MovementCostTable.h"

namespace {

constexpr int kTypeHQEconomy = 62, kTypeBigAirport = 64, kTypeHarbor = 65, kTypeEnergyRelayPost = 66,
              kTypeHQMilitary = 68, kTypeSmallAirport = 71;
constexpr uint16_t kSearchMark = GridCellPassMask::kSearchMark;
constexpr uint32_t kGridOwnedMaskBits = 0xC0000000u;  // bits 30-31 belong to the grid
// Weather groups of the mask: sunny and cloudy share bits 0-9.
constexpr int kWeatherGroups[3] = {0, 2, 3};
// Zone neighbours, in order.
constexpr int kNeighbours[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

bool IsHQ(const Entity* e) { return e->TypeId() == kTypeHQEconomy || e->TypeId() == kTypeHQMilitary; }

// The relay post's or headquarters' preferred mark. Nothing sets the entity's flag, so a relay post
// or military headquarters counts through its type's flag 0x08 as well.
bool Preferred(const Entity* e) {
  if (e->props.flags & kEntityFlagMainHQ) return true;
  return e->tmpl && (e->tmpl->flags & kTemplateFlagGroupA) &&
         (e->TypeId() == kTypeEnergyRelayPost || e->TypeId() == kTypeHQMilitary);
}

// The masks lie in the cluster x first, one per square of 8 grid units. Origin (72, 16) gives
// column 9 & 7 = 1 and row 2, so entry 1 * 8 + 2 = 10. The cell's cluster must be set.
GridCellPassMask& MaskOf(GridCell* cell) {
  return cell->cluster->pass_masks[((cell->origin_x >> 3) & 7) * 8 + ((cell->origin_y >> 3) & 7)];
}


}  // namespace

// Searches the records of the owner's AI, not those of the asking player, and compares cluster
// pointers. It therefore finds something only after ScanIsleClusters has filled the records. Null
// comes back for an owner without a tactical AI, a place off the grid or an isle number out of
// range.
TAIIsleCluster* FindClusterRecordOfEntity(const Entity* e) {
  if (!e || !theGrid) return nullptr;
  int gx, gy;
  theGrid->world_to_grid_round(static_cast<float>(e->props.x), static_cast<float>(e->props.y), &gx, &gy);
  if (gx < 0 || gy < 0) return nullptr;
  GridCluster* c = theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  PlayerRecord* rec = thePlayerTable().get(e->props.owner);
  if (!c || !rec || !rec->tactical_ai || c->isle_id < 0 || c->isle_id >= AIT::kIsles) return nullptr;
  AIT& ai = *rec->tactical_ai;
  for (auto& column : ai.clusters[c->isle_id])
    for (TAIIsleCluster& record : column)
      if (record.cluster == c) return &record;
  return nullptr;
}

// Works in two passes: the first finds the lowest cluster x and y of each isle, the second files
// the isle's clusters relative to that corner. With the corner at (5, 9), cluster (7, 9) goes to
// record [2][0]. The lowest x and y may come from different clusters, so record [0][0] can stay
// without a cluster.
void AIT::ScanIsleClusters() {
  int lowX[kIsles], lowY[kIsles];
  // One past the last cluster index. A value still standing after the scan means that the isle has
  // no cluster, which is what the test for kIsleMissing reads.
  for (int i = 0; i < kIsles; ++i) lowX[i] = lowY[i] = kGridClusters;
  if (theGrid)
    for (int cx = 0; cx < kGridClusters; ++cx)
      for (int cy = 0; cy < kGridClusters; ++cy) {
        const GridCluster* c = theGrid->get_cluster_at(cx, cy);
        if (!c || !c->has_cells() || c->isle_id < 0 || c->isle_id >= kIsles) continue;
        lowX[c->isle_id] = std::min(lowX[c->isle_id], cx);
        lowY[c->isle_id] = std::min(lowY[c->isle_id], cy);
      }
  for (int i = 0; i < kIsles; ++i) {
    // A new survey: zones, kinds and the service building marks are found again.
    for (auto& column : clusters[i])
      for (TAIIsleCluster& record : column) {
        record.cluster = nullptr;
        // Only the explore mark outlives a new survey. The zone must go back to unknown here,
        // because the border pass of MarkIsleZones fills unknown records only.
        record.clusterFlags &= TAIIsleCluster::EXPLORE_MARK;
      }
    if (lowX[i] == kGridClusters) {
      isleKind[i] = kIsleMissing;
      continue;
    }
    isleKind[i] = kIsleExists;
    for (int cx = lowX[i]; cx < kGridClusters; ++cx)
      for (int cy = lowY[i]; cy < kGridClusters; ++cy) {
        GridCluster* c = theGrid->get_cluster_at(cx, cy);
        if (!c || !c->has_cells() || c->isle_id != i) continue;
        const int dx = cx - lowX[i], dy = cy - lowY[i];
        // A cluster too far from the corner has no place in the fixed array. It is logged and left
        // without a record, so the later steps that walk the records pass it by.
        if (dx >= kIsleClusters || dy >= kIsleClusters) {
          LogTai("\n ERROR : Bad isle, cluster distance from start insle cluster is bad ( %d, %d )", dx, dy);
          continue;
        }
        TAIIsleCluster& record = clusters[i][dx][dy];
        record.clusterX = static_cast<uint16_t>(cx);
        record.clusterY = static_cast<uint16_t>(cy);
        record.cluster = c;
      }
  }
}

// Needs the records from ScanIsleClusters and the lists of own buildings. The order matters: the
// zones read the cluster kinds set in the first loop, and the energy survey skips the squares that
// this loop has coded as water.
void AIT::ClassifyIsleClusters() {
  for (int i = 0; i < kIsles; ++i) {
    if (!IsleExists(i)) continue;
    for (auto& column : clusters[i])
      for (TAIIsleCluster& record : column) {
        GridCluster* c = record.cluster;
        if (!c || !c->has_cells()) continue;
        int land = 0, coast = 0, openWater = 0;
        for (int k = 0; k < 64; ++k) {
          GridCell& cell = c->cells[k];
          uint16_t& flags = MaskOf(&cell).flags;
          const bool state = (cell.flags & kCellWaterBits) != 0;
          // Land/water code 1 with energy code 2 (water): the energy survey skips the square.
          const uint16_t waterBits = static_cast<uint16_t>((flags & ~0x1F) | kSquareWater | (ENERGY_WATER << kEnergyShift));
          // Three cases by height. At water level 10, a square with highest 8 is under water, one
          // with lowest 10 is land, and one from 6 to 14 straddles the shore. The last counts as
          // coast, or as land when its state bits are set, but gets the water codes either way.
          if (cell.highest < cell.water_level) {
            flags = waterBits;
            // A submerged square with state bits counts as neither open water, coast nor land, so
            // it can't turn a land cluster into coast.
            if (!state) ++openWater;
          } else if (cell.lowest >= cell.water_level) {
            ++land;
          } else if (state) {
            ++land;
            flags = waterBits;
          } else {
            ++coast;
            flags = waterBits;
          }
          // Replaces the land/water code alone and leaves the energy code of the square as it was.
          if (cell.lowest >= cell.water_level) flags = static_cast<uint16_t>((flags & ~kLandWaterMask) | kSquareLand);
        }
        // A single coast square makes the whole cluster coast. Without one, 64 land squares give
        // land, 60 land and 4 open water give coast, and no land at all gives ocean.
        uint32_t kind = TAIIsleCluster::KIND_LAND;
        if (coast)
          kind = TAIIsleCluster::KIND_COAST;
        else if (!land)
          kind = TAIIsleCluster::KIND_OCEAN;
        else if (openWater)
          kind = TAIIsleCluster::KIND_COAST;
        record.SetKind(kind);
      }
  }
  int hqCount[kIsles] = {};
  for (int i = 0; i < kIsles; ++i) {
    if (!IsleExists(i)) continue;
    MarkIsleZones(i, &hqCount[i]);
    SurveyIsleTerrain(i);
  }
  // Runs after all isles have their zones and terrain, and only for isles where MarkIsleZones
  // counted an own headquarters.
  for (int i = 0; i < kIsles; ++i)
    if (IsleExists(i) && hqCount[i] > 0) SurveyIsleEnergy(i);
}

// Marks the clusters of the own headquarters, then the ring around them as inner zone and the next
// ring as border. Service buildings only leave their flag on the record. Returns the id of the
// main headquarters, or 0 without one, and counts all headquarters found, even those without a
// cluster record.
uint32_t AIT::MarkIsleZones(int isle, int* hqCount) {
  int count = 0;
  Entity* main = nullptr;
  TAIBuildingList& own = ownBuildings[isle];
  for (uint16_t b = 0; b < own.Count(); ++b) {
    Entity* e = own.Get(b)->GetEntity();
    if (!e) continue;
    TAIIsleCluster* record = FindClusterRecordOfEntity(e);
    if (IsHQ(e)) {
      ++count;
      if (record) record->SetZone(TAIIsleCluster::ZONE_HQ);
      // The first headquarters stands until a preferred one turns up. Among several preferred ones
      // the last in the list wins.
      if (!main || Preferred(e)) main = e;
    } else if (record) {
      if (e->TypeId() == kTypeBigAirport) record->clusterFlags |= TAIIsleCluster::BIG_AIRPORT;
      if (e->TypeId() == kTypeHarbor) record->clusterFlags |= TAIIsleCluster::HARBOR;
      if (e->TypeId() == kTypeSmallAirport) record->clusterFlags |= TAIIsleCluster::SMALL_AIRPORT;
    }
  }
  // One call spreads by one ring only: a record marked here carries the new zone, not the one
  // being searched for, so it isn't spread from again in the same pass.
  auto spread = [this, isle](uint32_t from, uint32_t to, bool onlyUnknown) {
    for (int x = 0; x < kIsleClusters; ++x)
      for (int y = 0; y < kIsleClusters; ++y) {
        const TAIIsleCluster& r = clusters[isle][x][y];
        if (!r.cluster || r.Zone() != from) continue;
        // Open sea ends the spread, so an ocean cluster in the inner zone gets no border ring of
        // its own.
        if (from == TAIIsleCluster::ZONE_INNER && r.Kind() == TAIIsleCluster::KIND_OCEAN) continue;
        for (const auto& d : kNeighbours) {
          const int nx = x + d[0], ny = y + d[1];
          if (nx < 0 || ny < 0 || nx >= kIsleClusters || ny >= kIsleClusters) continue;
          TAIIsleCluster& n = clusters[isle][nx][ny];
          // The inner pass may overwrite anything but a headquarters zone. The border pass takes
          // unknown records only, or it would turn inner clusters back into border.
          if (onlyUnknown ? n.Zone() == TAIIsleCluster::ZONE_UNKNOWN : n.Zone() != TAIIsleCluster::ZONE_HQ)
            n.SetZone(to);
        }
      }
  };
  spread(TAIIsleCluster::ZONE_HQ, TAIIsleCluster::ZONE_INNER, false);
  spread(TAIIsleCluster::ZONE_INNER, TAIIsleCluster::ZONE_BORDER, true);
  if (hqCount) *hqCount = count;
  return main ? main->props.id : 0;
}

// Picks the class whose multiplier lies nearest to the value. The small margin lets the lower
// index win when two classes are equally near, whatever the rounding.
int AIT::DifficultyIndex(float value) {
  int best = 0;
  float bestDistance = std::fabs(CellCostMultipliers[0] - value);
  for (int i = 1; i < kCellCostClasses; ++i) {
    const float d = std::fabs(CellCostMultipliers[i] - value);
    if (d < bestDistance - 1e-4f) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Rebuilds the pass bits and the difficulty class of one square from its 4 x 4 tiles. The two
// counters are added to, not set, so the caller must start them at 0. Land, water and energy codes
// in the flags stay.
void AIT::SurveySquare(GridCell* cell, int* clear, int* total) {
  GridCellPassMask& mask = MaskOf(cell);
  mask.bits &= kGridOwnedMaskBits;
  mask.flags &= static_cast<uint16_t>(~kSearchMark);
  // A tile is 2 grid units wide, so a square with origin 24 covers tiles 12 to 15.
  const unsigned tx0 = cell->origin_x / 2, ty0 = cell->origin_y / 2;
  int kinds[16], slopes[16];
  float difficulty = 0.0f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const unsigned tx = tx0 + static_cast<unsigned>(i), ty = ty0 + static_cast<unsigned>(j);
      kinds[i * 4 + j] = theGrid->get_tile_terrain(tx, ty);
      slopes[i * 4 + j] = theGrid->get_tile_slope(tx, ty);
      difficulty += TerrainDifficulty(kinds[i * 4 + j], slopes[i * 4 + j]);
    }
  for (int m = 0; m < kCostMoveTypes; ++m)
    for (int w : kWeatherGroups) {
      bool passable = true;
      // Move type 0 passes everywhere without a look at the terrain. For the others, one tile
      // above the cost limit closes the square, and the loop stops there.
      for (int t = 0; t < 16 && passable && m != 0; ++t) passable = StepCost(m, kinds[t], slopes[t], w) <= kMaxEnterableCost;
      // Counts pairs of move type and weather group, so each square adds 3 * kCostMoveTypes to the
      // total.
      ++*total;
      if (passable) ++*clear;
      // Every bit of types 0-9 is set: the cost is taken as not constant over the square.
      mask.set_bit(m, 1, w);
    }
  // The sum of 16 tiles is divided by 64, which gives a quarter of their average: 16 tiles of
  // difficulty 4 look up 1.0.
  const int index = DifficultyIndex(difficulty / 64.0f);
  mask.flags = static_cast<uint16_t>((mask.flags & ~kDifficultyMask) | (index << kDifficultyShift));
}

void AIT::SurveyIsleTerrain(int isle) {
  int clear = 0, total = 0;
  for (auto& column : clusters[isle])
    for (TAIIsleCluster& record : column) {
      if (!record.cluster || !record.cluster->has_cells()) continue;
      LogTai("\n CLUSTER [ %d , %d ]", record.clusterX, record.clusterY);
      for (int k = 0; k < 64; ++k) SurveySquare(&record.cluster->cells[k], &clear, &total);
    }
  LogTai("\n Terrain info : SQUARES COUNT ( clear / all ) : %d / %d", clear, total);
}

// Renews a single square without a new survey of the isle. The cluster's kind and zone and the
// square's energy code are not worked out again.
void AIT::UpdateCellTerrainInfo(GridCell* cell) {
  if (!cell || !cell->cluster || !theGrid) return;
  // A reloaded cluster is a new object: the record of its place follows it.
  GridCluster* c = cell->cluster;
  // Cluster origins are in grid units, 64 to a cluster, so origin (128, 64) matches the record
  // with clusterX 2 and clusterY 1. Without the new pointer, FindClusterRecordOfEntity would no
  // longer find the record.
  for (auto& isle : clusters)
    for (auto& column : isle)
      for (TAIIsleCluster& record : column)
        if (record.cluster && record.cluster != c && record.clusterX == c->origin_x / 64 &&
            record.clusterY == c->origin_y / 64)
          record.cluster = c;
  int clear = 0, total = 0;
  SurveySquare(cell, &clear, &total);
  LogTai("\n Terrain info : SQUARES COUNT ( clear / all ) : %d / %d", clear, total);
}

// The posts add up: a later post can raise a border square to inside, but one that reaches nothing
// takes no code away.
void AIT::SurveyIsleEnergy(int isle) {
  TAIBuildingList& own = ownBuildings[isle];
  for (uint16_t b = 0; b < own.Count(); ++b) {
    Entity* e = own.Get(b)->GetEntity();
    if (e && e->TypeId() == kTypeEnergyRelayPost && Preferred(e)) RateRelayPost(e);
  }
}

// A sample point counts as reached when it lies within the reach and the terrain leaves the line
// from the source to it free. Squares partly reached are the net's border, squares wholly reached
// lie inside it.
void AIT::RateRelayPost(Entity* post) {
  if (!post || !theGrid) return;
  // The line starts at the top of the post, its ground height plus the height of its footprint.
  // The entity's y is the second ground axis and so becomes z here.
  const Vec3 source{static_cast<float>(post->props.x),
                    static_cast<float>(post->props.height + (post->tmpl ? post->tmpl->footprint.height : 0)),
                    static_cast<float>(post->props.y)};
  unsigned pgx = 0, pgy = 0;
  theGrid->world_to_grid(post->props.x, post->props.y, &pgx, &pgy);
  // Steps of one square, up to two squares either way, so a post rates at most 25 squares.
  static constexpr int kOffsets[5] = {-16, -8, 0, 8, 16};
  static constexpr float kSamples[5][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}, {32, 32}};
  for (int oy : kOffsets)
    for (int ox : kOffsets) {
      const int gx = static_cast<int>(pgx) + ox, gy = static_cast<int>(pgy) + oy;
      if (gx < 0 || gy < 0) continue;
      GridCell* cell = theGrid->get_cell(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
      if (!cell) continue;
      GridCellPassMask& mask = MaskOf(cell);
      const uint16_t code = EnergyCode(mask.flags);
      // An inside square can't get any better, and water squares were coded by
      // ClassifyIsleClusters to be left out.
      if (code == ENERGY_INSIDE || code == ENERGY_WATER) continue;
      int cornerX = 0, cornerZ = 0;
      theGrid->grid_to_world(static_cast<int>(cell->origin_x), static_cast<int>(cell->origin_y), &cornerX, &cornerZ);
      int reached = 0, far = 0;
      for (const auto& s : kSamples) {
        const float x = static_cast<float>(cornerX) + s[0], z = static_cast<float>(cornerZ) + s[1];
        const Vec3 point{x, theGrid->ground_height_at(x, z) + 1.0f, z};
        const float dx = point.x - source.x, dy = point.y - source.y, dz = point.z - source.z;
        if (dx * dx + dy * dy + dz * dz > kEnergyReach * kEnergyReach) {
          ++far;
          continue;
        }
        Vec3 hit;
        if (!theGrid->intersect_segment(&source, &point, &hit, 1.0f, nullptr)) ++reached;
      }
      // Border needs a sample beyond the reach as well as one reached: 3 reached and 2 too far
      // give border, all 5 reached give inside. With 4 reached and 1 hidden by terrain, the square
      // keeps its code.
      if (reached > 0 && far > 0)
        mask.flags = SetEnergyCode(mask.flags, ENERGY_BORDER);
      else if (reached == 5)
        mask.flags = SetEnergyCode(mask.flags, ENERGY_INSIDE);
    }
}

// Sends the group to the border square of the energy net nearest to the headquarters, so the relay
// posts must have been rated before. If there is none, the target becomes (-1, -1) and the group
// gets neither a path nor the moving flag.
void AIT::FindBuildSquare(int isle, Entity* hq, TAIGroup* group) {
  if (!group) return;
  GridCellPassMask* best = nullptr;
  int bestX = -1, bestY = -1;
  float bestDistance = 0.0f;
  if (hq && theGrid && isle >= 0 && isle < kIsles)
    for (auto& column : clusters[isle])
      for (TAIIsleCluster& record : column) {
        if (!record.cluster || !record.cluster->has_cells()) continue;
        for (int k = 0; k < 64; ++k) {
          GridCell& cell = record.cluster->cells[k];
          GridCellPassMask& mask = MaskOf(&cell);
          if (EnergyCode(mask.flags) != ENERGY_BORDER) continue;
          int wx = 0, wz = 0;
          theGrid->grid_to_world(static_cast<int>(cell.origin_x), static_cast<int>(cell.origin_y), &wx, &wz);
          const float dx = static_cast<float>(wx - hq->props.x), dz = static_cast<float>(wz - hq->props.y);
          const float dy = theGrid->ground_height_at(static_cast<float>(wx), static_cast<float>(wz)) -
                           static_cast<float>(hq->props.height);
          // Squared distances are enough for a comparison. They include the height difference and
          // run from the square's origin corner; of equally near squares, the first one found
          // stays.
          const float d = dx * dx + dy * dy + dz * dz;
          if (!best || d < bestDistance) {
            best = &mask;
            bestDistance = d;
            bestX = static_cast<int>(cell.origin_x);
            bestY = static_cast<int>(cell.origin_y);
          }
        }
      }
  group->targetCellX = bestX;
  group->targetCellY = bestY;
  if (!best) return;
  group->flags |= TAIGroup::MOVING;
  // Only border squares are searched, so the new code keeps the next group from choosing the same
  // square.
  best->flags = SetEnergyCode(best->flags, ENERGY_TAKEN);
  PlanPathToSquare(group, bestX, bestY);
}
