// The tubes-net files of a saved game: the built tubes ("eaipaths%d"), the same with the planned
// routes ("eaipthpl%d") and the building plan ("eaibldpl%d"). Only the first is read back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"

namespace {

// A nets file holds one node chunk, one count chunk and then, for each link, an ends chunk
// followed by its points chunk. ReadNetsFile accepts them in this order only.
constexpr uint32_t kNetsType = 0xF800, kNodesChunk = 0xF801, kCountsChunk = 0xF802, kEndsChunk = 0xF803,
                   kPointsChunk = 0xF804;
constexpr uint32_t kPlanType = 0xF701, kPlanNameChunk = 0xF702, kPlanPlaceChunk = 0xF703;
// LoadPaths compares this for equality, so a new value makes it pass over every file written
// before.
constexpr uint32_t kVersion = 0x10000;
// Tiles of the grid: 16384 grid units of two.
constexpr int32_t kTileLimit = 8192;

// The lowest byte goes first whatever the machine's byte order: 258 is stored as 02 01 00 00. The
// unsigned copy keeps the sign out of the shifts.
void PutI32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

std::string NetsName(int with_plans, int player) {
  char name[32];
  std::snprintf(name, sizeof name, with_plans ? "eaipthpl%d" : "eaipaths%d", player);
  return name;
}

bool TileOk(int32_t x, int32_t y) { return x >= 0 && x < kTileLimit && y >= 0 && y < kTileLimit; }

// A net with nothing to write removes its old file, so that an older game's tubes do not come
// back with the next load.
int RemoveOldFile(const std::string& name) {
  const std::string path = TubesNet::OutputDirectory() + "\\" + name;
  // Having no old file counts as success, so -1 is returned only when a file exists and cannot be
  // deleted.
  if (!pfs::Exists(path.c_str()) || pfs::Delete(path.c_str())) return 0;
  LogGeneral("TubesNet: cannot remove the old %s\n", path.c_str());
  return -1;
}

}  // namespace

int TubesNet::SavePaths(int with_plans) {
  const std::string name = NetsName(with_plans, PlayerIndex());
  if (!main_groups || !main_groups->nodes) return RemoveOldFile(name);
  ChunkFileWriter w(OutputDirectory().c_str(), name.c_str());
  if (!w.IsOpen()) {
    LogGeneral("TubesNet::SavePaths: cannot create %s\\%s\n", OutputDirectory().c_str(), name.c_str());
    return -1;
  }
  w.SetType(kNetsType);
  w.SetVersion(kVersion);

  // One list fixes the order for both the node numbering and the links, main groups before plan
  // groups. The borders between groups are not written: LoadPaths puts everything into a single
  // group.
  std::vector<TubeGroup*> groups;
  for (TubeGroup* g = main_groups; g; g = g->next) groups.push_back(g);
  if (with_plans)
    for (TubeGroup* g = plan_groups; g; g = g->next) groups.push_back(g);

  std::vector<uint8_t> nodes;
  int32_t index = 0;
  for (TubeGroup* g : groups)
    for (TubeNode* n = g->nodes; n; n = n->next) {
      // The index is the node's position in the node chunk and runs on across groups: after a
      // first group of 3 nodes the next group starts at 3. The link loop below writes these
      // indices, so the numbering must come first.
      n->save_index = index++;
      PutI32(nodes, n->x);
      PutI32(nodes, n->y);
    }
  int rc = w.WriteChunk(kNodesChunk, static_cast<uint32_t>(nodes.size()), nodes.data());

  // Links that lack an end are left out here and again in the writing loop. The two tests must
  // stay alike, since the reader expects exactly this many links and refuses the file when the sum
  // of points differs.
  int32_t links = 0, points = 0;
  for (TubeGroup* g : groups)
    for (TubeLink* l = g->links; l; l = l->next)
      if (l->a && l->b) ++links, points += l->PointCount();
  std::vector<uint8_t> counts;
  PutI32(counts, links);
  PutI32(counts, points);
  if (rc == 0) rc = w.WriteChunk(kCountsChunk, 8, counts.data());

  for (TubeGroup* g : groups)
    for (TubeLink* l = g->links; l && rc == 0; l = l->next) {
      if (!l->a || !l->b) continue;
      // A link without points still gets a points chunk, of size 0, because the reader expects
      // ends and points in pairs.
      std::vector<uint8_t> ends, tiles;
      PutI32(ends, l->a->save_index);
      PutI32(ends, l->b->save_index);
      for (TubePoint* p = l->points; p; p = p->next) {
        PutI32(tiles, p->x);
        PutI32(tiles, p->y);
      }
      rc = w.WriteChunk(kEndsChunk, 8, ends.data());
      if (rc == 0) rc = w.WriteChunk(kPointsChunk, static_cast<uint32_t>(tiles.size()), tiles.data());
    }
  // After a failed chunk nothing more is written and Finish is not called.
  if (rc != 0 || w.Finish() != 0) {
    LogGeneral("TubesNet::SavePaths: cannot write %s\\%s\n", OutputDirectory().c_str(), name.c_str());
    return -1;
  }
  return 0;
}

int TubesNet::SaveBuildingPlans() {
  char name[32];
  std::snprintf(name, sizeof name, "eaibldpl%d", PlayerIndex());
  if (!building_plan) return RemoveOldFile(name);
  ChunkFileWriter w(OutputDirectory().c_str(), name);
  auto failed = [&] {
    LogGeneral("TubesNet::SaveBuildingPlans: cannot write %s\\%s\n", OutputDirectory().c_str(), name);
    return -1;
  };
  if (!w.IsOpen()) return failed();
  w.SetType(kPlanType);
  w.SetVersion(kVersion);
  for (const BuildingPlanEntry* p = building_plan; p; p = p->next) {
    if (p->class_name.empty()) continue;
    std::vector<uint8_t> place;
    // The one-byte direction is widened to 32 bits, which makes the place chunk three values of 4
    // bytes, 12 in all.
    PutI32(place, p->direction);
    PutI32(place, p->x);
    PutI32(place, p->y);
    // The size takes in the terminating zero: a name of 5 letters is written as 6 bytes.
    if (w.WriteChunk(kPlanNameChunk, static_cast<uint32_t>(p->class_name.size() + 1), p->class_name.c_str()) != 0 ||
        w.WriteChunk(kPlanPlaceChunk, 12, place.data()) != 0)
      return failed();
  }
  return w.Finish() == 0 ? 0 : failed();
}

namespace {

// A nets file checked whole before the net takes any of it.
struct NetsFile {
  // Node i lies at 2 * i and 2 * i + 1.
  std::vector<int32_t> nodes;  // x, y pairs
  struct Link {
    int32_t a, b;
    std::vector<int32_t> points;  // x, y pairs
  };
  std::vector<Link> links;
};

// Reads the chunks in their order; a message for the log when the file is refused.
const char* ReadNetsFile(ChunkFileReader& r, NetsFile* out) {
  // A null result means accepted, and that includes an empty net, where out->nodes stays empty.
  // The one buffer is overwritten by each read, so the values are taken out of it before the next
  // chunk is fetched.
  std::vector<uint8_t> buf;
  auto read = [&](ChunkEntry* e) {
    buf.assign(e->size, 0);
    return r.ReadEntry(buf.data(), e) == 0;
  };
  ChunkEntry* e = r.NextEntry(nullptr);
  if (!e) return nullptr;  // no node chunk: an empty net
  if (e->id != kNodesChunk || e->size % 8 != 0) return "the node chunk is missing or of a wrong size";
  if (!read(e)) return "the node chunk cannot be read";
  // Two values of 4 bytes make a node, so a chunk of 24 bytes holds 3 nodes.
  const uint32_t nodes = e->size / 8;
  if (nodes == 0) return nullptr;
  out->nodes.resize(size_t{nodes} * 2);
  for (uint32_t i = 0; i < nodes * 2; ++i) out->nodes[i] = GetI32(&buf[i * 4]);
  for (uint32_t i = 0; i < nodes; ++i)
    if (!TileOk(out->nodes[2 * i], out->nodes[2 * i + 1])) return "a node lies outside the map";

  e = r.NextEntry(e);
  if (!e || e->id != kCountsChunk || e->size != 8) return "the link count chunk is missing or of a wrong size";
  if (!read(e)) return "the link count chunk cannot be read";
  const int32_t links = GetI32(&buf[0]), points = GetI32(&buf[4]);
  if (links < 0 || points < 0) return "the link counts are negative";
  int64_t seenPoints = 0;
  // The count from the file reserves no memory. Each round needs its own two chunks, so a count
  // that is too high ends in a message at the first missing one.
  for (int32_t i = 0; i < links; ++i) {
    e = r.NextEntry(e);
    if (!e || e->id != kEndsChunk || e->size != 8) return "a link's end chunk is missing or of a wrong size";
    if (!read(e)) return "a link's end chunk cannot be read";
    NetsFile::Link link;
    link.a = GetI32(&buf[0]), link.b = GetI32(&buf[4]);
    // LoadPaths uses these indices on its table without another check. With 3 nodes, 0 to 2 pass.
    if (link.a < 0 || link.b < 0 || uint32_t(link.a) >= nodes || uint32_t(link.b) >= nodes)
      return "a link names a node outside the node table";
    e = r.NextEntry(e);
    if (!e || e->id != kPointsChunk || e->size % 8 != 0) return "a link's point chunk is missing or of a wrong size";
    if (!read(e)) return "a link's point chunk cannot be read";
    link.points.resize(e->size / 4);
    for (size_t k = 0; k < link.points.size(); ++k) link.points[k] = GetI32(&buf[k * 4]);
    for (size_t k = 0; k < link.points.size(); k += 2)
      if (!TileOk(link.points[k], link.points[k + 1])) return "a point lies outside the map";
    // The sum is kept in 64 bits so that it cannot wrap round to the 32-bit count it is compared
    // with.
    seenPoints += e->size / 8;
    out->links.push_back(std::move(link));
  }
  if (seenPoints != points) return "the point count does not match the point chunks";
  return nullptr;
}

}  // namespace

void TubesNet::LoadPaths(int with_plans) {
  // The flag picks both the list to replace and the file to read. The file with plans contains the
  // main groups too, and all of it lands in plan_groups. The old groups are freed before the file
  // is opened, so a missing or refused file does not bring them back.
  TubeGroup** list = with_plans ? &plan_groups : &main_groups;
  // Dirty entries would outlive the nodes they name.
  for (DirtyNodeEntry* d = dirty_nodes; d; d = d->next)
    for (TubeGroup* g = *list; g; g = g->next)
      if (d->group == g) d->node = nullptr, d->group = nullptr;
  FreeGroups(list);
  const std::string name = NetsName(with_plans, PlayerIndex());

  const std::string saved = "save\\work\\" + name;
  const char* dir = "save\\work";
  // Declared outside the block because dir points into its buffer until the reader has been
  // opened. The mission's own directory is used only when the saved game has no such file.
  std::string missionDir;
  if (!theFileLibrary().FileExists(saved.c_str())) {
    missionDir = theGrid ? theGrid->mission_dir() : std::string();
    dir = missionDir.c_str();
  }
  ChunkFileReader r(dir, name.c_str());
  if (!r.IsOpen()) return;
  // Another kind of file, or another version of this one, is passed over without a word.
  if (r.GetType() != kNetsType || r.GetVersion() != kVersion) return;
  NetsFile file;
  if (const char* why = ReadNetsFile(r, &file)) {
    LogGeneral("%s: %s, not loaded\n", name.c_str(), why);
    return;
  }
  if (file.nodes.empty()) return;

  // The lists keep the file's order, so that a second save writes the same file and nearest-node
  // ties fall as they did before the save.
  auto* group = new TubeGroup;
  *list = group;
  // Turns a node's index in the file into the node, for the ends of the links.
  std::vector<TubeNode*> table;
  TubeNode* lastNode = nullptr;
  for (size_t i = 0; i < file.nodes.size(); i += 2) {
    auto* n = new TubeNode;
    n->x = file.nodes[i], n->y = file.nodes[i + 1];
    // Tubes are not in the file, so each node is marked to have its centre made again.
    n->changed = 1;
    n->connected = with_plans ? 1 : 0;
    // Nodes, points and links are appended through a tail pointer; AddNode and AddLink prepend and
    // would reverse the file's order.
    n->prev = lastNode;
    if (lastNode) lastNode->next = n;
    else group->nodes = n;
    lastNode = n;
    table.push_back(n);
  }
  TubeLink* lastLink = nullptr;
  for (const NetsFile::Link& fl : file.links) {
    auto* l = new TubeLink;
    l->a = table[size_t(fl.a)], l->b = table[size_t(fl.b)];
    TubePoint* lastPoint = nullptr;
    for (size_t k = 0; k < fl.points.size(); k += 2) {
      auto* p = new TubePoint;
      p->x = fl.points[k], p->y = fl.points[k + 1];
      p->prev = lastPoint;
      if (lastPoint) lastPoint->next = p;
      else l->points = p;
      lastPoint = p;
    }
    l->prev = lastLink;
    if (lastLink) lastLink->next = l;
    else group->links = l;
    lastLink = l;
  }

  if (!player) return;
  // The file holds tiles but no entities, so buildings are tied to their nodes again by comparing
  // tiles.
  for (Entity* e = player->first_entity; e; e = e->next) {
    if (!e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING || !(e->tmpl->flags & kTemplateFlagTubeNet)) continue;
    const int type = e->TypeId();
    // Railway tubes and tube centres are pieces of the net itself and do not hang on a node as
    // buildings.
    if (type == 67 || type == 72) continue;
    if (!with_plans && !FindArea(e)) {
      // A new area may cut links and prune nodes: keep only the nodes still in the group.
      AddBuilding(e);
      std::vector<TubeNode*> live;
      // The pointers from the table may already be freed, so they are only compared and never
      // followed until found in the group.
      for (TubeNode* n : table)
        for (TubeNode* m = group->nodes; m; m = m->next)
          if (m == n) {
            live.push_back(n);
            break;
          }
      table.swap(live);
    }
    int x, y;
    EntityTile(e, &x, &y);
    for (TubeNode* n : table)
      if (n->x == x && n->y == y) {
        // The first match in file order gets the building. With several headquarters, the first
        // one tied to a node keeps hq_node.
        n->building = e;
        if (type == 62 && !group->hq_node) group->hq_node = n;
        break;
      }
  }
}
